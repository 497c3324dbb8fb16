// The model page rests when nothing it shows changes: no frames are drawn
// while it only polls the server, and input, toggles, reloads and a lost
// WebGL context each bring frames at once, after which it rests again.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { binary, launchBrowser, openPage, repoDir, startPreview } from "./harness.mjs";

const run = promisify(execFile);
const BOARD = fs.readFileSync(path.join(repoDir, "samples", "board.glb"));
const BOX = fs.readFileSync(path.join(repoDir, "samples", "box.glb"));
const LOAD_MS = 240_000; // SwiftShader on two busy shared cores
const STEP_MS = 120_000;
// Polls of api/events that a resting page answers without drawing: a few
// seconds' worth, as the server answers them at once here (below).
const QUIET_POLLS = 10;

let browser;
let dir;
let file;
let preview;
let page;

before(async () => {
  browser = await launchBrowser();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-resting-"));
  file = path.join(dir, "board.glb");
  fs.writeFileSync(file, BOARD);
  preview = await startPreview(file);
  // The server holds a poll for up to 15 s while nothing changes; here it
  // answers each at once, so the page goes through many more polls, and
  // their replies, in the seconds a test watches it rest.
  page = await openPage(browser, preview.url, { prepare: (p) => p.route(/\/api\/(events|state)\?/, unheld) });
  page.eventPolls = 0;
  page.on("response", (response) => { if (response.url().includes("/api/events")) page.eventPolls++; });
  // Loaded, with the view cube that follows the first picture.
  await page.waitForFunction(() => window.__vistel?.viewer.getEngine()?.scenes.length === 2, null, { timeout: LOAD_MS });
  await page.evaluate(() => {
    window.__frames = 0;
    window.__vistel.viewer.getScene().onAfterRenderObservable.add(() => window.__frames++);
  });
});

after(async () => {
  await browser?.close();
  await preview?.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

/** The page's poll as it is, but without the "wait" that has the server hold it. */
function unheld(route) {
  const url = new URL(route.request().url());
  url.searchParams.delete("wait");
  return route.continue({ url: url.href });
}

const frames = () => page.evaluate(() => window.__frames);

/** Waits until the engine's loop has stopped: nothing is left to draw. */
function resting() {
  return page.waitForFunction(() => window.__vistel.viewer.getEngine().activeRenderLoops.length === 0, null,
    { timeout: STEP_MS, polling: 50 });
}

/** Resolves once the page has polled the server `count` more times. */
async function polls(count) {
  const target = page.eventPolls + count;
  while (page.eventPolls < target) await page.waitForEvent("response", { timeout: STEP_MS });
}

/** Runs `action` on a resting page and resolves once frames were drawn for it and the page rests again. */
async function drawsFor(action) {
  await resting();
  const before = await frames();
  await action();
  await page.waitForFunction((n) => window.__frames > n, before, { timeout: STEP_MS, polling: 20 });
  await resting();
}

test("a settled page draws nothing while it polls, and rests on exactly the picture a new frame draws", { timeout: LOAD_MS }, async () => {
  await resting();
  const before = await frames();
  await polls(QUIET_POLLS);
  assert.equal(await frames(), before, "frames were drawn while nothing changed");
  const rested = await page.screenshot();
  await drawsFor(() => page.evaluate(() => window.__vistel.viewer.requestRender(3)));
  assert.ok((await page.screenshot()).equals(rested), "the resting picture is not what the scene draws now");
});

const ACTIONS = [
  ["a camera drag", async () => {
    const alpha = await page.evaluate(() => window.__vistel.viewer.getCamera().alpha);
    await page.mouse.move(640, 450);
    await page.mouse.down();
    await page.mouse.move(700, 470, { steps: 4 });
    await page.mouse.up();
    return async () => assert.notEqual(await page.evaluate(() => window.__vistel.viewer.getCamera().alpha), alpha);
  }],
  ["a camera property set from a script", async () => {
    await page.evaluate(() => { window.__vistel.viewer.getCamera().beta += 0.2; });
    return async () => undefined;
  }],
  ["a toggle from the shell", async () => {
    await run(binary, ["toggle", "axes", "off", "--port", String(preview.port)]);
    return async () => {
      assert.equal(await page.evaluate(() => window.__vistel.getState().axes), false);
      await run(binary, ["toggle", "axes", "on", "--port", String(preview.port)]);
    };
  }],
  ["the pointer over the view cube", async () => {
    await page.mouse.move(1184, 60);
    return async () => {
      // The buttons faded in all the way before the page rested.
      const shown = await page.evaluate(() => window.__vistel.viewer.getEngine().scenes[1].meshes
        .filter((m) => m.name.endsWith("Button")).map((m) => m.visibility));
      assert.ok(shown.every((v) => v === 1), `button visibility ${shown}`);
      await page.mouse.move(640, 780);
    };
  }],
  ["a reload of the model", async () => {
    const vertices = await page.evaluate(() => window.__vistel.viewer.getScene().getTotalVertices());
    fs.writeFileSync(file, BOX);
    await page.waitForFunction((n) => window.__vistel.viewer.getScene().getTotalVertices() !== n, vertices, { timeout: STEP_MS });
    return async () => {
      const shown = await page.evaluate(() => window.__vistel.viewer.getScene().getTotalVertices());
      fs.writeFileSync(file, BOARD);
      await page.waitForFunction((n) => window.__vistel.viewer.getScene().getTotalVertices() !== n, shown, { timeout: STEP_MS });
    };
  }],
];

for (const [name, act] of ACTIONS) {
  test(`${name} draws at once, and the page rests again afterwards`, { timeout: 3 * STEP_MS }, async () => {
    let check;
    await drawsFor(async () => { check = await act(); });
    await check();
    await resting();
  });
}

// A browser whose GPU process is still busy with earlier frames gives no
// page an animation frame until it is done (ANGLE on llvmpipe, now and then
// for a minute). Here the page's animation frames are held back: what was
// asked meanwhile is drawn all the same, and the page rests instead of
// waiting for them.
test("a change while the browser gives the page no animation frames is drawn, and the page rests", { timeout: 3 * STEP_MS }, async () => {
  await resting();
  await page.evaluate(() => {
    window.__heldFrames = [];
    window.__requestFrame = window.requestAnimationFrame;
    window.requestAnimationFrame = (callback) => 1e9 + window.__heldFrames.push(callback);
  });
  try {
    for (const change of [
      () => window.__vistel.viewer.requestRender(),
      () => { window.__vistel.viewer.getCamera().beta += 0.2; },
    ]) {
      await drawsFor(() => page.evaluate(change));
    }
    assert.ok(await page.evaluate(() => window.__heldFrames.length > 0), "the page asked for animation frames");
  } finally {
    await page.evaluate(() => {
      window.requestAnimationFrame = window.__requestFrame;
      for (const callback of window.__heldFrames) requestAnimationFrame(callback);
    });
  }
  await drawsFor(() => page.evaluate(() => window.__vistel.viewer.requestRender(3)));
});

// Switching shadows off gives every lit material a new shader. Where shaders
// link in parallel (ANGLE on a GL driver, GPUs) the old one draws until the
// new one is in: the page must not rest on that picture.
test("a change of the materials' shaders from a script is drawn before the page rests", { timeout: 3 * STEP_MS }, async () => {
  await resting();
  const shadowed = await page.screenshot();
  const setShadows = (on) => page.evaluate((enabled) => {
    window.__vistel.viewer.getScene().shadowsEnabled = enabled;
    window.__vistel.viewer.requestRender();
  }, on);
  await drawsFor(() => setShadows(false));
  const rested = await page.screenshot();
  assert.ok(!rested.equals(shadowed), "the page rested with the shadows still drawn");
  await drawsFor(() => page.evaluate(() => window.__vistel.viewer.requestRender(3)));
  assert.ok((await page.screenshot()).equals(rested), "the resting picture is not what the scene draws now");
  await drawsFor(() => setShadows(true));
  assert.ok((await page.screenshot()).equals(shadowed), "the shadows did not come back");
});

test("a page whose WebGL context is lost and given back draws the model again", { timeout: 3 * STEP_MS }, async () => {
  await resting();
  const centre = () => page.evaluate(() => {
    const canvas = document.querySelector(".viewer-container canvas");
    const copy = document.createElement("canvas");
    copy.width = canvas.width;
    copy.height = canvas.height;
    copy.getContext("2d").drawImage(canvas, 0, 0);
    return Array.from(copy.getContext("2d").getImageData(canvas.width / 2, canvas.height / 2, 1, 1).data);
  });
  const shown = await centre();
  await page.evaluate(() => {
    const gl = window.__vistel.viewer.getEngine()._gl;
    window.__lose = gl.getExtension("WEBGL_lose_context");
    window.__lose.loseContext();
  });
  await page.waitForFunction(() => window.__vistel.viewer.getEngine()._gl.isContextLost(), null, { timeout: STEP_MS });
  await drawsFor(() => page.evaluate(() => window.__lose.restoreContext()));
  assert.deepEqual(await centre(), shown);
});
