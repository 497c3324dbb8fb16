// The loading animation: a small, looping, 100-frame GIF that the encoder
// regenerates byte for byte and a reader can decode frame by frame.
import { test } from "node:test";
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { viewerDir } from "./harness.mjs";
import { lzwDecode, lzwEncode, parseGif } from "../tools/gif.mjs";
import { makeGif } from "../tools/make-gif.mjs";

const file = fs.readFileSync(path.join(viewerDir, "assets", "loading.gif"));
const gif = parseGif(file);

test("the loading animation is a looping 480 by 270 GIF of 100 frames", () => {
  assert.equal(gif.signature, "GIF89a");
  assert.deepEqual([gif.width, gif.height], [480, 270]);
  assert.equal(gif.frames.length, 100);
  assert.equal(gif.loops, 0, "loops forever");
  for (const f of gif.frames) {
    assert.ok(f.delay >= 2, "browsers slow down shorter delays");
    assert.ok(f.x + f.width <= gif.width && f.y + f.height <= gif.height, "frame outside the screen");
  }
});

test("the first frame covers the whole screen and later frames change it", () => {
  const [first, ...rest] = gif.frames;
  assert.deepEqual([first.x, first.y, first.width, first.height], [0, 0, 480, 270]);
  const screen = Uint8Array.from(first.indices);
  const snapshots = new Set();
  for (const f of rest) {
    for (let y = 0; y < f.height; y++) {
      screen.set(f.indices.subarray(y * f.width, (y + 1) * f.width), (f.y + y) * gif.width + f.x);
    }
    snapshots.add(crypto.createHash("sha1").update(screen).digest("hex"));
  }
  assert.ok(snapshots.size >= 10, `only ${snapshots.size} distinct pictures`);
});

test("the file stays small enough to travel inside the viewer script", () => {
  assert.ok(file.length < 300_000, `${file.length} bytes`);
});

test("regenerating the animation gives the committed bytes", () => {
  assert.ok(makeGif().equals(file));
});

test("LZW round-trips runs, noise and table resets at every code size", () => {
  const cases = [
    { name: "single pixel", data: [3], bits: 2 },
    { name: "long run that fills the table", data: Array(2_000_000).fill(1), bits: 2 },
    { name: "noise that widens codes to 12 bits", data: Array.from({ length: 60_000 }, (_, i) => (i * 7919) % 251), bits: 8 },
    { name: "repeating pattern", data: Array.from({ length: 50_000 }, (_, i) => (i >> 3) % 16), bits: 4 },
  ];
  for (const { name, data, bits } of cases) {
    const input = Uint8Array.from(data);
    assert.deepEqual(lzwDecode(lzwEncode(input, bits), bits, input.length), input, name);
  }
});
