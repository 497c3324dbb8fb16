// Work the first look at a model does not need (the view cube, the full-size
// shadow map, shaders for things drawn only later) waits until that first
// picture is on screen. Without a GPU every texture upload and shader link
// holds up the frame it falls in, so doing it earlier shows the model later.
import type { Scene } from "@babylonjs/core";

/** Calls `then` in a task of its own once the scene has drawn one more frame. */
export function afterNextFrame(scene: Scene, then: () => void): void {
  scene.onAfterRenderObservable.addOnce(() => {
    setTimeout(() => {
      if (!scene.isDisposed) then();
    }, 0);
  });
}

/**
 * Calls `then` once the scene has drawn a frame with everything ready and
 * one more after it, so the browser has shown the first before the work
 * starts.
 */
export function afterFirstPicture(scene: Scene, then: () => void): void {
  scene.executeWhenReady(() => {
    scene.onAfterRenderObservable.addOnce(() => afterNextFrame(scene, then));
  });
}
