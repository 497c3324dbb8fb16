// The model page as a demanding user works it, end to end on the real
// program and the board: what a first selection or hover shows, what keys
// typed into a field cost, a file that turns bad under live reload, a
// server that stops and comes back, measuring through a section, the
// keyboard and small panes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { api, launchBrowser, openPage, pageSettled, repoDir, screenshotColours, startPreview, windowPoints } from "./harness.mjs";

const BOARD = fs.readFileSync(path.join(repoDir, "samples", "board.glb"));
const LOAD_MS = 240_000; // SwiftShader on two busy shared cores

let browser;
let dir;
let board; // { file, preview }
const previews = [];

before(async () => {
  browser = await launchBrowser();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-use-"));
  const file = path.join(dir, "board.glb");
  fs.writeFileSync(file, BOARD);
  board = { file, preview: await startPreview(file) };
  previews.push(board.preview);
});

after(async () => {
  await browser?.close();
  for (const preview of previews) await preview.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// ---------------------------------------------------------------- helpers

/** A model page on `url`, fonts refused, once its model is in. */
async function openModelPage(url, { width = 1280, height = 800 } = {}) {
  const page = await openPage(browser, url, {
    width,
    height,
    waitUntil: "domcontentloaded",
    prepare: (p) => p.route("https://fonts.vistel.test/**", (route) => route.abort()),
  });
  await page.waitForFunction(() => window.__vistel && !document.getElementById("babylonjsLoadingDiv"), null, { timeout: LOAD_MS });
  return page;
}

const resting = (page) => page.waitForFunction(() => window.__vistel.viewer.getEngine().activeRenderLoops.length === 0,
  null, { timeout: LOAD_MS, polling: 50 });

/** The window pixel of the middle of the top of a part, from the server's list. */
async function partTop(page, preview, name) {
  const { parts } = await api(preview, "api/parts");
  const part = parts.find((p) => p.name === name);
  const point = [(part.min[0] + part.max[0]) / 2, (part.min[1] + part.max[1]) / 2, part.max[2]];
  return (await windowPoints(page, [point], { allowCovered: true }))[0];
}

/** Counts the frames the page draws from now on (window.__frames). */
const countFrames = (page) => page.evaluate(() => {
  window.__frames = 0;
  window.__vistel.viewer.getScene().onAfterRenderObservable.add(() => window.__frames++);
});

const noticeText = (page) => page.evaluate(() => {
  const element = document.getElementById("notice");
  return element && !element.hidden ? element.textContent : "";
});

// ------------------------------------------------------------ the tint

// The tint is drawn by a shader of the engine's own, made on first use; a
// frame drawn before it was ready left the tint out and the page rested.
test("on a fresh page the first selection and the first hover are drawn before the page rests", { timeout: 3 * LOAD_MS }, async (t) => {
  const ways = [
    { name: "a selection from HTTP", tint: (page) => api(board.preview, "api/view", { action: "select", name: "U1" }) },
    {
      name: "a hover over a row",
      tint: async (page) => {
        await page.click("#btn-parts");
        await page.waitForSelector("#parts-tree .part-row");
        await page.locator("#parts-tree .part-row").filter({ hasText: /^U1$/ }).hover();
      },
    },
  ];
  for (const way of ways) {
    await t.test(way.name, async () => {
      const page = await openModelPage(board.preview.url);
      try {
        await pageSettled(page, LOAD_MS);
        const at = await partTop(page, board.preview, "U1");
        const [plain] = await screenshotColours(browser, page, [at]);
        await way.tint(page);
        await page.waitForFunction(() => window.__vistel.viewer.getScene().getMeshByName("U1_primitive0").renderOverlay, null, { timeout: LOAD_MS });
        await resting(page);
        const [tinted] = await screenshotColours(browser, page, [at]);
        const change = tinted.reduce((sum, v, k) => sum + Math.abs(v - plain[k]), 0);
        assert.ok(change > 30, `U1 looks as it did before the tint: ${tinted} against ${plain}`);
      } finally {
        await api(board.preview, "api/view", { action: "select", name: null });
        await page.context().close();
      }
    });
  }
});

// ------------------------------------------------------------ keys

test("keys typed into the parts filter draw no frame of the scene, keys on the scene still do", { timeout: LOAD_MS }, async () => {
  const page = await openModelPage(board.preview.url);
  try {
    await pageSettled(page, LOAD_MS);
    await page.click("#btn-parts");
    await page.waitForSelector("#parts-tree .part-row");
    await resting(page);
    await countFrames(page);
    await page.click("#parts-filter");
    await page.keyboard.type("c4 r", { delay: 20 });
    await page.keyboard.press("Backspace");
    // "c4 " is C4 and the board it sits on.
    await page.waitForFunction(() => document.querySelectorAll("#parts-tree .part-row:not([hidden])").length === 2);
    await resting(page);
    assert.equal(await page.evaluate(() => window.__frames), 0, "frames drawn for keys typed into the filter");
    await page.fill("#parts-filter", "");
    // A key on the canvas moves the camera: that one is drawn.
    await page.focus("canvas");
    await page.keyboard.down("w");
    await page.waitForFunction(() => window.__frames > 0, null, { timeout: LOAD_MS });
    await page.keyboard.up("w");
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});

// ------------------------------------------------------------ the file

test("a file that turns bad under live reload is reported within seconds, and the notice goes once it is mended", { timeout: 4 * LOAD_MS }, async (t) => {
  const { file, preview } = board;
  const page = await openModelPage(preview.url);
  const half = BOARD.length >> 1;
  const cases = [
    { name: "overwritten with other bytes", spoil: () => fs.writeFileSync(file, "<html>404</html>\n"), says: /not a glTF binary file \(it holds HTML/ },
    { name: "emptied", spoil: () => fs.writeFileSync(file, ""), says: /the file is empty/ },
    { name: "left cut short", spoil: () => fs.writeFileSync(file, BOARD.subarray(0, half)), says: /the file is cut short/ },
    { name: "deleted", spoil: () => fs.rmSync(file), says: /the file is not there any more/ },
  ];
  try {
    for (const c of cases) {
      await t.test(c.name, async () => {
        c.spoil();
        const notice = await page.waitForFunction(() => {
          const element = document.getElementById("notice");
          return element && !element.hidden && element.textContent.startsWith("The new version") && element.textContent;
        }, null, { timeout: LOAD_MS });
        const text = await notice.jsonValue();
        assert.match(text, c.says);
        assert.match(text, /The last good version stays on screen\.$/);
        assert.doesNotMatch(text, /Internal Server Error/);
        assert.ok(await page.evaluate(() => window.__vistel.viewer.getScene().getMeshByName("PCB")), "the last good board is gone");
        fs.writeFileSync(file, BOARD);
        await page.waitForFunction(() => document.getElementById("notice").hidden, null, { timeout: LOAD_MS });
      });
    }
    // A page opened on a file that is gone says so in words too.
    fs.rmSync(file);
    const fresh = await openPage(browser, preview.url, { waitUntil: "domcontentloaded" });
    try {
      await fresh.waitForFunction(() => document.getElementById("status-overlay").classList.contains("error"), null, { timeout: LOAD_MS });
      const shown = await fresh.textContent("#status-text");
      assert.equal(shown, "Model failed to load: the file is not there any more (deleted, or moved away)");
    } finally {
      await fresh.context().close();
      fs.writeFileSync(file, BOARD);
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});

test("the notice that the server has stopped goes as soon as it answers again, though the held polls do not", { timeout: LOAD_MS }, async () => {
  const page = await openPage(browser, board.preview.url, { waitUntil: "domcontentloaded" });
  try {
    await page.waitForFunction(() => window.__vistel, null, { timeout: LOAD_MS });
    // Gone: every question fails.
    await page.route("**/api/**", (route) => route.abort());
    await page.waitForFunction(() => document.getElementById("notice")?.textContent.includes("has stopped"), null, { timeout: 60_000 });
    // Back, as a resumed server is: plain questions answered, the polls held for news still out.
    await page.unroute("**/api/**");
    await page.route("**/api/**", (route) => (route.request().url().includes("wait=") ? undefined : route.continue()));
    await page.waitForFunction(() => document.getElementById("notice").hidden, null, { timeout: 30_000 });
  } finally {
    await page.context().close();
  }
});

// ------------------------------------------------------------ measuring

test("with a section on, a measure click on where a part was cut away lands on what is still drawn", { timeout: LOAD_MS }, async () => {
  const { preview } = board;
  const page = await openModelPage(preview.url);
  try {
    await pageSettled(page, LOAD_MS);
    const { parts } = await api(preview, "api/parts");
    const c4 = parts.find((p) => p.name === "C4");
    const whole = parts.find((p) => p.name === "board");
    // Half way up the board's box: C4, the tall capacitor, loses its top half.
    await api(preview, "api/view", { action: "section", axis: "z", at: 0.5, flip: false });
    const cut = whole.min[2] + 0.5 * (whole.max[2] - whole.min[2]);
    await page.waitForFunction(() => window.__vistel.viewer.parts.getSection().axis === "z", null, { timeout: LOAD_MS });
    await resting(page);
    const top = await partTop(page, preview, "C4");
    await page.evaluate(() => window.__vistel.applyToggle("measure", true));
    await page.mouse.click(...top);
    await page.waitForFunction(() => window.__vistel.viewer.getScene().meshes.some((m) => m.name === "__m_dot"), null, { timeout: 30_000 });
    const z = await page.evaluate(() => window.__vistel.viewer.getScene().meshes.find((m) => m.name === "__m_dot").position.z);
    assert.ok(c4.max[2] > cut + 0.002, `C4 (top ${c4.max[2]}) reaches well above the cut at ${cut}`);
    assert.ok(z <= cut + 0.001, `the point picked (z ${z}) lies on the cut-away side, above ${cut}`);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.evaluate(() => window.__vistel?.applyToggle("measure", false)).catch(() => undefined);
    await api(preview, "api/view", { action: "section", axis: "off" });
    await page.context().close();
  }
});

// ------------------------------------------------------------ the scene

const pose = (page) => page.evaluate(() => {
  const camera = window.__vistel.viewer.getCamera();
  return { alpha: camera.alpha, beta: camera.beta, radius: camera.radius, target: camera.target.asArray(), orthographic: camera.isOrthographic() };
});
const glideDone = (page) => page.waitForFunction(() => {
  const camera = window.__vistel.viewer.getCamera();
  return !camera.getScene().getAnimatableByTarget(camera);
}, null, { timeout: LOAD_MS });

test("the scene from the keyboard: the canvas is named and takes the focus, arrows turn, + and - zoom, digits face the sides, Home goes back to the opening view, P switches the projection and a reload keeps it", { timeout: 2 * LOAD_MS }, async () => {
  const page = await openModelPage(board.preview.url);
  try {
    await pageSettled(page, LOAD_MS);
    const label = await page.getAttribute("canvas", "aria-label");
    assert.match(label, /3D view of the model/);
    const opening = await pose(page);
    await page.focus("canvas");
    // Each step is a change the keys make at once, whatever the frame rate.
    const steps = [
      ["ArrowLeft", (p) => p.alpha < opening.alpha - 0.05],
      ["ArrowUp", (p) => p.beta < opening.beta - 0.05],
      ["+", (p) => p.radius < opening.radius * 0.9],
      ["-", (p) => Math.abs(p.radius - opening.radius) < 1e-9 * opening.radius + 1e-12],
    ];
    for (const [key, holds] of steps) {
      await page.keyboard.press(key);
      const now = await pose(page);
      assert.ok(holds(now), `${key}: ${JSON.stringify(now)} from ${JSON.stringify(opening)}`);
    }
    await page.keyboard.press("5");
    await glideDone(page);
    assert.ok((await pose(page)).beta < 1e-3, "5 looks straight down");
    await page.keyboard.press("1");
    await glideDone(page);
    const front = await pose(page);
    assert.ok(Math.abs(front.beta - Math.PI / 2) < 1e-3, `1 looks from the front, level: beta ${front.beta}`);
    // Home: the opening angles and framing again.
    await page.keyboard.press("Home");
    await glideDone(page);
    const home = await pose(page);
    for (const key of ["alpha", "beta", "radius"]) assert.ok(Math.abs(home[key] - opening[key]) < 1e-6 * Math.max(1, Math.abs(opening[key])), `Home ${key}: ${home[key]} against ${opening[key]}`);
    home.target.forEach((v, k) => assert.ok(Math.abs(v - opening.target[k]) < 1e-6, `Home target ${home.target} against ${opening.target}`));
    await page.keyboard.press("p");
    assert.equal((await pose(page)).orthographic, true);
    await page.reload({ waitUntil: "domcontentloaded" });
    await page.waitForFunction(() => window.__vistel && !document.getElementById("babylonjsLoadingDiv"), null, { timeout: LOAD_MS });
    assert.equal((await pose(page)).orthographic, true, "the projection chosen came back after a reload");
    await page.focus("canvas");
    await page.keyboard.press("p");
    assert.equal((await pose(page)).orthographic, false);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});

test("a double-click on a part in the scene frames that part, as its row does", { timeout: LOAD_MS }, async () => {
  const { preview } = board;
  const page = await openModelPage(preview.url);
  try {
    await pageSettled(page, LOAD_MS);
    const { parts } = await api(preview, "api/parts");
    const c4 = parts.find((p) => p.name === "C4");
    const whole = await pose(page);
    const at = await partTop(page, preview, "C4");
    await page.mouse.dblclick(...at);
    await page.waitForFunction((c4) => {
      const camera = window.__vistel.viewer.getCamera();
      const t = camera.target.asArray();
      return !camera.getScene().getAnimatableByTarget(camera) && t.every((v, k) => Math.abs(v - (c4.min[k] + c4.max[k]) / 2) < 1e-4);
    }, c4, { timeout: LOAD_MS });
    assert.ok((await pose(page)).radius < whole.radius / 2, "the camera came close to the part");
    assert.deepEqual(page.errors, []);
  } finally {
    await api(preview, "api/view", { action: "select", name: null });
    await page.context().close();
  }
});
