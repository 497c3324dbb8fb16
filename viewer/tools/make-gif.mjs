#!/usr/bin/env node
// Writes the viewer's loading animation, assets/loading.gif:
//   node tools/make-gif.mjs [outfile]
// A faint ring of ten dots on the loading screen's grey (#bfbfbf), with a
// white dot stepping round it once a second. The animation is cheap on
// purpose, as it plays while the model loads beside it: each new picture
// costs the browser a composited frame, so ten a second rather than thirty;
// and it is shown at most at 15% of the viewer's size, so 480 by 270 is sharp
// even on a 4K screen where full-HD frames cost a core of decoding.
// Only the first frame is drawn whole; each later frame redraws just the
// square the moving dot left and entered, which keeps the file small.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { encodeGif } from "./gif.mjs";

export const WIDTH = 480;
export const HEIGHT = 270;
export const FRAMES = 100;
const DELAY_CS = 10;
const REVOLUTIONS = 10;
const CENTRE = [WIDTH / 2, HEIGHT / 2];
const RING_RADIUS = 95;
const RING_DOTS = 10;
const RING_DOT_RADIUS = 6.5;
const HEAD_RADIUS = 12;

// Sixteen greys from the background (191) up to white.
const BACKGROUND = 191;
const LEVELS = 16;
const PALETTE = Array.from({ length: LEVELS }, (_, i) => {
  const v = Math.round(BACKGROUND + ((255 - BACKGROUND) * i) / (LEVELS - 1));
  return [v, v, v];
});
const RING_GREY = 220;

const RING = Array.from({ length: RING_DOTS }, (_, i) => {
  const a = (2 * Math.PI * i) / RING_DOTS;
  return [CENTRE[0] + RING_RADIUS * Math.sin(a), CENTRE[1] - RING_RADIUS * Math.cos(a)];
});

// The head starts at twelve o'clock and turns clockwise.
function headAt(frame) {
  const a = (2 * Math.PI * REVOLUTIONS * frame) / FRAMES;
  return [CENTRE[0] + RING_RADIUS * Math.sin(a), CENTRE[1] - RING_RADIUS * Math.cos(a)];
}

// Coverage of a pixel centre by a disc, with a one-pixel soft edge.
function coverage(x, y, [cx, cy], r) {
  return Math.min(Math.max(r - Math.hypot(x + 0.5 - cx, y + 0.5 - cy) + 0.5, 0), 1);
}

function shade(x, y, head) {
  let v = BACKGROUND;
  for (const dot of RING) {
    const c = coverage(x, y, dot, RING_DOT_RADIUS);
    if (c > 0) v += (RING_GREY - v) * c;
  }
  const c = coverage(x, y, head, HEAD_RADIUS);
  v += (255 - v) * c;
  return Math.round(((v - BACKGROUND) * (LEVELS - 1)) / (255 - BACKGROUND));
}

function renderRect(x0, y0, width, height, head) {
  const indices = new Uint8Array(width * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) indices[y * width + x] = shade(x0 + x, y0 + y, head);
  }
  return { x: x0, y: y0, width, height, indices, delay: DELAY_CS, disposal: 1 };
}

// The square around both the previous and the current head.
function changedRect(prev, head) {
  const pad = HEAD_RADIUS + 2;
  const x0 = Math.floor(Math.min(prev[0], head[0]) - pad);
  const y0 = Math.floor(Math.min(prev[1], head[1]) - pad);
  const x1 = Math.ceil(Math.max(prev[0], head[0]) + pad);
  const y1 = Math.ceil(Math.max(prev[1], head[1]) + pad);
  return [x0, y0, x1 - x0, y1 - y0];
}

export function makeGif() {
  const frames = [renderRect(0, 0, WIDTH, HEIGHT, headAt(0))];
  for (let f = 1; f < FRAMES; f++) {
    frames.push(renderRect(...changedRect(headAt(f - 1), headAt(f)), headAt(f)));
  }
  return encodeGif({ width: WIDTH, height: HEIGHT, palette: PALETTE, frames });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const out = process.argv[2] ?? path.join(here, "..", "assets", "loading.gif");
  fs.mkdirSync(path.dirname(out), { recursive: true });
  const bytes = makeGif();
  fs.writeFileSync(out, bytes);
  console.log(`${out}: ${bytes.length} bytes`);
}
