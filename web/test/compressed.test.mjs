// Compressed models offline: Draco and meshopt copies of a sample board, made
// here with glTF-Transform, load and draw with every request to another host
// refused; the decoders come from the program, and only the one a model needs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { binary, launchBrowser, openPage, repoDir, screenshotColours, startPortProxy, startPreview, webDir } from "./harness.mjs";

const run = promisify(execFile);
const BOARD = path.join(repoDir, "samples", "board.glb");
const GLTF_TRANSFORM = path.join(webDir, "node_modules", "@gltf-transform", "cli", "bin", "cli.js");
const LOAD_MS = 240_000; // SwiftShader on two busy shared cores
const DECODERS = {
  draco: ["draco_wasm_wrapper_gltf.js", "draco_decoder_gltf.wasm"],
  meshopt: ["meshopt_decoder.js"],
};
// The Draco copy is opened directly, the meshopt copy through a port proxy:
// the decoders are found beside the viewer script either way.
const CASES = [
  { method: "draco", extension: "KHR_draco_mesh_compression", proxied: false },
  { method: "meshopt", extension: "EXT_meshopt_compression", proxied: true },
];

let browser;
let proxy;
let dir;
const previews = [];

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-compressed-"));
  for (const { method } of CASES) {
    await run(process.execPath, [GLTF_TRANSFORM, method, BOARD, path.join(dir, `board-${method}.glb`)]);
  }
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


const chroma = (rgb) => Math.max(...rgb) - Math.min(...rgb);

for (const { method, extension, proxied } of CASES) {
  test(`a ${method} copy of the board loads and draws with every outside request refused`, { timeout: LOAD_MS }, async () => {
    const file = path.join(dir, `board-${method}.glb`);
    const preview = await startPreview(file);
    previews.push(preview);
    const url = proxied ? proxy.url(preview.port) : preview.url;
    const { page, outside, consoleErrors, decoderRequests } = await offlinePage(url);
    try {
      await page.waitForFunction(() => window.__vistel, null, { timeout: LOAD_MS });
      // A model that fails to load is reported in the status overlay: fail then, not at the time limit.
      await page.waitForFunction(() => !document.getElementById("babylonjsLoadingDiv") ||
        document.getElementById("status-overlay").classList.contains("error"), null, { timeout: LOAD_MS });
      assert.equal(await page.evaluate(() => document.getElementById("status-overlay").classList.contains("error")
        ? document.getElementById("status-text").textContent : ""), "", "no load failure shown");
      const meshes = await page.evaluate(() =>
        window.__vistel.viewer.getScene().meshes.filter((m) => m.getTotalVertices() > 0 && !m.name.startsWith("__vistel")).length);
      assert.ok(meshes > 10, `the board's parts are in the scene (${meshes} meshes)`);
      // The board is green wherever the light falls (as in the uncompressed page test).
      for (const colour of await screenshotColours(browser, page, [[600, 450], [560, 520]])) {
        assert.ok(chroma(colour) > 30, `the model is drawn in the middle: ${colour}`);
      }
      assert.deepEqual(outside, [], "nothing is asked of another host");
      assert.deepEqual(consoleErrors, []);
      assert.deepEqual(page.errors, []);
      assert.deepEqual(await page.evaluate(() => window.__violations), []);
      assert.deepEqual([...new Set(decoderRequests)].sort(), [...DECODERS[method]].sort(),
        "the model's own decoder and no other");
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
