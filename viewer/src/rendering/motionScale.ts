// Frames drawn while the camera moves are drawn at half the resolution on a
// software renderer, and the first frame at rest at full resolution again.
// There the cost of a frame is mostly its pixels (llvmpipe on two cores,
// 1280 x 800: 43 ms a frame, 16 at half the resolution), and a picture in
// motion is looked at for a twentieth of a second.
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

  constructor(private readonly engine: AbstractEngine) {}

  /** Before a frame: the resolution it is drawn at, by whether the camera moves. */
  beforeFrame(moving: boolean): void {
    if (moving) this.lastMoved = performance.now();
    if (moving === this.reduced) return;
    if (moving && !this.drawsInSoftware()) return;
    this.reduced = moving;
    this.engine.setHardwareScalingLevel(moving ? this.engine.getHardwareScalingLevel() * MOVING_SCALE
      : this.engine.getHardwareScalingLevel() / MOVING_SCALE);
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
}
