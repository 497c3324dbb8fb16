// Mesh gathering and bounds shared by framing and double-click focus.
import { AbstractMesh, Node, Vector3 } from "./babylon";
import { type Bounds, finiteVertexBounds, isFiniteVector } from "./finiteBounds";

export function hasVertices(node: Node): node is AbstractMesh {
  return node instanceof AbstractMesh && node.getTotalVertices() > 0;
}

function isShown(mesh: AbstractMesh): boolean {
  return mesh.isVisible && mesh.isEnabled();
}

/** Visible meshes with vertices below `node`, plus the node itself when it has vertices. */
export function drawableMeshes(node: Node): AbstractMesh[] {
  const meshes = node.getChildMeshes(false).filter((m) => isShown(m) && hasVertices(m));
  if (hasVertices(node) && isShown(node)) meshes.push(node);
  return meshes;
}

export interface Box { min: Vector3; max: Vector3; center: Vector3; diagonal: number }

// A mesh's own bounds, unless a non-finite vertex has spoilt them: then the
// bounds of its finite vertices, so the rest of the model is still framed.
function meshWorldBounds(mesh: AbstractMesh): Bounds | null {
  mesh.computeWorldMatrix(true);
  const box = mesh.getBoundingInfo().boundingBox;
  const corners = [box.minimum, box.maximum, box.minimumWorld, box.maximumWorld];
  if (corners.every(isFiniteVector)) return { min: box.minimumWorld, max: box.maximumWorld };
  return finiteVertexBounds(mesh);
}

/** World-space box over the meshes; null when empty, not finite or flat to a point. */
export function worldBox(meshes: AbstractMesh[]): Box | null {
  if (meshes.length === 0) return null;
  const min = new Vector3(Infinity, Infinity, Infinity);
  const max = new Vector3(-Infinity, -Infinity, -Infinity);
  for (const mesh of meshes) {
    const bounds = meshWorldBounds(mesh);
    if (!bounds) continue;
    min.minimizeInPlace(bounds.min);
    max.maximizeInPlace(bounds.max);
  }
  const diagonal = Vector3.Distance(min, max);
  if (!Number.isFinite(diagonal) || diagonal === 0) return null;
  return { min, max, center: Vector3.Center(min, max), diagonal };
}
