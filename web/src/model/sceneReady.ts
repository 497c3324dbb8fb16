// The status overlay stays until the scene can show something; a scene that
// never gets there within 30 s is reported instead of spinning forever.
import { hideStatus, showStartupError, startupErrorText } from "../common/status";
import type { ViewerHandle } from "./library";

const DEADLINE_MS = 30_000;

function sceneCanShowSomething(viewer: ViewerHandle): boolean {
  const scene = viewer.getScene();
  if (!scene || !scene.activeCamera) return false;
  return scene.meshes.some((mesh) => mesh.isVisible && mesh.isEnabled() && mesh.getTotalVertices() > 0);
}

export function waitForSceneReady(viewer: ViewerHandle): void {
  const deadline = performance.now() + DEADLINE_MS;
  const check = () => {
    // A failure reported meanwhile (a model that cannot load) must stay on screen.
    if (startupErrorText() !== null) return;
    if (sceneCanShowSomething(viewer)) return hideStatus();
    if (performance.now() > deadline) return showStartupError("Scene-ready timeout");
    requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
}
