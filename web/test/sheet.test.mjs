// A sheet of views end to end: the real program asked for one picture of
// the iso, top, front and right views, by a headless browser of its own
// and by a page kept open on a running preview.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { decodePng } from "../../tools/png.mjs";
import { binary, launchBrowser, openPage, repoDir, startPreview } from "./harness.mjs";

const run = promisify(execFile);
const BOARD = path.join(repoDir, "samples", "board.glb");
const LOAD_MS = 240_000; // a software renderer on two busy shared cores
// Where the page lays each view out: top above front, right beside it, iso in the corner left.
const LAYOUT = { top: [0, 0], iso: [1, 0], front: [0, 1], right: [1, 1] };

let dir;
before(() => (dir = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-sheet-"))));
after(() => fs.rmSync(dir, { recursive: true, force: true }));

async function sheet(args) {
  const out = path.join(dir, `sheet-${Math.random().toString(36).slice(2)}.png`);
  await run(binary, ["snapshot", out, ...args, "--sheet"], { timeout: 120_000 });
  const { width, height, channels, pixels } = decodePng(fs.readFileSync(out));
  return { width, height, channels, pixels };
}

function pixelAt(picture, x, y) {
  const i = (y * picture.width + x) * picture.channels;
  return [picture.pixels[i], picture.pixels[i + 1], picture.pixels[i + 2]];
}

/**
 * Each quadrant's pixels below its label band and clear of the divider, so
 * two quadrants are compared by their views, not by their labels.
 */
function quadrants(picture) {
  const qw = Math.floor(picture.width / 2);
  const qh = Math.floor(picture.height / 2);
  const out = {};
  for (const [view, [column, row]] of Object.entries(LAYOUT)) {
    const x0 = column === 0 ? 0 : picture.width - qw;
    const y0 = row === 0 ? 0 : picture.height - qh;
    const rgb = [];
    for (let y = y0 + Math.round(qh * 0.2); y < y0 + qh - 3; y++) {
      for (let x = x0 + 3; x < x0 + qw - 3; x++) rgb.push(...pixelAt(picture, x, y));
    }
    out[view] = { rgb, label: pixelAt(picture, x0 + Math.round(qh * 0.04), y0 + Math.round(qh * 0.04)) };
  }
  return out;
}

// The board is green from every side; the backdrop and ground are grey.
function boardShare(rgb) {
  let green = 0;
  for (let i = 0; i < rgb.length; i += 3) if (rgb[i + 1] > rgb[i] + 30 && rgb[i + 1] > rgb[i + 2] + 10) green++;
  return green / (rgb.length / 3);
}

function meanDifference(a, b) {
  let sum = 0;
  for (let i = 0; i < a.length; i++) sum += Math.abs(a[i] - b[i]);
  return sum / a.length;
}

function assertFourViews(picture) {
  const parts = quadrants(picture);
  for (const [view, { rgb, label }] of Object.entries(parts)) {
    assert.ok(boardShare(rgb) > 0.005, `the ${view} quadrant shows the board (${boardShare(rgb)})`);
    assert.ok(label.every((channel) => channel > 200), `the ${view} quadrant carries its light label tag (${label})`);
  }
  const views = Object.keys(parts);
  for (let i = 0; i < views.length; i++) {
    for (let j = i + 1; j < views.length; j++) {
      const difference = meanDifference(parts[views[i]].rgb, parts[views[j]].rgb);
      assert.ok(difference > 5, `${views[i]} and ${views[j]} are different views (${difference.toFixed(1)})`);
    }
  }
}

test("a sheet of a file is one picture of the asked size with the board seen from four different sides", { timeout: 180_000 }, async () => {
  const picture = await sheet([BOARD, "--width", "640", "--height", "400"]);
  assert.deepEqual([picture.width, picture.height], [640, 400]);
  assertFourViews(picture);
});

test("a page open on a preview draws a sheet too, at 1280x800 unless asked", { timeout: LOAD_MS + 180_000 }, async () => {
  const browser = await launchBrowser();
  const preview = await startPreview(BOARD);
  try {
    const page = await openPage(browser, preview.url, {
      waitUntil: "domcontentloaded",
      prepare: (p) => p.route("https://fonts.vistel.test/**", (route) => route.abort()),
    });
    await page.waitForFunction(() => window.__vistel && !document.getElementById("babylonjsLoadingDiv"), null, { timeout: LOAD_MS });
    const picture = await sheet(["--port", String(preview.port)]);
    assert.deepEqual([picture.width, picture.height], [1280, 800]);
    assertFourViews(picture);
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
    await preview.stop();
  }
});
