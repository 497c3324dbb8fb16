// The viewer library mounted in a real browser: defaults, scene set-up,
// model loading, framing, the ground, focus, loading screen, style and the
// window global. Opening a viewer is slow on a software renderer, so each
// group shares one page and its tests run in order.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { repoDir } from "./harness.mjs";
import { BACKGROUND, openViewer, readCanvas, startBench, takeOverRendering, waitForLoaded, waitGlideDone } from "./viewerHarness.mjs";

let bench;
before(async () => { bench = await startBench(); });
after(async () => { await bench?.close(); });

const close = (actual, expected, eps = 1e-6) =>
  assert.ok(Math.abs(actual - expected) <= eps * Math.max(1, Math.abs(expected)), `expected ${expected}, got ${actual}`);

// box.glb: a 2 x 1 x 0.5 box with bounds (0, 1.5, 2.75) to (2, 2.5, 3.25).
const BOX = { min: [0, 1.5, 2.75], max: [2, 2.5, 3.25] };
const BOX_D = Math.hypot(2, 1, 0.5);

function sharedPage(opts) {
  const holder = {};
  before(async () => { holder.page = await openViewer(bench, opts); });
  after(async () => { await holder.page?.close(); });
  return holder;
}

describe("a viewer mounted with no options", () => {
  const v = sharedPage({ options: undefined });

  test("the window global offers init, the two model utilities and exactly five engine classes", async () => {
    const shape = await v.page.evaluate(() => ({
      members: Object.keys(Qorin3DViewer).sort(),
      classes: Object.keys(Qorin3DViewer.BABYLON).sort(),
    }));
    assert.deepEqual(shape.members, ["BABYLON", "addLaserEtch", "init", "rotateYUpToZUp"]);
    assert.deepEqual(shape.classes, ["Color3", "DynamicTexture", "MeshBuilder", "StandardMaterial", "Vector3"]);
  });

  test("is Z up and right-handed, with the view cube, no ground and perspective", async () => {
    const state = await v.page.evaluate(() => {
      const scene = window.viewer.getScene();
      return {
        up: window.viewer.getCamera().upVector.asArray(),
        rightHanded: scene.useRightHandedSystem,
        scenes: window.viewer.getEngine().scenes.length,
        ground: scene.getMeshByName("shadowGround") !== null,
        mode: window.viewer.getProjectionMode(),
        active: scene.activeCamera === window.viewer.getCamera(),
        name: window.viewer.getCamera().name,
      };
    });
    assert.deepEqual(state, {
      up: [0, 0, 1], rightHanded: true, scenes: 2, ground: false, mode: "perspective", active: true, name: "qorinCamera",
    });
  });

  test("lights, shadows, environment and clear colour are set up", async () => {
    const s = await v.page.evaluate(() => {
      const scene = window.viewer.getScene();
      const hemi = scene.getLightByName("light");
      const spot = scene.getLightByName("spotLight");
      const gen = window.viewer.getShadowGenerator();
      const root = scene.getTransformNodeByName("ViewerRoot");
      return {
        hemi: [hemi.intensity, hemi.direction.asArray(), hemi.groundColor.asArray(), hemi.parent === root],
        spot: [spot.position.asArray(), spot.angle, spot.exponent, spot.intensity, spot.parent === root],
        shadow: [gen.getShadowMap().getSize().width, gen.usePercentageCloserFiltering, gen.bias, gen.normalBias,
          gen.getDarkness(), gen.forceBackFacesOnly, gen.frustumEdgeFalloff, scene.shadowsEnabled, gen.getShadowMap().refreshRate],
        env: [scene.environmentIntensity, scene.environmentTexture?.isReady(), scene.clearColor.asArray()],
        skybox: scene.meshes.some((m) => m.parent === root && m.name.toLowerCase().includes("skybox") && m.isEnabled()),
      };
    });
    assert.deepEqual(s.hemi, [0.2, [0, 0, 1], [0.65, 0.65, 0.65], true]);
    assert.deepEqual(s.spot, [[600, -300, 1500], 0.7 * Math.PI, 50, 2_000_000, true]);
    // Drawn once and kept (refresh rate 0), even with no model and no refresh yet.
    assert.deepEqual(s.shadow, [8192, true, 0.0002 / 1000, 0.08 / 1000, 0, true, 0, true, 0]);
    assert.deepEqual(s.env, [1.5, true, [0.75, 0.75, 0.75, 1]]);
    assert.ok(s.skybox, "the skybox hangs below ViewerRoot");
  });

  test("with no model, turning the ground on only stores it and marking finds nothing", async () => {
    const s = await v.page.evaluate(() => {
      window.viewer.setGroundVisible(true);
      return {
        ground: window.viewer.getScene().getMeshByName("shadowGround") === null,
        etch: Qorin3DViewer.addLaserEtch(window.viewer.getScene(), { bodySize: { x: 3, y: 3 } }) === null,
      };
    });
    assert.deepEqual(s, { ground: true, etch: true });
  });

  test("framing with nothing to frame, or only a flat point, changes nothing", async () => {
    const s = await v.page.evaluate(() => {
      const cam = window.viewer.getCamera();
      const before = [cam.radius, cam.panningSensibility, cam.enforceBounds];
      window.viewer.frameModel();
      const point = Qorin3DViewer.BABYLON.MeshBuilder.CreateBox("point", { size: 1 }, window.viewer.getScene());
      point.scaling.setAll(0);
      window.viewer.addContentRoot(point);
      window.viewer.frameModel();
      window.viewer.removeContentRoot(point);
      point.dispose();
      return { before, after: [cam.radius, cam.panningSensibility, cam.enforceBounds] };
    });
    assert.deepEqual(s.after, s.before);
  });

  test("content roots cast and receive shadows unless told otherwise, and take part in framing", async () => {
    const s = await v.page.evaluate(() => {
      const viewer = window.viewer;
      const { MeshBuilder } = Qorin3DViewer.BABYLON;
      const scene = viewer.getScene();
      const a = MeshBuilder.CreateBox("a", { size: 4 }, scene);
      const b = MeshBuilder.CreateBox("b", { size: 4 }, scene);
      b.position.x = 10;
      viewer.addContentRoot(a);
      viewer.addContentRoot(b, { castShadows: false, receiveShadows: false });
      viewer.addContentRoot(a);
      const casters = viewer.getShadowGenerator().getShadowMap().renderList;
      viewer.frameModel();
      const target = viewer.getCamera().target.asArray();
      viewer.removeContentRoot(b);
      viewer.frameModel();
      return {
        a: [casters.includes(a), a.receiveShadows], b: [casters.includes(b), b.receiveShadows],
        count: casters.filter((m) => m === a).length, target, after: viewer.getCamera().target.asArray(),
        ground: !!scene.getMeshByName("shadowGround"),
      };
    });
    assert.deepEqual([s.a, s.b, s.count], [[true, true], [false, false], 1]);
    assert.deepEqual(s.target.map(Math.round), [5, 0, 0]);
    assert.deepEqual(s.after.map(Math.round), [0, 0, 0]);
    assert.ok(s.ground, "the ground stored earlier appears with the first framing");
  });

  test("the canvas follows its container's size without stretching", async () => {
    const page = v.page;
    const first = await page.evaluate(() => {
      const c = document.querySelector(".viewer-container canvas");
      return [c.width, c.height];
    });
    assert.deepEqual(first, [800, 400]);
    await page.evaluate(() => { Object.assign(document.getElementById("host").style, { width: "500px", height: "300px" }); });
    await page.waitForFunction(() => document.querySelector(".viewer-container canvas").width === 500);
    const next = await page.evaluate(() => {
      const c = document.querySelector(".viewer-container canvas");
      const e = window.viewer.getEngine();
      return [c.width, c.height, e.getRenderWidth(), e.getRenderHeight()];
    });
    assert.deepEqual(next, [500, 300, 500, 300]);
  });

  test("the inspector opens from inside the library and toggles closed", async () => {
    const seen = await v.page.evaluate(async () => {
      await window.viewer.showDebugLayer();
      const open = window.viewer.getScene().debugLayer.isVisible();
      await window.viewer.toggleDebugLayer();
      return [open, window.viewer.getScene().debugLayer.isVisible()];
    });
    assert.deepEqual(seen, [true, false]);
  });

  test("destroy removes the viewer and empties the shared state", async () => {
    const after = await v.page.evaluate(() => {
      window.viewer.destroy();
      return {
        container: !!document.querySelector(".viewer-container"),
        scene: window.viewer.getScene(),
        camera: window.viewer.getCamera(),
        engine: window.viewer.getEngine(),
      };
    });
    assert.deepEqual(after, { container: false, scene: null, camera: null, engine: null });
  });
});

describe("a Y-up viewer without the view cube", () => {
  const v = sharedPage({ options: { zUp: false, showViewCube: false } });

  test("is left-handed with Y up everywhere", async () => {
    const state = await v.page.evaluate(() => ({
      up: window.viewer.getCamera().upVector.asArray(),
      rightHanded: window.viewer.getScene().useRightHandedSystem,
      scenes: window.viewer.getEngine().scenes.length,
      light: window.viewer.getScene().getLightByName("light").direction.asArray(),
      spot: window.viewer.getScene().getLightByName("spotLight").position.asArray(),
    }));
    assert.deepEqual(state, { up: [0, 1, 0], rightHanded: false, scenes: 1, light: [0, 1, 0], spot: [600, 1500, -300] });
  });

  test("the style rules are injected once and are the served style sheet", async () => {
    const styles = await v.page.evaluate(() => {
      Qorin3DViewer.init(document.body.appendChild(document.createElement("div")));
      return [...document.head.querySelectorAll("style")].filter((s) => s.textContent.includes(".viewer-container"))
        .map((s) => ({ id: s.id, text: s.textContent }));
    });
    assert.equal(styles.length, 1);
    assert.ok(styles[0].id);
    assert.equal(styles[0].text, fs.readFileSync(path.join(repoDir, "web", "style.css"), "utf8"));
  });
});

// Frames and reads back what framing set.
async function framedState(page, factor) {
  return page.evaluate((factor) => {
    const cam = window.viewer.getCamera();
    window.viewer.frameModel(factor);
    const spot = window.viewer.getScene().getLightByName("spotLight");
    return {
      radius: cam.radius, minZ: cam.minZ, maxZ: cam.maxZ, lower: cam.lowerRadiusLimit, upper: cam.upperRadiusLimit,
      panning: cam.panningSensibility, bounds: { ...cam.targetBounds }, enforce: cam.enforceBounds,
      target: cam.target.asArray(), spot: spot.position.asArray(), spotIntensity: spot.intensity,
      shadowMinZ: spot.shadowMinZ, shadowMaxZ: spot.shadowMaxZ,
    };
  }, factor);
}

describe("a viewer showing a box of known size", () => {
  const v = sharedPage({ options: { modelUrl: "/samples/box.glb" } });
  before(async () => { await takeOverRendering(v.page); });

  test("framing fits camera, planes, panning, bounds, limits and spot light to the model", async () => {
    const f = await framedState(v.page, 1);
    const h = BOX_D / 2;
    const c = BOX.min.map((x, i) => (x + BOX.max[i]) / 2);
    close(f.minZ, Math.max(h * 0.01, 0.01));
    close(f.maxZ, Math.max(f.radius * 20, 7500));
    close(f.lower, h * 0.01);
    close(f.upper, f.radius / 0.3);
    close(f.panning, 5000 / h);
    f.target.forEach((x, i) => close(x, c[i]));
    const ext = BOX.max.map((x, i) => x - BOX.min[i]);
    const b = f.bounds;
    [[b.minX, b.maxX], [b.minY, b.maxY], [b.minZ, b.maxZ]].forEach(([lo, hi], i) => {
      close(lo, BOX.min[i] - 0.2 * ext[i]);
      close(hi, BOX.max[i] + 0.2 * ext[i]);
    });
    assert.ok(f.enforce);
    const L = 3 * BOX_D;
    const S = 1.2 * BOX_D;
    [c[0] + S, c[1] + S, c[2] + L].forEach((x, i) => close(f.spot[i], x));
    close(f.spotIntensity, 2_000_000 * (L / 625) ** 2);
    close(f.shadowMinZ, 0.15 * L);
    close(f.shadowMaxZ, 3.2 * L);
  });

  test("the box is drawn, without the loading screen, before the view cube is built", async () => {
    const t = await v.page.evaluate(() => {
      const start = (name) => performance.getEntriesByName(name)[0]?.startTime;
      const frames = performance.getEntriesByName("qorin:frame").map((f) => [f.startTime, f.startTime + f.duration]);
      return { hidden: start("qorin:loading-hidden"), cube: start("qorin:view-cube-built"), frames };
    });
    assert.ok(t.hidden < t.cube, `loading screen gone at ${t.hidden} ms, cube built at ${t.cube} ms`);
    const between = t.frames.filter(([from, to]) => from > t.hidden && to < t.cube);
    assert.ok(between.length >= 2, `frames between: ${JSON.stringify(between)}`);
  });

  test("after a refresh the shadow map is drawn once, in the next frame, and then reused", async () => {
    const rates = await v.page.evaluate(async () => {
      // The map is replaced once, when it grows to full size after the first
      // picture; the refresh rule is about the settled map.
      const scene = window.viewer.getScene();
      const generator = window.viewer.getShadowGenerator();
      for (let i = 0; i < 50 && generator.getShadowMap().getSize().width < 8192; i++) {
        scene.render();
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      const map = generator.getShadowMap();
      map.refreshRate = 1;
      window.viewer.frameModel();
      let drawn = 0;
      const observer = map.onBeforeRenderObservable.add(() => { drawn++; });
      for (let i = 0; i < 4; i++) scene.render();
      map.onBeforeRenderObservable.remove(observer);
      return { size: map.getSize().width, after: map.refreshRate, drawn, ready: scene.isReady() };
    });
    // A map drawn each frame before is drawn once, in the frame after the
    // refresh (the scene is ready: no caster is left out), then never again.
    assert.deepEqual(rates, { size: 8192, after: 0, drawn: 1, ready: true });
  });

  test("frameModel(2) frames at twice the fitted radius", async () => {
    const once = await framedState(v.page, 1);
    const twice = await framedState(v.page, 2);
    close(twice.radius, 2 * once.radius);
    close(twice.upper, twice.radius / 0.3);
  });

  test("the ground is built under the model, and switching it off removes it and re-fits", async () => {
    const s = await v.page.evaluate(() => {
      const viewer = window.viewer;
      const cam = viewer.getCamera();
      viewer.setGroundVisible(true);
      const g = viewer.getScene().getMeshByName("shadowGround");
      g.computeWorldMatrix(true);
      const bb = g.getBoundingInfo().boundingBox;
      const m = g.material;
      // A software renderer draws it with a plain material, a GPU physically based.
      const software = /llvmpipe|softpipe|swiftshader/i.test(viewer.getEngine().getGlInfo().renderer);
      const on = {
        min: bb.minimumWorld.asArray(), max: bb.maximumWorld.asArray(), receive: g.receiveShadows,
        material: software ? [m.name, m.getClassName(), m.backFaceCulling, m.zOffset > 0]
          : [m.name, m.baseColor.asArray(), m.metallic, m.roughness, m.backFaceCulling, m.zOffset > 0],
        software,
      };
      cam.radius *= 3;
      viewer.setGroundVisible(false);
      const off = viewer.getScene().getMeshByName("shadowGround");
      const radiusAfterOff = cam.radius;
      viewer.frameModel();
      return { on, off, radiusAfterOff, fitted: cam.radius };
    });
    const side = 4 * BOX_D;
    close(s.on.max[0] - s.on.min[0], side);
    close(s.on.max[1] - s.on.min[1], side);
    // Just below the model's lowest point, so no face of the model lies in its plane.
    close(s.on.min[2], BOX.min[2] - 0.002 * BOX_D);
    close(s.on.max[2], BOX.min[2] - 0.002 * BOX_D);
    close((s.on.min[0] + s.on.max[0]) / 2, 1);
    close((s.on.min[1] + s.on.max[1]) / 2, 2);
    assert.deepEqual(s.on.material, s.on.software ? ["groundMat", "StandardMaterial", false, true]
      : ["groundMat", [0.15, 0.15, 0.15], 0, 0.8, false, true]);
    assert.equal(s.on.receive, true);
    assert.equal(s.off, null);
    close(s.radiusAfterOff, s.fitted);
  });

  test("a 10 by 5 marking gets a 1024 by 512 texture and a 0.0085 by 0.00425 plane just above the top", async () => {
    const s = await v.page.evaluate(() => {
      const scene = window.viewer.getScene();
      const none = Qorin3DViewer.addLaserEtch(null, { bodySize: { x: 10, y: 5 } });
      const plane = Qorin3DViewer.addLaserEtch(scene, { bodySize: { x: 10, y: 5 }, manufacturer: "acme", partName: "x1" });
      plane.computeWorldMatrix(true);
      const bb = plane.getBoundingInfo().boundingBox;
      const tex = plane.material.diffuseTexture;
      const result = {
        none, name: plane.name, material: plane.material.name, texture: [tex.name, tex.getSize().width, tex.getSize().height],
        size: [bb.maximumWorld.x - bb.minimumWorld.x, bb.maximumWorld.y - bb.minimumWorld.y], z: plane.position.z,
      };
      plane.dispose();
      return result;
    });
    assert.equal(s.none, null);
    assert.deepEqual([s.name, s.material, s.texture], ["laserEtch", "etchMat", ["laserEtchTex", 1024, 512]]);
    close(s.size[0], 0.0085);
    close(s.size[1], 0.00425);
    close(s.z, BOX.max[2] + 0.00002);
  });

  test("clearScene disposes the models, keeps content roots and switches the bounds off", async () => {
    const s = await v.page.evaluate(() => {
      const viewer = window.viewer;
      const box = Qorin3DViewer.BABYLON.MeshBuilder.CreateBox("content", { size: 1 }, viewer.getScene());
      viewer.addContentRoot(box);
      const boundsBefore = viewer.getCamera().enforceBounds;
      viewer.clearScene();
      return {
        boundsBefore,
        boundsAfter: viewer.getCamera().enforceBounds,
        model: viewer.getScene().meshes.some((m) => m.name === "__root__"),
        content: !box.isDisposed(),
      };
    });
    assert.deepEqual(s, { boundsBefore: true, boundsAfter: false, model: false, content: true });
  });
});

describe("a viewer opened on a circuit board with its ground, cut off from the network", () => {
  const outside = [];
  const v = {};
  before(async () => {
    const page = await bench.browser.newPage();
    v.page = page;
    await page.route("**/*", (route) => {
      const url = route.request().url();
      if (url.startsWith(bench.server.url)) return route.continue();
      outside.push(url);
      return route.abort();
    });
    await page.goto(`${bench.server.url}/viewer.html`, { timeout: 120_000 });
    v.mounted = await page.evaluate(() => {
      window.viewer = Qorin3DViewer.init(document.getElementById("host"), {
        modelUrl: "/samples/board.glb", showGround: true, showViewCube: false, rotateYUpToZUp: true,
      });
      const div = document.getElementById("babylonjsLoadingDiv");
      const style = getComputedStyle(div);
      return {
        statics: [!!window.viewer.getEngine(), !!window.viewer.getScene(), !!window.viewer.getCamera()],
        loading: {
          size: [div.style.width, div.style.height], background: style.backgroundColor, z: style.zIndex,
          pointer: style.pointerEvents, gif: div.querySelector("img").src.startsWith("data:image/gif"),
          text: div.textContent, parent: div.parentElement.className,
        },
      };
    });
    await waitForLoaded(page, { viewCube: false });
  });
  after(async () => { await v.page?.close(); });

  test("engine, scene and camera exist as soon as init returns, under the loading screen", () => {
    assert.deepEqual(v.mounted.statics, [true, true, true]);
    assert.deepEqual(v.mounted.loading, {
      size: ["800px", "400px"], background: "rgb(191, 191, 191)", z: "1000", pointer: "none", gif: true,
      text: "Loading...", parent: "viewer-container",
    });
  });

  test("it reaches Loaded without any request outside its own origin", () => {
    assert.deepEqual(outside, []);
  });

  test("the lit model and its shadow on the ground are drawn", async () => {
    const page = v.page;
    await takeOverRendering(page);
    const shot = () => readCanvas(page);
    const lit = await shot();
    await page.evaluate(() => { window.viewer.getScene().shadowsEnabled = false; });
    const unshadowed = await shot();
    await page.evaluate(() => { window.viewer.getScene().shadowsEnabled = true; });
    const centre = (200 * 800 + 400) * 4;
    const pixel = lit.slice(centre, centre + 3);
    assert.notDeepEqual(pixel, BACKGROUND, "the model covers the middle of the view");
    assert.ok(Math.max(...pixel) > 40, `the model is lit by the environment: ${pixel}`);
    let darker = 0;
    for (let i = 0; i < lit.length; i += 4) if (lit[i] + 8 < unshadowed[i]) darker++;
    assert.ok(darker > 200, `shadowed pixels: ${darker}`);
  });

  test("the built-in environment alone lights the model", async () => {
    const page = v.page;
    const setLights = (on) => page.evaluate((enabled) => {
      const scene = window.viewer.getScene();
      ["light", "spotLight"].forEach((name) => scene.getLightByName(name).setEnabled(enabled));
    }, on);
    const setEnvironment = (intensity) => page.evaluate((value) => {
      window.viewer.getScene().environmentIntensity = value;
    }, intensity);
    const intensity = await page.evaluate(() => window.viewer.getScene().environmentIntensity);
    await setLights(false);
    const withEnvironment = (await readCanvas(page, "centre")).slice(0, 3);
    await setEnvironment(0);
    const withoutEnvironment = (await readCanvas(page, "centre")).slice(0, 3);
    await setEnvironment(intensity);
    await setLights(true);
    const sum = (p) => p[0] + p[1] + p[2];
    assert.ok(sum(withEnvironment) > 60, `environment-lit board: ${withEnvironment}`);
    assert.ok(sum(withEnvironment) > sum(withoutEnvironment) + 30, `${withEnvironment} vs unlit ${withoutEnvironment}`);
  });

  test("double-clicking empty space does nothing; double-clicking the board glides onto the part under the pointer, as its row in a parts list does", async () => {
    const page = v.page;
    const before = await page.evaluate(() => {
      const engine = window.viewer.getEngine();
      const scene = window.viewer.getScene();
      engine.stopRenderLoop();
      engine.runRenderLoop(() => scene.render());
      const cam = window.viewer.getCamera();
      cam.inputs.attached.pointers.detachControl();
      cam.radius *= 4;
      cam.animations = [];
      return { target: cam.target.asArray(), alpha: cam.alpha, beta: cam.beta };
    });
    await page.mouse.dblclick(3, 3);
    // A glide would be under way by the second frame drawn after the double-click.
    const unchanged = await page.evaluate(() => new Promise((resolve) => {
      const scene = window.viewer.getScene();
      const cam = window.viewer.getCamera();
      let frames = 0;
      const observer = scene.onAfterRenderObservable.add(() => {
        if (++frames < 2) return;
        scene.onAfterRenderObservable.remove(observer);
        resolve({ target: cam.target.asArray(), gliding: Boolean(scene.getAnimatableByTarget(cam)) });
      });
    }));
    assert.deepEqual(unchanged, { target: before.target, gliding: false });
    await page.mouse.dblclick(400, 200);
    await waitGlideDone(page);
    const after = await page.evaluate(async () => {
      const cam = window.viewer.getCamera();
      const scene = window.viewer.getScene();
      const part = window.viewer.parts.partAt(scene.pointerX, scene.pointerY);
      const { min, max } = window.viewer.parts.boxOf(part);
      const whole = window.viewer.parts.boxOf(null);
      const d = Math.hypot(...max.map((x, i) => x - min[i]));
      const fov = Math.min(cam.fov, 2 * Math.atan(Math.tan(cam.fov / 2) * window.viewer.getEngine().getAspectRatio(cam)));
      return {
        target: cam.target.asArray(), centre: min.map((x, i) => (x + max[i]) / 2),
        radius: cam.radius, expected: d / 2 / Math.tan(fov / 2) / 0.8, alpha: cam.alpha, beta: cam.beta,
        part, smaller: d < Math.hypot(...whole.max.map((x, i) => x - whole.min[i])),
      };
    });
    assert.ok(after.part !== null && after.smaller, `a part of the board, not the whole model: ${after.part}`);
    after.target.forEach((x, i) => close(x, after.centre[i], 1e-5));
    close(after.radius, after.expected, 1e-5);
    close(after.alpha, before.alpha, 1e-9);
    close(after.beta, before.beta, 1e-9);
  });
});

describe("model loading", () => {
  const v = sharedPage({ options: { modelUrl: "/fixtures/box.GLB?x=1#y" } });

  test("a path ending in an upper-case extension with a query and a fragment loads", async () => {
    const roots = await v.page.evaluate(() => window.viewer.getScene().meshes.filter((m) => m.name === "__root__").length);
    assert.equal(roots, 1);
  });

  test("a path with no extension loads through the binary glTF loader", async () => {
    const roots = await v.page.evaluate(async () => {
      await window.viewer.loadModel("/fixtures/model");
      return window.viewer.getScene().meshes.filter((m) => m.name === "__root__").length;
    });
    assert.equal(roots, 2);
  });

  test("every imported mesh receives shadows and every one with vertices casts them", async () => {
    const s = await v.page.evaluate(async () => {
      const scene = window.viewer.getScene();
      const known = new Set(scene.meshes);
      await window.viewer.loadModel("/samples/many-parts.glb");
      const imported = scene.meshes.filter((m) => !known.has(m));
      const casters = window.viewer.getShadowGenerator().getShadowMap().renderList;
      const solid = imported.filter((m) => m.getTotalVertices() > 0);
      return {
        count: solid.length,
        receive: imported.every((m) => m.receiveShadows),
        cast: solid.every((m) => casters.includes(m)),
        emptyCasting: casters.some((m) => m.getTotalVertices() === 0),
      };
    });
    assert.ok(s.count > 100, `only ${s.count} parts`);
    assert.deepEqual([s.receive, s.cast, s.emptyCasting], [true, true, false]);
  });
});

describe("a model that fails to load", () => {
  test("leaves the loading screen up", async () => {
    const page = await openViewer(bench, { options: { modelUrl: "/fixtures/broken.glb" }, waitLoaded: false });
    try {
      // The view cube follows the first picture after a failed load too: by then start-up has run its course.
      await page.waitForFunction(() => window.viewer.getEngine().scenes.length === 2, null, { timeout: 60_000 });
      assert.equal(await page.evaluate(() => !!document.getElementById("babylonjsLoadingDiv")), true);
    } finally {
      await page.close();
    }
  });
});
