// Swaps the shown model for a new version of the same file. The camera is
// left exactly where the user put it: the point of a reload is to compare
// the new version with the old from the same place. The light, the shadow
// ground and the far plane follow the new model's size.
import { countNonFiniteVertices } from "../finiteBounds";
import { importModel } from "../modelLoading";
import type { ModelLoadInfo } from "../viewerHandle";
import type { ViewerContext } from "../viewerContext";
import type { ModelRoots } from "./modelRoots";
import type { Staging } from "./staging";

// The new meshes are in before the old ones go, so no frame shows an empty scene.
export async function replaceModel(
  context: ViewerContext,
  roots: ModelRoots,
  staging: Staging,
  url: string,
  standUpright: boolean,
): Promise<ModelLoadInfo> {
  const result = await importModel(context.scene, url, standUpright);
  for (const root of roots.modelRoots) root.dispose(false, true);
  roots.modelRoots = result.meshes[0] ? [result.meshes[0]] : [];
  staging.addToShadows(result.meshes);
  staging.followModel();
  context.refreshShadows();
  return { nonFiniteVertices: countNonFiniteVertices(result.meshes) };
}
