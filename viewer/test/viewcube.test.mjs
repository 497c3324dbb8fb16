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
  await page.goto(`${server.url}/index.html?w=${width}&h=${height}`, { timeout: 120_000 });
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
    assert.equal(roomy.radius, 11);
    const narrow = math.buttonLayout(undefined, 90, 120);
    assert.ok(narrow.radius > 11 && narrow.radius <= 35);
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

  test("is an overlay scene with one particle mesh of 44 particles and a 768 pixel label atlas", async () => {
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
    assert.deepEqual(info.atlas, { width: 768, height: 768 });
    assert.ok(info.lastCreatedIsMain, "engine defaults must point back at the main scene");
    assert.deepEqual(page.errors, []);
  });

  test("lays out labels, faces, corners, edges, outlines, axes and arrow heads where the cube's table puts them", async () => {
    const C = 1.625;
    const signs = [-1, 1];
    const grid = (f) => signs.flatMap((a) => signs.map((b) => f(a * C, b * C)));
    const [R, G, B, W, K] = [[1, 0, 0, 1], [0, 1, 0, 1], [0, 0, 1, 1], [1, 1, 1, 1], [0, 0, 0, 1]];
    const groups = [
      // [first index, positions (in order, or a set), colour, base colour kept, texture coordinates]
      [0, [[3.5, -2, -2], [-2, 3.5, -2], [-2.9, -2, 3.4]], W, false,
        [[0, 0, 10 / 31, 10 / 31], [10 / 31, 0, 20 / 31, 10 / 31], [20 / 31, 0, 0.9, 10 / 31]]],
      [3, [[0, -2, 0], [0, 2, 0], [2, 0, 0], [-2, 0, 0], [0, 0, -2], [0, 0, 2]], W, true,
        [[0, 2 / 3, 1 / 3, 1], [1 / 3, 2 / 3, 2 / 3, 1], [2 / 3, 2 / 3, 1, 1],
          [0, 1 / 3, 1 / 3, 2 / 3], [1 / 3, 1 / 3, 2 / 3, 2 / 3], [2 / 3, 1 / 3, 1, 2 / 3]]],
      [9, new Set(signs.flatMap((x) => grid((y, z) => [x * C, y, z]))), [0.7, 0.7, 0.7, 1], true],
      [17, new Set([...grid((x, y) => [x, y, 0]), ...grid((x, z) => [x, 0, z]), ...grid((y, z) => [0, y, z])]), [0.8, 0.8, 0.8, 1], true],
      [29, [[-2, 0, 2], [2, 0, 2], [2, 0, -2], [0, 2, 2], [0, -2, 2], [0, 2, -2], [-2, 2, 0], [2, 2, 0], [2, -2, 0]], K, true],
      [38, [[0.5, -2, -2], [-2, 0.5, -2], [-2, -2, 0.5]], [R, G, B], false],
      [41, [[3, -2, -2], [-2, 3, -2], [-2, -2, 3]], [R, G, B], false],
    ];
    const got = await page.evaluate(() => {
      const { particleSystems, cubeState } = window.cubeTest;
      return particleSystems[0].particles.map((p) => ({
        position: p.position.asArray(),
        base: cubeState.particleColorMap.get(p.idx)?.asArray() ?? null,
        color: p.color.asArray(),
        uv: p.uvs.asArray(),
      }));
    });
    const key = (v) => v.map((c) => c.toFixed(3)).join(",");
    for (const [first, positions, colour, tracked, uvs] of groups) {
      const list = [...positions];
      const slice = got.slice(first, first + list.length);
      if (positions instanceof Set) {
        assert.deepEqual(new Set(slice.map((p) => key(p.position))), new Set(list.map(key)), `positions from ${first}`);
      } else {
        assert.deepEqual(slice.map((p) => key(p.position)), list.map(key), `positions from ${first}`);
      }
      slice.forEach((p, i) => {
        const expected = Array.isArray(colour[0]) ? colour[i] : colour;
        // the element the view faces is darkened, so compare its kept base colour
        assert.equal(key(tracked ? p.base : p.color), key(expected), `colour of ${first + i}`);
        if (!tracked) assert.equal(p.base, null, `${first + i} has no base colour`);
        if (uvs) assert.equal(key(p.uv), key(uvs[i]), `texture coordinates of ${first + i}`);
      });
    }
    assert.equal(got.length, 44);
  });

  test("turns the axis labels to face the cube camera from any view", async () => {
    for (const [alpha, beta] of [[PI / 2, PI / 2], [0.6, 1], [-2.5, 2.2]]) {
      await setView(page, alpha, beta);
      const labels = await page.evaluate(() => {
        const { particleSystems, cubeScene, Vector3 } = window.cubeTest;
        const camera = cubeScene.activeCamera.position;
        return particleSystems[0].particles.slice(0, 3).map((p) => {
          const toCamera = camera.subtract(p.position).normalize();
          const side = Vector3.Cross(cubeScene.activeCamera.upVector, toCamera).normalize();
          const up = Vector3.Cross(toCamera, side).normalize();
          const axis = (x, y, z) => new Vector3(x, y, z).applyRotationQuaternion(p.rotationQuaternion).asArray();
          return [[axis(0, 0, 1), toCamera.asArray()], [axis(0, 1, 0), up.asArray()]];
        });
      });
      // forward toward the camera, upright along the camera's up vector
      for (const pairs of labels) {
        for (const [got, expected] of pairs) got.forEach((v, i) => near(v, expected[i], 1e-4));
      }
    }
  });

  test("is drawn over the main scene in the top-right corner only", async () => {
    const clear = [51, 77, 102]; // the test page's clear colour
    const unlike = (rect) => page.evaluate(([c, r]) => window.cubeTest.countPixelsUnlike(c, r), [clear, rect]);
    assert.ok(await unlike([850, 0, 1000, 120]) > 2000, "no cube pixels in the top-right corner");
    assert.equal(await unlike([0, 200, 800, 800]), 0);
  });
});

describe("the cube viewport", () => {
  let page;
  before(async () => { page = await openCube(); });
  after(async () => { await page.close(); });

  test("sits flush in the top-right corner, at least 120 px but at most 30% of each side", async () => {
    const cases = [
      [1000, 800, { x: 0.85, y: 0.85, width: 0.15, height: 0.15 }],
      [600, 400, { x: 0.8, y: 0.7, width: 0.2, height: 0.3 }], // 120 px square
      [300, 300, { x: 0.7, y: 0.7, width: 0.3, height: 0.3 }], // capped
    ];
    for (const [w, h, expected] of cases) {
      await page.evaluate(([w, h]) => window.cubeTest.setSize(w, h), [w, h]);
      await waitFrames(page, 2);
      const vp = await page.evaluate(() => {
        const { x, y, width, height } = window.cubeTest.cubeScene.activeCamera.viewport;
        return { x, y, width, height };
      });
      for (const key of Object.keys(expected)) near(vp[key], expected[key], 1e-9);
    }
  });

  test("keeps its size and place while frames are drawn at half the resolution, as the viewer does in motion", async () => {
    await page.evaluate(() => window.cubeTest.setSize(1000, 800));
    await page.evaluate(() => window.cubeTest.engine.setHardwareScalingLevel(2));
    try {
      await waitFrames(page, 2);
      const vp = await page.evaluate(() => {
        const { x, y, width, height } = window.cubeTest.cubeScene.activeCamera.viewport;
        return { x, y, width, height };
      });
      const expected = { x: 0.85, y: 0.85, width: 0.15, height: 0.15 };
      for (const key of Object.keys(expected)) near(vp[key], expected[key], 1e-9);
    } finally {
      await page.evaluate(() => window.cubeTest.engine.setHardwareScalingLevel(1));
    }
  });
});

describe("the cube at the page's opening view", () => {
  let page;
  before(async () => { page = await openCube(1280, 800); });
  after(async () => { await page.close(); });

  test("its corners are large enough to hit and the Z label stands clear of the TOP face", async () => {
    await setView(page, PI / 2, PI / 4);
    // The corner nearest the viewer, top front right: its cube 1.25 to 2 along each axis.
    const corner = await Promise.all([[1.25, -2, 2], [2, -2, 2], [2, -2, 1.25], [2, -1.25, 2]]
      .map(([x, y, z]) => project(page, { x, y, z })));
    const span = Math.max(...corner.map((p) => p.x)) - Math.min(...corner.map((p) => p.x));
    assert.ok(span >= 11, `a corner is ${span.toFixed(1)} px across`);
    // The Z label's letter, about a unit across, against the TOP face's outline.
    const pxPerUnit = span / 0.75;
    const z = await page.evaluate(() => window.cubeTest.particleSystems[0].particles[2].position.asArray());
    const [letter, ...top] = await Promise.all([z, [-2, -2, 2], [-2, 2, 2]].map(([x, y, zz]) => project(page, { x, y, z: zz })));
    const left = Math.min(...top.map((p) => p.x));
    assert.ok(letter.x + 0.5 * pxPerUnit < left, `the Z label's letter at ${letter.x.toFixed(1)} px reaches the TOP face from ${left.toFixed(1)} px`);
  });
});

describe("clicking the cube", () => {
  let page;
  before(async () => { page = await openCube(); });
  after(async () => { await page.close(); });

  async function clickAt(p) {
    const at = await project(page, p);
    await page.mouse.click(at.x, at.y);
  }

  test("on a face turns the main camera to look straight at it, keeping the radius", async () => {
    const cases = [
      // [start view, face centre, alpha, beta]
      [[1, PI / 4], { x: 0, y: 0, z: 2 }, PI / 2, 0], // TOP
      [[-2, 2.3], { x: 0, y: 0, z: -2 }, PI / 2, PI], // BOT
    ];
    for (const [[a0, b0], centre, alpha, beta] of cases) {
      await setView(page, a0, b0);
      const radius = await page.evaluate(() => window.cubeTest.camera.radius);
      await clickAt(centre);
      await waitForTurnToEnd(page);
      const got = await cameraAngles(page);
      sameAngle(got.alpha, alpha, 1e-6);
      // the viewer camera's own upper beta limit keeps it a hair off the pole
      near(got.beta, beta, 0.011);
      near(await page.evaluate(() => window.cubeTest.camera.radius), radius, 1e-6);
      await page.evaluate(() => { window.cubeTest.camera.animations = []; });
    }
  });

  test("through a label orients to the face behind it, and off the cube does nothing", async () => {
    const label = { x: 3.5, y: -2, z: -2 };
    const view = math.orientationFromPosition(label);
    await setView(page, view.alpha, view.beta);
    await clickAt(label);
    await waitForTurnToEnd(page);
    const got = await cameraAngles(page);
    sameAngle(got.alpha, 0, 1e-6); // RIGHT
    near(got.beta, PI / 2, 1e-6);

    await page.evaluate(() => { window.cubeTest.camera.animations = []; });
    await setView(page, PI / 2, PI / 2);
    await clickAt({ x: -2, y: -2, z: 3.8 }); // above the cube, on the Z label
    await waitFrames(page, 3); // a turn would have begun
    assert.deepEqual(await page.evaluate(() => window.cubeTest.camera.animations.length), 0);
  });

  test("keeps the clicked element darkened for the whole turn, then darkens whatever the view faces again", async () => {
    await setView(page, 1.2, 1.1); // nearest is the top-front-right corner, not FRONT
    await clickAt({ x: 0, y: -2, z: 0 });
    const during = await page.evaluate(() => new Promise((resolve) => {
      const { scene, camera, cubeScene, cubeState } = window.cubeTest;
      const seen = [];
      const obs = scene.onAfterRenderObservable.add(() => {
        // Observable.remove only marks the observer and drops it on a later tick,
        // so count the ones that still run.
        const live = cubeScene.activeCamera.onViewMatrixChangedObservable.observers.filter((o) => !o._willBeUnregistered);
        seen.push([cubeState.prevDarkened, live.length]);
        if (!scene.getAnimatableByTarget(camera)) {
          scene.onAfterRenderObservable.remove(obs);
          resolve(seen);
        }
      });
    }));
    assert.ok(during.length > 1);
    assert.ok(during.every(([darkened, observers]) => darkened === 3 && observers === 1), JSON.stringify(during));
    await page.evaluate(() => { window.cubeTest.camera.animations = []; });
    // The darkening follows the view again once the turn's own timer has run:
    // look at TOP, nudging the view so every frame asks again, until it does.
    await page.waitForFunction(() => {
      const { camera, cubeState } = window.cubeTest;
      camera.alpha = Math.PI / 2;
      camera.beta = camera.beta === 0.01 ? 0.02 : 0.01;
      return cubeState.prevDarkened === 8; // TOP
    }, null, { timeout: 20000 });
  });

  test("a turn from alpha 3 to alpha -3 passes through π rather than through 0", async () => {
    const seen = await page.evaluate(() => new Promise((resolve) => {
      const { scene, camera, ViewCube } = window.cubeTest;
      camera.alpha = 3;
      const alphas = [];
      const obs = scene.onAfterRenderObservable.add(() => {
        alphas.push(camera.alpha);
        if (!scene.getAnimatableByTarget(camera)) {
          scene.onAfterRenderObservable.remove(obs);
          resolve(alphas);
        }
      });
      ViewCube._animateCameraToPosition(camera, -3, camera.beta, camera.radius, 0.5);
    }));
    assert.ok(seen.every((a) => a >= 3 - 1e-9 && a <= 2 * PI - 3 + 1e-9), `left the short arc: ${seen}`);
    near(seen.at(-1), 2 * PI - 3, 1e-6);
  });
});

describe("highlighting", () => {
  let page;
  before(async () => { page = await openCube(); });
  after(async () => { await page.close(); });

  const FRONT = 3;
  const TOP = 8;
  const colorOf = (idx) => page.evaluate((idx) => {
    const { r, g, b, a } = window.cubeTest.particleSystems[0].particles[idx].color;
    return [r, g, b, a];
  }, idx);
  const closeTo = (actual, expected) => actual.forEach((v, i) => near(v, expected[i], 1e-6));

  test("darkens the element the view faces and gives the previous one its colour back", async () => {
    await setView(page, PI / 2, PI / 2);
    closeTo(await colorOf(FRONT), [0.4, 0.4, 0.4, 1]);
    await setView(page, PI / 2, 0.01);
    closeTo(await colorOf(TOP), [0.4, 0.4, 0.4, 1]);
    closeTo(await colorOf(FRONT), [1, 1, 1, 1]);
  });

  test("tints the element under the pointer on top of darkening, and undoes only the tint when the pointer leaves", async () => {
    await setView(page, PI / 2, 0.01);
    const top = await project(page, { x: 0, y: 0, z: 2 });
    await page.mouse.move(top.x, top.y);
    await page.waitForFunction(() => window.cubeTest.cubeState.prevPick === 8);
    // darkened (0.4, 0.4, 0.4, 1) minus the tint offset (0.2, 0.2, 0, 0.7)
    closeTo(await colorOf(TOP), [0.2, 0.2, 0.4, 0.3]);
    await page.mouse.move(100, 700);
    await page.waitForFunction(() => window.cubeTest.cubeState.prevPick === -1);
    closeTo(await colorOf(TOP), [0.4, 0.4, 0.4, 1]);
  });
});

describe("the hover tint seen on a page whose background is not white", () => {
  let page;
  before(async () => {
    page = await openCube(1400, 1000);
    // A see-through canvas would let this colour into the cube.
    await page.evaluate(() => { document.body.style.background = "rgb(255, 0, 255)"; });
  });
  after(async () => { await page.close(); });

  // Screen points spread over the middle of a face, where its word is written.
  const facePoints = (centre, u, v) => page.evaluate(([c, u, v]) => {
    const points = [];
    for (let i = -10; i <= 10; i++) {
      for (let j = -10; j <= 10; j++) {
        const [s, t] = [i / 10, j / 10];
        points.push(window.cubeTest.projectOnCube({
          x: c[0] + s * u[0] + t * v[0], y: c[1] + s * u[1] + t * v[1], z: c[2] + s * u[2] + t * v[2],
        }));
      }
    }
    return points;
  }, [centre, u, v]);

  // What the user sees: a screenshot of the page, decoded in the browser.
  async function screenColours(points) {
    const png = await page.screenshot();
    return page.evaluate(async ([b64, points]) => {
      const bytes = Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
      const g = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d");
      g.drawImage(bitmap, 0, 0);
      return points.map(({ x, y }) => Array.from(g.getImageData(Math.floor(x), Math.floor(y), 1, 1).data));
    }, [png.toString("base64"), points]);
  }

  test("a hovered face is tinted with its label still dark, and the canvas stays opaque", async () => {
    const cases = [
      // [view, face index, centre, in-plane axes, darkened too, face colour in 8 bits]
      [[1.2, 1.1], 3, [0, -2, 0], [1, 0, 0], [0, 0, 1], false, [204, 204, 255]], // FRONT seen from a corner: (0.8, 0.8, 1)
      [[PI / 2, 0.01], 8, [0, 0, 2], [1, 0, 0], [0, 1, 0], true, [51, 51, 102]], // TOP looked at: darkened and tinted
    ];
    for (const [[alpha, beta], idx, centre, u, v, darkened, face] of cases) {
      await page.mouse.move(50, 950);
      await setView(page, alpha, beta);
      assert.equal(await page.evaluate(() => window.cubeTest.cubeState.prevDarkened) === idx, darkened);
      const at = await project(page, { x: centre[0], y: centre[1], z: centre[2] });
      await page.mouse.move(at.x, at.y);
      await page.waitForFunction((idx) => window.cubeTest.cubeState.prevPick === idx, idx);
      await waitFrames(page, 2);
      const points = await facePoints(centre, u, v);
      const seen = await screenColours(points);
      const faceLike = seen.filter((px) => face.every((c, k) => Math.abs(px[k] - c) <= 12)).length;
      // letters: clearly darker than the face around them
      const letters = seen.filter((px) => Math.max(...px.slice(0, 3)) < Math.max(...face) / 2).length;
      const where = `face ${idx}: ${JSON.stringify(seen.slice(200, 230))}`;
      assert.ok(faceLike >= points.length * 0.4, `face not tinted on ${where}`);
      assert.ok(letters >= points.length * 0.03, `label not dark on ${where}`);
      const stored = await page.evaluate((points) => window.cubeTest.pixelsAt(points), points);
      assert.deepEqual(stored.filter((px) => px[3] !== 255), [], `see-through pixels on face ${idx}`);
    }
  });
});

describe("the cube's buttons", () => {
  let page;
  before(async () => { page = await openCube(); });
  after(async () => { await page.close(); });

  const visibilities = () => page.evaluate(() =>
    ["homeButton", "fitButton", "viewModeButton"].map((n) => window.cubeTest.cubeScene.getMeshByName(n).visibility));
  const buttonAt = (name) => page.evaluate((name) => {
    const { cubeScene, projectOnCube } = window.cubeTest;
    return projectOnCube(cubeScene.getMeshByName(name).position);
  }, name);
  const tooltip = () => page.evaluate(() => window.cubeTest.container.querySelector(".vcube-tooltip")?.textContent ?? null);

  async function enterCube() {
    const centre = await project(page, { x: 0, y: 0, z: 0 });
    await page.mouse.move(centre.x, centre.y);
    await page.waitForFunction(() => ["homeButton", "fitButton", "viewModeButton"]
      .every((n) => window.cubeTest.cubeScene.getMeshByName(n).visibility === 1), null, { timeout: 30000 });
  }

  test("fade in while the pointer is over the cube and fade out over several frames when it leaves, hiding the tooltip", async () => {
    assert.deepEqual(await visibilities(), [0, 0, 0]);
    await enterCube();
    const home = await buttonAt("homeButton");
    await page.mouse.move(home.x, home.y);
    await page.waitForFunction(() => window.cubeTest.container.querySelector(".vcube-tooltip")?.textContent === "Home");

    // Collect the fade frame by frame while the pointer leaves.
    const fades = page.evaluate(() => new Promise((resolve) => {
      const { scene, cubeScene } = window.cubeTest;
      const button = cubeScene.getMeshByName("homeButton");
      const seen = [];
      const obs = scene.onAfterRenderObservable.add(() => {
        seen.push(button.visibility);
        if (button.visibility === 0 || seen.length > 300) {
          scene.onAfterRenderObservable.remove(obs);
          resolve(seen);
        }
      });
    }));
    await page.mouse.move(100, 700);
    const seen = await fades;
    assert.ok(seen.filter((v) => v > 0 && v < 1).length >= 3, `faded too abruptly: ${seen}`);
    for (let i = 1; i < seen.length; i++) assert.ok(seen[i] <= seen[i - 1], `fade went back up: ${seen}`);
    assert.equal(await tooltip(), null);
    assert.deepEqual(await visibilities(), [0, 0, 0]);
  });

  test("stand in a column right of the cube, from the viewport's top down one pitch apart", async () => {
    // 1000 by 800 canvas: a 150 by 120 px viewport at the top-right corner, camera radius 11
    const hh = 9 * Math.tan(0.4);
    const hw = hh * (150 / 120);
    const x = (19.8 / 11 + 0.3 + 0.75 + hw - 0.15 - 0.75) / 2;
    const top = hh - 0.15 - 0.75;
    const names = ["homeButton", "fitButton", "viewModeButton"];
    for (const [i, name] of names.entries()) {
      const at = await buttonAt(name);
      near(at.x, 850 + 75 * (1 + x / hw), 0.5);
      near(at.y, 60 * (1 - (top - i * 1.55) / hh), 0.5);
    }
    const scales = await page.evaluate((names) => names.map((n) => window.cubeTest.cubeScene.getMeshByName(n).scaling.x), names);
    assert.deepEqual(scales, [1, 1, 1]);
  });

  test("show their hovered icon under the pointer, and View Mode keeps it across a projection change", async () => {
    const icon = (name) => page.evaluate((name) => window.cubeTest.cubeScene.getMeshByName(name).material.diffuseTexture.name, name);
    const toggleProjection = async () => {
      await page.evaluate(() => window.cubeTest.camera.toggleCameraMode());
      await waitFrames(page, 2);
    };
    await enterCube();
    const centre = await project(page, { x: 0, y: 0, z: 0 });
    const homeNormal = await icon("homeButton");
    const home = await buttonAt("homeButton");
    await page.mouse.move(home.x, home.y);
    await page.waitForFunction(() => window.cubeTest.container.querySelector(".vcube-tooltip")?.textContent === "Home");
    assert.notEqual(await icon("homeButton"), homeNormal);
    await page.mouse.move(centre.x, centre.y);
    await waitFrames(page, 1);
    assert.equal(await icon("homeButton"), homeNormal);

    const perspectiveNormal = await icon("viewModeButton");
    const viewMode = await buttonAt("viewModeButton");
    await page.mouse.move(viewMode.x, viewMode.y);
    await waitFrames(page, 1);
    const perspectiveHovered = await icon("viewModeButton");
    await toggleProjection();
    const orthographicHovered = await icon("viewModeButton");
    await page.mouse.move(centre.x, centre.y);
    await waitFrames(page, 1);
    const orthographicNormal = await icon("viewModeButton");
    await toggleProjection();
    const seen = [perspectiveNormal, perspectiveHovered, orthographicHovered, orthographicNormal];
    assert.equal(new Set(seen).size, 4, `icons reused: ${seen}`);
    assert.equal(await icon("viewModeButton"), perspectiveNormal);
  });

  test("Home and Fit All report their clicks and clear the tooltip", async () => {
    const cases = [["homeButton", "onHomeClick"], ["fitButton", "onFitClick"]];
    for (const [button, callback] of cases) {
      await enterCube();
      const at = await buttonAt(button);
      await page.evaluate(() => { window.cubeTest.calls.length = 0; });
      await page.mouse.click(at.x, at.y);
      const calls = await page.evaluate(() => window.cubeTest.calls.map((c) => [c.name, c.args[0]]));
      assert.ok(calls.some(([name]) => name === callback), `${callback} not called: ${JSON.stringify(calls)}`);
      assert.deepEqual(calls.filter(([name]) => name === "onTooltip").at(-1), ["onTooltip", null]);
      assert.equal(await tooltip(), null);
    }
  });

  test("View Mode opens the projection menu at the pointer and its icon follows the projection", async () => {
    await enterCube();
    const at = await buttonAt("viewModeButton");
    const icon = () => page.evaluate(() => window.cubeTest.cubeScene.getMeshByName("viewModeButton").material.diffuseTexture.name);
    await page.mouse.move(at.x, at.y);
    const perspectiveIcon = await icon();
    await page.mouse.click(at.x, at.y);
    const items = await page.evaluate(() => [...window.cubeTest.container.querySelectorAll(".vcube-dropdown .vcube-dropdown-item")]
      .map((b) => [b.textContent, b.classList.contains("active")]));
    assert.deepEqual(items, [["✓Perspective", true], ["Orthographic", false]]);

    await page.click(".vcube-dropdown-item:not(.active)");
    assert.equal(await hasMenu(page), false);
    assert.equal(await page.evaluate(() => window.cubeTest.camera.isOrthographic()), true);
    await waitFrames(page, 2);
    assert.notEqual(await icon(), perspectiveIcon);
    await page.evaluate(() => window.cubeTest.camera.toggleCameraMode());
    await waitFrames(page, 2);
    assert.equal(await icon(), perspectiveIcon);
  });
});

describe("the projection menu", () => {
  let page;
  before(async () => { page = await openCube(); });
  after(async () => { await page.close(); });

  const open = (x = 500, y = 300) => page.evaluate(([x, y]) => window.cubeTest.overlay.onViewModeClick(x, y), [x, y]);

  async function closeIfOpen() {
    if (await hasMenu(page)) await page.keyboard.press("Escape");
  }

  test("hangs left of and below the anchor and hides the tooltip while open", async () => {
    await closeIfOpen();
    await page.evaluate(() => window.cubeTest.overlay.onTooltip("Home", 500, 300));
    await open(500, 300);
    const box = await page.evaluate(() => {
      const { container } = window.cubeTest;
      const menu = container.querySelector(".vcube-dropdown");
      return { left: menu.offsetLeft, top: menu.offsetTop, width: menu.offsetWidth, tooltip: !!container.querySelector(".vcube-tooltip") };
    });
    assert.equal(box.left + box.width, 500 - 12);
    assert.equal(box.top, 300 + 12);
    assert.equal(box.tooltip, false);
  });

  test("closes on Escape", async () => {
    await closeIfOpen();
    await open();
    await page.keyboard.press("Escape");
    assert.equal(await hasMenu(page), false);
  });

  test("ignores clicks for 300 ms after opening, then closes on a click outside it but not inside", async () => {
    await closeIfOpen();
    // the click that opened the menu arrives right after it opened
    await page.evaluate(() => {
      window.cubeTest.overlay.onViewModeClick(500, 300);
      document.body.click();
    });
    assert.equal(await hasMenu(page), true);
    await page.waitForTimeout(350);
    await page.evaluate(() => window.cubeTest.container.querySelector(".vcube-dropdown").click());
    assert.equal(await hasMenu(page), true);
    await page.mouse.click(20, 20);
    assert.equal(await hasMenu(page), false);
  });

  test("choosing the projection already in use only closes the menu", async () => {
    await closeIfOpen();
    const before = await page.evaluate(() => window.cubeTest.camera.isOrthographic());
    await open();
    await page.click(".vcube-dropdown-item.active");
    assert.equal(await hasMenu(page), false);
    assert.deepEqual(await page.evaluate(() => window.cubeTest.projectionSets), []);
    assert.equal(await page.evaluate(() => window.cubeTest.camera.isOrthographic()), before);
  });

  test("removes its window listeners when disposed", async () => {
    await closeIfOpen();
    await open();
    await page.evaluate(() => window.cubeTest.overlay.dispose());
    assert.equal(await hasMenu(page), false);
    await page.evaluate(() => window.cubeTest.overlay.onViewModeClick(500, 300));
    await page.keyboard.press("Escape");
    assert.equal(await hasMenu(page), true);
  });
});

describe("in the mounted viewer", () => {
  let page;
  before(async () => {
    page = await browser.newPage({ viewport: { width: 1100, height: 900 } });
    await page.addInitScript(() => {
      window.linkedAt = [];
      const link = WebGL2RenderingContext.prototype.linkProgram;
      WebGL2RenderingContext.prototype.linkProgram = function (program) {
        window.linkedAt.push(performance.now());
        return link.call(this, program);
      };
    });
    await page.goto(`${server.url}/viewer.html`, { timeout: 120_000 }); // a 13 MB script on a busy machine
    await page.waitForFunction(() => window.viewer?.getEngine()?.scenes.length === 2
      && !document.getElementById("babylonjsLoadingDiv"), null, { timeout: 60000 });
  });
  after(async () => { await page.close(); });

  // Without a GPU a link waits for all the drawing queued before it: one in
  // the cube's own frames, right behind the model's, held the page.
  test("its shaders, the buttons' too, are all linked before the cube is first drawn", async () => {
    await page.mouse.move(925, 60);
    await page.waitForFunction(() => window.viewer.getEngine().scenes[1].getMeshByName("homeButton").visibility === 1,
      null, { timeout: 30000 });
    const late = await page.evaluate(() => {
      const built = performance.getEntriesByName("qorin:view-cube-built")[0].startTime;
      return window.linkedAt.filter((t) => t >= built).length;
    });
    assert.equal(late, 0);
    await page.mouse.move(500, 500);
  });

  test("the View Mode menu opens over the canvas and switches the viewer's projection", async () => {
    await page.mouse.move(925, 60);
    await page.waitForFunction(() => window.viewer.getEngine().scenes[1].getMeshByName("viewModeButton").visibility === 1,
      null, { timeout: 30000 });
    const at = await page.evaluate(() => {
      const engine = window.viewer.getEngine();
      const cubeScene = engine.scenes[1];
      const { Vector3 } = Qorin3DViewer.BABYLON;
      const ndc = Vector3.TransformCoordinates(cubeScene.getMeshByName("viewModeButton").position, cubeScene.getTransformMatrix());
      const vp = cubeScene.activeCamera.viewport;
      const W = engine.getRenderWidth();
      const H = engine.getRenderHeight();
      return {
        x: (vp.x + (ndc.x + 1) / 2 * vp.width) * W,
        y: (1 - vp.y - vp.height + (1 - ndc.y) / 2 * vp.height) * H,
      };
    });
    assert.equal(await page.evaluate(() => window.viewer.getProjectionMode()), "perspective");
    await page.mouse.click(at.x, at.y);
    await page.click(".viewer-container .vcube-dropdown .vcube-dropdown-item:not(.active)");
    assert.equal(await page.evaluate(() => window.viewer.getProjectionMode()), "orthographic");
    assert.equal(await page.locator(".vcube-dropdown").count(), 0);
  });
});
