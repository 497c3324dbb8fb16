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

const flat = (rgb) => ({ baseColorFactor: [...rgb, 1], metallicFactor: 0, roughnessFactor: 1 });

/**
 * Parts to hide, isolate, pick and cut: node 0 "group" holds node 1 "red"
 * (a 1 m cube centred at x = -2) and node 2 "blue" (a cube at x = 0 made of
 * two primitives, its lower and upper half); node 3 "green", a root of its
 * own, is a cube at x = 2. The model's box runs from x = -2.5 to 2.5.
 */
export function partsModel() {
  const b = new GlbBuilder(GENERATOR);
  const cube = (centre, size = [1, 1, 1]) => b.addGeometry(untextured(box(size, centre)));
  const group = b.addNode({ name: "group" });
  b.addNode({ name: "red", mesh: b.addMesh("red", [[cube([-2, 0, 0]), b.material("red", flat([0.9, 0.05, 0.05]))]]) }, group);
  const blue = b.material("blue", flat([0.05, 0.05, 0.9]));
  b.addNode({
    name: "blue",
    mesh: b.addMesh("blue", [[cube([0, -0.25, 0], [1, 0.5, 1]), blue], [cube([0, 0.25, 0], [1, 0.5, 1]), blue]]),
  }, group);
  b.addNode({ name: "green", mesh: b.addMesh("green", [[cube([2, 0, 0]), b.material("green", flat([0.05, 0.8, 0.05]))]]) });
  return b.toGlb();
}

/** A chain of `depth` nodes, each the only child of the one before, the last holding a 1 m cube. */
export function deepChainModel(depth) {
  const b = new GlbBuilder(GENERATOR);
  let parent;
  for (let i = 0; i < depth - 1; i++) parent = b.addNode({ name: `level ${i}` }, parent);
  const mesh = b.addMesh("leaf", [[b.addGeometry(untextured(box([1, 1, 1]))), b.material("grey", GREY)]]);
  b.addNode({ name: "leaf", mesh }, parent);
  return b.toGlb();
}
