// Model helpers offered to host pages through the window global.
import { ISceneLoaderAsyncResult, Vector3 } from "./babylon";

export { addLaserEtch } from "./laserEtch";

/** Stands imported glTF models (Y up) upright in a Z-up scene. */
export function rotateYUpToZUp(result: ISceneLoaderAsyncResult | null | undefined): void {
  if (!result) return;
  for (const mesh of result.meshes) {
    if (mesh.name !== "__root__") continue;
    mesh.rotation = new Vector3(Math.PI / 2, 0, 0);
    mesh.computeWorldMatrix(true);
  }
  for (const mesh of result.meshes) mesh.computeWorldMatrix(true);
}
