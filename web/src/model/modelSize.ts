// How large the loaded model is, from its own meshes only: never the skybox
// (thousands of units across), the shadow ground, the camera's indicator or
// the page's own marks, any of which would dwarf a board measured in metres.
import type { AbstractMesh, Scene } from "./library";

// A glTF import hangs every one of its meshes below a node of this name.
const MODEL_ROOT = "__root__";

function isModelMesh(mesh: AbstractMesh): boolean {
  for (let node = mesh.parent; node; node = node.parent) if (node.name === MODEL_ROOT) return true;
  return false;
}

/** The model's meshes that draw something: visible, enabled, with vertices. */
export function modelMeshes(scene: Scene | null): AbstractMesh[] {
  if (!scene) return [];
  return scene.meshes.filter((m) => isModelMesh(m) && m.isVisible && m.isEnabled() && m.getTotalVertices() > 0);
}

export interface ModelExtent {
  /** half the diagonal of the model's world box */
  radius: number;
  /** the longest side of that box */
  longest: number;
}

// The exact world bounds of a mesh's finite vertices, kept per mesh until
// its world matrix changes: the engine's own bounds turn the local box
// into the world and grow with every rotation of a part.
type Corners = { min: number[]; max: number[] } | null;
const kept = new WeakMap<AbstractMesh, { flag: number; corners: Corners }>();

function vertexCorners(mesh: AbstractMesh): Corners {
  const world = mesh.computeWorldMatrix(true);
  const known = kept.get(mesh);
  if (known && known.flag === world.updateFlag) return known.corners;
  const positions = mesh.getVerticesData("position");
  const m = world.m;
  const min = [Infinity, Infinity, Infinity];
  const max = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; positions && i + 2 < positions.length; i += 3) {
    const [x, y, z] = [positions[i], positions[i + 1], positions[i + 2]];
    if (!Number.isFinite(x) || !Number.isFinite(y) || !Number.isFinite(z)) continue;
    const w = x * m[3] + y * m[7] + z * m[11] + m[15];
    for (let k = 0; k < 3; k++) {
      const v = (x * m[k] + y * m[4 + k] + z * m[8 + k] + m[12 + k]) / w;
      if (v < min[k]) min[k] = v;
      if (v > max[k]) max[k] = v;
    }
  }
  const corners = min.every(Number.isFinite) ? { min, max } : null;
  kept.set(mesh, { flag: world.updateFlag, corners });
  return corners;
}

/** The model's world box in figures (of its vertices); null when there is no model or no finite vertex. */
export function modelExtent(scene: Scene | null): ModelExtent | null {
  const min = [Infinity, Infinity, Infinity];
  const max = [-Infinity, -Infinity, -Infinity];
  for (const mesh of modelMeshes(scene)) {
    const corners = vertexCorners(mesh);
    if (!corners) continue;
    for (let k = 0; k < 3; k++) {
      min[k] = Math.min(min[k], corners.min[k]);
      max[k] = Math.max(max[k], corners.max[k]);
    }
  }
  const sides = max.map((v, k) => v - min[k]);
  if (!sides.every((s) => Number.isFinite(s) && s >= 0)) return null;
  const radius = Math.hypot(...sides) / 2;
  return radius > 0 ? { radius, longest: Math.max(...sides) } : null;
}
