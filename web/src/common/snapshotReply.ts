// Hands a drawn picture, or the reason there is none, back to the server,
// which passes it on to the waiting `qorin-vistel snapshot`.
import { errorMessage } from "./dom";
import type { SnapshotAsk } from "./events";

// Beyond this the pages refuse, whatever the server let through.
export const MAX_SIDE = 8192;

/** Draws with `draw` and posts the PNG; a failure is posted as its message. */
export async function answerSnapshot(ask: SnapshotAsk, draw: () => Promise<Blob>): Promise<void> {
  const url = `api/snapshot/${encodeURIComponent(String(ask.id))}`;
  try {
    const png = await draw();
    const start = performance.now();
    await fetch(url, { method: "POST", body: png, headers: { "Content-Type": "image/png" } });
    performance.measure("qorin:snapshot-send", { start, end: performance.now() });
  } catch (error) {
    await fetch(`${url}?error=${encodeURIComponent(errorMessage(error))}`, { method: "POST" }).catch(() => undefined);
  }
}
