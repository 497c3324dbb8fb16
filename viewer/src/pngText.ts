// A line of text carried inside a PNG (a tEXt chunk): how a picture that
// shows nothing of the model says so on every road it travels (an open
// page, a headless one, the kept renderer, MCP), none of which looks
// inside the bytes it passes on.
const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// The signature and the header chunk, which must come first.
const AFTER_HEADER = 8 + 4 + 4 + 13 + 4;

/** The PNG with a tEXt chunk `keyword`: `text` (printable ASCII; anything else becomes "?") after its header. */
export async function withText(png: Blob, keyword: string, text: string): Promise<Blob> {
  const latin = `${keyword}\0${text.replace(/[^\x20-\x7e]/g, "?")}`;
  const chunk = new Uint8Array(12 + latin.length);
  const view = new DataView(chunk.buffer);
  view.setUint32(0, latin.length);
  const typed = new TextEncoder().encode(`tEXt${latin}`);
  chunk.set(typed, 4);
  view.setUint32(8 + latin.length, crc32(typed));
  const bytes = new Uint8Array(await png.arrayBuffer());
  return new Blob([bytes.subarray(0, AFTER_HEADER), chunk, bytes.subarray(AFTER_HEADER)], { type: "image/png" });
}
