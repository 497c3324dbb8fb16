// A vertex with a non-finite coordinate (NaN or an infinity, as a broken
// exporter may write one) spoils its mesh's bounds, and with them framing
// and focus. These helpers bound the finite vertices instead, and count the
// others so the host page can say how many were left out.
import { AbstractMesh, Mesh, Vector3, VertexBuffer } from "./babylon";
import type { FloatArray, Geometry } from "@babylonjs/core";

export interface Bounds { min: Vector3; max: Vector3 }

function isFiniteVertex(positions: FloatArray, i: number): boolean {
  return Number.isFinite(positions[i]) && Number.isFinite(positions[i + 1]) && Number.isFinite(positions[i + 2]);
}

/** World-space bounds of the mesh's finite vertices (world matrix as last computed); null when it has none. */
export function finiteVertexBounds(mesh: AbstractMesh): Bounds | null {
  const positions = mesh.getVerticesData(VertexBuffer.PositionKind);
  if (!positions) return null;
  const world = mesh.getWorldMatrix();
  const min = new Vector3(Infinity, Infinity, Infinity);
  const max = new Vector3(-Infinity, -Infinity, -Infinity);
  const p = new Vector3();
  let found = false;
  for (let i = 0; i + 2 < positions.length; i += 3) {
    if (!isFiniteVertex(positions, i)) continue;
    Vector3.TransformCoordinatesFromFloatsToRef(positions[i], positions[i + 1], positions[i + 2], world, p);
    min.minimizeInPlace(p);
    max.maximizeInPlace(p);
    found = true;
  }
  return found ? { min, max } : null;
}

/**
 * Vertices with a non-finite coordinate in the meshes' geometry, each
 * geometry counted once: instances and meshes sharing vertex data add none.
 */
export function countNonFiniteVertices(meshes: readonly AbstractMesh[]): number {
  const seen = new Set<Geometry>();
  let count = 0;
  for (const mesh of meshes) {
    const geometry = mesh instanceof Mesh ? mesh.geometry : null;
    if (!geometry || seen.has(geometry)) continue;
    seen.add(geometry);
    const positions = geometry.getVerticesData(VertexBuffer.PositionKind);
    if (!positions) continue;
    for (let i = 0; i + 2 < positions.length; i += 3) if (!isFiniteVertex(positions, i)) count++;
  }
  return count;
}
