// A large drawing of the kind board and plot exporters write: layers of
// groups holding tracks (paths and polylines), pads (rects, circles), vias and
// a few labels, each element with its own style attributes. About 100 bytes
// an element, so 490,000 elements come to about 50 MB.
//
//   node bench/make-large-svg.mjs OUT.svg [ELEMENTS]
import fs from "node:fs";
import { fileURLToPath } from "node:url";

const COLOURS = ["#c83434", "#3434c8", "#c8c834", "#34c834", "#c834c8"];

// A fixed sequence of numbers, so every run draws the same file.
function numbers(seed) {
  let state = seed;
  return (max) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return ((state / 2147483648) * max).toFixed(2);
  };
}

function element(i, n) {
  const colour = COLOURS[i % COLOURS.length];
  switch (i % 6) {
    case 0:
    case 1:
      return `<path d="M ${n(1000)} ${n(700)} L ${n(1000)} ${n(700)} L ${n(1000)} ${n(700)}" stroke="${colour}" stroke-width="0.25" fill="none"/>`;
    case 2:
      return `<rect x="${n(1000)}" y="${n(700)}" width="1.6" height="0.9" fill="${colour}" stroke="none" rx="0.1"/>`;
    case 3:
      return `<circle cx="${n(1000)}" cy="${n(700)}" r="0.45" fill="${colour}" stroke="#202020" stroke-width="0.1"/>`;
    case 4:
      return `<polyline points="${n(1000)},${n(700)} ${n(1000)},${n(700)} ${n(1000)},${n(700)}" stroke="${colour}" fill="none"/>`;
    default:
      return `<text x="${n(1000)}" y="${n(700)}" font-size="1.2" fill="#e0e0e0" class="ref">R${i}</text>`;
  }
}

/** The drawing's markup, with `count` elements in all (the root and groups included). */
export function largeDrawing(count) {
  const n = numbers(7);
  const parts = [
    `<?xml version="1.0" encoding="UTF-8"?>\n`,
    `<svg xmlns="http://www.w3.org/2000/svg" width="1000mm" height="700mm" viewBox="0 0 1000 700">\n`,
    `<style>.ref { font-family: monospace; } path:hover { stroke-width: 0.5; }</style>\n`,
    `<rect width="1000" height="700" fill="#0d3b1e"/>\n`,
  ];
  let made = 3; // svg, style, background
  const GROUP = 1000;
  for (let layer = 0; made < count; layer++) {
    parts.push(`<g id="layer-${layer}" opacity="0.9">\n`);
    made++;
    for (let j = 0; j < GROUP && made < count; j++, made++) parts.push(element(made, n), "\n");
    parts.push(`</g>\n`);
  }
  parts.push(`</svg>\n`);
  return parts.join("");
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [out, count = "490000"] = process.argv.slice(2);
  if (!out) throw new Error("usage: node bench/make-large-svg.mjs OUT.svg [ELEMENTS]");
  fs.writeFileSync(out, largeDrawing(Number(count)));
}
