// Imports a model file into the scene with the engine's scene loader.
import { ISceneLoaderAsyncResult, Scene, SceneLoader, SceneLoaderFlags } from "./babylon";
import { rotateYUpToZUp } from "./modelUtils";
import { showPointsAndLines } from "./pointsAndLines";

// The viewer shows its own loading screen and keeps it up when a load fails;
// the loader's own would be hidden again as soon as the scene settles.
SceneLoaderFlags.ShowLoadingScreen = false;

const KNOWN_EXTENSIONS = [".glb", ".gltf", ".obj", ".stl", ".ply", ".splat"];

/** Root URL (up to and including the last "/") and file name. */
export function splitModelUrl(url: string): { rootUrl: string; fileName: string } {
  const slash = url.lastIndexOf("/");
  return { rootUrl: url.slice(0, slash + 1), fileName: url.slice(slash + 1) };
}

/**
 * The loader extension to force: ".glb" when the path names no format the
 * engine knows (a download endpoint, say), else null to let the engine choose.
 */
export function forcedLoaderExtension(url: string): string | null {
  const path = url.split(/[?#]/, 1)[0].toLowerCase();
  return KNOWN_EXTENSIONS.some((ext) => path.endsWith(ext)) ? null : ".glb";
}

/** Imports the model; `standUpright` turns a Y-up glTF model (the format's convention) Z-up. */
export async function importModel(scene: Scene, url: string, standUpright = false): Promise<ISceneLoaderAsyncResult> {
  const { rootUrl, fileName } = splitModelUrl(url);
  const result = await SceneLoader.ImportMeshAsync("", rootUrl, fileName, scene, null, forcedLoaderExtension(url));
  if (standUpright) rotateYUpToZUp(result);
  showPointsAndLines(result.meshes);
  return result;
}
