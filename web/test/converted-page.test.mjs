// The model page of a file served through a converter: a slow conversion's
// steps on the page before the model, a conversion that fails after the page
// is up said in plain words, and what a conversion left out kept in view.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { launchBrowser, openPage, startPreview } from "./harness.mjs";

const SOIC8 = "/usr/share/kicad/3dmodels/Package_SO.3dshapes/SOIC-8_3.9x4.9mm_P1.27mm.step";
const LOAD_MS = 240_000; // SwiftShader on two busy shared cores
const noKicadParts = !fs.existsSync(SOIC8) && "Debian's kicad-packages3d is not installed";

let browser;
let dir;
const previews = [];

before(async () => {
  browser = await launchBrowser();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-converted-"));
});

after(async () => {
  await browser?.close();
  for (const preview of previews) await preview.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

/**
 * A preview of `file` converting into a cache of this file's own. With
 * `stepwise`, the converter waits at each step until `release(step)`, so a
 * page however slow to start sees every step.
 */
async function preview(file, { stepwise = false } = {}) {
  const env = { ...process.env, XDG_CACHE_HOME: path.join(dir, "cache") };
  const gates = fs.mkdtempSync(path.join(dir, "steps-"));
  if (stepwise) env.QV_TEST_CONVERTER = `stepwise:${gates}`;
  else delete env.QV_TEST_CONVERTER;
  const started = await startPreview(file, { env });
  started.release = (step) => fs.writeFileSync(path.join(gates, step), "");
  previews.push(started);
  return started;
}

/** Waits until the page's status line has said `text`. */
function statusShown(page, text) {
  return page.waitForFunction((text) => window.__statuses?.includes(text), text, { timeout: LOAD_MS });
}

/** Every text the start-up status line shows, in order, in window.__statuses. */
function recordStatuses(page) {
  return page.addInitScript(() => {
    window.__statuses = [];
    document.addEventListener("DOMContentLoaded", () => {
      const status = document.getElementById("status-text");
      const seen = () => {
        const text = status.textContent;
        if (window.__statuses.at(-1) !== text) window.__statuses.push(text);
      };
      seen();
      new MutationObserver(seen).observe(status, { childList: true, characterData: true, subtree: true });
    });
  });
}

async function open(url) {
  return openPage(browser, url, {
    width: 800,
    height: 500,
    waitUntil: "domcontentloaded",
    prepare: async (page) => {
      await recordStatuses(page);
      await page.route("https://fonts.vistel.test/**", (route) => route.abort());
    },
  });
}

/** A copy of the SOIC-8 part with bytes of its own, so no earlier conversion is found in the cache. */
function soicCopy(name, cut = Infinity) {
  const file = path.join(dir, name);
  const bytes = fs.readFileSync(SOIC8);
  fs.writeFileSync(file, Buffer.concat([bytes.subarray(0, Math.min(cut, bytes.length)), Buffer.from(`/* ${name} */\n`)]));
  return file;
}

const modelIn = () => window.__vistel && document.getElementById("status-overlay").classList.contains("hidden");

test("a part that converts slowly is served at once and shows the conversion's steps before the model", { timeout: LOAD_MS, skip: noKicadParts }, async () => {
  const served = await preview(soicCopy("part.step"), { stepwise: true });
  const page = await open(served.url);
  for (const step of ["reading STEP", "meshing", "writing"]) {
    await statusShown(page, `Converting part.step: ${step}…`);
    assert.ok(!(await page.evaluate(modelIn)), `the model is in before "${step}" is over`);
    served.release(step);
  }
  await page.waitForFunction(modelIn, null, { timeout: LOAD_MS });
  assert.ok(await page.evaluate(() => window.__vistel.viewer.getScene().meshes.some((m) => m.getTotalVertices() > 0)));
  assert.equal(await page.textContent("#title-src"), path.join(dir, "part.step"));
  assert.equal(await page.evaluate(() => document.getElementById("notice")?.hidden ?? true), true, "no notice is left behind");
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("a part whose conversion fails after the page is served shows why in plain words, and a mended one is shown", { timeout: 2 * LOAD_MS, skip: noKicadParts }, async () => {
  const file = soicCopy("cut.step", 100_000);
  const served = await preview(file, { stepwise: true });
  const page = await open(served.url);
  await statusShown(page, "Converting cut.step: reading STEP…");
  served.release("reading STEP");
  await page.waitForFunction(() => document.getElementById("status-overlay").classList.contains("error"), null, { timeout: LOAD_MS });
  const said = await page.textContent("#status-text");
  assert.match(said, /^cut\.step could not be converted: the STEP file is cut short \(it does not end with END-ISO-10303-21\)$/);
  assert.match(served.stderr(), /nothing to show: convert .*cut\.step: the STEP file is cut short/);
  // The page starts over once a version of the file converts.
  for (const step of ["meshing", "writing"]) served.release(step);
  fs.writeFileSync(`${file}.new`, fs.readFileSync(SOIC8));
  fs.renameSync(`${file}.new`, file);
  await page.waitForFunction(modelIn, null, { timeout: LOAD_MS });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// One triangle textured by the image at `imageUri`, its corners in a data: URI.
function triangleGltf(imageUri) {
  const corners = Buffer.from(new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]).buffer);
  const gltf = {
    asset: { version: "2.0" },
    scene: 0,
    scenes: [{ nodes: [0] }],
    nodes: [{ mesh: 0, name: "triangle" }],
    meshes: [{ primitives: [{ attributes: { POSITION: 0 }, material: 0 }] }],
    materials: [{ pbrMetallicRoughness: { baseColorTexture: { index: 0 } } }],
    textures: [{ source: 0 }],
    images: [{ uri: imageUri }],
    accessors: [{ bufferView: 0, componentType: 5126, count: 3, type: "VEC3", min: [0, 0, 0], max: [1, 1, 0] }],
    bufferViews: [{ buffer: 0, byteLength: corners.length }],
    buffers: [{ byteLength: corners.length, uri: `data:application/octet-stream;base64,${corners.toString("base64")}` }],
  };
  return JSON.stringify(gltf);
}

// The triangle, its image outside the folder it may not leave.
function escapingGltf() {
  const model = path.join(dir, "model");
  fs.mkdirSync(model, { recursive: true });
  fs.mkdirSync(path.join(dir, "outside"), { recursive: true });
  fs.writeFileSync(path.join(dir, "outside", "secret.png"), Buffer.from("89504e470d0a1a0a", "hex"));
  const file = path.join(model, "triangle.gltf");
  fs.writeFileSync(file, triangleGltf("../outside/secret.png"));
  return file;
}

const PIXEL_PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

test("a .gltf whose image lies outside its folder is shown without it, and the page says what was left out until a version leaves nothing out", { timeout: LOAD_MS }, async () => {
  const file = escapingGltf();
  const served = await preview(file);
  const page = await open(served.url);
  await page.waitForFunction(modelIn, null, { timeout: LOAD_MS });
  const notice = await page.textContent("#notice");
  assert.match(notice, /^Left out of triangle\.gltf: image 0 .*leads out of the model's folder/);
  fs.writeFileSync(`${file}.new`, triangleGltf(PIXEL_PNG));
  fs.renameSync(`${file}.new`, file);
  await page.waitForFunction(() => !document.getElementById("notice")?.textContent?.includes("Left out of"), null, { timeout: LOAD_MS });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("a .gltf at a URL is shown with what its data: URIs hold, and the page says its side files were not brought", { timeout: LOAD_MS }, async (t) => {
  const origin = http.createServer((request, reply) => {
    if (request.url.startsWith("/models/triangle.gltf")) return void reply.end(triangleGltf("pixel.png"));
    reply.writeHead(404).end();
  });
  await new Promise((resolve) => origin.listen(0, "127.0.0.1", resolve));
  t.after(() => new Promise((resolve) => origin.close(resolve)));
  const served = await preview(`http://127.0.0.1:${origin.address().port}/models/triangle.gltf?token=x`);
  const page = await open(served.url);
  await page.waitForFunction(modelIn, null, { timeout: LOAD_MS });
  const notice = await page.textContent("#notice");
  assert.match(notice, /^Left out of triangle\.gltf: image 0 \("pixel\.png"\) .*not found beside the model/);
  assert.match(notice, /a glTF file fetched by URL brings none of the files beside it/);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
