// Hands a drawn picture, or the reason there is none, back to the server,
// which passes it on to the waiting `qorin-vistel snapshot`.
import { MAX_PICTURE_SIDE } from "../generated/protocol";
import { errorMessage } from "./dom";
import { onSnapshot, type SnapshotAsk } from "./events";
import { webglRenderer } from "./renderer";
import { startupErrorText } from "./status";

// Beyond this the pages refuse, whatever the server let through.
export const MAX_SIDE = MAX_PICTURE_SIDE;

/** Draws with `draw` and posts the PNG; a failure is posted as its message. Either says what drew. */
export async function answerSnapshot(ask: SnapshotAsk, draw: () => Promise<Blob>): Promise<void> {
  const url = `api/snapshot/${encodeURIComponent(String(ask.id))}`;
  // The token the picture was handed with: the server refuses an answer without it.
  const answerQuery = () => `token=${encodeURIComponent(ask.token)}&renderer=${encodeURIComponent(webglRenderer())}`;
  try {
    const png = await draw();
    const start = performance.now();
    await fetch(`${url}?${answerQuery()}`, { method: "POST", body: png, headers: { "Content-Type": "image/png" } });
    performance.measure("qorin:snapshot-send", { start, end: performance.now() });
  } catch (error) {
    await fetch(`${url}?error=${encodeURIComponent(errorMessage(error))}&${answerQuery()}`, { method: "POST" }).catch(
      () => undefined,
    );
  }
}

/** A page whose start-up failed before it could draw answers every picture with why. */
export function refuseSnapshots(): void {
  onSnapshot((ask) =>
    answerSnapshot(ask, () => Promise.reject(new Error(startupErrorText() ?? "the page failed to start"))),
  );
}
