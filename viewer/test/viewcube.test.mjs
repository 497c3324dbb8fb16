// The view cube: viewport and button geometry, orientation on clicks,
// fading buttons, and the projection menu, in headless Chromium.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { launchBrowser, serveStatic } from "./harness.mjs";
import { buildCubePages } from "./cube-pages/build.mjs";

const PI = Math.PI;
const near = (actual, expected, tol = 1e-6) =>
  assert.ok(Math.abs(actual - expected) <= tol, `expected ${expected}, got ${actual}`);
/** Same angle up to whole turns. */
const sameAngle = (actual, expected, tol = 1e-3) => {
  const d = ((actual - expected) % (2 * PI) + 3 * PI) % (2 * PI) - PI;
  assert.ok(Math.abs(d) <= tol, `expected ${expected} (mod 2π), got ${actual}`);
};

let pages;
let server;
let browser;
let math;

before(async () => {
  pages = await buildCubePages();
  math = await import(pathToFileURL(path.join(pages.dir, "math.mjs")).href);
  server = await serveStatic({ "/": pages.dir });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
  pages?.cleanup();
});

async function openCube(width = 1000, height = 800) {
  const page = await browser.newPage({ viewport: { width: width + 100, height: height + 100 } });
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(`${server.url}/index.html?w=${width}&h=${height}`);
  await page.waitForFunction(() => window.cubeTest?.frames() > 3, null, { timeout: 60000 });
  page.errors = errors;
  return page;
}

async function waitFrames(page, n) {
  await page.evaluate((n) => new Promise((resolve) => {
    const { scene } = window.cubeTest;
    let left = n;
    const obs = scene.onAfterRenderObservable.add(() => {
      if (--left <= 0) {
        scene.onAfterRenderObservable.remove(obs);
        resolve();
      }
    });
  }), n);
}

async function setView(page, alpha, beta) {
  await page.evaluate(([a, b]) => {
    const { camera } = window.cubeTest;
    camera.alpha = a;
    camera.beta = b;
  }, [alpha, beta]);
  await waitFrames(page, 3);
}

const project = (page, p) => page.evaluate((p) => window.cubeTest.projectOnCube(p), p);

async function waitForTurnToEnd(page) {
  await page.waitForFunction(() => {
    const { scene, camera } = window.cubeTest;
    return camera.animations.length > 0 && !scene.getAnimatableByTarget(camera);
  }, null, { timeout: 20000 });
}

const cameraAngles = (page) => page.evaluate(() => ({ alpha: window.cubeTest.camera.alpha, beta: window.cubeTest.camera.beta }));

const hasMenu = (page) => page.evaluate(() => !!window.cubeTest.container.querySelector(".vcube-dropdown"));

describe("orientation angles", () => {
  test("each face, a corner and an edge give the angles that look straight at them", () => {
    const cases = [
      [{ x: 0, y: -2, z: 0 }, PI / 2, PI / 2], // FRONT
      [{ x: 0, y: 2, z: 0 }, -PI / 2, PI / 2], // BACK
      [{ x: 2, y: 0, z: 0 }, 0, PI / 2], // RIGHT
      [{ x: -2, y: 0, z: 0 }, -PI, PI / 2], // LEFT
      [{ x: 0, y: 0, z: 2 }, PI / 2, 0], // TOP
      [{ x: 0, y: 0, z: -2 }, PI / 2, PI], // BOT
      [{ x: 1.625, y: -1.625, z: 1.625 }, PI / 4, Math.acos(1 / Math.sqrt(3))],
      [{ x: 0, y: -1.625, z: 1.625 }, PI / 2, PI / 4],
    ];
    for (const [p, alpha, beta] of cases) {
      const got = math.orientationFromPosition(p);
      near(got.alpha, alpha);
      near(got.beta, beta);
    }
  });

  test("turns between angles take the short way round the circle", () => {
    const cases = [
      [3, -3, 2 * PI - 6], // through π, not through 0
      [-3, 3, 6 - 2 * PI],
      [0.5, 1.5, 1],
      [PI / 4, PI, 3 * PI / 4],
      [2 * PI + 1, 1.5, 0.5], // whole turns do not count
    ];
    for (const [from, to, delta] of cases) near(math.shortestAngleDelta(from, to), delta, 1e-9);
  });

  test("a viewport too narrow for the button column backs the cube camera off so the column fits", () => {
    const roomy = math.buttonLayout(undefined, 150, 120);
    assert.equal(roomy.radius, 14);
    const narrow = math.buttonLayout(undefined, 90, 120);
    assert.ok(narrow.radius > 14 && narrow.radius <= 35);
    const hw = 9 * Math.tan(0.4) * (90 / 120);
    const halfButton = 0.75 * narrow.scale;
    near(narrow.x + halfButton + 0.15 * narrow.scale, hw, 1e-9);
    assert.ok(narrow.x - halfButton > 19.8 / narrow.radius, "buttons overlap the cube");
  });
});

describe("the cube scene", () => {
  let page;
  before(async () => { page = await openCube(); });
  after(async () => { await page.close(); });

  test("is an overlay scene with one particle mesh of 44 particles and a 1536 pixel label atlas", async () => {
    const info = await page.evaluate(() => {
      const { cubeScene, scene, lastCreated, particleSystems } = window.cubeTest;
      const cube = cubeScene.getMeshByName("viewCubeSPS");
      const flags = Array.from(cube.getVerticesData("particleID"));
      return {
        autoClear: cubeScene.autoClear,
        rightHanded: cubeScene.useRightHandedSystem,
        camera: cubeScene.activeCamera.name,
        meshes: cubeScene.meshes.map((m) => m.name).sort(),
        material: cube.material.name,
        particles: particleSystems.map((sps) => [sps.name, sps.nbParticles, sps.mesh === cube]),
        textured: flags.map((f, i) => (f === 2) === (i < 36)).every(Boolean),
        atlas: cubeScene.textures.find((t) => t.name === "CombinedTexture").getSize(),
        lastCreatedIsMain: lastCreated === scene,
      };
    });
    assert.equal(info.autoClear, false);
    assert.equal(info.rightHanded, true);
    assert.equal(info.camera, "camera2");
    assert.deepEqual(info.meshes, ["fitButton", "homeButton", "viewCubeSPS", "viewModeButton"]);
    assert.equal(info.material, "shaderMat");
    assert.deepEqual(info.particles, [["viewCubeSPS", 44, true]]);
    assert.ok(info.textured, "only the nine planes sample the label atlas");
    assert.deepEqual(info.atlas, { width: 1536, height: 1536 });
    assert.ok(info.lastCreatedIsMain, "engine defaults must point back at the main scene");
    assert.deepEqual(page.errors, []);
  });

  test("is drawn over the main scene in the top-right corner only", async () => {
    const clear = [51, 77, 102]; // the test page's clear colour
    const unlike = (rect) => page.evaluate(([c, r]) => window.cubeTest.countPixelsUnlike(c, r), [clear, rect]);
    assert.ok(await unlike([850, 0, 1000, 120]) > 2000, "no cube pixels in the top-right corner");
    assert.equal(await unlike([0, 200, 800, 800]), 0);
  });
});
