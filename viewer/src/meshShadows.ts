// Shadow roles of imported and host-made meshes.
import { AbstractMesh, InstancedMesh } from "./babylon";

/**
 * Lets the mesh receive shadows. An instance draws with its source's
 * setting, and setting it on the instance only logs a warning (one per
 * instance: dozens for a model that repeats a part), so the source is set.
 */
export function receiveShadows(mesh: AbstractMesh): void {
  const target = mesh instanceof InstancedMesh ? mesh.sourceMesh : mesh;
  target.receiveShadows = true;
}
