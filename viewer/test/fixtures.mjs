// Small models made on the spot with the project's own glTF writer, each
// shaped to show one loading fault.
import { box, untextured } from "../../tools/geometry.mjs";
import { GlbBuilder } from "../../tools/glb.mjs";

const GENERATOR = "qorin-vistel viewer tests";
const GREY = { baseColorFactor: [0.6, 0.6, 0.6, 1], metallicFactor: 0, roughnessFactor: 0.6 };

/**
 * One 1 x 1 x 1 cube mesh used by `count` nodes in a row along X, 2 apart,
 * from x = 0. The nodes are listed in the scene last first, so the loader
 * meets the last node first and makes it the source: every other node,
 * earlier in the file, becomes an instance that the import result lists
 * before its source.
 */
export function sharedMeshModel(count = 5) {
  const b = new GlbBuilder(GENERATOR);
  const prim = b.addGeometry(untextured(box([1, 1, 1])));
  const mesh = b.addMesh("Cube", [[prim, b.material("grey", GREY)]]);
  for (let i = 0; i < count; i++) b.addNode({ name: `Cube${i}`, mesh, translation: [2 * i, 0, 0] });
  b.json.scenes[0].nodes.reverse();
  return b.toGlb();
}

/** How many vertices of nonFiniteModel have a non-finite coordinate. */
export const NON_FINITE_VERTICES = 3;

/**
 * The 2 x 1 x 0.5 box centred at (1, 2, 3), plus one stray triangle whose
 * three corners each carry a non-finite coordinate (+Infinity, -Infinity,
 * NaN), as a broken exporter might write them. The file's position bounds
 * then hold nulls where the infinities were; without `storedBounds` the
 * file has none and the engine computes them from the vertices.
 */
export function nonFiniteModel({ storedBounds = true } = {}) {
  const b = new GlbBuilder(GENERATOR);
  const g = untextured(box([2, 1, 0.5], [1, 2, 3]));
  const first = g.positions.length / 3;
  g.positions.push(Infinity, 2, 3, 1, -Infinity, 3, 1, 2, NaN);
  g.normals.push(0, 0, 1, 0, 0, 1, 0, 0, 1);
  g.indices.push(first, first + 1, first + 2);
  const prim = b.addGeometry(g);
  if (!storedBounds) {
    delete b.json.accessors[prim.attributes.POSITION].min;
    delete b.json.accessors[prim.attributes.POSITION].max;
  }
  b.addNode({ name: "Box", mesh: b.addMesh("Box", [[prim, b.material("grey", GREY)]]) });
  return b.toGlb();
}
