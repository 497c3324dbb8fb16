// Work the first look at a model does not need (the view cube, the full-size
// shadow map, shaders for things drawn only later) waits until that first
// picture is on screen. Without a GPU every texture upload and shader link
// holds up the frame it falls in, and the frames queued behind it, so doing
// it earlier shows the model seconds later.
import type { Scene } from "@babylonjs/core";
import { QorinStatics } from "./QorinStatics";

// The first frame drawn with everything ready is the first picture. The work
// after it waits for the GPU to finish that frame, not for more frames: each
// drew the same picture again, a third of a second at 1280x800 without a GPU.
const FRAMES_AFTER_READY = 1;

/** Calls `then`, in a task of its own, once the scene's first picture is on screen. */
export function afterFirstPicture(scene: Scene, then: () => void): void {
  scene.executeWhenReady(() => {
    let left = FRAMES_AFTER_READY;
    const observer = scene.onAfterRenderObservable.add(() => {
      if (--left > 0) return;
      scene.onAfterRenderObservable.remove(observer);
      setTimeout(() => {
        if (!scene.isDisposed) then();
      }, 0);
    });
    QorinStatics.requestRender(FRAMES_AFTER_READY);
  });
}
