// A GIF89a writer for palette animations (global colour table, looping,
// per-frame sub-rectangles and delays) and a reader used to check its output.

const MAX_CODES = 4096;

class BitWriter {
  constructor() {
    this.bytes = [];
    this.acc = 0;
    this.bits = 0;
  }
  write(code, size) {
    this.acc |= code << this.bits;
    this.bits += size;
    while (this.bits >= 8) {
      this.bytes.push(this.acc & 0xff);
      this.acc >>>= 8;
      this.bits -= 8;
    }
  }
  finish() {
    if (this.bits > 0) this.bytes.push(this.acc & 0xff);
    return Uint8Array.from(this.bytes);
  }
}

export function lzwEncode(indices, minCodeSize) {
  const clear = 1 << minCodeSize;
  const eoi = clear + 1;
  const out = new BitWriter();
  let table = new Map();
  let next = eoi + 1;
  let size = minCodeSize + 1;
  out.write(clear, size);
  let prefix = indices[0];
  for (let i = 1; i < indices.length; i++) {
    const k = indices[i];
    const key = (prefix << 8) | k;
    const found = table.get(key);
    if (found !== undefined) {
      prefix = found;
      continue;
    }
    out.write(prefix, size);
    if (next === MAX_CODES) {
      out.write(clear, size);
      table = new Map();
      next = eoi + 1;
      size = minCodeSize + 1;
    } else {
      // The decoder widens its codes one entry behind the encoder.
      if (next >= 1 << size) size++;
      table.set(key, next++);
    }
    prefix = k;
  }
  out.write(prefix, size);
  out.write(eoi, size);
  return out.finish();
}

export function lzwDecode(data, minCodeSize, pixelCount) {
  const clear = 1 << minCodeSize;
  const eoi = clear + 1;
  const out = new Uint8Array(pixelCount);
  let n = 0;
  const prefix = new Int32Array(MAX_CODES), suffix = new Uint8Array(MAX_CODES), first = new Uint8Array(MAX_CODES);
  for (let c = 0; c < clear; c++) { suffix[c] = c; first[c] = c; prefix[c] = -1; }
  let size = minCodeSize + 1, next = eoi + 1, prev = -1;
  let acc = 0, bits = 0, pos = 0;
  const emit = (code) => {
    const stack = [];
    for (let c = code; c >= 0; c = prefix[c]) stack.push(suffix[c]);
    while (stack.length) out[n++] = stack.pop();
  };
  for (;;) {
    while (bits < size && pos < data.length) { acc |= data[pos++] << bits; bits += 8; }
    if (bits < size) throw new Error("LZW data ends without an end code");
    const code = acc & ((1 << size) - 1);
    acc >>>= size;
    bits -= size;
    if (code === clear) { size = minCodeSize + 1; next = eoi + 1; prev = -1; continue; }
    if (code === eoi) break;
    if (prev < 0) { emit(code); prev = code; continue; }
    if (code > next) throw new Error("corrupt LZW code");
    if (next < MAX_CODES) {
      prefix[next] = prev;
      suffix[next] = code < next ? first[code] : first[prev];
      first[next] = first[prev];
      next++;
      if (next === 1 << size && size < 12) size++;
    }
    emit(code);
    prev = code;
  }
  if (n !== pixelCount) throw new Error(`LZW data holds ${n} pixels, expected ${pixelCount}`);
  return out;
}

function subBlocks(data) {
  const parts = [];
  for (let i = 0; i < data.length; i += 255) {
    const chunk = data.subarray(i, i + 255);
    parts.push(chunk.length, ...chunk);
  }
  parts.push(0);
  return parts;
}

const u16 = (v) => [v & 0xff, v >> 8];

// palette: list of [r, g, b] (at most 256); frames: { x, y, width, height,
// indices, delay (centiseconds), disposal }.
export function encodeGif({ width, height, palette, frames }) {
  const bitsPerEntry = Math.max(1, Math.ceil(Math.log2(palette.length)));
  const table = Array.from({ length: 1 << bitsPerEntry }, (_, i) => palette[i] ?? [0, 0, 0]).flat();
  const minCodeSize = Math.max(2, bitsPerEntry);
  const bytes = [
    ...Buffer.from("GIF89a", "latin1"), ...u16(width), ...u16(height),
    0x80 | ((bitsPerEntry - 1) << 4) | (bitsPerEntry - 1), 0, 0,
    ...table,
    // Loop forever.
    0x21, 0xff, 11, ...Buffer.from("NETSCAPE2.0", "latin1"), 3, 1, 0, 0, 0,
  ];
  const chunks = [Uint8Array.from(bytes)];
  for (const f of frames) {
    const head = [
      0x21, 0xf9, 4, (f.disposal ?? 1) << 2, ...u16(f.delay), 0, 0,
      0x2c, ...u16(f.x), ...u16(f.y), ...u16(f.width), ...u16(f.height), 0,
      minCodeSize,
    ];
    chunks.push(Uint8Array.from(head), Uint8Array.from(subBlocks(lzwEncode(f.indices, minCodeSize))));
  }
  chunks.push(Uint8Array.from([0x3b]));
  return Buffer.concat(chunks);
}

function readSubBlocks(buf, pos) {
  const parts = [];
  for (let len = buf[pos++]; len > 0; len = buf[pos++]) {
    parts.push(buf.subarray(pos, pos + len));
    pos += len;
  }
  return { data: Buffer.concat(parts), pos };
}

// Walks every block of a GIF; frames carry their decoded palette indices.
export function parseGif(buf) {
  const signature = buf.toString("latin1", 0, 6);
  if (signature !== "GIF89a" && signature !== "GIF87a") throw new Error("not a GIF file");
  const gif = { signature, width: buf.readUInt16LE(6), height: buf.readUInt16LE(8), loops: null, frames: [] };
  const flags = buf[10];
  let pos = 13 + (flags & 0x80 ? 3 << ((flags & 7) + 1) : 0);
  let control = null;
  for (;;) {
    const block = buf[pos++];
    if (block === 0x3b) return gif;
    if (block === 0x21) {
      const label = buf[pos++];
      const { data, pos: end } = readSubBlocks(buf, pos);
      if (label === 0xf9) control = { disposal: (data[0] >> 2) & 7, delay: data.readUInt16LE(1) };
      if (label === 0xff && data.toString("latin1", 0, 11) === "NETSCAPE2.0") gif.loops = data.readUInt16LE(12);
      pos = end;
    } else if (block === 0x2c) {
      const [x, y, width, height] = [0, 2, 4, 6].map((o) => buf.readUInt16LE(pos + o));
      const local = buf[pos + 8];
      if (local & 0x40) throw new Error("interlaced frames are not supported");
      pos += 9 + (local & 0x80 ? 3 << ((local & 7) + 1) : 0);
      const minCodeSize = buf[pos++];
      const { data, pos: end } = readSubBlocks(buf, pos);
      gif.frames.push({ x, y, width, height, ...control, indices: lzwDecode(data, minCodeSize, width * height) });
      control = null;
      pos = end;
    } else {
      throw new Error(`unknown block 0x${block?.toString(16)} at ${pos - 1}`);
    }
  }
}
