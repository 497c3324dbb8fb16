// Compressed models offline: Draco and meshopt copies of a sample board, made
// here with glTF-Transform, and KTX2 copies of the textured board, made here
// with a Basis encoder, load and draw with every request to another host
// refused; the decoders come from the program, and only the one a model needs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { PNG } from "pngjs";
import { binary, launchBrowser, openPage, pageSettled, repoDir, screenshotColours, startPortProxy, startPreview, webDir } from "./harness.mjs";

const run = promisify(execFile);
const BOARD = path.join(repoDir, "samples", "board.glb");
const TEXTURED = path.join(repoDir, "samples", "textured.glb");
const KTX2_COPY = path.join(webDir, "test", "ktx2-copy.mjs");
const GLTF_TRANSFORM = path.join(webDir, "node_modules", "@gltf-transform", "cli", "bin", "cli.js");
const LOAD_MS = 240_000; // SwiftShader on two busy shared cores
const DECODERS = {
  draco: ["draco_wasm_wrapper_gltf.js", "draco_decoder_gltf.wasm"],
  meshopt: ["meshopt_decoder.js"],
  ktx2: ["basis_transcoder.js", "basis_transcoder.wasm"],
};
// The Draco copy is opened directly, the meshopt copy through a port proxy:
// the decoders are found beside the viewer script either way.
const CASES = [
  { method: "draco", extension: "KHR_draco_mesh_compression", proxied: false },
  { method: "meshopt", extension: "EXT_meshopt_compression", proxied: true },
];
// ETC1S and UASTC (the latter Zstandard-supercompressed) as glTF-Transform
// users make them, and a PNG texture that offers a KTX2 copy beside it.
const KTX2_CASES = [
  { kind: "etc1s", title: "an ETC1S copy of the textured board", required: true, proxied: true },
  { kind: "uastc", title: "a UASTC copy of the textured board", required: true, proxied: false },
  { kind: "fallback", title: "the textured board with a KTX2 copy beside its PNG", required: false, proxied: false },
];
// Inside the textured board's top face in a 1280x800 page: silkscreen text,
// pads, outline and green mask.
const BOARD_TOP = { x: 380, y: 290, width: 520, height: 240 };

let browser;
let proxy;
let dir;
const previews = [];

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-compressed-"));
  // Each encoder keeps one core busy for a second or two: they run side by side.
  await Promise.all([
    ...CASES.map(({ method }) => run(process.execPath, [GLTF_TRANSFORM, method, BOARD, path.join(dir, `board-${method}.glb`)])),
    ...[...KTX2_CASES.map((c) => c.kind), "broken"].map((kind) =>
      run(process.execPath, [KTX2_COPY, TEXTURED, path.join(dir, `textured-${kind}.glb`), kind])),
  ]);
  browser = await launchBrowser();
  proxy = await startPortProxy();
});

after(async () => {
  await browser?.close();
  await proxy?.close();
  for (const p of previews) await p.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

/** Opens a page that may reach 127.0.0.1 only; the font host gets empty style sheets. */
async function offlinePage(url) {
  const outside = [];
  const consoleErrors = [];
  const decoderRequests = [];
  const page = await openPage(browser, url, {
    prepare: async (page) => {
      page.on("console", (message) => message.type() === "error" && consoleErrors.push(message.text()));
      await page.context().route("**/*", (route) => {
        const requested = new URL(route.request().url());
        if (requested.hostname === "127.0.0.1") {
          const decoder = requested.pathname.match(/\/viewer\/decoders\/([^/]+)$/);
          if (decoder) decoderRequests.push(decoder[1]);
          return route.continue();
        }
        if (requested.hostname === "fonts.vistel.test") {
          return route.fulfill({ status: 200, contentType: "text/css", body: "" });
        }
        outside.push(requested.href);
        return route.abort();
      });
    },
  });
  return { page, outside, consoleErrors, decoderRequests };
}

/** The page of a preview, opened offline, once its model is in (or the test failed with the page's reason). */
async function loadedOffline(file, { proxied }) {
  const preview = await startPreview(file);
  previews.push(preview);
  const opened = await offlinePage(proxied ? proxy.url(preview.port) : preview.url);
  const { page } = opened;
  try {
    await page.waitForFunction(() => window.__vistel, null, { timeout: LOAD_MS });
    // A model that fails to load is reported in the status overlay: fail then, not at the time limit.
    await page.waitForFunction(() => !document.getElementById("babylonjsLoadingDiv") ||
      document.getElementById("status-overlay").classList.contains("error"), null, { timeout: LOAD_MS });
    assert.equal(await page.evaluate(() => document.getElementById("status-overlay").classList.contains("error")
      ? document.getElementById("status-text").textContent : ""), "", "no load failure shown");
  } catch (error) {
    await page.context().close();
    throw error;
  }
  return opened;
}

/** Nothing went to another host or failed on the page, and exactly these decoders were fetched. */
async function assertStayedOffline({ page, outside, consoleErrors, decoderRequests }, decoders) {
  assert.deepEqual(outside, [], "nothing is asked of another host");
  assert.deepEqual(consoleErrors, []);
  assert.deepEqual(page.errors, []);
  assert.deepEqual(await page.evaluate(() => window.__violations), []);
  assert.deepEqual([...new Set(decoderRequests)].sort(), [...decoders].sort(), "the model's own decoder and no other");
}

const chroma = (rgb) => Math.max(...rgb) - Math.min(...rgb);

for (const { method, extension, proxied } of CASES) {
  test(`a ${method} copy of the board loads and draws with every outside request refused`, { timeout: LOAD_MS }, async () => {
    const file = path.join(dir, `board-${method}.glb`);
    const opened = await loadedOffline(file, { proxied });
    const { page } = opened;
    try {
      const meshes = await page.evaluate(() =>
        window.__vistel.viewer.getScene().meshes.filter((m) => m.getTotalVertices() > 0 && !m.name.startsWith("__vistel")).length);
      assert.ok(meshes > 10, `the board's parts are in the scene (${meshes} meshes)`);
      // The board is green wherever the light falls (as in the uncompressed page test).
      await pageSettled(page, LOAD_MS);
      for (const colour of await screenshotColours(browser, page, [[600, 450], [560, 520]])) {
        assert.ok(chroma(colour) > 30, `the model is drawn in the middle: ${colour}`);
      }
      await assertStayedOffline(opened, DECODERS[method]);
    } finally {
      await page.context().close();
    }
    const report = JSON.parse((await run(binary, ["info", file, "--json"])).stdout);
    assert.deepEqual(report.extensionsRequired.filter((name) => name === extension), [extension]);
    assert.equal(report.offline, true);
  });
}

test("info gives a compressed copy the same world box as the original, within quantization", async () => {
  const box = async (file) => JSON.parse((await run(binary, ["info", file, "--json"])).stdout).bounds;
  const original = await box(BOARD);
  for (const { method } of CASES) {
    const compressed = await box(path.join(dir, `board-${method}.glb`));
    for (const corner of ["min", "max"]) {
      compressed[corner].forEach((value, axis) =>
        assert.ok(Math.abs(value - original[corner][axis]) < 1e-4, `${method} ${corner}[${axis}]: ${value} vs ${original[corner][axis]}`));
    }
  }
});

// ---------------------------------------------------------------- KTX2 textures

/** RGBA of the textured board's top face, as the scene draws it once ready. */
async function boardTop(page) {
  await pageSettled(page, LOAD_MS);
  return PNG.sync.read(await page.screenshot({ clip: BOARD_TOP })).data;
}

/** Mean difference of two same-sized RGBA pictures, per colour channel, on the 0-255 scale. */
function meanDifference(a, b) {
  let sum = 0;
  for (let i = 0; i < a.length; i += 4) {
    sum += Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]);
  }
  return sum / ((a.length / 4) * 3);
}

// The PNG original, drawn once as the reference: it needs no decoder at all.
let original;
function originalBoardTop() {
  original ??= (async () => {
    const opened = await loadedOffline(TEXTURED, { proxied: false });
    try {
      await assertStayedOffline(opened, []);
      return await boardTop(opened.page);
    } finally {
      await opened.page.context().close();
    }
  })();
  return original;
}

for (const { kind, title, required, proxied } of KTX2_CASES) {
  test(`${title} draws the PNG original's colours with every outside request refused`,
    { timeout: 2 * LOAD_MS }, async (t) => {
      const reference = await originalBoardTop();
      const file = path.join(dir, `textured-${kind}.glb`);
      const opened = await loadedOffline(file, { proxied });
      try {
        const pixels = await boardTop(opened.page);
        // Basis is lossy, so close, not equal; an untextured face, a texture
        // upside down or decoded in the wrong colour space is far off.
        const difference = meanDifference(pixels, reference);
        assert.ok(difference < 6, `mean difference from the PNG original: ${difference.toFixed(2)}`);
        await assertStayedOffline(opened, DECODERS.ktx2);
        const [transcode] = await opened.page.evaluate(() =>
          performance.getEntriesByName("qorin:ktx2-transcode").map((entry) => entry.duration));
        t.diagnostic(`difference ${difference.toFixed(2)}, transcode ${transcode?.toFixed(1)} ms`);
      } finally {
        await opened.page.context().close();
      }
      const report = JSON.parse((await run(binary, ["info", file, "--json"])).stdout);
      assert.deepEqual(report.extensionsRequired, required ? ["KHR_texture_basisu"] : []);
      assert.deepEqual(report.extensionsUsed, ["KHR_texture_basisu"]);
      assert.equal(report.offline, true);
    });
}

test("a KTX2 image the transcoder cannot read fails the load with the image named, instead of waiting forever",
  { timeout: LOAD_MS }, async () => {
    const preview = await startPreview(path.join(dir, "textured-broken.glb"));
    previews.push(preview);
    const { page, outside } = await offlinePage(preview.url);
    try {
      await page.waitForFunction(() => document.getElementById("status-overlay")?.classList.contains("error"), null,
        { timeout: LOAD_MS });
      const shown = await page.evaluate(() => document.getElementById("status-text").textContent);
      assert.match(shown, /\/images\/0: not a KTX2 file the transcoder can read/);
      assert.deepEqual(outside, []);
    } finally {
      await page.context().close();
    }
  });
