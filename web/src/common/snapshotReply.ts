// Hands a drawn picture, or the reason there is none, back to the server,
// which passes it on to the waiting `qorin-vistel snapshot`.
import { errorMessage } from "./dom";
import type { SnapshotAsk } from "./events";

// Beyond this the pages refuse, whatever the server let through.
export const MAX_SIDE = 8192;

export function dataUrlToBlob(dataUrl: string): Blob {
  const [head, data] = dataUrl.split(",", 2);
  const type = /^data:([^;,]+)/.exec(head)?.[1] ?? "application/octet-stream";
  const binary = atob(data ?? "");
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new Blob([bytes], { type });
}

/** Draws with `draw` and posts the PNG; a failure is posted as its message. */
export async function answerSnapshot(ask: SnapshotAsk, draw: () => Promise<Blob>): Promise<void> {
  const url = `api/snapshot/${encodeURIComponent(String(ask.id))}`;
  try {
    const png = await draw();
    await fetch(url, { method: "POST", body: png, headers: { "Content-Type": "image/png" } });
  } catch (error) {
    await fetch(`${url}?error=${encodeURIComponent(errorMessage(error))}`, { method: "POST" }).catch(() => undefined);
  }
}
