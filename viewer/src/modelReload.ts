// Swaps the shown model for a new version of the same file. The camera is
// left exactly where the user put it: the point of a reload is to compare
// the new version with the old from the same place. The light, the shadow
// ground and the far plane follow the new model's size.
import type { AbstractMesh, Mesh } from "@babylonjs/core";
import { countNonFiniteVertices } from "./finiteBounds";
import { placeSpotLight } from "./framing";
import { drawableMeshes, hasVertices, worldBox } from "./meshSets";
import { receiveShadows } from "./meshShadows";
import { importModel } from "./modelLoading";
import { createShadowGround, disposeGround } from "./shadowGround";
import type { ModelLoadInfo } from "./viewerHandle";
import type { ViewerContext } from "./viewerContext";

/** The parts of the mounted viewer a reload changes. */
export interface ReloadTarget {
  modelRoots: AbstractMesh[];
  ground: Mesh | null;
  readonly showGround: boolean;
}

// The new meshes are in before the old ones go, so no frame shows an empty scene.
export async function replaceModel(
  context: ViewerContext,
  target: ReloadTarget,
  url: string,
  zUp: boolean,
  standUpright: boolean,
): Promise<ModelLoadInfo> {
  if (context.isDisposed) return { nonFiniteVertices: 0 };
  const scene = context.scene;
  const result = await importModel(scene, url, standUpright);
  for (const root of target.modelRoots) root.dispose(false, true);
  target.modelRoots = result.meshes[0] ? [result.meshes[0]] : [];
  const generator = context.shadowGenerator;
  for (const mesh of result.meshes) {
    receiveShadows(mesh);
    if (hasVertices(mesh)) generator?.addShadowCaster(mesh, false);
  }
  const box = worldBox(target.modelRoots.flatMap((root) => drawableMeshes(root)));
  if (box) {
    const { spotLight, camera } = context;
    if (spotLight) placeSpotLight(spotLight, box, zUp);
    target.ground = disposeGround(target.ground);
    if (target.showGround) target.ground = createShadowGround(scene, box, zUp, spotLight?.intensity);
    camera.maxZ = Math.max(camera.maxZ, camera.radius + box.diagonal * 20);
  }
  context.refreshShadows();
  return { nonFiniteVertices: countNonFiniteVertices(result.meshes) };
}
