// The sides a picture can be taken from, and the camera's orbit angles for each.
import { CORNER_VIEWS, anglesFromPoint } from "./camera/angles";
import type { CameraView } from "./generated/protocol";

export type SnapshotView = CameraView;

// Straight down and up are the poles of the orbit; a hair off them keeps
// +Y at the top of the picture, as the front view has it.
const POLE = 1e-4;

/** Orbit angles of each view, Z up, in the view cube's own sense of front and right. */
export const SNAPSHOT_ANGLES: Record<SnapshotView, { alpha: number; beta: number }> = {
  iso: CORNER_VIEWS.topFrontRight,
  top: anglesFromPoint(0, -POLE, 1),
  bottom: anglesFromPoint(0, -POLE, -1),
  front: anglesFromPoint(0, -1, 0),
  back: anglesFromPoint(0, 1, 0),
  left: anglesFromPoint(-1, 0, 0),
  right: anglesFromPoint(1, 0, 0),
};
