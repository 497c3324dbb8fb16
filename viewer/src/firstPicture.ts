// Work the first look at a model does not need (the view cube, the full-size
// shadow map, shaders for things drawn only later) waits until that first
// picture is on screen. Without a GPU every texture upload and shader link
// holds up the frame it falls in, and the frames queued behind it, so doing
// it earlier shows the model seconds later.
import type { ViewerContext } from "./viewerContext";

/**
 * Calls `then`, in a task of its own, once the scene has drawn its first
 * frame with everything ready: the first picture. What `then` starts waits
 * for the GPU to finish that frame, not for more frames: each would draw the
 * same picture again, a third of a second at 1280x800 without a GPU.
 */
export function afterFirstPicture(context: ViewerContext, then: () => void): void {
  const scene = context.scene;
  scene.executeWhenReady(() => {
    scene.onAfterRenderObservable.addOnce(() => {
      setTimeout(() => {
        if (!scene.isDisposed) then();
      }, 0);
    });
    context.requestRender();
  });
}
