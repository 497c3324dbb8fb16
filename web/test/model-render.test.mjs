// What the model page and its pictures draw, end to end: the real program
// serves a model, Chromium shows it, and pictures come from `snapshot`.
// Solid cut faces, views from below, sections of what is shown, exact
// boxes, and points and lines that can be seen.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { box } from "../../tools/geometry.mjs";
import { GlbBuilder } from "../../tools/glb.mjs";
import { api, binary, launchBrowser, openPage, pageSettled, repoDir, screenshotColours, startPreview, windowPoints } from "./harness.mjs";

const run = promisify(execFile);
const LOAD_MS = 240_000; // SwiftShader on two busy shared cores
const MM = 0.001;

let browser;
let dir;
const previews = [];

before(async () => {
  browser = await launchBrowser();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-render-"));
});

after(async () => {
  await browser?.close();
  for (const preview of previews) await preview.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// ---------------------------------------------------------------- fixtures

const zeros = (n) => new Array(n).fill(0);

/**
 * An octahedron 100 mm across whose corners lie on its axes, turned 45°
 * about the up axis (its engine box grows to 141 mm, its vertices span
 * 70.7), and a pad 0.45 mm thick beside it.
 */
function turnedModel() {
  const b = new GlbBuilder("qorin-vistel render tests");
  const grey = b.material("grey", { baseColorFactor: [0.6, 0.6, 0.6, 1], metallicFactor: 0, roughnessFactor: 0.6 });
  const r = 50 * MM;
  const positions = [r, 0, 0, -r, 0, 0, 0, r, 0, 0, -r, 0, 0, 0, r, 0, 0, -r];
  const indices = [0, 2, 4, 4, 2, 1, 1, 2, 5, 5, 2, 0, 0, 4, 3, 4, 1, 3, 1, 5, 3, 5, 0, 3];
  const diamond = b.addGeometry({ positions, normals: positions.map((v) => v / r), indices });
  const turn = [0, Math.sin(Math.PI / 8), 0, Math.cos(Math.PI / 8)]; // 45° about +Y, glTF's up
  b.addNode({ name: "diamond", mesh: b.addMesh("diamond", [[diamond, grey]]), rotation: turn });
  const pad = b.addGeometry(box([5 * MM, 0.45 * MM, 5 * MM], [102.5 * MM, 0.225 * MM, 2.5 * MM]));
  b.addNode({ name: "pad", mesh: b.addMesh("pad", [[pad, grey]]) });
  return b.toGlb();
}

/** A square outline (a line loop), a grid of 25 points and one line, in grey: the backdrop's own shade, nearly. */
function pointsAndLines() {
  const b = new GlbBuilder("qorin-vistel render tests");
  const grey = b.material("grey", { baseColorFactor: [0.6, 0.6, 0.6, 1], metallicFactor: 0, roughnessFactor: 0.6 });
  const square = [0, 0, 0, 0.1, 0, 0, 0.1, 0, 0.1, 0, 0, 0.1];
  const loop = { ...b.addGeometry({ positions: square, normals: zeros(12), indices: [0, 1, 2, 3] }), mode: 2 };
  const dots = [];
  for (let i = 0; i < 5; i++) for (let j = 0; j < 5; j++) dots.push(0.02 + 0.015 * i, 0, 0.02 + 0.015 * j);
  const points = { ...b.addGeometry({ positions: dots, normals: zeros(dots.length), indices: [...Array(25).keys()] }), mode: 0 };
  const line = { ...b.addGeometry({ positions: [0, 0, 0.1, 0.1, 0, 0], normals: zeros(6), indices: [0, 1] }), mode: 1 };
  b.addNode({ name: "outline", mesh: b.addMesh("outline", [[loop, grey]]) });
  b.addNode({ name: "dots", mesh: b.addMesh("dots", [[points, grey]]) });
  b.addNode({ name: "line", mesh: b.addMesh("line", [[line, grey]]) });
  return b.toGlb();
}

// ---------------------------------------------------------------- helpers

/** Serves `bytes` as `name` and opens its page, settled, without the axis lines that cross the model's middle. */
async function serve(name, bytes) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, bytes);
  const preview = await startPreview(file);
  previews.push(preview);
  const page = await openPage(browser, preview.url, {
    waitUntil: "domcontentloaded",
    prepare: (p) => p.route("https://fonts.vistel.test/**", (route) => route.abort()),
  });
  await pageSettled(page, LOAD_MS);
  await fetch(`${preview.url}api/toggle?name=axes&on=false`, { method: "POST" });
  await page.waitForFunction(() => window.__vistel.getState().axes === false, null, { timeout: LOAD_MS });
  await page.waitForFunction(() => window.__vistel.viewer.getEngine().activeRenderLoops.length === 0, null, { timeout: LOAD_MS });
  return { file, preview, page, close: () => page.context().close() };
}

/** Waits until `check` holds on the page and the page has drawn and rests again. */
async function waitDrawn(page, check, arg) {
  await page.waitForFunction(check, arg, { timeout: LOAD_MS });
  await page.waitForFunction(() => window.__vistel.viewer.getEngine().activeRenderLoops.length === 0, null, { timeout: LOAD_MS });
}

/** How many pixels of a PNG (or a part of it) satisfy `predicate` ((r, g, b) => boolean, as source text). */
async function countPixels(png, predicate, area = null) {
  const reader = await browser.newPage();
  try {
    return await reader.evaluate(async ({ base64, predicate, area }) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
      const context = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d");
      context.drawImage(bitmap, 0, 0);
      const { x, y, w, h } = area ?? { x: 0, y: 0, w: bitmap.width, h: bitmap.height };
      const data = context.getImageData(x, y, w, h).data;
      const test = new Function("r", "g", "b", `return (${predicate})(r, g, b);`);
      let n = 0;
      for (let i = 0; i < data.length; i += 4) if (test(data[i], data[i + 1], data[i + 2])) n++;
      return n;
    }, { base64: png.toString("base64"), predicate: predicate.toString(), area });
  } finally {
    await reader.close();
  }
}

/** Rows of a PNG's middle column whose pixel satisfies `predicate`. */
async function columnRows(png, predicate) {
  const reader = await browser.newPage();
  try {
    return await reader.evaluate(async ({ base64, predicate }) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
      const context = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d");
      context.drawImage(bitmap, 0, 0);
      const data = context.getImageData(Math.floor(bitmap.width / 2), 0, 1, bitmap.height).data;
      const test = new Function("r", "g", "b", `return (${predicate})(r, g, b);`);
      let n = 0;
      for (let i = 0; i < data.length; i += 4) if (test(data[i], data[i + 1], data[i + 2])) n++;
      return n;
    }, { base64: png.toString("base64"), predicate: predicate.toString() });
  } finally {
    await reader.close();
  }
}

/** A picture of the running preview through `snapshot --port`. */
async function picture(preview, name, args) {
  const out = path.join(dir, name);
  await run(binary, ["snapshot", out, "--port", String(preview.port), ...args], { timeout: 120_000 });
  return fs.readFileSync(out);
}

const orange = ([r, g, b]) => r > 180 && g > 50 && g < 150 && b < 90;
const green = ([r, g, b]) => g > r + 20 && g > b + 10;

// ------------------------------------------------------------------ tests

test("a section's cut face on a board is solid orange: no ground shows through it", { timeout: LOAD_MS + 60_000 }, async () => {
  // The board's underside is the model's lowest face: the grounds lay in its plane.
  const model = await serve("many-parts.glb", fs.readFileSync(path.join(repoDir, "samples", "many-parts.glb")));
  try {
    const { page, preview } = model;
    await api(preview, "api/view", { action: "section", axis: "z", at: 0.3 });
    await waitDrawn(page, () => window.__vistel.viewer.parts.getSection().axis === "z");
    const { min, max } = await page.evaluate(() => window.__vistel.viewer.parts.boxOf(null));
    const cut = min[2] + 0.3 * (max[2] - min[2]);
    const grid = [];
    for (let i = 1; i < 10; i++) {
      for (let j = 1; j < 7; j++) grid.push([min[0] + (i / 10) * (max[0] - min[0]), min[1] + (j / 7) * (max[1] - min[1]), cut]);
    }
    const colours = await screenshotColours(browser, page, await windowPoints(page, grid, { allowCovered: true }));
    const stray = colours.filter((c) => !orange(c));
    assert.deepEqual(stray, [], `${stray.length} of ${colours.length} points of the cut are not orange`);
  } finally {
    await model.close();
  }
});

test("views from below show the model's underside, not the ground: on the page and in pictures", { timeout: LOAD_MS + 240_000 }, async () => {
  const model = await serve("board.glb", fs.readFileSync(path.join(repoDir, "samples", "board.glb")));
  try {
    const { page, preview, file } = model;
    await page.evaluate(() => {
      const camera = window.__vistel.viewer.getCamera();
      camera.upperBetaLimit = Math.PI;
      camera.beta = Math.PI - 0.35;
      window.__vistel.viewer.requestRender();
    });
    await waitDrawn(page, () => window.__vistel.viewer.getCamera().beta > Math.PI / 2);
    const [centre] = await screenshotColours(browser, page, [[640, 400]]);
    assert.ok(green(centre), `the page shows ${centre} where the board's green underside is`);

    const own = await picture(preview, "below-port.png", ["--view", "bottom", "--width", "400", "--height", "300"]);
    const out = path.join(dir, "below-file.png");
    await run(binary, ["snapshot", out, file, "--view", "bottom", "--width", "400", "--height", "300"], {
      timeout: 180_000, env: { ...process.env, QORIN_VISTEL_KEEP_RENDERER: "0" },
    });
    for (const [what, png] of [["an open page's picture", own], ["a picture of the file", fs.readFileSync(out)]]) {
      const board = await countPixels(png, (r, g, b) => g > r + 20 && g > b + 10, { x: 100, y: 75, w: 200, h: 150 });
      assert.ok(board > 0.9 * 200 * 150, `${what}: only ${board} of the middle's pixels are the board's green`);
    }
  } finally {
    await model.close();
  }
});

test("isolating a part and cutting at 0.5, or at its middle in millimetres, halves that part; a cut leaving nothing says so", { timeout: LOAD_MS + 240_000 }, async () => {
  const model = await serve("board.glb", fs.readFileSync(path.join(repoDir, "samples", "board.glb")));
  try {
    const { page, preview } = model;
    await api(preview, "api/view", { action: "isolate", names: ["U1"] });
    await waitDrawn(page, () => !window.__vistel.viewer.getScene().getMeshByName("PCB").isVisible);
    const front = ["--view", "front", "--width", "800", "--height", "600"];
    const dark = (r, g, b) => r < 110 && g < 110 && b < 110; // the epoxy body, against greys of 170 and more
    const whole = await columnRows(await picture(preview, "u1.png", front), dark);
    assert.ok(whole > 40, `U1 alone fills only ${whole} rows`);
    const { min, max } = await page.evaluate(() => window.__vistel.viewer.parts.shownBox());
    const middleMm = ((min[2] + max[2]) / 2) * 1000;
    for (const [how, place] of [["a fraction", { at: 0.5 }], ["millimetres", { atMm: middleMm }]]) {
      await api(preview, "api/view", { action: "section", axis: "z", ...place });
      await waitDrawn(page, (want) => JSON.stringify(window.__vistel.viewer.parts.getSection()).includes(want), JSON.stringify(place).slice(1, -1));
      const kept = await columnRows(await picture(preview, `u1-cut-${place.at ?? "mm"}.png`, front), dark);
      assert.ok(kept > 0.2 * whole && kept < 0.8 * whole, `cut at ${how}: ${kept} of ${whole} rows of U1 kept`);
      await api(preview, "api/view", { action: "section", axis: "off" });
    }

    // A cut below everything shown leaves nothing: the picture says so, one drawing something does not.
    const said = async () => (await run(binary, ["snapshot", path.join(dir, "said.png"), "--port", String(preview.port), "--width", "200", "--height", "150"], { timeout: 120_000 })).stderr;
    assert.equal(await said(), "");
    await api(preview, "api/view", { action: "section", axis: "z", atMm: -1000 });
    assert.match(await said(), /^WARNING: nothing of the model is drawn: the section across z cuts away all that is shown\n$/);
  } finally {
    await model.close();
  }
});

test("sizes on the page are of the vertices, and a thin part keeps its own figures", { timeout: LOAD_MS }, async () => {
  const model = await serve("turned.glb", turnedModel());
  try {
    const { page, preview } = model;
    // The diamond's vertices span 70.7 mm across and 100 mm up; with the pad, 140.4 mm wide.
    await page.waitForFunction(() => document.getElementById("dims").textContent !== "");
    assert.equal(await page.textContent("#dims"), "140.4 × 70.7 × 100.0 mm");
    await api(preview, "api/view", { action: "select", name: "pad" });
    await page.waitForFunction(() => document.getElementById("dims").textContent.startsWith("pad"));
    assert.equal(await page.textContent("#dims"), "pad · 5.00 × 5.00 × 0.450 mm");
  } finally {
    await model.close();
  }
});

test("points and lines stand out from the backdrop in pictures and on the page", { timeout: LOAD_MS + 240_000 }, async () => {
  const model = await serve("points-and-lines.glb", pointsAndLines());
  try {
    const { page, preview } = model;
    // Dark, well away from the backdrop's and the ground's greys.
    const marked = (r, g, b) => Math.max(r, g, b) < 130 && b > r + 25;
    const png = await picture(preview, "marks.png", ["--view", "top", "--width", "1024", "--height", "768"]);
    // The square is drawn about 500 pixels a side: four sides 3 pixels wide, and 25 points of 6 x 6.
    const inPicture = await countPixels(png, marked);
    assert.ok(inPicture > 4000, `${inPicture} pixels of the picture are a point or a line`);
    const onPage = await countPixels(await page.screenshot(), marked, { x: 300, y: 120, w: 680, h: 560 });
    assert.ok(onPage > 1500, `${onPage} pixels of the page are a point or a line`);
    assert.deepEqual(page.errors, []);
  } finally {
    await model.close();
  }
});
