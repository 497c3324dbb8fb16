// Pictures for `qorin-vistel snapshot`, drawn offscreen by the viewer from
// the asked side; what the user sees on the canvas does not move.
import { onSnapshot, revisionsLoaded, type SnapshotAsk } from "../common/events";
import { MAX_SIDE, answerSnapshot } from "../common/snapshotReply";
import { startupErrorText, startupOver } from "../common/status";
import { CAMERA_VIEWS, DEFAULT_PICTURE_HEIGHT, DEFAULT_PICTURE_WIDTH } from "../generated/protocol";
import type { SnapshotView, ViewerHandle } from "./library";

const VIEWS: readonly string[] = CAMERA_VIEWS;

function side(value: number, fallback: number): number {
  return Math.min(MAX_SIDE, Math.max(1, Math.round(value) || fallback));
}

// A picture asked for while the start model or a new version of the file
// loads is of that model or version.
async function draw(viewer: ViewerHandle, ask: SnapshotAsk, catchUp: () => Promise<void>): Promise<Blob> {
  if (!ask.sheet && !VIEWS.includes(ask.view)) throw new Error(`unknown view: ${ask.view}`);
  const start = performance.now();
  await startupOver();
  // A page whose start-up failed will never have a model: it says why
  // rather than draw nothing.
  const failed = startupErrorText();
  if (failed) throw new Error(failed);
  await revisionsLoaded();
  // A shell that said "isolate U1" and then "snapshot" wants U1 alone,
  // whether or not this page's poll has heard of it yet.
  await catchUp();
  performance.measure("qorin:snapshot-wait", { start, end: performance.now() });
  const width = side(ask.width, DEFAULT_PICTURE_WIDTH);
  const height = side(ask.height, DEFAULT_PICTURE_HEIGHT);
  if (ask.sheet) return viewer.snapshotSheet(width, height);
  return viewer.snapshot(ask.view as SnapshotView, width, height);
}

/** `catchUp` brings the page in line with the server's view state before each picture. */
export function answerModelSnapshots(viewer: ViewerHandle, catchUp: () => Promise<void>): void {
  onSnapshot((ask) => answerSnapshot(ask, () => draw(viewer, ask, catchUp)));
}
