// Mesh gathering and bounds shared by framing and double-click focus.
import { AbstractMesh, Node, Vector3 } from "./babylon";
import { type Bounds, finiteVertexBounds } from "./finiteBounds";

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

// The exact world bounds of a mesh's vertices, kept until its world matrix
// changes: the engine's own bounds are the local box turned into the world,
// which grows with every rotation (a 743 mm engine read as 745 x 275 x 303
// against 743 x 268 x 273), and a single non-finite vertex spoils them.
interface KeptBounds { flag: number; bounds: Bounds | null }
const keptBounds = new WeakMap<AbstractMesh, KeptBounds>();

function meshWorldBounds(mesh: AbstractMesh): Bounds | null {
  const world = mesh.computeWorldMatrix(true);
  const kept = keptBounds.get(mesh);
  if (kept && kept.flag === world.updateFlag) return kept.bounds;
  const bounds = finiteVertexBounds(mesh);
  keptBounds.set(mesh, { flag: world.updateFlag, bounds });
  return bounds;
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
