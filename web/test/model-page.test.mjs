// The 3D model page end to end: the real program serves a sample board and
// headless Chromium drives the page, its toolbar, measuring and reveal.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { GlbBuilder } from "../../tools/glb.mjs";
import { binary, launchBrowser, makeWorkspace, openPage, repoDir, screenshotColours, startPortProxy, startPreview } from "./harness.mjs";

const run = promisify(execFile);
const BOARD = path.join(repoDir, "samples", "board.glb");
const FONT_HOST = "https://fonts.vistel.test/**";
const LOAD_MS = 240_000; // SwiftShader on two busy shared cores: a model page has taken two minutes
const TOGGLES = ["axes", "ground", "bottom-light", "measure"];
const FIELD = { axes: "axes", ground: "ground", "bottom-light": "bottomLight", measure: "measure" };

let browser;
let workspace;
let board; // the file served by the main preview, inside the workspace
let main; // the main preview
const previews = [];

async function preview(file, options) {
  const started = await startPreview(file, options);
  previews.push(started);
  return started;
}

before(async () => {
  browser = await launchBrowser();
  workspace = makeWorkspace();
  fs.mkdirSync(path.join(workspace.home, "project"), { recursive: true });
  // A name with markup in it: title and label must show it as text.
  board = path.join(workspace.home, "project", "<i>board.glb");
  fs.copyFileSync(BOARD, board);
  main = await preview(board, { env: workspace.env });
});

after(async () => {
  await browser?.close();
  for (const p of previews) await p.stop();
  workspace?.remove();
});

// ---------------------------------------------------------------- helpers

/** Start-up has finished: window.__vistel is set. */
function waitStarted(page) {
  return page.waitForFunction(() => window.__vistel, null, { timeout: LOAD_MS });
}

/** The model is in: the library's loading screen is gone. */
async function waitModelLoaded(page) {
  await waitStarted(page);
  await page.waitForFunction(() => !document.getElementById("babylonjsLoadingDiv"), null, { timeout: LOAD_MS });
}

/** Keeps every toast the page shows in window.__toasts: a toast lasts 2.2 s, a slow page's round trip may not. */
async function recordToasts(page) {
  await page.addInitScript(() => {
    window.__toasts = [];
    document.addEventListener("DOMContentLoaded", () => {
      const toast = document.getElementById("toast");
      new MutationObserver(() => {
        if (!toast.classList.contains("show")) return;
        const shown = { text: toast.textContent, classes: [...toast.classList].sort().join(" ") };
        const last = window.__toasts.at(-1);
        if (!last || last.text !== shown.text || last.classes !== shown.classes) window.__toasts.push(shown);
      }).observe(toast, { attributes: true, childList: true, characterData: true, subtree: true });
    });
  });
}

// Stands in for the viewer library where a test is about the page alone:
// no WebGL, so such pages cost next to nothing.
const STUB_VIEWER = `window.Qorin3DViewer = { BABYLON: {}, init() {
  const parts = { onTap() {}, setView() {}, setSection() {}, setHovered() {}, frame() {}, boxOf: () => null };
  return { getScene: () => null, getCamera: () => null, setGroundVisible() {}, requestRender() {}, parts };
} };`;

function stubViewer(page) {
  return page.route("**/viewer/qorin-3d-viewer.min.js*",
    (route) => route.fulfill({ contentType: "text/javascript", body: STUB_VIEWER }));
}

async function openLightPage(url) {
  await closeMainPage();
  return openPage(browser, url, {
    waitUntil: "domcontentloaded",
    prepare: async (page) => { await recordToasts(page); await stubViewer(page); },
  });
}

let mainPagePromise = null;
const fontRequests = [];
/** One page on the main preview, shared by the tests that leave it as they found it. */
function mainPage() {
  mainPagePromise ??= openPage(browser, main.url, {
    waitUntil: "domcontentloaded",
    prepare: async (page) => {
      await recordToasts(page);
      // A font host that never answers, until releaseFonts.
      await page.route(FONT_HOST, (route) => void fontRequests.push(route));
    },
  });
  return mainPagePromise;
}

// Screenshots wait for pending fonts; let the hung requests fail.
async function releaseFonts() {
  while (fontRequests.length) await fontRequests.pop().abort();
}

// A page rendering in the background slows every other page down.
async function closeMainPage() {
  const open = mainPagePromise;
  mainPagePromise = null;
  if (open) await (await open).context().close();
}

async function serverState(target = main) {
  const response = await fetch(`${target.url}api/state`);
  return response.json();
}

function pageState(page) {
  return page.evaluate(() => window.__vistel.getState());
}

function buttons(page) {
  return page.evaluate((names) => Object.fromEntries(names.map((name) => {
    const button = document.getElementById(`btn-${name}`);
    return [name, { on: button.classList.contains("is-on"), pressed: button.getAttribute("aria-pressed") }];
  })), TOGGLES);
}

// A poll of the toolbar state, plain or waiting for news (?wait=SEQ).
const isStatePoll = (url) => new URL(url).pathname.endsWith("/api/state");

/** Settles once `count` state polls of the page have failed. */
function pollsFailing(page, count) {
  return new Promise((resolve) => {
    let failed = 0;
    const onFailed = (request) => {
      if (!isStatePoll(request.url()) || ++failed < count) return;
      page.off("requestfailed", onFailed);
      resolve();
    };
    page.on("requestfailed", onFailed);
  });
}

async function waitButton(page, name, on, timeout = 10_000) {
  await page.waitForFunction(
    ({ name, on }) => document.getElementById(`btn-${name}`).classList.contains("is-on") === on,
    { name, on }, { timeout });
}

/** Waits until the page mirrors the server's toolbar state. */
async function waitInSync(page) {
  const { toggles } = await serverState();
  try {
    await page.waitForFunction(({ toggles, field }) => {
      const state = window.__vistel.getState();
      return Object.entries(toggles).every(([name, on]) => state[field[name]] === on);
    }, { toggles, field: FIELD }, { timeout: 30_000 });
  } catch (error) {
    const mirror = await pageState(page);
    throw new Error(`page ${JSON.stringify(mirror)} never matched server ${JSON.stringify(toggles)}`, { cause: error });
  }
}

/** What each toggle changes in the scene, read from the scene itself. */
function sceneFacts(page) {
  return page.evaluate(() => {
    const { viewer } = window.__vistel;
    const scene = viewer.getScene();
    const count = (name) => scene.meshes.filter((m) => m.name === name).length;
    const axes = ["x", "y", "z"].map((a) => scene.getMeshByName(`__vistel_axis_${a}`));
    const hemi = scene.lights.find((l) => l.getClassName() === "HemisphericLight");
    return {
      axes: axes.every((line) => line?.isEnabled()),
      axesHidden: axes.every((line) => line && !line.isEnabled()),
      ground: Boolean(scene.getMeshByName("shadowGround")),
      bottomLight: hemi.intensity >= 1.5 && Math.abs(hemi.groundColor.r - 0.7) < 1e-6,
      hemi: { intensity: hemi.intensity, ground: hemi.groundColor.asArray() },
      cameraAttached: viewer.getCamera().inputs.attachedToElement,
      dots: count("__m_dot"),
      lines: count("__m_line"),
    };
  });
}

/** Waits until the toast has shown `text` since the last clearToasts, in the style of `kind`. */
async function waitToast(page, text, kind) {
  const shown = await page.waitForFunction(
    (text) => window.__toasts.findLast((t) => t.text === text),
    text, { timeout: 20_000 });
  const { classes } = await shown.jsonValue();
  const expected = { neutral: "show", ok: "is-ok show", error: "is-error show" }[kind];
  assert.equal(classes, expected, text);
}

function clearToasts(page) {
  return page.evaluate(() => (window.__toasts = []));
}

function statusOverlay(page) {
  return page.evaluate(() => ({
    text: document.getElementById("status-text").textContent,
    classes: [...document.getElementById("status-overlay").classList],
  }));
}


const brightness = ([r, g, b]) => (r + g + b) / 3;
const chroma = (rgb) => Math.max(...rgb) - Math.min(...rgb);

// ------------------------------------------------------------- start-up

test("the first frame is not held up by a font host that never answers", { timeout: LOAD_MS }, async () => {
  const page = await mainPage();
  await page.waitForFunction(() => document.getElementById("status-overlay").classList.contains("hidden"),
    null, { timeout: LOAD_MS });
  assert.deepEqual(fontRequests.map((route) => route.request().url()).sort(), [
    "https://fonts.vistel.test/fonts/familjen-grotesk/familjen-grotesk.css",
    "https://fonts.vistel.test/fonts/satoshi/satoshi.css",
  ]);
  await releaseFonts();
});

test("a normal load shows title and source as text and raises no page errors or policy violations", { timeout: LOAD_MS }, async () => {
  const page = await mainPage();
  await waitModelLoaded(page);
  const shown = await page.evaluate(() => ({
    title: document.title,
    heading: document.getElementById("title-text").textContent,
    label: document.getElementById("title-src").textContent,
    markup: document.querySelectorAll("#title-hud i").length,
    violations: window.__violations,
  }));
  assert.deepEqual(shown, {
    title: "vistel — <i>board.glb",
    heading: "<i>board.glb",
    label: board,
    markup: 0,
    violations: [],
  });
  assert.deepEqual(await statusOverlay(page), { text: "Initializing scene…", classes: ["hidden"] });
  assert.deepEqual(page.errors, []);
  assert.deepEqual(await buttons(page), {
    axes: { on: true, pressed: "true" },
    ground: { on: true, pressed: "true" },
    "bottom-light": { on: false, pressed: "false" },
    measure: { on: false, pressed: "false" },
  });
});

test("the toolbar sits at the bottom left and the model is drawn in the middle of the canvas", { timeout: LOAD_MS }, async () => {
  const page = await mainPage();
  await waitModelLoaded(page);
  await releaseFonts();
  const bar = await page.evaluate(() => document.getElementById("toolbar").getBoundingClientRect().toJSON());
  assert.equal(bar.left, 12);
  assert.equal(bar.bottom, 800 - 12);
  const inBar = [bar.left + 3, bar.top + 3];
  const rightOfBar = [bar.right + 40, bar.top + bar.height / 2];
  // The board is green wherever the light falls; the ground and sky around it are grey.
  const middle = [[600, 450], [560, 520]];
  const backdrop = [400, 150];
  // The loading screen goes as the model comes in; its first picture reaches
  // the screen a frame or more later, later still where the GPU process is
  // busy (llvmpipe): the picture is looked at until it is there.
  await page.waitForFunction(() => performance.getEntriesByName("qorin:first-picture-shown").length > 0, null, { timeout: LOAD_MS });
  const deadline = Date.now() + 30_000;
  let colours;
  do {
    colours = await screenshotColours(browser, page, [inBar, rightOfBar, backdrop, ...middle]);
  } while (!colours.slice(3).every((colour) => chroma(colour) > 30) && Date.now() < deadline);
  const [bar1, beside, ground, ...board] = colours;
  assert.ok(brightness(bar1) < 60, `toolbar panel is dark: ${bar1}`);
  assert.ok(brightness(beside) > 100, `the scene shows beside the toolbar: ${beside}`);
  assert.ok(chroma(ground) < 12, `the backdrop is grey: ${ground}`);
  for (const colour of board) assert.ok(chroma(colour) > 30, `the model is drawn in the middle: ${colour}`);
});

// ------------------------------------------------------------- toolbar

// What each toggle does to the scene, as read by sceneFacts.
const SCENE_EFFECT = {
  axes: (facts, on) => assert.equal(on ? facts.axes : facts.axesHidden, true, "axis lines"),
  ground: (facts, on) => assert.equal(facts.ground, on, "shadow ground"),
  "bottom-light": (facts, on) => assert.equal(facts.bottomLight, on, "bottom light"),
  // Measuring leaves the camera's controls on: a drag orbits, a click picks.
  measure: (facts) => assert.equal(facts.cameraAttached, true, "camera controls attached"),
};

test("a toolbar click reaches the server and comes back through the poll to the button and the scene", { timeout: LOAD_MS }, async () => {
  const page = await mainPage();
  await waitModelLoaded(page);
  await waitInSync(page);
  for (const name of TOGGLES) {
    for (const step of ["switch", "switch back"]) {
      const before = await serverState();
      const want = !before.toggles[name];
      await page.click(`#btn-${name}`);
      await waitButton(page, name, want);
      const after = await serverState();
      assert.equal(after.seq, before.seq + 1, `${name} ${step}: seq`);
      assert.equal(after.toggles[name], want, `${name} ${step}: server`);
      assert.match(main.stderr(), new RegExp(`\\[toggle\\] ${name} = ${want} \\(seq=${after.seq}\\)`));
      assert.equal((await pageState(page))[FIELD[name]], want);
      const pressed = await page.getAttribute(`#btn-${name}`, "aria-pressed");
      assert.equal(pressed, String(want));
      SCENE_EFFECT[name](await sceneFacts(page), want);
    }
  }
  assert.deepEqual(page.errors, []);
});

test("the toggle command of the real program reaches an open page within one poll", { timeout: LOAD_MS }, async () => {
  const page = await mainPage();
  await waitStarted(page);
  await waitInSync(page);
  for (const [word, on] of [["off", false], ["on", true]]) {
    const { stdout } = await run(binary, ["toggle", "axes", word, "--port", String(main.port)]);
    assert.match(stdout, new RegExp(`toggled axes=${word} via :${main.port}`));
    await waitButton(page, "axes", on, 5_000); // one poll, on a page that SwiftShader keeps busy
    SCENE_EFFECT.axes(await sceneFacts(page), on);
  }
});

test("a state answer is followed only when its seq differs from the last one seen", { timeout: LOAD_MS }, async (t) => {
  const page = await mainPage();
  await waitStarted(page);
  await waitInSync(page);
  const { seq, toggles } = await serverState();
  const flipped = Object.fromEntries(Object.entries(toggles).map(([name, on]) => [name, !on]));
  const mirrored = (state) => Object.fromEntries(TOGGLES.map((name) => [name, state[FIELD[name]]]));
  const answer = async (body) => {
    let polls = 0;
    await page.route("**/api/state*", (route) => {
      polls += 1;
      return route.fulfill({ contentType: "application/json", body: JSON.stringify(body) });
    });
    return () => polls;
  };
  try {
    await t.test("the same seq with other toggles changes nothing", async () => {
      const polls = await answer({ seq, toggles: flipped });
      while (polls() < 3) await page.waitForTimeout(200);
      assert.deepEqual(mirrored(await pageState(page)), toggles);
      await page.unrouteAll();
    });
    await t.test("a new seq brings the page to the answer's toggles", async () => {
      await answer({ seq: seq + 1000, toggles: flipped });
      await page.waitForFunction(({ flipped, field }) => {
        const state = window.__vistel.getState();
        return Object.entries(flipped).every(([name, on]) => state[field[name]] === on);
      }, { flipped, field: FIELD }, { timeout: 10_000 });
      assert.deepEqual(await buttons(page), Object.fromEntries(TOGGLES.map((n) => [n, { on: flipped[n], pressed: String(flipped[n]) }])));
    });
  } finally {
    await page.unrouteAll();
  }
  // The server's own seq differs from the made-up one: the next real poll reconciles.
  await waitInSync(page);
});

// ----------------------------------------------------------- automation

test("a vistel-toggle message enters and leaves measure mode without the server, and other messages are ignored", { timeout: LOAD_MS }, async () => {
  const page = await mainPage();
  await waitStarted(page);
  await waitInSync(page);
  const { seq } = await serverState();
  const post = (data) => page.evaluate((data) => window.postMessage(data, "*"), data);
  await clearToasts(page);

  await post({ type: "vistel-toggle", name: "measure", on: 1 });
  await waitButton(page, "measure", true);
  await waitToast(page, "Measure mode: click two points on the model", "neutral");
  assert.equal((await sceneFacts(page)).cameraAttached, true);

  const before = await pageState(page);
  for (const ignored of [{ type: "toggle", name: "axes", on: false }, "vistel-toggle", null, ["vistel-toggle"]]) {
    await post(ignored);
  }
  await post({ type: "vistel-toggle", name: "measure", on: 0 });
  await waitButton(page, "measure", false);
  assert.deepEqual(await pageState(page), { ...before, measure: false });
  assert.equal((await sceneFacts(page)).cameraAttached, true);
  assert.equal((await serverState()).seq, seq, "the server was not asked");
});

test("window.__vistel applies the four known toggles and refuses any other name", { timeout: LOAD_MS }, async () => {
  const page = await mainPage();
  await waitModelLoaded(page);
  await waitInSync(page);
  const result = await page.evaluate(() => {
    const vistel = window.__vistel;
    const before = vistel.getState();
    const refused = ["grid", "Axes", "bottomLight", ""].map((name) => vistel.applyToggle(name, true));
    const copy = vistel.getState();
    copy.axes = !copy.axes; // a copy, not the mirror itself
    return {
      keys: Object.keys(vistel).sort(),
      hasEngineClasses: typeof vistel.BABYLON.Vector3 === "function",
      refused,
      unchanged: JSON.stringify(vistel.getState()) === JSON.stringify(before),
      accepted: vistel.applyToggle("bottom-light", true),
    };
  });
  assert.deepEqual(result, {
    keys: ["BABYLON", "applyToggle", "getState", "viewer"],
    hasEngineClasses: true,
    refused: [false, false, false, false],
    unchanged: true,
    accepted: true,
  });
  assert.deepEqual((await buttons(page))["bottom-light"], { on: true, pressed: "true" });
  SCENE_EFFECT["bottom-light"](await sceneFacts(page), true);
  await page.evaluate(() => window.__vistel.applyToggle("bottom-light", false));
  const facts = await sceneFacts(page);
  assert.deepEqual(facts.hemi, { intensity: 0.2, ground: [0.65, 0.65, 0.65] }, "the light is restored exactly");
});

test("the world axes are sized to the model's own meshes, not to the skybox or the ground", { timeout: LOAD_MS }, async () => {
  const page = await mainPage();
  await waitModelLoaded(page);
  const sizes = await page.evaluate(() => {
    const scene = window.__vistel.viewer.getScene();
    const board = scene.getMeshByName("__root__").getChildMeshes(false).filter((m) => m.getTotalVertices() > 0);
    let min = [Infinity, Infinity, Infinity], max = [-Infinity, -Infinity, -Infinity];
    for (const mesh of board) {
      mesh.computeWorldMatrix(true);
      const box = mesh.getBoundingInfo().boundingBox;
      min = min.map((v, k) => Math.min(v, box.minimumWorld.asArray()[k]));
      max = max.map((v, k) => Math.max(v, box.maximumWorld.asArray()[k]));
    }
    const axis = (name) => {
      const line = scene.getMeshByName(name);
      line.computeWorldMatrix(true);
      const box = line.getBoundingInfo().boundingBox;
      return Math.max(...box.maximumWorld.subtract(box.minimumWorld).asArray());
    };
    return {
      radius: Math.hypot(...max.map((v, k) => v - min[k])) / 2,
      axes: ["x", "y", "z"].map((a) => axis(`__vistel_axis_${a}`)),
    };
  });
  for (const length of sizes.axes) {
    assert.ok(Math.abs(length - 0.4 * sizes.radius) < 1e-6, `axis of ${length} on a board of radius ${sizes.radius}`);
  }
});

// ------------------------------------------------------------- measuring

/**
 * A window point on the X axis line, clear of the page's panels, where the
 * only pickable thing under the pointer is the shadow ground, and a point
 * just below it with the ground alone.
 */
function pointOnAxisOverGround(page) {
  return page.evaluate(() => {
    const { viewer, BABYLON } = window.__vistel;
    const scene = viewer.getScene();
    const engine = scene.getEngine();
    const viewport = scene.activeCamera.viewport.toGlobal(engine.getRenderWidth(), engine.getRenderHeight());
    const axis = scene.getMeshByName("__vistel_axis_x");
    for (let x = 0.001; x < 10; x *= 1.25) {
      const at = BABYLON.Vector3.Project(new BABYLON.Vector3(x, 0, 0), axis.getWorldMatrix(),
        scene.getTransformMatrix(), viewport);
      const [px, py] = [Math.round(at.x), Math.round(at.y)];
      if (px < 20 || px > 1000 || py < 120 || py > 700) continue; // off screen or under a panel
      const onGround = (y) => scene.pick(px, y, (m) => m.isPickable)?.pickedMesh?.name === "shadowGround";
      if (onGround(py) && onGround(py + 20)) return { onAxis: [px, py], groundOnly: [px, py + 20] };
    }
    return null;
  });
}

/** The measured distances written on their lines, and whether each sits over its line's middle. */
function measureLabels(page) {
  return page.evaluate(() => {
    const { viewer, BABYLON } = window.__vistel;
    const scene = viewer.getScene();
    const engine = scene.getEngine();
    const viewport = scene.activeCamera.viewport.toGlobal(engine.getRenderWidth(), engine.getRenderHeight());
    const lines = scene.meshes.filter((m) => m.name === "__m_line");
    return [...document.querySelectorAll(".measure-label")].map((label, i) => {
      const box = label.getBoundingClientRect();
      const [a, b] = lines[i].getVerticesData("position").reduce((points, v, k) => {
        if (k % 3 === 0) points.push([]);
        points.at(-1).push(v);
        return points;
      }, []).map(([x, y, z]) => new BABYLON.Vector3(x, y, z));
      const middle = BABYLON.Vector3.Project(a.add(b).scale(0.5), lines[i].getWorldMatrix(), scene.getTransformMatrix(), viewport);
      const centre = [box.left + box.width / 2, box.top + box.height / 2];
      return {
        text: label.querySelector(".measure-distance").textContent,
        along: label.querySelector(".measure-along").textContent,
        visible: !label.hidden && box.width > 0 && getComputedStyle(label).visibility === "visible",
        offMiddle: Math.hypot(centre[0] - middle.x, centre[1] - middle.y),
      };
    });
  });
}

test("measure mode: two picks on the model give the distance, pairs stay until measure mode ends", { timeout: LOAD_MS }, async () => {
  const page = await mainPage();
  await waitModelLoaded(page);
  await waitInSync(page);
  const alpha = () => page.evaluate(() => window.__vistel.viewer.getCamera().alpha);
  await page.evaluate(() => window.__vistel.applyToggle("measure", true));
  try {
    const pairs = [[[640, 420], [540, 470]], [[700, 460], [760, 500]]];
    for (const [index, pair] of pairs.entries()) {
      await clearToasts(page);
      for (const [x, y] of pair) await page.mouse.click(x, y);
      const shown = await page.waitForFunction(() => window.__toasts.find((t) => t.text.startsWith("Distance")),
        null, { timeout: 20_000 });
      const { text, classes } = await shown.jsonValue();
      assert.equal(classes, "is-ok show");
      // The board is 60 mm across: millimetres, to a hundredth.
      const match = text.match(/^Distance: (\d+\.\d{2}) mm \(ΔX (-?\d+\.\d{2}) mm  ΔY (-?\d+\.\d{2}) mm  ΔZ (-?\d+\.\d{2}) mm\)$/);
      assert.ok(match, text);
      const expected = await page.evaluate((index) => {
        const dots = window.__vistel.viewer.getScene().meshes.filter((m) => m.name === "__m_dot");
        const [a, b] = dots.slice(index * 2, index * 2 + 2).map((d) => d.position);
        const d = b.subtract(a);
        return [d.length(), d.x, d.y, d.z].map((v) => (v * 1000).toFixed(2));
      }, index);
      assert.deepEqual(match.slice(1), expected);
      assert.ok(Number(match[1]) > 0);
    }
    // Each distance stays written on its line, also once the toasts are
    // gone and after the view has turned.
    const written = async () => {
      const labels = await measureLabels(page);
      assert.equal(labels.length, 2);
      for (const label of labels) {
        assert.match(label.text, /^\d+\.\d{2} mm$/);
        assert.match(label.along, /^ΔX -?\d+\.\d{2} mm  ΔY -?\d+\.\d{2} mm  ΔZ -?\d+\.\d{2} mm$/);
        assert.ok(label.visible && label.offMiddle < 2, `label ${JSON.stringify(label)}`);
      }
    };
    await written();
    await page.waitForFunction(() => !document.getElementById("toast").classList.contains("show"), null, { timeout: 10_000 });
    await page.evaluate(() => {
      const camera = window.__vistel.viewer.getCamera();
      camera.alpha += 0.3;
      window.__vistel.viewer.requestRender();
    });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    await written();
    const facts = await sceneFacts(page);
    assert.deepEqual([facts.dots, facts.lines], [4, 2]);
    const [dot, model] = await page.evaluate(() => {
      const scene = window.__vistel.viewer.getScene();
      const radius = (m) => m.getBoundingInfo().boundingSphere.radiusWorld;
      const board = scene.meshes.filter((m) => !["BackgroundSkybox", "shadowGround"].includes(m.name) &&
        !m.name.startsWith("__") && m.isVisible && m.getTotalVertices() > 0);
      return [radius(scene.getMeshByName("__m_dot")), Math.max(...board.map(radius))];
    });
    assert.ok(dot > 0 && dot < model / 20, `a dot of radius ${dot} marks a point on a model of radius ${model}`);

    // A drag orbits and places no point.
    const turned = await alpha();
    await page.mouse.move(900, 300);
    await page.mouse.down();
    await page.mouse.move(1000, 320, { steps: 5 });
    await page.mouse.up();
    assert.notEqual(await alpha(), turned, "the camera orbits on a drag while measuring");
    assert.equal((await sceneFacts(page)).dots, 4, "a drag placed a point");

    await page.mouse.click(640, 420); // a first point left open is discarded too
  } finally {
    await page.evaluate(() => window.__vistel.applyToggle("measure", false));
  }
  const facts = await sceneFacts(page);
  assert.deepEqual([facts.dots, facts.lines, facts.cameraAttached], [0, 0, true]);
  assert.equal(await page.locator(".measure-label").count(), 0, "the written distances go with measure mode");
});

test("a measure click that meets only the ground or an axis line places nothing", { timeout: LOAD_MS }, async () => {
  const page = await mainPage();
  await waitModelLoaded(page);
  await waitInSync(page);
  const points = await pointOnAxisOverGround(page);
  assert.ok(points, "the X axis shows over the ground somewhere");
  const { onAxis, groundOnly } = points;
  await page.evaluate(() => window.__vistel.applyToggle("measure", true));
  try {
    for (const [x, y] of [onAxis, groundOnly, onAxis]) await page.mouse.click(x, y);
    const facts = await sceneFacts(page);
    assert.deepEqual([facts.dots, facts.lines], [0, 0]);
    // The same clicks do measure once they land on the board.
    await page.mouse.click(600, 450);
    assert.equal((await sceneFacts(page)).dots, 1);
  } finally {
    await page.evaluate(() => window.__vistel.applyToggle("measure", false));
  }
});

// ---------------------------------------------------------------- reveal

async function clickLabel(page) {
  await page.click("#title-src");
}

test("the source label reveals the file and the toast reports each verdict", { timeout: LOAD_MS }, async (t) => {
  const page = await mainPage();
  await waitStarted(page);
  const real = fs.realpathSync(board);
  const cases = [
    { name: "revealed", reveal: [0, ""], toast: `Revealed ${real}`, kind: "ok" },
    { name: "the editor bridge fails", reveal: [1, "no editor window\n"], toast: "Reveal failed: no editor window\n", kind: "error" },
    {
      name: "a proxy error page",
      route: { status: 502, contentType: "text/html", body: "<html>\n<head><title>502 Bad Gateway</title></head>\n<body>\n<h1>Bad Gateway</h1>\n<p>The upstream port did not answer in time, sorry.</p></body></html>" },
      toast: "Server 502: <html> <head><title>502 Bad Gateway</title></head> <body> <h",
      kind: "error",
    },
    {
      name: "a plain-text answer from a dead upstream",
      route: { status: 200, contentType: "text/plain", body: "connect ECONNREFUSED" },
      toast: "Reveal failed — server unreachable? (connect ECONNREFUSED). Restart qorin-vistel.",
      kind: "error",
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      workspace.setReveal(...(c.reveal ?? [0, ""]));
      if (c.route) await page.route("**/api/reveal", (route) => route.fulfill(c.route));
      try {
        const calls = workspace.revealCalls().length;
        await clearToasts(page);
        await clickLabel(page);
        await waitToast(page, c.toast, c.kind);
        assert.equal(workspace.revealCalls().length, calls + (c.route ? 0 : 1));
      } finally {
        await page.unrouteAll();
      }
    });
  }
  workspace.setReveal(0, "");
});

test("a file outside the workspace is explained instead of revealed, and --kicad marks the label", { timeout: LOAD_MS }, async () => {
  const outside = path.join(workspace.root, "elsewhere.glb");
  fs.copyFileSync(BOARD, outside);
  const kicad = await preview(outside, { env: workspace.env, args: ["--kicad"] });
  const page = await openLightPage(kicad.url);
  await page.waitForFunction(() => document.getElementById("title-src").textContent !== "vistel · loading…");
  assert.equal(await page.textContent("#title-src"), `${outside}  · kicad mode`);
  const calls = workspace.revealCalls().length;
  await clickLabel(page);
  const root = fs.realpathSync(path.join(workspace.home, "project"));
  await waitToast(page,
    `Outside VS Code workspace: ${fs.realpathSync(outside)}. Move/copy into ${root} to reveal.`, "error");
  assert.equal(workspace.revealCalls().length, calls);
  await page.context().close();
});

test("?fire-reveal-on-load=1 reveals the file without a click", { timeout: LOAD_MS }, async () => {
  workspace.setReveal(0, "");
  const calls = workspace.revealCalls().length;
  const page = await openLightPage(`${main.url}?fire-reveal-on-load=1`);
  await waitToast(page, `Revealed ${fs.realpathSync(board)}`, "ok");
  assert.equal(workspace.revealCalls().length, calls + 1);
  await page.context().close();
});

// ------------------------------------------------------- start-up failures

const STARTUP_FAILURES = [
  {
    name: "the manifest cannot be fetched",
    prepare: (page) => page.route("**/api/manifest", (route) => route.abort()),
    message: /^Manifest fetch failed: Failed to fetch$/,
    labelUnbound: true,
  },
  {
    name: "the manifest is not JSON",
    prepare: (page) => page.route("**/api/manifest", (route) => route.fulfill({ body: "<html>sign in</html>" })),
    message: /^Manifest fetch failed: .*JSON/,
    labelUnbound: true,
  },
  {
    name: "the viewer script does not load",
    prepare: (page) => page.route("**/viewer/qorin-3d-viewer.min.js*", (route) => route.abort()),
    message: /^Failed to load viewer\/qorin-3d-viewer\.min\.js$/,
  },
  {
    name: "the viewer script defines no global",
    prepare: (page) => page.route("**/viewer/qorin-3d-viewer.min.js*",
      (route) => route.fulfill({ contentType: "text/javascript", body: "window.Qorin3DViewer = { BABYLON: {} };" })),
    message: /^Qorin3DViewer global missing after bundle load$/,
  },
  {
    name: "init throws an error",
    prepare: (page) => page.route("**/viewer/qorin-3d-viewer.min.js*", (route) => route.fulfill({
      contentType: "text/javascript",
      body: "window.Qorin3DViewer = { init() { throw new Error('no WebGL here'); } };",
    })),
    message: /^Qorin3DViewer\.init failed: no WebGL here$/,
  },
  {
    name: "init throws a plain value",
    prepare: (page) => page.route("**/viewer/qorin-3d-viewer.min.js*", (route) => route.fulfill({
      contentType: "text/javascript",
      body: "window.Qorin3DViewer = { init() { throw 'context lost'; } };",
    })),
    message: /^Qorin3DViewer\.init failed: context lost$/,
  },
];

test("each start-up failure is shown in red in the status overlay and stops the page", { timeout: LOAD_MS }, async (t) => {
  await closeMainPage();
  for (const c of STARTUP_FAILURES) {
    await t.test(c.name, async () => {
      const page = await openPage(browser, main.url, { prepare: c.prepare });
      try {
        await page.waitForFunction(() => document.getElementById("status-overlay").classList.contains("error"),
          null, { timeout: 30_000 });
        const status = await statusOverlay(page);
        assert.match(status.text, c.message);
        assert.ok(!status.classes.includes("hidden"));
        await page.waitForTimeout(300);
        assert.equal(await page.evaluate(() => window.__vistel), undefined);
        const label = await page.textContent("#title-src");
        assert.equal(label === "vistel · loading…", Boolean(c.labelUnbound), label);
      } finally {
        await page.context().close();
      }
    });
  }
});

test("the toolbar still reacts when the server is gone, and the page says the server has stopped", { timeout: LOAD_MS }, async () => {
  const gone = await preview(BOARD, { env: workspace.env });
  const page = await openLightPage(gone.url);
  try {
    await waitStarted(page);
    await page.waitForResponse((response) => isStatePoll(response.url()) && response.ok()); // a poll has reconciled
    assert.equal(await page.isVisible("#notice"), false, "no notice while the server answers");
    await gone.stop();
    const failedPolls = pollsFailing(page, 3);
    for (const [name, on] of [["axes", false], ["bottom-light", true], ["axes", true]]) {
      await page.click(`#btn-${name}`);
      await waitButton(page, name, on);
      assert.equal((await pageState(page))[FIELD[name]], on);
    }
    await failedPolls;
    assert.deepEqual(page.errors, []);
    await page.waitForFunction(() => document.getElementById("notice")?.hidden === false, null, { timeout: 10_000 });
    assert.match(await page.textContent("#notice"), /^The preview server has stopped: /);
    assert.ok(await page.isVisible("#notice"));
  } finally {
    await page.context().close();
  }
});

test("a page whose server ended follows none of another preview that took its port, and says its server has stopped", { timeout: LOAD_MS }, async () => {
  const gone = await preview(BOARD, { env: workspace.env });
  const page = await openLightPage(gone.url);
  try {
    await waitStarted(page);
    await page.waitForResponse((response) => response.url().includes("/api/events") && response.ok());
    const title = await page.textContent("#title-src");
    const asked = [];
    page.on("request", (request) => asked.push(new URL(request.url()).pathname));
    await gone.stop();
    const other = path.join(workspace.home, "other.glb");
    fs.copyFileSync(path.join(repoDir, "samples", "box.glb"), other);
    await preview(other, { env: workspace.env, port: gone.port });
    // The other preview's file changes: a page that took it for its own would load it.
    const heard = (revision) => page.waitForResponse(async (response) =>
      response.url().includes("/api/events") && response.ok() && (await response.json()).revision === revision, { timeout: 30_000 });
    const newVersion = heard(1);
    fs.copyFileSync(BOARD, `${other}.new`);
    fs.renameSync(`${other}.new`, other);
    await newVersion;
    await heard(1); // the poll after it: that answer has been dealt with
    assert.equal(await page.textContent("#notice"), "The preview server has stopped: this page no longer follows the file. Run qorin-vistel view again to go on.");
    assert.ok(!asked.includes("/model.glb"), `the other preview's model was asked for: ${asked.join(" ")}`);
    assert.equal(await page.textContent("#title-src"), title);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});

test("a suspended server (Ctrl-Z) is reported once it stops answering, and the notice goes when it answers again", { timeout: LOAD_MS }, async () => {
  const held = await preview(BOARD, { env: workspace.env });
  // The page's clock runs as it would, until the test skips the 30 s after
  // which the page gives up on a poll, and the 10 s it then waits for an
  // answer to a plain question.
  await closeMainPage();
  const page = await openPage(browser, held.url, {
    waitUntil: "domcontentloaded",
    prepare: async (p) => { await p.clock.install(); await recordToasts(p); await stubViewer(p); },
  });
  const notice = () => page.evaluate(() => {
    const element = document.getElementById("notice");
    return element && !element.hidden ? element.textContent : null;
  });
  try {
    await waitStarted(page);
    // A poll held for news is under way when the server stops.
    await page.waitForRequest((request) => new URL(request.url()).search.startsWith("?wait="));
    // After the page's first plain question, the next is its check on a poll given up.
    const question = page.waitForRequest((request) => new URL(request.url()).pathname.endsWith("/api/state")
      && !new URL(request.url()).search);
    process.kill(held.pid, "SIGSTOP");
    try {
      await page.clock.fastForward(30_000); // the held polls are given up
      await question;
      assert.equal(await notice(), null, "the notice came before the question went unanswered");
      await page.clock.fastForward(10_000);
      await page.waitForFunction(() => document.getElementById("notice")?.hidden === false, null, { timeout: 30_000 });
      assert.match(await notice(), /^The preview server has stopped: /);
    } finally {
      process.kill(held.pid, "SIGCONT");
    }
    // The polls sent meanwhile are held for news now; skip to the page's check on them, which is answered.
    await page.clock.fastForward(30_000);
    await page.waitForFunction(() => document.getElementById("notice").hidden, null, { timeout: 30_000 });
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});

/** A model of one triangle with every corner at `at`: it loads, and has no size. */
function triangleAt(at) {
  const b = new GlbBuilder("qorin-vistel page tests");
  const grey = b.material("grey", { baseColorFactor: [0.6, 0.6, 0.6, 1] });
  const triangle = b.addGeometry({ positions: [...at, ...at, ...at], normals: [0, 0, 1, 0, 0, 1, 0, 0, 1], uvs: [0, 0, 1, 0, 0, 1], indices: [0, 1, 2] });
  b.addNode({ name: "triangle", mesh: b.addMesh("m", [[triangle, grey]]) });
  return b.toGlb();
}

/** A binary glTF whose JSON chunk holds `text` as it is, valid or not. */
function glbWithJson(text) {
  const json = Buffer.from(text.padEnd(Math.ceil(text.length / 4) * 4, " "));
  const header = Buffer.alloc(20);
  header.write("glTF", 0, "latin1");
  header.writeUInt32LE(2, 4);
  header.writeUInt32LE(header.length + json.length, 8);
  header.writeUInt32LE(json.length, 12);
  header.write("JSON", 16, "latin1");
  return Buffer.concat([header, json]);
}

test("a model that cannot be shown is reported within seconds, in plain words first", { timeout: 5 * LOAD_MS }, async (t) => {
  await closeMainPage();
  const dir = fs.mkdtempSync(path.join(workspace.root, "broken-"));
  const boardBytes = fs.readFileSync(BOARD);
  const half = boardBytes.length >> 1;
  const cases = [
    { name: "a text file", file: "x.txt", bytes: "just some notes\n", message: "Model failed to load: not a glTF binary file" },
    {
      name: "an HTML error page saved as .glb",
      file: "x.glb",
      bytes: "<!DOCTYPE html><html><body><h1>404 Not Found</h1></body></html>\n",
      message: "Model failed to load: not a glTF binary file (it holds HTML, perhaps an error page saved in its place)",
    },
    {
      name: "a truncated board",
      file: "truncated.glb",
      bytes: boardBytes.subarray(0, half),
      message: `Model failed to load: the file is cut short (${half.toLocaleString("en-US")} of ${boardBytes.length.toLocaleString("en-US")} bytes)`,
    },
    { name: "JSON that does not parse", file: "json.glb", bytes: glbWithJson('{"asset": {"version": "2.0"'), message: "Model failed to load: its JSON is not valid" },
    {
      name: "nodes nested deeper than the engine's loader follows",
      file: "deep.glb",
      bytes: glbWithJson(JSON.stringify({
        asset: { version: "2.0" }, scene: 0, scenes: [{ nodes: [0] }],
        nodes: Array.from({ length: 5000 }, (_, i) => (i < 4999 ? { children: [i + 1] } : {})),
      })),
      message: "Model failed to load: its nodes are nested 5,000 levels deep, more than the viewer can follow",
    },
    // Loads, but there is nothing to draw: the page says so rather than show an empty scene.
    { name: "no scene", file: "empty.glb", bytes: glbWithJson('{"asset":{"version":"2.0"}}'), message: "The model has nothing to draw: it has no scene", loads: true },
    {
      name: "every vertex at one point", file: "point.glb", bytes: triangleAt([0.1, 0.2, 0.3]), loads: true,
      message: "The model has nothing to draw: its vertices all lie at one point or are not finite numbers, so it has no size to show",
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const file = path.join(dir, c.file);
      fs.writeFileSync(file, c.bytes);
      const broken = await preview(file, { env: workspace.env });
      const page = await openPage(browser, broken.url);
      try {
        await waitStarted(page);
        const started = Date.now();
        await page.waitForFunction(() => document.getElementById("status-overlay").classList.contains("error"),
          null, { timeout: LOAD_MS });
        const waited = Date.now() - started;
        const shown = await page.evaluate(() => ({
          message: document.getElementById("status-text").firstChild.textContent,
          detail: document.querySelector("#status-text .status-detail")?.textContent ?? null,
          spinner: getComputedStyle(document.querySelector("#status-overlay .spinner")).display,
          loadingImage: Boolean(document.getElementById("babylonjsLoadingDiv")),
        }));
        assert.equal(shown.message, c.message);
        // The engine's own words follow on a line of their own.
        if (c.loads) assert.equal(shown.detail, null);
        else assert.ok(shown.detail?.length > 0, "the engine's text is shown too");
        assert.deepEqual([shown.spinner, shown.loadingImage], ["none", false], "nothing says it is still loading");
        assert.ok(!(await statusOverlay(page)).classes.includes("hidden"));
        assert.ok(waited < 25_000, `reported ${waited} ms after start-up, not at the scene-ready deadline`);
        assert.deepEqual(page.errors, []);
      } finally {
        await page.context().close();
        await broken.stop();
      }
    });
  }
});

// ------------------------------------------------------------ orientation

/** World size of the loaded model's meshes, [x, y, z], and its lowest corner. */
function modelBox(page) {
  return page.evaluate(() => {
    const scene = window.__vistel.viewer.getScene();
    const meshes = scene.meshes.filter((m) => m.getTotalVertices() > 0 && m.isEnabled() &&
      m.parent && (function under(n) { return n ? n.name === "__root__" || under(n.parent) : false; })(m.parent));
    let min = [Infinity, Infinity, Infinity], max = [-Infinity, -Infinity, -Infinity];
    for (const mesh of meshes) {
      mesh.computeWorldMatrix(true);
      const box = mesh.getBoundingInfo().boundingBox;
      min = min.map((v, k) => Math.min(v, box.minimumWorld.asArray()[k]));
      max = max.map((v, k) => Math.max(v, box.maximumWorld.asArray()[k]));
    }
    return { size: max.map((v, k) => +(v - min[k]).toFixed(6)), min: min.map((v) => +v.toFixed(6)) };
  });
}

/** Replaces the file at once, as an editor or exporter that renames over it does. */
function replaceFile(file, bytes) {
  fs.writeFileSync(`${file}.part`, bytes);
  fs.renameSync(`${file}.part`, file);
}

test("a standard Y-up model stands upright, reloads too, unless --kicad says it is Z-up already", { timeout: 3 * LOAD_MS }, async (t) => {
  await closeMainPage();
  // The box is 2 long (x), 1 high (y, glTF's up) and 0.5 deep (z), its lowest corner at (0, 1.5, 2.75).
  const box = fs.readFileSync(path.join(repoDir, "samples", "box.glb"));
  const cases = [
    { name: "standard glTF is turned Y-up to Z-up", args: [], want: { size: [2, 0.5, 1], min: [0, -3.25, 1.5] } },
    { name: "--kicad leaves it as it is", args: ["--kicad"], want: { size: [2, 1, 0.5], min: [0, 1.5, 2.75] } },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const dir = fs.mkdtempSync(path.join(workspace.root, "upright-"));
      const file = path.join(dir, "part.glb");
      fs.writeFileSync(file, box);
      const served = await preview(file, { env: workspace.env, args: c.args });
      const page = await openPage(browser, served.url);
      try {
        await waitModelLoaded(page);
        assert.deepEqual(await modelBox(page), c.want);
        if (c.args.length > 0) return;

        // A version that cannot be read leaves the last good one in place
        // and a notice up, until a good version comes.
        replaceFile(file, glbWithJson("{not json"));
        const notice = await page.waitForFunction(() => {
          const element = document.getElementById("notice");
          return element && !element.hidden && element.textContent.startsWith("The new version") && element.textContent;
        }, null, { timeout: LOAD_MS });
        assert.match(await notice.jsonValue(),
          /^The new version did not load: its JSON is not valid \(.+\)\. The last good version stays on screen\.$/);
        assert.deepEqual(await modelBox(page), c.want);
        replaceFile(file, fs.readFileSync(BOARD));
        await page.waitForFunction(() => window.__vistel.viewer.getScene().getMeshByName("PCB"), null, { timeout: LOAD_MS });
        await page.waitForFunction(() => document.getElementById("notice").hidden, null, { timeout: 10_000 });
        // The board lies flat: 60 by 40 mm across, its parts rising along Z.
        const { size } = await modelBox(page);
        assert.deepEqual(size.slice(0, 2), [0.06, 0.04]);
        assert.ok(size[2] > 0.0016 && size[2] < 0.02, `board height ${size[2]}`);
        assert.deepEqual(page.errors, []);
      } finally {
        await page.context().close();
        await served.stop();
      }
    });
  }
});

// ------------------------------------------------------------ port proxy

test("behind the workspace's port proxy the model loads and a toolbar click works", { timeout: LOAD_MS }, async () => {
  await closeMainPage();
  const proxy = await startPortProxy();
  const page = await openPage(browser, proxy.url(main.port));
  try {
    await waitModelLoaded(page);
    const modelMeshes = await page.evaluate(() =>
      window.__vistel.viewer.getScene().meshes.filter((m) => m.name === "PCB").length);
    assert.equal(modelMeshes, 1);
    await waitInSync(page);
    const before = await serverState();
    await page.click("#btn-ground");
    await waitButton(page, "ground", !before.toggles.ground);
    assert.equal((await serverState()).seq, before.seq + 1);
    await page.click("#btn-ground");
    await waitButton(page, "ground", before.toggles.ground);
    assert.deepEqual(page.errors, []);
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
  } finally {
    await page.context().close();
    await proxy.close();
  }
});
