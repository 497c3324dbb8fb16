// Browser-test set-up for the viewer library: bundles it once per test
// process, serves it beside the bench page and the sample models, and opens
// pages with a mounted viewer.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchBrowser, repoDir, serveStatic, viewerDir } from "./harness.mjs";

export const BACKGROUND = [191, 191, 191]; // clear colour 0.75 in 8-bit
const FIXTURE_NAMES = { "box.GLB": "box.glb", "model": "box.glb", "broken.glb": null };

// VIEWER_BUNDLE names an already built script to test instead of bundling anew.
function buildBundle(dir) {
  const prebuilt = process.env.VIEWER_BUNDLE;
  if (prebuilt) {
    fs.copyFileSync(prebuilt, path.join(dir, "qorin-3d-viewer.min.js"));
    return;
  }
  execFileSync(process.execPath, [path.join(viewerDir, "build.mjs"), path.join(dir, "qorin-3d-viewer.min.js")], {
    stdio: "inherit",
  });
}

// Copies of the sample box under names that exercise the loader choice,
// and the test file's own models (name -> bytes).
function writeFixtures(dir, extra) {
  for (const [name, source] of Object.entries(FIXTURE_NAMES)) {
    const bytes = source ? fs.readFileSync(path.join(repoDir, "samples", source)) : Buffer.from("not a model");
    fs.writeFileSync(path.join(dir, name), bytes);
  }
  for (const [name, bytes] of Object.entries(extra)) fs.writeFileSync(path.join(dir, name), bytes);
}

/**
 * Bundle, server and browser for one test file; call close() at the end.
 * `fixtures` (name -> bytes) are served below /fixtures/ too.
 */
export async function startBench({ fixtures = {} } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-viewer-test-"));
  const bundleDir = path.join(dir, "viewer");
  const fixtureDir = path.join(dir, "fixtures");
  fs.mkdirSync(bundleDir);
  fs.mkdirSync(fixtureDir);
  buildBundle(bundleDir);
  writeFixtures(fixtureDir, fixtures);
  const server = await serveStatic({
    "/viewer/": bundleDir,
    "/samples/": path.join(repoDir, "samples"),
    "/fixtures/": fixtureDir,
    "/": path.join(viewerDir, "test", "pages"),
  });
  const browser = await launchBrowser();
  return {
    server,
    browser,
    async close() {
      await browser.close();
      await server.close();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

/**
 * Opens the bench page, optionally seeds local storage, sizes the host and
 * mounts a viewer with `options` (kept as window.viewer). With `waitLoaded`
 * it waits until the loading screen is gone.
 */
export async function openViewer(bench, { width = 800, height = 400, options, storage, waitLoaded = true } = {}) {
  const page = await bench.browser.newPage();
  page.on("pageerror", (err) => console.error("page error:", err.message));
  if (storage) {
    await page.addInitScript((entries) => {
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    }, storage);
  }
  await page.goto(`${bench.server.url}/viewer.html`, { timeout: 120_000 }); // a 13 MB script on a busy machine
  await page.evaluate(({ width, height, options }) => {
    const host = document.getElementById("host");
    host.style.width = `${width}px`;
    host.style.height = `${height}px`;
    window.viewer = options === undefined ? Qorin3DViewer.init(host) : Qorin3DViewer.init(host, options);
  }, { width, height, options });
  if (waitLoaded) await waitForLoaded(page, { viewCube: options?.showViewCube !== false });
  return page;
}

/** Waits for the loading screen to go and, unless told not to, for the view cube that follows the first picture. */
export async function waitForLoaded(page, { timeout = 60_000, viewCube = true } = {}) {
  await page.waitForFunction((viewCube) => !document.getElementById("babylonjsLoadingDiv")
    && (!viewCube || window.viewer?.getEngine()?.scenes.length === 2), viewCube, { timeout });
}

/** Waits until a camera glide has begun (since the test emptied camera.animations) and run its course. */
export async function waitGlideDone(page, { timeout = 60_000 } = {}) {
  await page.waitForFunction(() => {
    const cam = window.viewer.getCamera();
    return cam.animations.length > 0 && !cam.getScene().getAnimatableByTarget(cam);
  }, null, { timeout });
}

/** Stops the render loop so a test decides exactly which frames are drawn. */
export async function takeOverRendering(page) {
  await page.evaluate(() => window.viewer.getEngine().stopRenderLoop());
}

// Renders the scene as it now is and reads back RGBA pixels of the canvas:
// one rectangle, the centre pixel ("centre"), or the whole canvas.
// Where shaders compile in parallel (ANGLE on a GL driver), a material whose
// shader must change draws with its old one until the new one has linked
// (its defines stay unprocessed till then), so frames are drawn, a task
// apart, until every shown mesh has its new shader.
// The bytes travel as base64: a whole canvas sent as an array of numbers took seconds.
export async function readCanvas(page, rect = null) {
  const base64 = await page.evaluate(async (r) => {
    const scene = window.viewer.getScene();
    const swapping = () => scene.meshes.some((m) => m.isVisible && m.isEnabled()
      && (m.subMeshes ?? []).some((s) => s.materialDefines?.isDirty));
    await scene.whenReadyAsync();
    scene.render();
    while (swapping()) {
      await new Promise((resolve) => setTimeout(resolve, 10));
      scene.render();
    }
    const canvas = document.querySelector(".viewer-container canvas");
    const copy = document.createElement("canvas");
    copy.width = canvas.width;
    copy.height = canvas.height;
    scene.render();
    copy.getContext("2d").drawImage(canvas, 0, 0);
    const area = r === "centre" ? { x: canvas.width / 2, y: canvas.height / 2, w: 1, h: 1 }
      : r ?? { x: 0, y: 0, w: canvas.width, h: canvas.height };
    const bytes = copy.getContext("2d").getImageData(area.x, area.y, area.w, area.h).data;
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, rect);
  return Array.from(Buffer.from(base64, "base64"));
}
