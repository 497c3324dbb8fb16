// The shadow map: the first picture of a model is drawn with a small map, and
// the settled scene carries the full 8192-pixel map, drawn once and reused,
// with the model's shadow on the ground. One page per group: opening a viewer
// is slow on a software renderer.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { openViewer, readCanvas, startBench, takeOverRendering } from "./viewerHarness.mjs";

const SETTLE_TIMEOUT = 120_000;

let bench;
before(async () => { bench = await startBench(); });
after(async () => { await bench?.close(); });

function waitForFullMap(page) {
  return page.waitForFunction(() => window.viewer.getShadowGenerator().getShadowMap().getSize().width === 8192,
    null, { timeout: SETTLE_TIMEOUT, polling: 200 });
}

// Sizes of the shadow map draws the library recorded, in order, split at the
// moment the model's import finished.
function shadowDraws(page) {
  return page.evaluate(() => {
    const imported = performance.getEntriesByName("qorin:model-imported")[0]?.startTime ?? Infinity;
    const draws = performance.getEntriesByName("qorin:shadow-map");
    return {
      beforeImport: draws.filter((d) => d.startTime < imported).map((d) => d.detail),
      afterImport: draws.filter((d) => d.startTime >= imported).map((d) => d.detail),
    };
  });
}

describe("a board on its ground", () => {
  let page;
  before(async () => {
    page = await openViewer(bench, { options: { modelUrl: "/samples/board.glb", showGround: true, showViewCube: false, rotateYUpToZUp: true } });
    await waitForFullMap(page);
    // Let the render-once refresh of the grown map happen, then freeze.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    await takeOverRendering(page);
  });
  after(async () => { await page?.close(); });

  test("the model's first shadow is drawn into the small map, and only then into the 8192 one", async () => {
    const { afterImport } = await shadowDraws(page);
    assert.ok(afterImport.length >= 2, `draws after the import: ${afterImport}`);
    assert.equal(afterImport[0], 1024);
    const firstFull = afterImport.indexOf(8192);
    assert.ok(firstFull > 0, `the full map follows the small one: ${afterImport}`);
    assert.ok(afterImport.slice(firstFull).every((size) => size === 8192), `never shrinks again: ${afterImport}`);
  });

  test("the settled map is 8192 pixels, keeps every caster and is reused rather than redrawn", async () => {
    const s = await page.evaluate(() => {
      const generator = window.viewer.getShadowGenerator();
      const map = generator.getShadowMap();
      const casters = window.viewer.getScene().meshes.filter((m) => m.getTotalVertices() > 0 && m.name !== "shadowGround"
        && !m.name.toLowerCase().includes("skybox") && m.isDescendantOf(window.viewer.getScene().getMeshByName("__root__")));
      let drawn = 0;
      const observer = map.onBeforeRenderObservable.add(() => { drawn++; });
      for (let i = 0; i < 3; i++) window.viewer.getScene().render();
      map.onBeforeRenderObservable.remove(observer);
      return {
        size: [map.getSize().width, map.getSize().height, generator.mapSize],
        missing: casters.filter((m) => !map.renderList.includes(m)).length,
        casters: casters.length,
        rate: map.refreshRate,
        drawn,
        filter: [generator.usePercentageCloserFiltering, generator.filteringQuality, generator.forceBackFacesOnly],
      };
    });
    assert.deepEqual(s.size, [8192, 8192, 8192]);
    assert.ok(s.casters > 0);
    assert.equal(s.missing, 0, "growing the map dropped shadow casters");
    assert.equal(s.rate, 0);
    assert.equal(s.drawn, 0);
    assert.deepEqual(s.filter, [true, 0, true]); // 0: the engine's high quality
  });

  test("the model's shadow darkens the ground", async () => {
    const lit = await readCanvas(page);
    await page.evaluate(() => { window.viewer.getScene().shadowsEnabled = false; });
    const unshadowed = await readCanvas(page);
    await page.evaluate(() => { window.viewer.getScene().shadowsEnabled = true; });
    let darker = 0;
    for (let i = 0; i < lit.length; i += 4) if (lit[i] + 8 < unshadowed[i]) darker++;
    assert.ok(darker > 200, `shadowed pixels: ${darker}`);
  });

  test("a later refresh redraws the full map once and keeps its size", async () => {
    const s = await page.evaluate(() => {
      const map = window.viewer.getShadowGenerator().getShadowMap();
      window.viewer.frameModel();
      let drawn = 0;
      const observer = map.onBeforeRenderObservable.add(() => { drawn++; });
      for (let i = 0; i < 4; i++) window.viewer.getScene().render();
      map.onBeforeRenderObservable.remove(observer);
      return { drawn, same: window.viewer.getShadowGenerator().getShadowMap() === map, size: map.getSize().width };
    });
    assert.deepEqual(s, { drawn: 1, same: true, size: 8192 });
  });
});

describe("a viewer with no model", () => {
  test("grows its map to 8192 pixels once its empty scene is on screen, and does not redraw it each frame", async () => {
    const page = await openViewer(bench, { options: { showViewCube: false } });
    try {
      await page.waitForFunction(() => performance.getEntriesByName("qorin:shadow-map").some((d) => d.detail === 8192),
        null, { timeout: SETTLE_TIMEOUT, polling: 200 });
      await takeOverRendering(page);
      // With no caster ever added the map still draws once, not in every frame.
      const drawn = await page.evaluate(() => {
        const map = window.viewer.getShadowGenerator().getShadowMap();
        let count = 0;
        const observer = map.onBeforeRenderObservable.add(() => { count++; });
        for (let i = 0; i < 3; i++) window.viewer.getScene().render();
        map.onBeforeRenderObservable.remove(observer);
        return count;
      });
      assert.equal(drawn, 0);
    } finally {
      await page.close();
    }
  });
});
