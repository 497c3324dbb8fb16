// The generated assets as the engine sees them in a browser: the built-in
// environment lights a scene in neutral grey, and the sample models load.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { launchBrowser, repoDir, serveStatic, viewerDir } from "./harness.mjs";
import { openBabylonPage } from "../tools/babylon-page.mjs";

let browser, server, page;

before(async () => {
  server = await serveStatic({ "/samples/": path.join(repoDir, "samples") });
  browser = await launchBrowser();
  page = await openBabylonPage(browser, { url: `${server.url}/samples/` });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// Renders a sphere lit only by the environment, in the viewer's default
// frame (right-handed, Z up), and returns the RGB of its top, centre and
// bottom as seen from the side.
async function renderLitSphere(material) {
  const envBase64 = fs.readFileSync(path.join(viewerDir, "assets", "studio.env")).toString("base64");
  return page.evaluate(async ({ envBase64, material }) => {
    const B = window.BABYLON;
    const canvas = document.getElementById("c");
    const engine = new B.Engine(canvas, false, { preserveDrawingBuffer: true });
    const scene = new B.Scene(engine);
    scene.useRightHandedSystem = true;
    const bytes = Uint8Array.from(atob(envBase64), (c) => c.charCodeAt(0));
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    const env = B.CubeTexture.CreateFromPrefilteredData(url, scene, ".env");
    scene.environmentTexture = env;
    const camera = new B.ArcRotateCamera("cam", -Math.PI / 2, Math.PI / 2, 4, B.Vector3.Zero(), scene);
    camera.upVector = new B.Vector3(0, 0, 1);
    camera.setPosition(new B.Vector3(0, -4, 0));
    const sphere = B.MeshBuilder.CreateSphere("s", { diameter: 2, segments: 48 }, scene);
    const mat = new B.PBRMaterial("m", scene);
    mat.albedoColor = new B.Color3(1, 1, 1);
    mat.metallic = material.metallic;
    mat.roughness = material.roughness;
    sphere.material = mat;
    await scene.whenReadyAsync();
    scene.render();
    const w = canvas.width, h = canvas.height;
    const px = await engine.readPixels(0, 0, w, h);
    // Rows come bottom-up; average a small patch around each point.
    const patch = (fx, fy) => {
      const sum = [0, 0, 0];
      for (let dy = -2; dy <= 2; dy++) for (let dx = -2; dx <= 2; dx++) {
        const i = ((Math.round(fy * h) + dy) * w + Math.round(fx * w) + dx) * 4;
        for (let k = 0; k < 3; k++) sum[k] += px[i + k] / 25;
      }
      return sum;
    };
    const result = {
      top: patch(0.5, 0.7),
      centre: patch(0.5, 0.5),
      bottom: patch(0.5, 0.3),
      lodScale: env.lodGenerationScale,
      polynomialX: env.sphericalPolynomial.x.asArray(),
    };
    engine.dispose();
    URL.revokeObjectURL(url);
    return result;
  }, { envBase64, material });
}

const SPHERES = [
  { name: "a matte sphere", metallic: 0, roughness: 1 },
  { name: "a glossy metal sphere", metallic: 1, roughness: 0.2 },
  { name: "a mirror sphere", metallic: 1, roughness: 0 },
];

for (const material of SPHERES) {
  test(`the built-in environment lights ${material.name} in neutral grey, brighter from above`, async () => {
    const r = await renderLitSphere(material);
    assert.equal(r.lodScale, 0.8);
    assert.equal(new Set(r.polynomialX).size, 1);
    for (const [where, rgb] of Object.entries({ top: r.top, centre: r.centre, bottom: r.bottom })) {
      assert.ok(rgb[0] > 20, `${where} is black: ${rgb}`);
      assert.ok(Math.max(...rgb) - Math.min(...rgb) <= 2, `${where} is coloured: ${rgb}`);
    }
    assert.ok(r.top[0] > r.bottom[0], `top ${r.top} not brighter than bottom ${r.bottom}`);
    assert.deepEqual(page.errors, []);
  });
}

test("Chromium decodes the loading animation as a 480 by 270, endlessly looping 100-frame GIF", async () => {
  const gifBase64 = fs.readFileSync(path.join(viewerDir, "assets", "loading.gif")).toString("base64");
  const r = await page.evaluate(async (gifBase64) => {
    const bytes = Uint8Array.from(atob(gifBase64), (c) => c.charCodeAt(0));
    const decoder = new ImageDecoder({ data: bytes, type: "image/gif" });
    await decoder.tracks.ready;
    await decoder.completed;
    const track = decoder.tracks.selectedTrack;
    const frameHash = async (frameIndex) => {
      const { image } = await decoder.decode({ frameIndex });
      const canvas = new OffscreenCanvas(image.displayWidth, image.displayHeight);
      const ctx = canvas.getContext("2d");
      ctx.drawImage(image, 0, 0);
      image.close();
      const px = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
      const digest = await crypto.subtle.digest("SHA-1", px);
      return { size: [canvas.width, canvas.height], hash: [...new Uint8Array(digest)].join(","), corner: [...px.slice(0, 4)] };
    };
    return { frames: track.frameCount, repeat: track.repetitionCount, first: await frameHash(0), middle: await frameHash(37) };
  }, gifBase64);
  assert.equal(r.frames, 100);
  assert.equal(r.repeat, Infinity);
  assert.deepEqual(r.first.size, [480, 270]);
  assert.deepEqual(r.first.corner, [191, 191, 191, 255], "background is the loading screen's grey");
  assert.notEqual(r.first.hash, r.middle.hash);
});

// Imports a sample into a fresh right-handed scene (the viewer's default,
// where the glTF loader leaves coordinates unchanged) and reports on it.
async function importSample(name) {
  return page.evaluate(async (url) => {
    const B = window.BABYLON;
    const engine = new B.Engine(document.getElementById("c"), false);
    const scene = new B.Scene(engine);
    scene.useRightHandedSystem = true;
    new B.ArcRotateCamera("cam", 0, 1, 1, B.Vector3.Zero(), scene);
    const result = await B.SceneLoader.ImportMeshAsync("", url.slice(0, url.lastIndexOf("/") + 1), url.slice(url.lastIndexOf("/") + 1), scene);
    await scene.whenReadyAsync();
    const meshes = result.meshes.filter((m) => m.getTotalVertices() > 0);
    let min = new B.Vector3(Infinity, Infinity, Infinity), max = min.scale(-1);
    for (const m of meshes) {
      m.computeWorldMatrix(true);
      const box = m.getBoundingInfo().boundingBox;
      min = B.Vector3.Minimize(min, box.minimumWorld);
      max = B.Vector3.Maximize(max, box.maximumWorld);
    }
    const textures = scene.materials.flatMap((m) => (m.albedoTexture ? [m.albedoTexture] : []));
    const report = {
      meshes: meshes.length,
      min: min.asArray(),
      max: max.asArray(),
      textures: textures.map((t) => ({ ready: t.isReady(), size: [t.getSize().width, t.getSize().height] })),
    };
    engine.dispose();
    return report;
  }, `${server.url}/samples/${name}`);
}

test("the sample models load in the engine with the expected parts, textures and bounds", async () => {
  const cases = [
    { name: "board.glb", meshes: (n) => n >= 10, size: [0.06, null, 0.04], textures: 0 },
    { name: "many-parts.glb", meshes: (n) => n === 401, size: [null, null, null], textures: 0 },
    { name: "textured.glb", meshes: (n) => n >= 1, size: [0.05, 0.0016, 0.03], textures: 1 },
    { name: "box.glb", meshes: (n) => n === 1, size: [2, 1, 0.5], textures: 0 },
  ];
  for (const c of cases) {
    const r = await importSample(c.name);
    assert.ok(c.meshes(r.meshes), `${c.name}: ${r.meshes} meshes`);
    c.size.forEach((s, k) => {
      if (s !== null) assert.ok(Math.abs(r.max[k] - r.min[k] - s) < 1e-6, `${c.name}: size ${r.min} .. ${r.max}`);
    });
    assert.equal(r.textures.length, c.textures, c.name);
    for (const t of r.textures) assert.deepEqual(t, { ready: true, size: [320, 192] }, c.name);
  }
  const box = await importSample("box.glb");
  box.min.concat(box.max).forEach((v, i) => assert.ok(Math.abs(v - [0, 1.5, 2.75, 2, 2.5, 3.25][i]) < 1e-6, `box bounds ${box.min} .. ${box.max}`));
  assert.deepEqual(page.errors, []);
});
