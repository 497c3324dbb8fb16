// The engine's scene inspector, bundled so that it opens without a download.
// Its code is evaluated on first use, not when the script loads: running the
// inspector's modules (its user interface, the GUI editor, serializers) took
// longer than everything else before a model's first frame.
import { Scene } from "@babylonjs/core/scene";

let inspectorReady: Promise<unknown> | null = null;

function loadInspector(): Promise<unknown> {
  inspectorReady ??= Promise.all([
    import("@babylonjs/core/Debug/debugLayer"),
    import("@babylonjs/inspector"),
  ]);
  return inspectorReady;
}

export async function showDebugLayer(scene: Scene | null): Promise<void> {
  if (!scene) return;
  await loadInspector();
  await scene.debugLayer.show();
}

export function hideDebugLayer(scene: Scene | null): void {
  if (inspectorReady) scene?.debugLayer.hide();
}

export async function toggleDebugLayer(scene: Scene | null): Promise<void> {
  if (inspectorReady && scene?.debugLayer.isVisible()) hideDebugLayer(scene);
  else await showDebugLayer(scene);
}
