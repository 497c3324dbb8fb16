// The engine's scene inspector, bundled so that it opens without a download.
import "@babylonjs/core/Debug/debugLayer";
import "@babylonjs/inspector";
import { Scene } from "@babylonjs/core";

export async function showDebugLayer(scene: Scene | null): Promise<void> {
  if (scene) await scene.debugLayer.show();
}

export function hideDebugLayer(scene: Scene | null): void {
  scene?.debugLayer.hide();
}

export async function toggleDebugLayer(scene: Scene | null): Promise<void> {
  if (scene?.debugLayer.isVisible()) hideDebugLayer(scene);
  else await showDebugLayer(scene);
}
