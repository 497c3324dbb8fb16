// Live reload and snapshots end to end: the real program watches a file in
// a scratch directory, headless Chromium keeps a page open on it, and the
// tests change the file the ways exporters and editors do, or ask the
// `snapshot` command for pictures.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { decodePng } from "../../tools/png.mjs";
import { binary, launchBrowser, openPage, repoDir, screenshotColours, startPreview } from "./harness.mjs";

const run = promisify(execFile);
const SAMPLES = path.join(repoDir, "samples");
const BOX = fs.readFileSync(path.join(SAMPLES, "box.glb"));
const BOARD = fs.readFileSync(path.join(SAMPLES, "board.glb"));
const DRAWING = fs.readFileSync(path.join(SAMPLES, "sensor-board.svg"), "utf8");
const LOAD_MS = 240_000; // SwiftShader on two busy shared cores
const RELOAD_MS = 60_000;
// Well past the watcher's settle time and a few page polls.
const QUIET_MS = 2_000;

let browser;
let dir;
let model; // { file, preview, page }
let drawing;

before(async () => {
  browser = await launchBrowser();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-live-"));
});

after(async () => {
  await browser?.close();
  for (const served of [model, drawing]) await served?.preview.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

// ---------------------------------------------------------------- helpers

/** Every toast the page shows, in order, kept in window.__toasts (a toast lasts 2.2 s). */
function recordToasts(page) {
  return page.addInitScript(() => {
    window.__toasts = [];
    document.addEventListener("DOMContentLoaded", () => {
      const toast = document.getElementById("toast");
      // Every toast sets the text anew, also when it repeats the last one.
      new MutationObserver((records) => {
        if (records.some((r) => r.type !== "attributes")) window.__toasts.push(toast.textContent);
      }).observe(toast, { childList: true, characterData: true, subtree: true });
    });
  });
}

async function serve(name, bytes, ready) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, bytes);
  const preview = await startPreview(file);
  const page = await openPage(browser, preview.url, {
    waitUntil: "domcontentloaded",
    prepare: async (p) => {
      await recordToasts(p);
      await p.route("https://fonts.vistel.test/**", (route) => route.abort());
    },
  });
  await page.waitForFunction(ready, null, { timeout: LOAD_MS });
  return { file, preview, page };
}

async function modelPage() {
  model ??= await serve("m.glb", BOX, () =>
    window.__vistel && !document.getElementById("babylonjsLoadingDiv"));
  return model;
}

async function svgPage() {
  // A model page drawing in the background slows every other page down.
  if (model && !model.page.isClosed()) await model.page.context().close();
  drawing ??= await serve("d.svg", DRAWING, () => window.__vistel?.svgEl);
  return drawing;
}

const toastCount = (page, text) => page.evaluate((t) => window.__toasts.filter((s) => s === t).length, text);

/** Runs `change` and waits for the page to say it reloaded once more. */
async function reloadsAfter(page, text, change) {
  const before = await toastCount(page, text);
  await change();
  await page.waitForFunction(([t, n]) => window.__toasts.filter((s) => s === t).length > n, [text, before],
    { timeout: RELOAD_MS });
}

/** What a reload must keep, and how much geometry is shown. */
function modelFacts(page) {
  return page.evaluate(() => {
    const viewer = window.__vistel.viewer;
    const camera = viewer.getCamera();
    const meshes = viewer.getScene().meshes.filter((m) => m.name !== "skyBox" && m.getTotalVertices() > 0);
    return {
      pose: [camera.alpha, camera.beta, camera.radius, camera.target.x, camera.target.y, camera.target.z]
        .map((v) => Number(v.toFixed(6))),
      projection: viewer.getProjectionMode(),
      toggles: window.__vistel.getState(),
      vertices: meshes.reduce((sum, m) => sum + m.getTotalVertices(), 0),
    };
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function snapshot(preview, args) {
  const out = path.join(dir, `shot-${Math.random().toString(36).slice(2)}.png`);
  const { stdout } = await run(binary, ["snapshot", out, "--port", String(preview.port), ...args],
    { timeout: 60_000 });
  return { out, stdout, png: fs.readFileSync(out) };
}

/**
 * Width, height and RGBA pixels of a PNG. Decoded here, not in a page: the
 * pixels of one picture are millions of numbers, and sending them back
 * from a page took most of a minute on a busy machine.
 */
function decode(png) {
  const { width, height, channels, pixels } = decodePng(png);
  if (channels === 4) return { width, height, pixels };
  assert.equal(channels, 3, "pictures are RGB or RGBA");
  const rgba = new Uint8Array(width * height * 4);
  for (let i = 0, j = 0; i < pixels.length; i += 3, j += 4) {
    rgba.set(pixels.subarray(i, i + 3), j);
    rgba[j + 3] = 255;
  }
  return { width, height, pixels: rgba };
}

function drawnShare({ pixels }) {
  const corner = pixels.slice(0, 4);
  let drawn = 0;
  for (let i = 0; i < pixels.length; i += 4) {
    const distance = Math.hypot(...[0, 1, 2, 3].map((k) => pixels[i + k] - corner[k]));
    if (distance > 40) drawn++;
  }
  return drawn / (pixels.length / 4);
}

/** Mean difference per channel between two pictures of one size, 0 to 255. */
function meanDifference(a, b) {
  let sum = 0;
  for (let i = 0; i < a.pixels.length; i++) sum += Math.abs(a.pixels[i] - b.pixels[i]);
  return sum / a.pixels.length;
}

// ------------------------------------------------------------- model reload

test("a model rewritten in place replaces the shown one and the camera, projection and toolbar stay", { timeout: LOAD_MS + RELOAD_MS }, async () => {
  const { file, page } = await modelPage();
  await page.evaluate(() => {
    const viewer = window.__vistel.viewer;
    const camera = viewer.getCamera();
    camera.alpha = 0.7;
    camera.beta = 1.1;
    camera.radius *= 1.7;
    viewer.setProjectionMode(true);
  });
  await page.click("#btn-axes"); // through the server, as a user would
  await page.waitForFunction(() => window.__vistel.getState().axes === false, null, { timeout: RELOAD_MS });
  const before = await modelFacts(page);
  await reloadsAfter(page, "Model reloaded", () => fs.writeFileSync(file, BOARD));
  const after = await modelFacts(page);
  assert.notEqual(after.vertices, before.vertices, "the new model is shown");
  assert.deepEqual(after.pose, before.pose, "the camera was not moved");
  assert.equal(after.projection, "orthographic");
  assert.equal(after.toggles.axes, false);
  assert.deepEqual(page.errors, []);
  await page.evaluate(() => window.__vistel.viewer.setProjectionMode(false));
});

test("a model written slowly in pieces is shown only once it is whole", { timeout: LOAD_MS + RELOAD_MS }, async () => {
  const { file, page } = await modelPage();
  const shown = await modelFacts(page);
  const reloads = await toastCount(page, "Model reloaded");
  const handle = fs.openSync(file, "w");
  const third = Math.ceil(BOX.length / 3);
  try {
    for (let offset = 0; offset < 2 * third; offset += third) {
      fs.writeSync(handle, BOX, offset, third);
      await sleep(QUIET_MS); // a writer pausing mid-file
    }
    assert.equal(await toastCount(page, "Model reloaded"), reloads, "a half-written model was loaded");
    assert.equal((await modelFacts(page)).vertices, shown.vertices);
    await reloadsAfter(page, "Model reloaded", () => fs.writeSync(handle, BOX, 2 * third));
  } finally {
    fs.closeSync(handle);
  }
  assert.notEqual((await modelFacts(page)).vertices, shown.vertices);
  assert.deepEqual(await page.evaluate(() => window.__toasts.filter((t) => t.startsWith("Reload failed"))), []);
});

test("a model renamed over the name, or deleted and written again, is picked up", { timeout: LOAD_MS + 2 * RELOAD_MS }, async () => {
  const { file, page } = await modelPage();
  // A reload the test before set off may still announce itself: the model
  // shown, not the count of toasts, says which version is in.
  const shows = (vertices) => page.waitForFunction((n) => {
    const meshes = window.__vistel.viewer.getScene().meshes.filter((m) => m.name !== "skyBox" && m.getTotalVertices() > 0);
    return meshes.reduce((sum, m) => sum + m.getTotalVertices(), 0) !== n;
  }, vertices, { timeout: RELOAD_MS });
  const before = (await modelFacts(page)).vertices;
  await reloadsAfter(page, "Model reloaded", () => {
    fs.writeFileSync(`${file}.part`, BOARD);
    fs.renameSync(`${file}.part`, file);
  });
  await shows(before);
  const renamed = (await modelFacts(page)).vertices;
  fs.rmSync(file);
  await sleep(QUIET_MS);
  await reloadsAfter(page, "Model reloaded", () => fs.writeFileSync(file, BOX));
  await shows(renamed);
  assert.deepEqual(page.errors, []);
});

// ------------------------------------------------------------- model snapshots

test("snapshots of a model show it from the asked side at the asked size and leave the page's camera alone", { timeout: LOAD_MS + 3 * 60_000 }, async () => {
  const { file, preview, page } = await modelPage();
  // The board, not the box: a cube looks the same from the top and the front.
  await reloadsAfter(page, "Model reloaded", () => fs.writeFileSync(file, BOARD));
  const before = await modelFacts(page);
  const top = await snapshot(preview, ["--view", "top", "--width", "320", "--height", "200"]);
  const front = await snapshot(preview, ["--view", "front", "--width", "320", "--height", "200"]);
  assert.match(top.stdout, /^OK: wrote .*shot-.*\.png \(320x200, \d+ bytes\) via :\d+\n$/);
  const [topPicture, frontPicture] = [decode(top.png), decode(front.png)];
  assert.deepEqual([topPicture.width, topPicture.height], [320, 200]);
  assert.ok(drawnShare(topPicture) > 0.05, `top view shows the board (${drawnShare(topPicture)})`);
  assert.ok(drawnShare(frontPicture) > 0.01, `front view shows the board (${drawnShare(frontPicture)})`);
  assert.ok(meanDifference(topPicture, frontPicture) > 5, "top and front are different pictures");
  assert.deepEqual((await modelFacts(page)).pose, before.pose, "the page's camera did not move");
  const iso = decode((await snapshot(preview, [])).png);
  assert.deepEqual([iso.width, iso.height], [1280, 800], "the size the page picks when none is asked for");
  assert.deepEqual(page.errors, []);
});

/**
 * Of the pixels whose two neighbours on a side (left and right, or above and
 * below) differ strongly, the share whose colour lies between theirs: near 0
 * for a picture drawn without anti-aliasing, about half with four samples.
 */
function smoothedEdgeShare({ width, height, pixels }) {
  const colour = (x, y) => pixels.subarray((y * width + x) * 4, (y * width + x) * 4 + 3);
  const distance = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  let edges = 0;
  let between = 0;
  for (let y = 1; y < height - 1; y++) {
    for (let x = 1; x < width - 1; x++) {
      for (const [dx, dy] of [[1, 0], [0, 1]]) {
        const [a, b, middle] = [colour(x - dx, y - dy), colour(x + dx, y + dy), colour(x, y)];
        const across = distance(a, b);
        if (across < 60) continue;
        edges++;
        const [toA, toB] = [distance(middle, a), distance(middle, b)];
        if (toA > across * 0.2 && toB > across * 0.2 && toA + toB < across * 1.2) between++;
      }
    }
  }
  return between / edges;
}

test("a snapshot's edges are anti-aliased, whatever draws it", { timeout: LOAD_MS + 2 * 60_000 }, async () => {
  const { file, preview, page } = await modelPage();
  await reloadsAfter(page, "Model reloaded", () => fs.writeFileSync(file, BOARD));
  const picture = decode((await snapshot(preview, ["--width", "640", "--height", "400"])).png);
  // Drawn with one sample and no smoothing the board's picture gives about
  // 0.01; smoothed on a software renderer 0.3, with four samples 0.5.
  const share = smoothedEdgeShare(picture);
  assert.ok(share > 0.15, `edge pixels with colours between their neighbours' (${share.toFixed(3)})`);
  assert.deepEqual(page.errors, []);
});

/** A route that holds matching requests until `release()`; `reached` settles when the first one comes. */
async function holdRequests(page, matches) {
  let release;
  const released = new Promise((resolve) => (release = resolve));
  let reached;
  const arrived = new Promise((resolve) => (reached = resolve));
  const handler = async (route) => {
    reached();
    await released;
    await route.continue().catch(() => undefined);
  };
  await page.route(matches, handler);
  return { reached: arrived, release, remove: () => page.unroute(matches, handler) };
}

/** Settles once the page polls naming a picture it is drawing. */
function drawingStarts(page) {
  return page.waitForRequest((request) => request.url().includes("api/events?drawing="), { timeout: RELOAD_MS });
}

const isReload = (url) => url.pathname.endsWith("/model.glb") && url.searchParams.has("rev");
const SMALL = ["--view", "top", "--width", "320", "--height", "200"];

test("a snapshot asked while a new version of the model loads is a picture of the new version", { timeout: LOAD_MS + 3 * 60_000 }, async () => {
  const { file, preview, page } = await modelPage();
  await reloadsAfter(page, "Model reloaded", () => fs.writeFileSync(file, BOARD));
  const board = decode((await snapshot(preview, SMALL)).png);
  const loading = await holdRequests(page, isReload);
  try {
    fs.writeFileSync(file, BOX);
    await loading.reached; // the page is loading the box and holds the board meanwhile
    const drawing = drawingStarts(page);
    const asked = snapshot(preview, SMALL);
    await drawing;
    loading.release();
    const during = decode((await asked).png);
    const after = decode((await snapshot(preview, SMALL)).png);
    assert.ok(meanDifference(board, after) > 5, "the box and the board look different from the top");
    assert.ok(meanDifference(during, after) < 1, `the picture is of the new model (${meanDifference(during, after)})`);
  } finally {
    loading.release();
    await loading.remove();
  }
  assert.deepEqual(page.errors, []);
});

test("snapshots asked at once all come, each as asked, and leave the page's camera and size as they were", { timeout: LOAD_MS + 3 * 60_000 }, async () => {
  const { preview, page } = await modelPage();
  const pageState = () => page.evaluate(() => {
    const viewer = window.__vistel.viewer;
    const engine = viewer.getEngine();
    const camera = viewer.getCamera();
    return {
      size: [engine.getRenderWidth(), engine.getRenderHeight()],
      canvas: [engine.getRenderingCanvas().width, engine.getRenderingCanvas().height],
      postProcesses: camera._postProcesses.filter(Boolean).length,
      activeCamera: viewer.getScene().activeCamera === camera,
    };
  });
  const before = await pageState();
  const before_pose = (await modelFacts(page)).pose;
  const asks = [["--view", "top", "--width", "320", "--height", "200"], ["--view", "front", "--width", "200", "--height", "300"]];
  const together = await Promise.all(asks.map((args) => snapshot(preview, args)));
  const [top, front] = await Promise.all(together.map((shot) => decode(shot.png)));
  assert.deepEqual([top.width, top.height, front.width, front.height], [320, 200, 200, 300]);
  const alone = decode((await snapshot(preview, asks[0])).png);
  assert.ok(meanDifference(top, alone) < 1, "a picture drawn beside another is the one drawn alone");
  assert.deepEqual(await pageState(), before);
  assert.deepEqual(before.size, before.canvas);
  assert.deepEqual((await modelFacts(page)).pose, before_pose);
  assert.deepEqual(page.errors, []);
});

test("a snapshot is drawn while the page draws no frames of its own", { timeout: LOAD_MS + 60_000 }, async () => {
  const { preview, page } = await modelPage();
  await page.evaluate(() => {
    const engine = window.__vistel.viewer.getEngine();
    window.__loops = [...engine.activeRenderLoops];
    engine.stopRenderLoop();
  });
  try {
    const picture = decode((await snapshot(preview, SMALL)).png);
    assert.ok(drawnShare(picture) > 0.01, `the model is in the picture (${drawnShare(picture)})`);
  } finally {
    await page.evaluate(() => {
      const engine = window.__vistel.viewer.getEngine();
      for (const loop of window.__loops) engine.runRenderLoop(loop);
    });
  }
});

test("a snapshot leaves the canvas showing the page's own view, with no frame of the page's drawn after it", { timeout: LOAD_MS + 60_000 }, async () => {
  const { preview, page } = await modelPage();
  // The view cube's scene follows every frame of the page's scene onto the canvas.
  await page.waitForFunction(() => performance.getEntriesByName("qorin:view-cube-built").length > 0, null, { timeout: LOAD_MS });
  await sleep(QUIET_MS);
  const points = [[640, 400], [640, 600], [300, 650], [1000, 200]];
  await page.evaluate(() => {
    const engine = window.__vistel.viewer.getEngine();
    window.__loops = [...engine.activeRenderLoops];
    engine.stopRenderLoop();
  });
  try {
    const frames = () => page.evaluate(() => window.__vistel.viewer.getEngine().frameId);
    const before = await screenshotColours(browser, page, points);
    const framesBefore = await frames();
    const picture = decode((await snapshot(preview, SMALL)).png);
    assert.ok(drawnShare(picture) > 0.01, `the model is in the picture (${drawnShare(picture)})`);
    await sleep(500); // time for a frame that was asked for
    assert.equal(await frames(), framesBefore, "the page drew no frame of its own");
    assert.deepEqual(await screenshotColours(browser, page, points), before);
  } finally {
    await page.evaluate(() => {
      const engine = window.__vistel.viewer.getEngine();
      for (const loop of window.__loops) engine.runRenderLoop(loop);
    });
  }
  assert.deepEqual(page.errors, []);
});

test("a poll that is never answered does not stop the page polling, and the next snapshot finds the page", { timeout: LOAD_MS + 2 * 60_000 }, async () => {
  const { preview, page } = await modelPage();
  // The page's clock runs as it would, until the test skips the 30 s after which the page gives up on a poll.
  await page.clock.install();
  let dropped = null;
  let resumed;
  let held;
  const pollsAgain = new Promise((resolve) => (resumed = resolve));
  const holding = new Promise((resolve) => (held = resolve));
  const hang = (route) => {
    if (dropped === null) {
      dropped = route; // no answer, as through a proxy that lost the connection
      held();
      return;
    }
    resumed();
    return route.continue();
  };
  await page.route("**/api/events*", hang);
  try {
    // The poll under way when the route came is given up first, then the one dropped.
    await page.clock.fastForward(30_000);
    await holding;
    await page.clock.fastForward(30_000);
    await pollsAgain;
  } finally {
    await page.unroute("**/api/events*", hang);
    await dropped?.abort().catch(() => undefined);
  }
  const picture = decode((await snapshot(preview, SMALL)).png);
  assert.deepEqual([picture.width, picture.height], [320, 200]);
});

test("a snapshot asked while the page is still loading its model waits for the model, and is what the settled page gives", { timeout: 2 * LOAD_MS }, async () => {
  // A model page drawing in the background slows every other page down.
  if (model && !model.page.isClosed()) await model.page.context().close();
  const file = path.join(dir, "loading.glb");
  fs.writeFileSync(file, BOARD);
  const preview = await startPreview(file);
  let loading;
  let polling;
  const page = await openPage(browser, preview.url, {
    waitUntil: "domcontentloaded",
    prepare: async (p) => {
      await p.route("https://fonts.vistel.test/**", (route) => route.abort());
      loading = await holdRequests(p, (url) => url.pathname.endsWith("/model.glb"));
      // Answered, so the server has seen the page: a request only sent may not have reached it yet.
      polling = p.waitForResponse((response) => response.url().includes("api/events"), { timeout: LOAD_MS });
    },
  });
  try {
    await Promise.all([loading.reached, polling]);
    const drawing = drawingStarts(page);
    // From the side, where the board's shadow shows.
    const iso = ["--view", "iso", "--width", "640", "--height", "400"];
    const asked = snapshot(preview, iso);
    await drawing;
    loading.release();
    const picture = decode((await asked).png);
    assert.ok(drawnShare(picture) > 0.05, `the board is in the picture (${drawnShare(picture)})`);
    // The first look has a small shadow map, grown once the page settles; pictures never show the small one.
    await page.waitForFunction(() => window.__vistel.viewer.getEngine().scenes.length === 2, null, { timeout: LOAD_MS });
    const settled = decode((await snapshot(preview, iso)).png);
    assert.equal(meanDifference(picture, settled), 0, "the picture of the settled page is another one");
    assert.deepEqual(page.errors, []);
  } finally {
    loading.release();
    await page.context().close();
    await preview.stop();
  }
});

// ------------------------------------------------------------- SVG page

test("an SVG rewritten on disk is shown at the zoom and pan the user had", { timeout: LOAD_MS + RELOAD_MS }, async () => {
  const { file, page } = await svgPage();
  await page.evaluate(() => window.__vistel.setZoom(3));
  await page.mouse.move(600, 400);
  await page.mouse.down();
  await page.mouse.move(650, 430, { steps: 3 });
  await page.mouse.up();
  const view = () => page.evaluate(() => ({
    zoom: window.__vistel.getZoom(),
    transform: document.getElementById("stage-inner").style.transform,
  }));
  const before = await view();
  const changed = DRAWING.replace("</svg>", `<rect id="added" x="0" y="0" width="5" height="5"/></svg>`);
  await reloadsAfter(page, "Drawing reloaded", () => fs.writeFileSync(file, changed));
  assert.ok(await page.evaluate(() => window.__vistel.svgEl.querySelector("#added") !== null));
  assert.ok(await page.evaluate(() => window.__vistel.svgEl.isConnected), "the shown element is the one kept");
  assert.deepEqual(await view(), before);
  assert.deepEqual(page.errors, []);
});

test("a snapshot of the SVG page is the whole drawing rasterised at the asked size", { timeout: LOAD_MS + 60_000 }, async () => {
  const { preview, page } = await svgPage();
  const picture = decode((await snapshot(preview, ["--width", "700"])).png);
  // 70 x 48 units: the height follows the drawing's proportions.
  assert.deepEqual([picture.width, picture.height], [700, 480]);
  assert.ok(drawnShare(picture) > 0.2, `the drawing is in the picture (${drawnShare(picture)})`);
  const unsized = decode((await snapshot(preview, [])).png);
  assert.deepEqual([unsized.width, unsized.height], [1280, 878], "1280 pixels on the long side when no size is asked");
  assert.deepEqual(await page.evaluate(() => window.__violations), []);
});

test("a drawing deleted from disk is said to be gone in plain words, and shown again once it is back", { timeout: LOAD_MS + 2 * RELOAD_MS }, async () => {
  const { file, page } = await svgPage();
  const gone = "Reload failed: the file is not there any more (deleted, or moved away)";
  await reloadsAfter(page, gone, () => fs.rmSync(file));
  await reloadsAfter(page, "Drawing reloaded", () => fs.writeFileSync(file, DRAWING));
  assert.ok(!(await page.evaluate(() => window.__toasts)).some((text) => /HTTP \d+/.test(text)));
  assert.deepEqual(page.errors, []);
});
