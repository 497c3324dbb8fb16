// Pictures for `qorin-vistel snapshot`, drawn offscreen by the viewer from
// the asked side; what the user sees on the canvas does not move.
import { onSnapshot, type SnapshotAsk } from "../common/events";
import { MAX_SIDE, answerSnapshot, dataUrlToBlob } from "../common/snapshotReply";
import type { SnapshotView, ViewerHandle } from "./library";

const DEFAULT_WIDTH = 1280;
const DEFAULT_HEIGHT = 800;
const VIEWS = ["iso", "top", "bottom", "front", "back", "left", "right"];
const MODEL_WAIT_MS = 15_000;
const RETRY_MS = 200;

// A picture asked for while the page is still starting fails until the
// model is in (the viewer has nothing to frame yet): try again for a while.
async function drawWhenLoaded(viewer: ViewerHandle, view: SnapshotView, width: number, height: number): Promise<string> {
  const deadline = performance.now() + MODEL_WAIT_MS;
  for (;;) {
    try {
      return await viewer.snapshot(view, width, height);
    } catch (error) {
      if (performance.now() > deadline) throw error;
      await new Promise((resolve) => setTimeout(resolve, RETRY_MS));
    }
  }
}

function side(value: number, fallback: number): number {
  return Math.min(MAX_SIDE, Math.max(1, Math.round(value) || fallback));
}

async function draw(viewer: ViewerHandle, ask: SnapshotAsk): Promise<Blob> {
  if (!VIEWS.includes(ask.view)) throw new Error(`unknown view: ${ask.view}`);
  const width = side(ask.width, DEFAULT_WIDTH);
  const height = side(ask.height, DEFAULT_HEIGHT);
  return dataUrlToBlob(await drawWhenLoaded(viewer, ask.view as SnapshotView, width, height));
}

export function answerModelSnapshots(viewer: ViewerHandle): void {
  onSnapshot((ask) => void answerSnapshot(ask, () => draw(viewer, ask)));
}
