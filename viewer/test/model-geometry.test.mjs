// Models whose geometry trips up loading: nodes sharing one mesh (loaded as
// instances) and vertices with non-finite coordinates. The models are made
// on the spot with the project's glTF writer.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { NON_FINITE_VERTICES, nonFiniteModel, sharedMeshModel } from "./fixtures.mjs";
import { readCanvas, startBench, takeOverRendering, waitForLoaded } from "./viewerHarness.mjs";

let bench;
before(async () => {
  bench = await startBench({
    fixtures: {
      "shared.glb": sharedMeshModel(5),
      "non-finite.glb": nonFiniteModel(),
      "non-finite-unbounded.glb": nonFiniteModel({ storedBounds: false }),
    },
  });
});
after(async () => { await bench?.close(); });

const near = (actual, expected, eps = 1e-6) =>
  assert.ok(Math.abs(actual - expected) <= eps, `expected ${expected}, got ${actual}`);

/**
 * Mounts a viewer on `modelUrl`, keeping console messages (page.messages)
 * and what onModelLoaded reported (window.loadInfo), and waits for Loaded.
 */
async function openOnModel(modelUrl) {
  const page = await bench.browser.newPage();
  page.messages = [];
  page.on("console", (m) => page.messages.push(`${m.type()}: ${m.text()}`));
  page.on("pageerror", (err) => page.messages.push(`pageerror: ${err.message}`));
  await page.goto(`${bench.server.url}/viewer.html`, { timeout: 120_000 });
  await page.evaluate((modelUrl) => {
    window.viewer = Qorin3DViewer.init(document.getElementById("host"), {
      modelUrl, onModelLoaded: (info) => { window.loadInfo = info; },
    });
  }, modelUrl);
  await waitForLoaded(page);
  return page;
}

// Screen position of a world point and whether it lies inside the canvas.
const onScreen = (page, points) => page.evaluate((points) => {
  const scene = window.viewer.getScene();
  const engine = window.viewer.getEngine();
  const { Vector3 } = Qorin3DViewer.BABYLON;
  const identity = scene.getTransformMatrix().clone().invert().multiply(scene.getTransformMatrix());
  const viewport = scene.activeCamera.viewport.toGlobal(engine.getRenderWidth(), engine.getRenderHeight());
  return points.map(([x, y, z]) => {
    const s = Vector3.Project(new Vector3(x, y, z), identity, scene.getTransformMatrix(), viewport);
    return { x: s.x, y: s.y, inside: s.x >= 0 && s.x <= viewport.width && s.y >= 0 && s.y <= viewport.height };
  });
}, points);

describe("a model whose nodes share one mesh", () => {
  let page;
  before(async () => {
    page = await openOnModel("/fixtures/shared.glb");
    await takeOverRendering(page);
  });
  after(async () => { await page?.close(); });

  test("loads without a single receiveShadows warning, instances receiving through their source and casting", async () => {
    assert.deepEqual(page.messages.filter((m) => /receiveShadows/i.test(m)), []);
    const s = await page.evaluate(() => {
      const scene = window.viewer.getScene();
      const cubes = scene.meshes.filter((m) => m.name.startsWith("Cube"));
      const casters = window.viewer.getShadowGenerator().getShadowMap().renderList;
      return cubes.map((m) => [m.name, m.getClassName(), m.receiveShadows, casters.includes(m)]).sort();
    });
    assert.deepEqual(s, [
      ["Cube0", "InstancedMesh", true, true],
      ["Cube1", "InstancedMesh", true, true],
      ["Cube2", "InstancedMesh", true, true],
      ["Cube3", "InstancedMesh", true, true],
      ["Cube4", "Mesh", true, true],
    ]);
  });

  test("every instance is drawn and the row of them is framed", async () => {
    const centres = [0, 1, 2, 3, 4].map((i) => [2 * i, 0, 0]);
    const target = await page.evaluate(() => window.viewer.getCamera().target.asArray());
    [4, 0, 0].forEach((x, i) => near(target[i], x));
    const screen = await onScreen(page, centres);
    assert.ok(screen.every((p) => p.inside), `off screen: ${JSON.stringify(screen)}`);
    // Each cube changes the pixels around its centre when it is hidden.
    const all = await readCanvas(page);
    for (const [i, p] of screen.entries()) {
      await page.evaluate((name) => window.viewer.getScene().getMeshByName(name).setEnabled(false), `Cube${i}`);
      const without = await readCanvas(page, { x: Math.round(p.x) - 5, y: Math.round(p.y) - 5, w: 11, h: 11 });
      await page.evaluate((name) => window.viewer.getScene().getMeshByName(name).setEnabled(true), `Cube${i}`);
      let changed = 0;
      for (let k = 0; k < without.length; k += 4) {
        const row = Math.round(p.y) - 5 + Math.floor(k / 4 / 11);
        const col = Math.round(p.x) - 5 + (k / 4) % 11;
        const at = (row * 800 + col) * 4;
        if ([0, 1, 2].some((c) => Math.abs(all[at + c] - without[k + c]) > 2)) changed++;
      }
      assert.ok(changed >= 20, `Cube${i} is not drawn (${changed} pixels changed)`);
    }
  });
});

describe("a model with vertices whose coordinates are not finite", () => {
  let page;
  before(async () => { page = await openOnModel("/fixtures/non-finite.glb"); });
  after(async () => { await page?.close(); });

  // The finite part is the box from (0, 1.5, 2.75) to (2, 2.5, 3.25).
  const CENTRE = [1, 2, 3];
  const CORNERS = [0, 2].flatMap((x) => [1.5, 2.5].flatMap((y) => [2.75, 3.25].map((z) => [x, y, z])));

  async function camera() {
    return page.evaluate(() => {
      const cam = window.viewer.getCamera();
      return { target: cam.target.asArray(), radius: cam.radius, limits: [cam.lowerRadiusLimit, cam.upperRadiusLimit] };
    });
  }

  async function assertFramesFinitePart() {
    const cam = await camera();
    CENTRE.forEach((x, i) => near(cam.target[i], x));
    assert.ok(Number.isFinite(cam.radius) && cam.radius > 0, `radius ${cam.radius}`);
    assert.ok(cam.limits.every(Number.isFinite), `radius limits ${cam.limits}`);
    const screen = await onScreen(page, CORNERS);
    assert.ok(screen.every((p) => p.inside), `box corners off screen: ${JSON.stringify(screen)}`);
  }

  test("the camera frames the finite part and the page hears how many vertices were left out", async () => {
    assert.deepEqual(await page.evaluate(() => window.loadInfo), { nonFiniteVertices: NON_FINITE_VERTICES });
    await assertFramesFinitePart();
  });

  test("double-clicking the model focuses on its finite part", async () => {
    await page.evaluate(() => {
      const cam = window.viewer.getCamera();
      cam.inputs.attached.pointers.detachControl();
      cam.radius *= 3;
    });
    await page.mouse.dblclick(400, 200);
    const focused = await page.evaluate(async () => {
      const cam = window.viewer.getCamera();
      await new Promise((r) => setTimeout(r, 100));
      while (cam.getScene().getAnimatableByTarget(cam)) await new Promise((r) => setTimeout(r, 20));
      return { target: cam.target.asArray(), radius: cam.radius, moved: cam.animations.length };
    });
    CENTRE.forEach((x, i) => near(focused.target[i], x));
    assert.ok(Number.isFinite(focused.radius) && focused.radius > 0, `radius ${focused.radius}`);
  });

  test("without bounds stored in the file the same part is framed, and loadModel resolves with the count", async () => {
    const info = await page.evaluate(async () => {
      window.viewer.clearScene();
      const cam = window.viewer.getCamera();
      cam.target = new Qorin3DViewer.BABYLON.Vector3(40, -30, 20);
      return window.viewer.loadModel("/fixtures/non-finite-unbounded.glb");
    });
    await assertFramesFinitePart();
    assert.deepEqual(info, { nonFiniteVertices: NON_FINITE_VERTICES });
  });
});
