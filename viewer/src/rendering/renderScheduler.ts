// Draws the scene only when something it shows has changed. Without a GPU a
// frame of the main scene costs most of a core, so a page that drew every
// frame for ever took that core from everything else on the machine.
//
// Changes reach the scheduler three ways: code that changes the scene asks
// for frames (`request`); input wakes the loop, which then looks for motion
// (a camera that moved since the last drawn frame or still has inertia,
// running animations, a scene still compiling or loading, and whatever was
// registered with `keepDrawingWhile`); and the engine's own loop stops once
// a few animation frames in a row found nothing to draw. While it rests, a
// slow timer still looks at the camera, which scripts may move directly.
//
// Animation frames can stop coming to a visible page for seconds to
// minutes: the browser's GPU process is then still busy with earlier
// frames (ANGLE on Mesa's llvmpipe, resolving an antialiased canvas, does
// this now and then), and no page of that browser gets a frame until it is
// done. A loop waiting for them would neither draw what was asked nor ever
// rest, so a timer stands in for a frame that is late: it draws what is
// still wanted, at most once a period, and rests once nothing is.
import type { AbstractEngine, ArcRotateCamera, Scene } from "@babylonjs/core";
import { type CameraPose, cameraPose, hasInertia, samePose } from "./cameraPose";
import { MotionScale } from "./motionScale";
import { shaderSwapPending } from "./shaderSwap";

// Animation frames without anything to draw before the loop stops.
const IDLE_FRAMES_BEFORE_STOP = 2;
const RESTING_CAMERA_CHECK_MS = 250;
// How long the loop waits for an animation frame before a timer stands in.
const LATE_FRAME_MS = 1000;

export class RenderScheduler {
  private framesWanted = 0;
  private started = false;
  private looping = false;
  private idleFrames = 0;
  private restingTimer: ReturnType<typeof setInterval> | undefined;
  private lateFrameTimer: ReturnType<typeof setTimeout> | undefined;
  private drawnPose: CameraPose | null = null;
  private readonly checks: Array<() => boolean> = [];
  private readonly motionScale: MotionScale;

  constructor(private readonly engine: AbstractEngine, private readonly scene: Scene) {
    this.motionScale = new MotionScale(engine);
  }

  /** Starts drawing; until then requests only add up. */
  start(): void {
    this.started = true;
    this.wake();
  }

  /** Asks for at least `frames` more frames. */
  request(frames = 1): void {
    this.framesWanted = Math.max(this.framesWanted, frames);
    this.wake();
  }

  /** Runs the loop to look for motion, drawing only if there is some. */
  wake(): void {
    this.idleFrames = 0;
    if (!this.started || this.looping || this.scene.isDisposed) return;
    this.looping = true;
    clearInterval(this.restingTimer);
    this.engine.runRenderLoop(this.tick);
    this.awaitFrame();
  }

  /** Keeps drawing for as long as `check` says something is still changing. */
  keepDrawingWhile(check: () => boolean): void {
    this.checks.push(check);
    this.wake();
  }

  /** Stops drawing for good (the viewer is going away). */
  stop(): void {
    this.stopLoop();
    this.started = false;
    this.motionScale.dispose();
  }

  private rest(): void {
    this.stopLoop();
    this.restingTimer = setInterval(() => {
      if (this.cameraMoving()) this.wake();
    }, RESTING_CAMERA_CHECK_MS);
  }

  private stopLoop(): void {
    this.engine.stopRenderLoop(this.tick);
    this.looping = false;
    clearInterval(this.restingTimer);
    clearTimeout(this.lateFrameTimer);
  }

  // Arms the stand-in for the next animation frame. A hidden page gets no
  // animation frames by design and draws nothing meanwhile.
  private awaitFrame(): void {
    clearTimeout(this.lateFrameTimer);
    this.lateFrameTimer = setTimeout(() => {
      if (!this.looping || document.visibilityState === "hidden") return;
      if (!this.shouldDraw()) return this.rest();
      this.engine.beginFrame();
      this.tick();
      this.engine.endFrame();
    }, LATE_FRAME_MS);
  }

  private readonly tick = (): void => {
    if (this.scene.isDisposed) return this.stop();
    if (this.looping) this.awaitFrame();
    // Frames drawn at a lower resolution in motion are followed, once the
    // camera is still, by one at the full resolution; the loop waits for it.
    if (this.motionScale.pending && !this.cameraMoving()) {
      if (!this.motionScale.stillLongEnough()) return;
      this.framesWanted = Math.max(this.framesWanted, 1);
    }
    if (this.shouldDraw()) {
      this.framesWanted = Math.max(0, this.framesWanted - 1);
      this.idleFrames = 0;
      this.motionScale.beforeFrame(this.cameraMoving());
      this.scene.render();
      const camera = this.scene.activeCamera as ArcRotateCamera | null;
      this.drawnPose = camera ? cameraPose(camera) : null;
      return;
    }
    if (++this.idleFrames >= IDLE_FRAMES_BEFORE_STOP) this.rest();
  };

  private shouldDraw(): boolean {
    return this.framesWanted > 0 || this.cameraMoving() || this.scene.animatables.length > 0
      || this.checks.some((check) => check()) || !this.everySceneReady();
  }

  private cameraMoving(): boolean {
    const camera = this.scene.activeCamera as ArcRotateCamera | null;
    if (!camera) return false;
    return hasInertia(camera) || !samePose(this.drawnPose, cameraPose(camera));
  }

  // A mesh whose shader is still compiling, or whose texture is still
  // loading, is left out of the frame: draw again until it is in. One whose
  // material is changing its shader is drawn meanwhile with the old one.
  private everySceneReady(): boolean {
    return this.engine.scenes.every((scene) => scene.isReady() && !shaderSwapPending(scene));
  }
}
