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

/** The model's world box in figures; null when there is no model or its bounds are not finite. */
export function modelExtent(scene: Scene | null): ModelExtent | null {
  const min = [Infinity, Infinity, Infinity];
  const max = [-Infinity, -Infinity, -Infinity];
  for (const mesh of modelMeshes(scene)) {
    mesh.computeWorldMatrix(true);
    const box = mesh.getBoundingInfo().boundingBox;
    const low = box.minimumWorld.asArray();
    const high = box.maximumWorld.asArray();
    if (![...low, ...high].every(Number.isFinite)) continue;
    for (let k = 0; k < 3; k++) {
      min[k] = Math.min(min[k], low[k]);
      max[k] = Math.max(max[k], high[k]);
    }
  }
  const sides = max.map((v, k) => v - min[k]);
  if (!sides.every((s) => Number.isFinite(s) && s >= 0)) return null;
  const radius = Math.hypot(...sides) / 2;
  return radius > 0 ? { radius, longest: Math.max(...sides) } : null;
}
