// Frames drawn while the user turns, pans or zooms the camera are drawn at
// half the resolution on a software renderer, and once the camera has been
// still for a moment one is drawn at full resolution again. There the cost
// of a frame is mostly its pixels (llvmpipe on two cores, 1280 x 800: 43 ms
// a frame, 16 at half the resolution), and a picture in motion is looked at
// for a twentieth of a second. Only the user's own handling starts it: a
// glide, a framing or a script moving the camera draws at full resolution,
// as the frames read back from the canvas expect.
import type { AbstractEngine } from "@babylonjs/core";
import { drawsInSoftware } from "../softwareRenderer";

const MOVING_SCALE = 2;
// How long the camera must have been still before the full resolution comes
// back: a drag's pointer events come apart, and changing the canvas's size
// between them cost more than the frames saved.
const STILL_MS = 250;

export class MotionScale {
  private software: boolean | null = null;
  private reduced = false;
  private lastMoved = 0;
  private held = false;
  private lastInput = -Infinity;
  private readonly stopListening: () => void;

  constructor(private readonly engine: AbstractEngine) {
    const canvas = engine.getRenderingCanvas();
    const input = () => { this.lastInput = performance.now(); };
    const down = () => { this.held = true; input(); };
    const up = () => { this.held = false; input(); };
    canvas?.addEventListener("pointerdown", down, { passive: true });
    canvas?.addEventListener("wheel", input, { passive: true });
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", up);
    window.addEventListener("keydown", input);
    this.stopListening = () => {
      canvas?.removeEventListener("pointerdown", down);
      canvas?.removeEventListener("wheel", input);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", up);
      window.removeEventListener("keydown", input);
    };
  }

  /** Before a frame: the resolution it is drawn at, by whether the camera moves and who moves it. */
  beforeFrame(moving: boolean): void {
    const now = performance.now();
    if (moving) this.lastMoved = now;
    // Once lowered, the resolution stays low while the camera still moves
    // (the turn's inertia after the button is let go included).
    const userMoving = moving && (this.held || now - this.lastInput < STILL_MS);
    const want = this.reduced ? moving : userMoving;
    if (want === this.reduced) return;
    if (want && !this.drawsInSoftware()) return;
    this.reduced = want;
    const level = this.engine.getHardwareScalingLevel();
    this.engine.setHardwareScalingLevel(want ? level * MOVING_SCALE : level / MOVING_SCALE);
  }

  /** Whether frames were drawn at the lower resolution: the scene at rest is to be drawn again at the full one. */
  get pending(): boolean {
    return this.reduced;
  }

  /** Whether the camera has been still long enough for that frame. */
  stillLongEnough(): boolean {
    return performance.now() - this.lastMoved >= STILL_MS;
  }

  private drawsInSoftware(): boolean {
    this.software ??= drawsInSoftware(this.engine);
    return this.software;
  }

  dispose(): void {
    this.stopListening();
  }
}
