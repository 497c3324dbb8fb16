// What the first look at a model does not need (the full-size shadow map,
// the orbit marker's shader, the view cube) comes in after the first
// picture, one step per task, each in a task that finds the GPU done with the steps before it and
// with any frame drawn meanwhile.
// Without a GPU every texture upload and shader link makes the page wait
// for all the drawing queued before it: done at once, the steps held the
// page for seconds, and a click or a toggle from the shell waited with them.
import type { Scene } from "@babylonjs/core";
import { gpuDone } from "./rendering/gpuDone";

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

// Frames drawn while the GPU is waited for (a toggle from the shell, a
// camera move) are waited for as well, a few times over: a shader linked
// behind a queued frame waits for all of it.
const IDLE_ROUNDS = 4;

/** Resolves once the GPU has drawn every frame of the scene asked for so far, in the task that finds it so. */
async function gpuIdle(scene: Scene): Promise<void> {
  for (let round = 0; round < IDLE_ROUNDS; round++) {
    const drawn = scene.getRenderId();
    await gpuDone(scene.getEngine());
    if (scene.getRenderId() === drawn) return;
  }
}

/** Resolves once the scene has drawn a frame (one is asked for). */
function frameDrawn(scene: Scene, requestRender: () => void): Promise<void> {
  return new Promise((resolve) => {
    scene.onAfterRenderObservable.addOnce(() => resolve());
    requestRender();
  });
}

export class SettlingSteps {
  private last: Promise<void>;

  constructor(private readonly scene: Scene, firstPicture: Promise<void>, private readonly requestRender: () => void) {
    this.last = firstPicture;
  }

  /** Runs `step`, which changes the picture, in a task of its own once the steps before it are done; done once drawn. */
  add(step: () => void): void {
    this.queue(step, true);
  }

  /**
   * Runs `step`, which only gets something ready (a scene built but not
   * shown, shaders compiled), in a task of its own once the steps before it
   * are done; done once the GPU has finished what it asked. A frame after it
   * would draw the same picture again: half a second at 1280x800 without a GPU.
   */
  prepare(step: () => void): void {
    this.queue(step, false);
  }

  private queue(step: () => void, shows: boolean): void {
    this.last = this.last.then(async () => {
      await nextTask();
      if (this.scene.isDisposed) return;
      // The step runs in the task that found the GPU idle, before any frame can be queued.
      await gpuIdle(this.scene);
      if (this.scene.isDisposed) return;
      step();
      if (shows) await frameDrawn(this.scene, this.requestRender);
    });
  }
}
