// Both pages in the small panes a webview beside an editor often is: every
// control stays visible and clickable, the panels never cover one another,
// and on the model page none covers the view cube. The model page's viewer
// is stood in for (no WebGL): this is about the page's own panels.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchBrowser, openPage, repoDir, startPreview } from "./harness.mjs";

const SIZES = [[500, 400], [360, 300]];
// A deep path, as a workspace's often is: the title panel's longest text.
const DEEP = "a-rather-long-directory-name/with/several/levels/of/nesting/for/the/title";

let browser;
let dir;
const previews = {};

before(async () => {
  browser = await launchBrowser();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-panes-"));
  fs.mkdirSync(path.join(dir, DEEP), { recursive: true });
  for (const [kind, sample] of [["glb", "box.glb"], ["svg", "sensor-board.svg"]]) {
    const file = path.join(dir, DEEP, `sensor-board-rev-b.${kind}`);
    fs.copyFileSync(path.join(repoDir, "samples", sample), file);
    previews[kind] = await startPreview(file);
  }
});

after(async () => {
  await browser?.close();
  for (const preview of Object.values(previews)) await preview.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

const STUB_VIEWER = `window.Qorin3DViewer = { BABYLON: {}, init() {
  const parts = { onTap() {}, setView() {}, setSection() {}, setHovered() {}, frame() {}, boxOf: () => null };
  return { getScene: () => null, getCamera: () => null, setGroundVisible() {}, requestRender() {}, parts };
} };`;

const PAGES = {
  glb: {
    controls: ["title-src", "btn-axes", "btn-ground", "btn-bottom-light", "btn-measure", "btn-parts", "btn-section"],
    panels: ["title-hud", "toolbar", "badge"],
    prepare: (page) => page.route("**/viewer/qorin-3d-viewer.min.js*",
      (route) => route.fulfill({ contentType: "text/javascript", body: STUB_VIEWER })),
    ready: () => window.__vistel,
  },
  svg: {
    controls: ["title-src", "btn-fit", "btn-1x", "btn-zoom-out", "btn-zoom-in"],
    panels: ["title-hud", "toolbar", "info", "badge"],
    prepare: () => undefined,
    ready: () => document.getElementById("status-overlay").classList.contains("hidden"),
  },
};

// Where the viewer draws its view cube in a window of this size: the
// library's own rule (min(max(15%, 120 px), 30%) of each side, centred at
// 92.5% across and down from the top right, kept inside the window).
function cubeRect(width, height) {
  const side = (length) => Math.min(Math.max(0.15 * length, 120) / length, 0.3);
  const [w, h] = [side(width), side(height)];
  const x = Math.max(0, Math.min(1 - w, 0.925 - w / 2));
  const y = Math.max(0, Math.min(1 - h, 0.925 - h / 2));
  return { left: x * width, top: (1 - y - h) * height, right: (x + w) * width, bottom: (1 - y) * height };
}

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

function layout(page, { controls, panels }) {
  return page.evaluate(({ controls, panels }) => {
    const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
    return {
      // What a click on the middle of each control meets.
      hits: Object.fromEntries(controls.map((id) => {
        const r = box(id);
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return [id, hit?.closest(`#${id}`) ? "itself" : hit ? `#${hit.id || hit.className || hit.tagName}` : "nothing"];
      })),
      controls: Object.fromEntries(controls.map((id) => [id, box(id)])),
      panels: Object.fromEntries(panels.map((id) => [id, box(id)])),
    };
  }, { controls, panels });
}

for (const [kind, spec] of Object.entries(PAGES)) {
  test(`${kind} page: in small panes every control is whole, in the window and clickable, and no panel covers another`, async (t) => {
    for (const [width, height] of SIZES) {
      await t.test(`${width}x${height}`, async () => {
        const page = await openPage(browser, previews[kind].url, { width, height, prepare: spec.prepare });
        try {
          await page.waitForFunction(spec.ready, null, { timeout: 60_000 });
          const shown = await layout(page, spec);
          assert.deepEqual(shown.hits, Object.fromEntries(spec.controls.map((id) => [id, "itself"])));
          for (const [id, r] of Object.entries({ ...shown.controls, ...shown.panels })) {
            assert.ok(r.width > 0 && r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height,
              `#${id} lies inside the ${width}x${height} window: ${JSON.stringify(r)}`);
          }
          const panels = Object.entries(shown.panels);
          for (const [i, [a, ra]] of panels.entries()) {
            for (const [b, rb] of panels.slice(i + 1)) assert.ok(!overlaps(ra, rb), `#${a} and #${b} overlap`);
          }
          if (kind === "glb") {
            const cube = cubeRect(width, height);
            for (const [id, r] of panels) assert.ok(!overlaps(r, cube), `#${id} covers the view cube ${JSON.stringify(cube)}`);
          }
          assert.deepEqual(page.errors, []);
        } finally {
          await page.context().close();
        }
      });
    }
  });
}

test("glb page: with Parts and then Section open in small panes, no panel covers the title, the badge or the view cube, and Isolate and Show all stay in view", async (t) => {
  const glbPage = PAGES.glb;
  const panels = ["title-hud", "toolbar", "badge", "side-panels"];
  const controls = ["btn-isolate", "btn-show-all", "btn-parts", "btn-section"];
  for (const [width, height] of [[1280, 800], ...SIZES]) {
    await t.test(`${width}x${height}`, async () => {
      // The section is the preview's, shared by every page: each starts without one.
      const sectionOff = () => fetch(`${previews.glb.url}api/view`, { method: "POST", body: JSON.stringify({ action: "section", axis: "off" }) });
      await sectionOff();
      const page = await openPage(browser, previews.glb.url, { width, height, prepare: glbPage.prepare });
      try {
        await page.waitForFunction(glbPage.ready, null, { timeout: 60_000 });
        await page.click("#btn-parts");
        await page.waitForSelector("#parts-tree .part-row");
        for (const open of ["parts", "parts and section"]) {
          if (open === "parts and section") {
            await page.click("#btn-section");
            await page.waitForFunction(() => !document.getElementById("section-panel").hidden, null, { timeout: 30_000 });
          }
          const shown = await layout(page, { controls, panels });
          assert.deepEqual(shown.hits, Object.fromEntries(controls.map((id) => [id, "itself"])), open);
          const entries = Object.entries(shown.panels);
          for (const [i, [a, ra]] of entries.entries()) {
            for (const [b, rb] of entries.slice(i + 1)) assert.ok(!overlaps(ra, rb), `${open}: #${a} and #${b} overlap`);
          }
          const cube = cubeRect(width, height);
          for (const [id, r] of entries) assert.ok(!overlaps(r, cube), `${open}: #${id} covers the view cube ${JSON.stringify(cube)}`);
        }
        assert.deepEqual(page.errors, []);
      } finally {
        await page.context().close();
        await sectionOff();
      }
    });
  }
});
