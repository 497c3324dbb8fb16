// The parts of a model as the library offers them to a page: found by glTF
// node index, hidden, isolated, tinted, picked, boxed and cut by a section,
// each change drawn on demand. Pixel checks read the canvas.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { deepChainModel, partsModel } from "./fixtures.mjs";
import { readCanvas, startBench, waitForLoaded } from "./viewerHarness.mjs";

// The engine's glTF loader itself runs out of stack near 1,000 levels, so
// the nesting here is as deep as a model that loads can be.
const DEPTH = 500;
const NODE = { group: 0, red: 1, blue: 2, green: 3 };
const CENTRES = { red: [-2, 0, 0], blue: [0, 0, 0], green: [2, 0, 0] };
const WIDTH = 800;
const HEIGHT = 400;

let bench;
before(async () => {
  bench = await startBench({ fixtures: { "parts.glb": partsModel(), "deep.glb": deepChainModel(DEPTH) } });
});
after(async () => { await bench?.close(); });

async function openOnModel(modelUrl) {
  const page = await bench.browser.newPage();
  page.errors = [];
  page.on("pageerror", (err) => page.errors.push(err.message));
  await page.goto(`${bench.server.url}/viewer.html`, { timeout: 120_000 });
  await page.evaluate((modelUrl) => {
    window.viewer = Qorin3DViewer.init(document.getElementById("host"), { modelUrl });
  }, modelUrl);
  await waitForLoaded(page);
  return page;
}

/** The camera looks at the model from +X, +Y and above, so every cube and the cut faces show. */
function lookFromFrontRight(page) {
  return page.evaluate(() => {
    const camera = window.viewer.getCamera();
    const { Vector3 } = Qorin3DViewer.BABYLON;
    camera.setTarget(new Vector3(0, 0, 0));
    camera.setPosition(new Vector3(5, 6, 4));
    window.viewer.requestRender();
  });
}

/** Canvas pixel of a world point. */
function screenPoint(page, point) {
  return page.evaluate((point) => {
    const scene = window.viewer.getScene();
    const engine = window.viewer.getEngine();
    const { Vector3 } = Qorin3DViewer.BABYLON;
    const viewport = scene.activeCamera.viewport.toGlobal(engine.getRenderWidth(), engine.getRenderHeight());
    scene.activeCamera.getViewMatrix(true);
    const identity = scene.getTransformMatrix().clone().invert().multiply(scene.getTransformMatrix());
    const s = Vector3.Project(new Vector3(...point), identity, scene.activeCamera.getTransformationMatrix(), viewport);
    return [Math.round(s.x), Math.round(s.y)];
  }, point);
}

// A change of view or section may have the engine compile shaders again;
// a frame drawn meanwhile leaves out the meshes still waiting for theirs.
const sceneReady = (page) => page.waitForFunction(() => window.viewer.getScene().isReady(), null, { timeout: 60_000 });

/** What colour the pixel at a world point reads as: "red", "green", "blue", "orange" or "grey" (nothing there). */
async function colourAt(page, point) {
  await sceneReady(page);
  const [x, y] = await screenPoint(page, point);
  const [r, g, b] = await readCanvas(page, { x, y, w: 1, h: 1 });
  // The inside colour is drawn flat, unlit: the same pixel wherever it shows.
  if (Math.abs(r - 245) < 12 && Math.abs(g - 97) < 12 && Math.abs(b - 31) < 12) return "orange";
  if (r > g + 40 && r > b + 40) return "red";
  if (g > r + 40 && g > b + 40) return "green";
  if (b > r + 40 && b > g + 40) return "blue";
  if (Math.max(r, g, b) - Math.min(r, g, b) < 20) return "grey";
  return `rgb(${r}, ${g}, ${b})`;
}

async function colours(page) {
  const out = {};
  for (const [name, centre] of Object.entries(CENTRES)) out[name] = await colourAt(page, centre);
  return out;
}

describe("a model with a group of two parts and a part of its own", () => {
  let page;
  before(async () => {
    page = await openOnModel("/fixtures/parts.glb");
    await lookFromFrontRight(page);
  });
  after(async () => { await page?.close(); });

  test("every glTF node is found by its index, and a part's box holds what hangs below it", async () => {
    const found = await page.evaluate(() => ({
      nodes: window.viewer.parts.nodeIndices().sort(),
      group: window.viewer.parts.boxOf(0),
      blue: window.viewer.parts.boxOf(2),
      whole: window.viewer.parts.boxOf(null),
      missing: window.viewer.parts.boxOf(99),
    }));
    assert.deepEqual(found.nodes, [0, 1, 2, 3]);
    const close = (actual, expected) => actual.forEach((v, k) => assert.ok(Math.abs(v - expected[k]) < 1e-6, `${actual} != ${expected}`));
    close(found.group.min, [-2.5, -0.5, -0.5]);
    close(found.group.max, [0.5, 0.5, 0.5]);
    close(found.blue.min, [-0.5, -0.5, -0.5]);
    close(found.blue.max, [0.5, 0.5, 0.5]);
    close(found.whole.min, [-2.5, -0.5, -0.5]);
    close(found.whole.max, [2.5, 0.5, 0.5]);
    assert.equal(found.missing, null);
  });

  const VIEWS = [
    ["nothing hidden draws every part", { hidden: [], isolated: [] }, { red: "red", blue: "blue", green: "green" }],
    ["hiding a group hides both parts below it", { hidden: [NODE.group], isolated: [] }, { red: "grey", blue: "grey", green: "green" }],
    ["hiding a part of two primitives hides both", { hidden: [NODE.blue], isolated: [] }, { red: "red", blue: "grey", green: "green" }],
    ["isolating a part inside a group shows it alone", { hidden: [], isolated: [NODE.red] }, { red: "red", blue: "grey", green: "grey" }],
    ["isolating a group shows what it holds", { hidden: [], isolated: [NODE.group] }, { red: "red", blue: "blue", green: "grey" }],
    ["a hidden part stays hidden inside what is isolated", { hidden: [NODE.blue], isolated: [NODE.group] }, { red: "red", blue: "grey", green: "grey" }],
    ["unknown nodes change nothing", { hidden: [42], isolated: [] }, { red: "red", blue: "blue", green: "green" }],
  ];
  for (const [name, view, expected] of VIEWS) {
    test(name, async () => {
      await page.evaluate((view) => window.viewer.parts.setView({ ...view, selected: null }), view);
      assert.deepEqual(await colours(page), expected);
    });
  }

  test("the selection is tinted teal over its own colour; the hovered part is paler; clearing both restores them", async () => {
    const pixel = async (name) => {
      await sceneReady(page);
      const [x, y] = await screenPoint(page, CENTRES[name]);
      return readCanvas(page, { x, y, w: 1, h: 1 });
    };
    await page.evaluate(() => window.viewer.parts.setView({ hidden: [], isolated: [], selected: null }));
    const before = { red: await pixel("red"), green: await pixel("green") };
    await page.evaluate(() => {
      window.viewer.parts.setView({ hidden: [], isolated: [], selected: 1 });
      window.viewer.parts.setHovered(3);
    });
    // The tint's own shader may still be compiling: frames are drawn until it shows, within a minute.
    const deadline = Date.now() + 60_000;
    let [r, g, b] = await pixel("red");
    while (!(g > before.red[1] + 40 && b > before.red[2] + 40) && Date.now() < deadline) [r, g, b] = await pixel("red");
    assert.ok(g > before.red[1] + 40 && b > before.red[2] + 40, `selected red reads ${[r, g, b]}, was ${before.red}`);
    const hovered = await pixel("green");
    assert.ok(hovered[0] > before.green[0] + 30, `hovered green reads ${hovered}, was ${before.green}`);
    await page.evaluate(() => {
      window.viewer.parts.setView({ hidden: [], isolated: [], selected: null });
      window.viewer.parts.setHovered(null);
    });
    assert.deepEqual(await pixel("red"), before.red);
    assert.deepEqual(await pixel("green"), before.green);
  });

  test("a click point names the part drawn there; the background and hidden parts name none", async () => {
    await page.evaluate(() => window.viewer.parts.setView({ hidden: [3], isolated: [], selected: null }));
    const at = async (point) => {
      const [x, y] = await screenPoint(page, point);
      return page.evaluate(({ x, y }) => window.viewer.parts.partAt(x, y), { x, y });
    };
    assert.equal(await at(CENTRES.red), NODE.red);
    assert.equal(await at([0, 0.3, 0]), NODE.blue);
    assert.equal(await at(CENTRES.green), null);
    assert.equal(await page.evaluate(() => window.viewer.parts.partAt(2, 2)), null);
    await page.evaluate(() => window.viewer.parts.setView({ hidden: [], isolated: [], selected: null }));
  });

  // The plane at 0.45 of the box along X lies at x = -0.25, through the blue cube.
  const SECTIONS = [
    ["below the plane stays, and the inside of the cut cube shows in flat orange", { axis: "x", at: 0.45, flip: false }, { red: "red", blue: "orange", green: "grey" }],
    ["flipped, above the plane stays", { axis: "x", at: 0.45, flip: true }, { red: "grey", blue: "blue", green: "green" }],
    ["at 1 nothing is cut", { axis: "x", at: 1, flip: false }, { red: "red", blue: "blue", green: "green" }],
    ["off cuts nothing", { axis: "off", at: 0.45, flip: false }, { red: "red", blue: "blue", green: "green" }],
  ];
  for (const [name, section, expected] of SECTIONS) {
    test(`section along X: ${name}`, async () => {
      await page.evaluate((section) => window.viewer.parts.setSection(section), section);
      assert.deepEqual(await colours(page), expected);
    });
  }

  test("a section clips the model's own materials only, and picking skips what it cut away", async () => {
    await page.evaluate(() => window.viewer.parts.setSection({ axis: "x", at: 0.45, flip: false }));
    const clipped = await page.evaluate(() => window.viewer.getScene().materials
      .filter((m) => m.clipPlane).map((m) => m.name).sort());
    assert.deepEqual(clipped, ["blue", "green", "red"]);
    const [x, y] = await screenPoint(page, CENTRES.green);
    assert.equal(await page.evaluate(({ x, y }) => window.viewer.parts.partAt(x, y), { x, y }), null);
    await page.evaluate(() => window.viewer.parts.setSection({ axis: "off", at: 0.5, flip: false }));
  });

  test("every change is drawn on demand and the page rests again afterwards", async () => {
    const CHANGES = [
      () => window.viewer.parts.setView({ hidden: [1], isolated: [], selected: null }),
      () => window.viewer.parts.setView({ hidden: [], isolated: [], selected: 2 }),
      () => window.viewer.parts.setHovered(3),
      () => window.viewer.parts.setSection({ axis: "z", at: 0.5, flip: false }),
      () => window.viewer.parts.setSection({ axis: "off", at: 0.5, flip: false }),
    ];
    const resting = () => window.viewer.getEngine().activeRenderLoops.length === 0;
    for (const change of CHANGES) {
      await page.waitForFunction(resting, null, { timeout: 60_000 });
      const drawn = await page.evaluate(() => window.viewer.getScene().getRenderId());
      await page.evaluate(`(${change})()`);
      await page.waitForFunction((drawn) => window.viewer.getScene().getRenderId() > drawn, drawn, { timeout: 60_000 });
      await page.waitForFunction(resting, null, { timeout: 60_000 });
    }
    assert.deepEqual(page.errors, []);
  });
});

describe(`a model whose nodes nest ${DEPTH} deep`, () => {
  let page;
  before(async () => { page = await openOnModel("/fixtures/deep.glb"); });
  after(async () => { await page?.close(); });

  test("its parts are found, hidden and isolated from the top, selected and boxed without running out of stack", async () => {
    const found = await page.evaluate(() => {
      const parts = window.viewer.parts;
      parts.setView({ hidden: [0], isolated: [], selected: null });
      const leaf = window.viewer.getScene().meshes.find((m) => m.name === "leaf");
      const hidden = leaf.isVisible;
      parts.setView({ hidden: [], isolated: [0], selected: 0 });
      return { count: parts.nodeIndices().length, hidden, isolated: leaf.isVisible, box: parts.boxOf(0), selectedTinted: leaf.renderOverlay };
    });
    assert.equal(found.count, DEPTH);
    assert.equal(found.hidden, false);
    assert.equal(found.isolated, true);
    assert.deepEqual(found.box.min.map((v) => Math.round(v * 10) / 10), [-0.5, -0.5, -0.5]);
    assert.equal(found.selectedTinted, true);
    assert.deepEqual(page.errors, []);
  });
});
