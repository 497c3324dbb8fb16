// Parts, hide and isolate, the section and dimensions on the model page, end
// to end: the real program serves a board, Chromium shows it, and changes
// come from the panel, from HTTP and from the shell.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { box, untextured } from "../../tools/geometry.mjs";
import { GlbBuilder } from "../../tools/glb.mjs";
import { api, binary, launchBrowser, openPage, pageSettled, repoDir, screenshotColours, startPreview, windowPoints } from "./harness.mjs";

const run = promisify(execFile);
const BOARD = fs.readFileSync(path.join(repoDir, "samples", "board.glb"));
const LOAD_MS = 240_000; // SwiftShader on two busy shared cores
const BOARD_PARTS = ["board", "PCB", "U1", "R1", "R2", "R3", "R4", "C1", "C2", "C3", "C4", "J1", "H1", "H2", "H3", "H4"];
const WIDTH = 1600;
const HEIGHT = 1000;

// Names a model may carry that must never be taken for markup or break a row.
const LONG_NAME = "L".repeat(10_000);
const HOSTILE_NAMES = [`"quoted" 'name'`, `<img src=x onerror="window.__pwned = 1">`, "line one\nline two", LONG_NAME, "\u202Egpj.exe"];
// How the panel shows them: a line break and a right-to-left override would lie about the name, so they read as escapes.
const HOSTILE_SHOWN = HOSTILE_NAMES.map((name) => name.replace("\n", "\\n").replace("\u202E", "\\u202E"));

function hostileModel() {
  const b = new GlbBuilder("qorin-vistel page tests");
  const grey = b.material("grey", { baseColorFactor: [0.6, 0.6, 0.6, 1], metallicFactor: 0, roughnessFactor: 0.6 });
  const root = b.addNode({ name: "holder" });
  HOSTILE_NAMES.forEach((name, i) => {
    const cube = b.addGeometry(untextured(box([0.01, 0.01, 0.01], [0.02 * i, 0, 0])));
    b.addNode({ name, mesh: b.addMesh(`m${i}`, [[cube, grey]]) }, root);
  });
  return b.toGlb();
}

let browser;
let dir;
let board; // { file, preview, page }
const previews = [];

async function serve(name, bytes) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, bytes);
  const preview = await startPreview(file);
  previews.push(preview);
  const page = await openPage(browser, preview.url, {
    width: WIDTH,
    height: HEIGHT,
    waitUntil: "domcontentloaded",
    prepare: async (p) => {
      await p.route("https://fonts.vistel.test/**", (route) => route.abort());
      // Every toast the page shows: one lasts 2.2 s, a slow page's round trip may not.
      await p.addInitScript(() => {
        window.__toasts = [];
        document.addEventListener("DOMContentLoaded", () => {
          const toast = document.getElementById("toast");
          new MutationObserver(() => window.__toasts.push(toast.textContent))
            .observe(toast, { subtree: true, childList: true, characterData: true });
        });
      });
    },
  });
  await page.waitForFunction(() => window.__vistel && !document.getElementById("babylonjsLoadingDiv"), null, { timeout: LOAD_MS });
  return { file, preview, page };
}

before(async () => {
  browser = await launchBrowser();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-parts-"));
  board = await serve("board.glb", BOARD);
});

after(async () => {
  await browser?.close();
  for (const preview of previews) await preview.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// ---------------------------------------------------------------- helpers

async function openPanel(page) {
  if (await page.locator("#parts-panel").isHidden()) await page.click("#btn-parts");
  await page.waitForSelector("#parts-tree .part-row");
}

const rowNames = (page) => page.$$eval("#parts-tree .part-row:not([hidden]) .part-name", (names) => names.map((n) => n.textContent));
const row = (page, name) => page.locator("#parts-tree .part-row").filter({ has: page.locator(".part-name", { hasText: new RegExp(`^${name}$`) }) });

/**
 * Waits until `check` holds on the page, then until the page has drawn and
 * rests again (a hidden part's shadow goes too: the large shadow map is
 * drawn again, seconds in software on a busy machine).
 */
async function waitDrawn(page, check, arg) {
  await page.waitForFunction(check, arg, { timeout: LOAD_MS });
  await page.waitForFunction(() => window.__vistel.viewer.getEngine().activeRenderLoops.length === 0, null, { timeout: LOAD_MS });
}

/** Clears the selection and waits until the page has drawn it gone: its tint would colour the next test's pixels. */
async function deselect(page, preview) {
  await api(preview, "api/view", { action: "select", name: null });
  await waitDrawn(page, () => !window.__vistel.viewer.getScene().meshes.some((mesh) => mesh.renderOverlay));
}

/** Whether a part's meshes are all shown (true), all hidden (false). */
const partShown = (page, name) => page.evaluate((name) => {
  const scene = window.__vistel.viewer.getScene();
  const meshes = scene.meshes.filter((m) => m.getTotalVertices() > 0 && (m.name === name || m.name.startsWith(`${name}_primitive`)));
  return meshes.every((m) => m.isVisible) ? true : meshes.every((m) => !m.isVisible) ? false : "mixed";
}, name);

/** The middle of the top of a part's box, from the server's list. */
async function partTops(preview, names) {
  const { parts } = await api(preview, "api/parts");
  return names.map((name) => {
    const part = parts.find((p) => p.name === name);
    return [(part.min[0] + part.max[0]) / 2, (part.min[1] + part.max[1]) / 2, part.max[2]];
  });
}

const near = (a, b, tolerance = 14) => a.every((v, k) => Math.abs(v - b[k]) <= tolerance);

// ------------------------------------------------------------------ tests

test("the Parts panel lists the board's parts by name, nested under the board, and filters as you type", { timeout: LOAD_MS }, async () => {
  const { page, preview } = board;
  await openPanel(page);
  assert.deepEqual(await rowNames(page), BOARD_PARTS);
  const { parts } = await api(preview, "api/parts");
  assert.deepEqual(parts.map((p) => p.name), BOARD_PARTS);
  const indent = await page.$$eval("#parts-tree .part-row", (rows) => rows.slice(0, 2).map((r) => parseFloat(r.style.paddingLeft)));
  assert.ok(indent[1] > indent[0], `PCB is indented below the board: ${indent}`);
  for (const [typed, shown] of [["r", ["board", "R1", "R2", "R3", "R4"]], ["c4", ["board", "C4"]], ["zz", []], ["", BOARD_PARTS]]) {
    await page.fill("#parts-filter", typed);
    assert.deepEqual(await rowNames(page), shown, `filter "${typed}"`);
  }
  await page.click("#parts-tree .part-row.has-children .part-twisty");
  assert.deepEqual(await rowNames(page), ["board"], "the board folded");
  await page.click("#parts-tree .part-row.has-children .part-twisty");
  assert.deepEqual(await rowNames(page), BOARD_PARTS);
  assert.deepEqual(page.errors, []);
});

test("a click on a row selects the part, tints it and shows its name and size; a click on the model selects its row", { timeout: LOAD_MS }, async () => {
  const { page, preview } = board;
  await openPanel(page);
  assert.match(await page.textContent("#dims"), /^60\.00 × 40\.00 × \d+\.\d\d mm$/, "the whole model with nothing selected");
  await row(page, "U1").click();
  await page.waitForFunction(() => document.querySelector(".part-row.is-selected .part-name")?.textContent === "U1");
  assert.equal((await api(preview, "api/state")).view.selected, "U1");
  assert.equal(await page.textContent("#parts-selection"), "U1");
  assert.equal(await page.textContent("#parts-size"), "9.00 × 9.00 × 1.10 mm");
  assert.equal(await page.textContent("#dims"), "U1 · 9.00 × 9.00 × 1.10 mm");
  assert.equal(await page.evaluate(() => window.__vistel.viewer.getScene().getMeshByName("U1_primitive0").renderOverlay), true);
  // C4, the tall capacitor, clicked in the scene.
  const [[x, y]] = await windowPoints(page, await partTops(preview, ["C4"]));
  await page.mouse.click(x, y);
  await page.waitForFunction(() => document.querySelector(".part-row.is-selected .part-name")?.textContent === "C4");
  assert.equal((await api(preview, "api/state")).view.selected, "C4");
  await deselect(page, preview);
});

test("a part hidden or shown from the shell changes the picture, its shadow too, in one frame", { timeout: LOAD_MS }, async () => {
  const { page, preview } = board;
  // A step of the page's settling would draw a frame of its own after the change.
  await pageSettled(page, LOAD_MS);
  // Each frame of the scene, with whether it began with C4 shown and whether it drew the shadow map.
  await page.evaluate(() => {
    const viewer = window.__vistel.viewer;
    const scene = viewer.getScene();
    const c4 = scene.getMeshByName("C4_primitive0");
    window.__frames = [];
    scene.onBeforeRenderObservable.add(() => window.__frames.push({ shown: c4.isVisible, shadowMap: false }));
    viewer.getShadowGenerator().getShadowMap().onAfterRenderObservable.add(() => {
      window.__frames.at(-1).shadowMap = true;
    });
  });
  for (const [action, shown] of [["hide", false], ["show", true]]) {
    await page.evaluate(() => { window.__frames = []; });
    await api(preview, "api/view", { action, names: ["C4"] });
    await waitDrawn(page, (shown) => window.__vistel.viewer.getScene().getMeshByName("C4_primitive0").isVisible === shown, shown);
    // A frame before the map is drawn again would show the part's old shadow; one after it, the same picture again.
    const frames = await page.evaluate((shown) => window.__frames.filter((frame) => frame.shown === shown), shown);
    assert.deepEqual(frames, [{ shown, shadowMap: true }], action);
  }
});

test("hide, isolate and show all change what is drawn", { timeout: LOAD_MS }, async () => {
  const { page, preview } = board;
  await openPanel(page);
  // The top of J1's housing between its pins, the top of C4, and the board's bare top.
  const j1 = [0, 0.015, 0.0016 + 0.00254];
  const [c4] = await partTops(preview, ["C4"]);
  const bare = [-0.02, 0.01, 0.0016];
  const points = await windowPoints(page, [j1, c4, bare]);
  const colours = () => screenshotColours(browser, page, points);
  const [j1Shown, c4Shown, bareShown] = await colours();

  await row(page, "J1").locator(".part-eye").click();
  await waitDrawn(page, () => [...document.querySelectorAll(".part-row.is-hidden .part-name")].some((name) => name.textContent === "J1"));
  assert.equal(await partShown(page, "J1"), false);
  let [j1Now, c4Now, bareNow] = await colours();
  assert.ok(!near(j1Now, j1Shown), `J1 still drawn: ${j1Now} vs ${j1Shown}`);
  assert.ok(near(c4Now, c4Shown), `C4 changed: ${c4Now} vs ${c4Shown}`);

  await row(page, "C4").click();
  await page.click("#btn-isolate");
  await waitDrawn(page, () => !window.__vistel.viewer.getScene().getMeshByName("PCB").isVisible);
  assert.deepEqual((await api(preview, "api/state")).view.isolated, ["C4"]);
  [j1Now, c4Now, bareNow] = await colours();
  assert.ok(!near(c4Now, bareNow), `C4 not drawn alone: ${c4Now}, like the backdrop`);
  assert.ok(!near(bareNow, bareShown), `the board is still drawn: ${bareNow} vs ${bareShown}`);

  await page.click("#btn-show-all");
  await waitDrawn(page, () => ["PCB", "J1_primitive0"].every((name) => window.__vistel.viewer.getScene().getMeshByName(name).isVisible));
  [j1Now, c4Now, bareNow] = await colours();
  assert.ok(near(j1Now, j1Shown) && near(bareNow, bareShown), `not all back: ${[j1Now, bareNow]} vs ${[j1Shown, bareShown]}`);
  assert.deepEqual((await api(preview, "api/state")).view.hidden, []);
  await deselect(page, preview);
});

test("a section hides the half it should, on the page and in a snapshot asked right after it", { timeout: LOAD_MS + 120_000 }, async () => {
  const { page, preview } = board;
  // U1 lies left of the board's middle, C4 right of it.
  const [u1, c4] = await partTops(preview, ["U1", "C4"]);
  const points = await windowPoints(page, [u1, c4]);
  const [u1Shown, c4Shown] = await screenshotColours(browser, page, points);

  await page.click("#btn-section");
  await page.click('#section-panel [data-axis="x"]');
  await waitDrawn(page, () => document.querySelector('#section-panel [data-axis="x"]').classList.contains("is-on"));
  const { section } = (await api(preview, "api/state")).view;
  assert.deepEqual(section, { axis: "x", at: 0.5, flip: false });
  let [u1Now, c4Now] = await screenshotColours(browser, page, points);
  assert.ok(near(u1Now, u1Shown), `U1 was cut: ${u1Now} vs ${u1Shown}`);
  assert.ok(!near(c4Now, c4Shown), `C4 still drawn: ${c4Now} vs ${c4Shown}`);

  await page.click("#section-flip");
  await waitDrawn(page, () => document.getElementById("section-flip").classList.contains("is-on"));
  [u1Now, c4Now] = await screenshotColours(browser, page, points);
  assert.ok(!near(u1Now, u1Shown), `U1 still drawn when flipped: ${u1Now} vs ${u1Shown}`);
  assert.ok(near(c4Now, c4Shown, 40), `C4 cut when flipped: ${c4Now} vs ${c4Shown}`);

  // Set from the shell and the picture asked at once: it must show the new side.
  await run(binary, ["section", "x", "--at", "0.5", "--port", String(preview.port)], { timeout: 30_000 });
  const out = path.join(dir, "section.png");
  await run(binary, ["snapshot", out, "--port", String(preview.port), "--view", "top", "--width", "400", "--height", "300"], { timeout: 120_000 });
  const [left, right] = await pngColours(fs.readFileSync(out), [[100, 150], [300, 150]]);
  const green = ([r, g, b]) => g > r + 20 && g > b + 10;
  assert.ok(green(left), `the kept half is not the board's green: ${left}`);
  assert.ok(!green(right), `the cut half is still drawn: ${right}`);

  await page.click("#btn-section");
  await waitDrawn(page, () => document.getElementById("section-panel").hidden);
  assert.equal((await api(preview, "api/state")).view.section.axis, "off");
});

test("a shell command reaches an open page", { timeout: LOAD_MS }, async () => {
  const { page, preview } = board;
  await openPanel(page);
  await run(binary, ["hide", "R1", "--port", String(preview.port)], { timeout: 30_000 });
  await waitDrawn(page, () => document.querySelector(".part-row.is-hidden .part-name")?.textContent === "R1");
  assert.equal(await partShown(page, "R1"), false);
  await run(binary, ["show", "--all", "--port", String(preview.port)], { timeout: 30_000 });
  await waitDrawn(page, () => !document.querySelector(".part-row.is-hidden"));
  assert.equal(await partShown(page, "R1"), true);
});

test("a new version of the file keeps hidden parts and the selection by name", { timeout: LOAD_MS + 120_000 }, async () => {
  const { page, preview, file } = board;
  await api(preview, "api/view", { action: "hide", names: ["R2", "H1"] });
  await api(preview, "api/view", { action: "select", name: "U1" });
  await waitDrawn(page, () => !window.__vistel.viewer.getScene().getMeshByName("R2_primitive0")?.isVisible);
  await page.evaluate(() => { window.__oldRoot = window.__vistel.viewer.getScene().getMeshByName("__root__"); });
  fs.writeFileSync(file, BOARD);
  await page.waitForFunction(() => window.__oldRoot.isDisposed() && window.__toasts.includes("Model reloaded"), null, { timeout: 120_000 });
  await waitDrawn(page, () => !window.__vistel.viewer.getScene().getMeshByName("R2_primitive0").isVisible);
  assert.equal(await partShown(page, "R2"), false);
  assert.equal(await partShown(page, "H1"), false);
  assert.equal(await partShown(page, "R1"), true);
  assert.equal(await page.evaluate(() => window.__vistel.viewer.getScene().getMeshByName("U1_primitive0").renderOverlay), true);
  await api(preview, "api/view", { action: "show-all" });
  await deselect(page, preview);
});

test("the parts tree works from the keyboard: one row in the tab order, arrows move, Enter selects, Space hides, F frames, Escape clears", { timeout: LOAD_MS }, async () => {
  const { page, preview } = board;
  await openPanel(page);
  const focused = () => page.evaluate(() => document.activeElement?.closest?.(".part-row")?.querySelector(".part-name").textContent ?? null);
  const press = async (key, name) => {
    await page.keyboard.press(key);
    await page.waitForFunction((name) => document.activeElement?.closest?.(".part-row")?.querySelector(".part-name").textContent === name, name);
  };
  assert.equal(await page.$$eval("#parts-tree .part-row", (rows) => rows.filter((r) => r.tabIndex === 0).length), 1);
  assert.equal(await row(page, "U1").locator(".part-eye").getAttribute("aria-label"), "Hide U1");
  await page.focus("#parts-filter");
  await page.keyboard.press("Tab");
  assert.equal(await focused(), "board");
  await press("ArrowDown", "PCB");
  await press("ArrowDown", "U1");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.querySelector(".part-row.is-selected .part-name")?.textContent === "U1");
  assert.equal((await api(preview, "api/state")).view.selected, "U1");
  await page.keyboard.press(" ");
  await page.waitForFunction(() => document.querySelector(".part-row.is-hidden .part-name")?.textContent === "U1");
  assert.equal(await row(page, "U1").locator(".part-eye").getAttribute("aria-label"), "Show U1");
  await page.keyboard.press(" ");
  await page.waitForFunction(() => !document.querySelector(".part-row.is-hidden"));
  // F glides the camera onto the part: the orbit centre ends inside its box.
  await page.keyboard.press("f");
  const { parts } = await api(preview, "api/parts");
  const u1 = parts.find((p) => p.name === "U1");
  await page.waitForFunction((u1) => {
    const camera = window.__vistel.viewer.getCamera();
    const t = camera.target.asArray();
    return !camera.getScene().getAnimatableByTarget(camera) && t.every((v, k) => v >= u1.min[k] - 1e-4 && v <= u1.max[k] + 1e-4);
  }, u1, { timeout: LOAD_MS });
  await press("End", "H4");
  await press("Home", "board");
  await page.keyboard.press("ArrowLeft");
  await page.waitForFunction(() => document.querySelector("#parts-tree .part-row").getAttribute("aria-expanded") === "false");
  assert.deepEqual(await rowNames(page), ["board"]);
  await page.keyboard.press("ArrowRight");
  await page.waitForFunction(() => document.querySelector("#parts-tree .part-row").getAttribute("aria-expanded") === "true");
  await press("ArrowRight", "PCB");
  await press("ArrowLeft", "board");
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => !document.querySelector(".part-row.is-selected"));
  assert.equal((await api(preview, "api/state")).view.selected, null);
  assert.deepEqual(page.errors, []);
  await deselect(page, preview);
});

test("a filter that matches nothing says so, and a part picked while the panel was shut is scrolled into view when it opens", { timeout: LOAD_MS }, async () => {
  const { page, preview } = board;
  await openPanel(page);
  await page.fill("#parts-filter", "zz");
  await page.waitForFunction(() => !document.getElementById("parts-empty").hidden);
  assert.equal(await page.textContent("#parts-empty"), `No part's name contains "zz".`);
  await page.fill("#parts-filter", "");
  await page.waitForFunction(() => document.getElementById("parts-empty").hidden);
  // A low window: the tree shows a few rows, H4 (the last) out of its view.
  await page.click("#btn-parts");
  await page.setViewportSize({ width: WIDTH, height: 420 });
  try {
    await api(preview, "api/view", { action: "select", name: "H4" });
    await page.waitForFunction(() => document.getElementById("dims").textContent.startsWith("H4"), null, { timeout: LOAD_MS });
    await page.click("#btn-parts");
    await page.waitForSelector("#parts-tree .part-row.is-selected");
    const inView = await page.evaluate(() => {
      const tree = document.getElementById("parts-tree").getBoundingClientRect();
      const selected = document.querySelector("#parts-tree .part-row.is-selected").getBoundingClientRect();
      return { scrolled: document.getElementById("parts-tree").scrollTop > 0, inside: selected.top >= tree.top - 1 && selected.bottom <= tree.bottom + 1 };
    });
    assert.deepEqual(inView, { scrolled: true, inside: true });
  } finally {
    await page.setViewportSize({ width: WIDTH, height: HEIGHT });
    await deselect(page, preview);
  }
});

test("names with quotes, markup, a newline, a direction override or 10,000 characters show as text, escaped where they would lie, and each can be hidden", { timeout: LOAD_MS }, async () => {
  // One model page at a time: the board's would draw beside this one.
  await board.page.context().close();
  const { page, preview } = await serve("hostile.glb", hostileModel());
  await openPanel(page);
  assert.deepEqual(await rowNames(page), ["holder", ...HOSTILE_SHOWN]);
  assert.equal(await page.$$eval("#parts-panel img", (images) => images.length), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  const long = page.locator("#parts-tree .part-row").nth(4);
  await long.locator(".part-name").click();
  await page.waitForFunction((n) => document.getElementById("parts-selection").textContent.length === n, LONG_NAME.length);
  const width = await page.$eval("#parts-panel", (panel) => panel.getBoundingClientRect().width);
  assert.ok(width <= 300, `the long name widened the panel to ${width}px`);
  for (const [i, name] of HOSTILE_NAMES.entries()) {
    await page.locator("#parts-tree .part-row").nth(i + 1).locator(".part-eye").click();
    await page.waitForFunction((n) => document.querySelectorAll(".part-row.is-hidden").length === n, i + 1);
    assert.ok((await api(preview, "api/state")).view.hidden.includes(name), `${JSON.stringify(name.slice(0, 40))} not hidden`);
  }
  assert.deepEqual(page.errors, []);
  assert.deepEqual(await page.evaluate(() => window.__violations), []);
});

/** RGB of pixels of a PNG, decoded by the browser. */
async function pngColours(png, points) {
  const reader = await browser.newPage();
  try {
    return await reader.evaluate(async ({ base64, points }) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
      const context = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d");
      context.drawImage(bitmap, 0, 0);
      return points.map(([x, y]) => Array.from(context.getImageData(x, y, 1, 1).data.slice(0, 3)));
    }, { base64: png.toString("base64"), points });
  } finally {
    await reader.close();
  }
}
