// The viewer camera in a real browser: named views, projection frame,
// pinch zoom, keyboard flying, panning, bounds and the stored preference.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { BACKGROUND, openViewer, readCanvas, startBench, takeOverRendering } from "./viewerHarness.mjs";

// Most tests share one mounted viewer (opening one is slow on a software
// renderer); each starts from a reset pose with the render loop running.
let bench;
let shared;
before(async () => {
  bench = await startBench();
  shared = await openViewer(bench, { width: 800, height: 400 });
  await shared.evaluate(() => {
    window.animationsDone = async (cam) => {
      while (cam.getScene().getAnimatableByTarget(cam)) await new Promise((r) => setTimeout(r, 20));
    };
  });
});
after(async () => { await bench?.close(); });

const close = (actual, expected, eps = 1e-6) =>
  assert.ok(Math.abs(actual - expected) <= eps, `expected ${expected}, got ${actual}`);

async function withViewer(opts, fn) {
  const page = await openViewer(bench, opts);
  try {
    return await fn(page);
  } finally {
    await page.close();
  }
}

// The shared viewer, back at a known pose with the engine's inputs attached.
async function withShared(fn) {
  await shared.evaluate(() => {
    const v = window.viewer;
    const cam = v.getCamera();
    const scene = v.getScene();
    const engine = v.getEngine();
    scene.stopAnimation(cam);
    cam.animations = [];
    cam.disableBounds();
    v.setProjectionMode(false);
    cam.detachControl();
    cam.attachControl(scene.getEngine().getRenderingCanvas(), true);
    for (const key of Object.keys(cam.keysPressed)) cam.keysPressed[key] = false;
    cam.lowerRadiusLimit = null;
    cam.upperRadiusLimit = null;
    cam.setPinchZoomMultiplier(1);
    cam.setTarget(new Qorin3DViewer.BABYLON.Vector3(0, 0, 0));
    cam.alpha = Math.PI / 2;
    cam.beta = Math.PI / 4;
    cam.radius = 100;
    engine.stopRenderLoop();
    engine.runRenderLoop(() => scene.render());
  });
  return fn(shared);
}

// Runs first, while the shared viewer is still as it started (no model framed).
describe("start state", () => {
  test("the camera starts with its engine settings, pose and a hidden blue indicator", async () => {
    const s = await shared.evaluate(() => {
      const c = window.viewer.getCamera();
      const m = c.sphere.material;
      return {
        settings: [c.allowUpsideDown, c.panningSensibility, c.panningInertia, c.invertRotation, c.panningAxis.asArray(),
          c.inertia, c.angularSensibilityX, c.angularSensibilityY, c.lowerAlphaLimit, c.lowerBetaLimit,
          c.lowerRadiusLimit, c.upperRadiusLimit, c.wheelDeltaPercentage, c.zoomToMouseLocation],
        pose: [c.alpha, c.beta, c.radius, c.target.asArray(), c.minZ],
        speeds: [c.getOrbitSpeed(), c.getMoveSpeed(), c.panSpeed, c.getPinchZoomMultiplier()],
        off: [c.enforceBounds, c.getClickToSetRotationPoint()],
        indicator: [c.sphere.name, c.sphere.isVisible, m.name, m.emissiveColor.asArray()],
      };
    });
    assert.deepEqual(s.settings, [true, 0, 0, false, [1, 1, 0], 0.1, 500, 500, -100, -100, -100, 2700, 0.1, true]);
    assert.deepEqual(s.pose, [Math.PI / 2, Math.PI / 4, 2500, [0, 0, 140], 2.5]);
    assert.deepEqual(s.speeds, [0.005, 2, 1, 1]);
    assert.deepEqual(s.off, [false, false]);
    assert.deepEqual(s.indicator, ["arcRotateIndicatorSphere", false, "rotationSphereMaterial", [0, 0.38, 0.94]]);
  });
});

describe("named views", () => {
  test("each orientation of the change-view event turns to its corner angles in half a second", async () => {
    const cases = [
      ["top_front_right", Math.PI / 4],
      ["top_front_left", -5 * Math.PI / 4],
      ["top_back_right", -Math.PI / 4],
      ["top_back_left", -3 * Math.PI / 4],
    ];
    await withShared(async (page) => {
      for (const [orientation, alpha] of cases) {
        const end = await page.evaluate(async (orientation) => {
          const cam = window.viewer.getCamera();
          cam.alpha = 0.3;
          cam.beta = 1.2;
          window.dispatchEvent(new CustomEvent("camera:change_view", { detail: { orientation } }));
          const anim = cam.animations.find((a) => a.name === "alphaAnimation");
          const keys = anim.getKeys();
          await window.animationsDone(cam);
          return { lastFrame: keys[1].frame, alpha: cam.alpha, beta: cam.beta };
        }, orientation);
        assert.equal(end.lastFrame, 30, orientation);
        const norm = (a) => a - 2 * Math.PI * Math.floor((a + Math.PI) / (2 * Math.PI));
        close(norm(end.alpha), norm(alpha), 1e-4);
        close(end.beta, Math.acos(1 / Math.sqrt(3)), 1e-4);
      }
    });
  });

  test("the top view keeps alpha and brings beta to zero; unknown orientations are ignored", async () => {
    await withShared(async (page) => {
      const result = await page.evaluate(async () => {
        const cam = window.viewer.getCamera();
        cam.alpha = 0.7;
        cam.beta = 1.1;
        cam.animations = [];
        window.dispatchEvent(new CustomEvent("camera:change_view", { detail: { orientation: "bottom" } }));
        window.dispatchEvent(new CustomEvent("camera:change_view"));
        const ignored = cam.animations.length === 0;
        window.dispatchEvent(new CustomEvent("camera:change_view", { detail: { orientation: "top" } }));
        await window.animationsDone(cam);
        return { ignored, alpha: cam.alpha, beta: cam.beta };
      });
      assert.ok(result.ignored);
      close(result.alpha, 0.7, 1e-9);
      close(result.beta, 0, 1e-9);
    });
  });

  test("a turn from alpha 3 to alpha -3 goes through pi, not through zero", async () => {
    await withShared(async (page) => {
      const samples = await page.evaluate(async () => {
        const cam = window.viewer.getCamera();
        cam.alpha = 3;
        cam.rotateToCubeAngle(-3, cam.beta, 0.5);
        const seen = [];
        while (cam.getScene().getAnimatableByTarget(cam)) {
          seen.push(cam.alpha);
          await new Promise((r) => requestAnimationFrame(r));
        }
        seen.push(cam.alpha);
        return seen;
      });
      for (const a of samples) assert.ok(a >= 3 - 1e-9 && a <= 2 * Math.PI - 3 + 1e-9, `alpha ${a} left the short arc`);
      close(samples.at(-1), 2 * Math.PI - 3, 1e-6);
    });
  });
});

describe("projection", () => {
  test("orthographic at radius 10 on a 2:1 canvas frames 20 by 10 with planes at -200 and 200", async () => {
    await withShared(async (page) => {
      await takeOverRendering(page);
      const frame = await page.evaluate(() => {
        const cam = window.viewer.getCamera();
        window.viewer.setProjectionMode(true);
        cam.radius = 10;
        window.viewer.getScene().render();
        return [cam.orthoLeft, cam.orthoRight, cam.orthoBottom, cam.orthoTop, cam.minZ, cam.maxZ, window.viewer.getProjectionMode()];
      });
      assert.deepEqual(frame, [-10, 10, -5, 5, -200, 200, "orthographic"]);
    });
  });

  test("in perspective the near plane is a thousandth of the radius after every frame", async () => {
    await withShared(async (page) => {
      await takeOverRendering(page);
      const near = await page.evaluate(() => {
        const cam = window.viewer.getCamera();
        cam.radius = 321;
        cam.minZ = 5;
        window.viewer.getScene().render();
        return cam.minZ;
      });
      close(near, 0.321, 1e-12);
    });
  });

  test("the stored preference decides the start projection unless orthographic is asked for", async () => {
    const cases = [
      [{ qorin_camera_mode: "orthographic" }, { initialViewMode: "perspective" }, "orthographic"],
      [{ qorin_camera_mode: "perspective" }, { initialViewMode: "orthographic" }, "orthographic"],
      [{ qorin_camera_mode: "something" }, {}, "perspective"],
    ];
    for (const [storage, options, expected] of cases) {
      await withViewer({ storage, options }, async (page) => {
        const state = await page.evaluate(() => ({
          mode: window.viewer.getProjectionMode(),
          stored: localStorage.getItem("qorin_camera_mode"),
        }));
        assert.equal(state.mode, expected, JSON.stringify({ storage, options }));
        assert.equal(state.stored, storage?.qorin_camera_mode ?? null, "opening and a host page's call write no preference");
      });
    }
  });
});

// Sets a known pose with the engine's own wheel zoom out of the way.
async function prepareForWheel(page, { orthographic }) {
  await takeOverRendering(page);
  await page.evaluate((orthographic) => {
    const cam = window.viewer.getCamera();
    cam.inputs.attached.mousewheel.detachControl();
    window.viewer.setProjectionMode(orthographic);
    cam.lowerRadiusLimit = null;
    cam.upperRadiusLimit = null;
    cam.setTarget(new Qorin3DViewer.BABYLON.Vector3(0, 0, 0));
    cam.alpha = Math.PI / 2;
    cam.beta = Math.PI / 3;
    cam.radius = 10;
    window.viewer.getScene().render();
  }, orthographic);
}

async function ctrlWheel(page, x, y, deltaY, ctrlKey = true) {
  return page.evaluate(({ x, y, deltaY, ctrlKey }) => {
    const canvas = document.querySelector(".viewer-container canvas");
    const rect = canvas.getBoundingClientRect();
    const evt = new WheelEvent("wheel", {
      deltaY, ctrlKey, clientX: rect.left + x, clientY: rect.top + y, bubbles: true, cancelable: true,
    });
    canvas.dispatchEvent(evt);
    const cam = window.viewer.getCamera();
    const right = cam.getDirection(Qorin3DViewer.BABYLON.Vector3.Right());
    return { prevented: evt.defaultPrevented, radius: cam.radius, target: cam.target.asArray(), right: right.asArray() };
  }, { x, y, deltaY, ctrlKey });
}

describe("Ctrl-wheel zoom", () => {
  test("deltaY -10 divides the radius by 1.1 and pulls the target 1/11 toward the point under the pointer", async () => {
    await withShared(async (page) => {
      await prepareForWheel(page, { orthographic: true });
      // A quarter of the width right of centre is half the half-width: 5 units right.
      const after = await ctrlWheel(page, 600, 200, -10);
      assert.ok(after.prevented);
      close(after.radius, 10 / 1.1, 1e-9);
      const moved = after.target;
      const expected = after.right.map((r) => (r * 5) / 11);
      moved.forEach((v, i) => close(v, expected[i], 1e-6));
    });
  });

  test("in perspective the pointer at the centre zooms straight in", async () => {
    await withShared(async (page) => {
      await prepareForWheel(page, { orthographic: false });
      const after = await ctrlWheel(page, 400, 200, -10);
      close(after.radius, 10 / 1.1, 1e-9);
      // Only float32 matrix rounding moves it.
      after.target.forEach((v) => close(v, 0, 1e-4));
    });
  });

  test("the multiplier scales the step and the radius limits hold", async () => {
    await withShared(async (page) => {
      await prepareForWheel(page, { orthographic: false });
      await page.evaluate(() => window.viewer.getCamera().setPinchZoomMultiplier(2));
      close((await ctrlWheel(page, 400, 200, 10)).radius, 10 / 0.8, 1e-9);
      await page.evaluate(() => { window.viewer.getCamera().lowerRadiusLimit = 12; });
      close((await ctrlWheel(page, 400, 200, -20)).radius, 12, 1e-9);
    });
  });

  test("without Ctrl the wheel is left to the engine and the page", async () => {
    await withShared(async (page) => {
      await prepareForWheel(page, { orthographic: false });
      const after = await ctrlWheel(page, 600, 100, -10, false);
      assert.equal(after.prevented, false);
      close(after.radius, 10, 1e-12);
    });
  });

  test("the pinch multiplier is kept within 0.5 and 20", async () => {
    await withShared(async (page) => {
      const values = await page.evaluate(() => {
        const cam = window.viewer.getCamera();
        return [0.1, 3, 50].map((v) => { cam.setPinchZoomMultiplier(v); return cam.getPinchZoomMultiplier(); });
      });
      assert.deepEqual(values, [0.5, 3, 20]);
    });
  });
});

// Holds `keys`, draws `frames` frames and returns how far the target moved.
async function flyFrames(page, keys, frames) {
  await page.focus(".viewer-container canvas");
  const start = await page.evaluate(() => window.viewer.getCamera().target.asArray());
  for (const key of keys) await page.keyboard.down(key);
  const end = await page.evaluate((frames) => {
    for (let i = 0; i < frames; i++) window.viewer.getScene().render();
    return window.viewer.getCamera().target.asArray();
  }, frames);
  for (const key of keys) await page.keyboard.up(key);
  return end.map((v, i) => v - start[i]);
}

const length = (v) => Math.hypot(...v);

describe("keyboard", () => {
  test("w moves forward on the ground plane by moveSpeed x radius / 100 per frame; s cancels it; d keeps the speed", async () => {
    await withShared(async (page) => {
      await takeOverRendering(page);
      await page.evaluate(() => {
        const cam = window.viewer.getCamera();
        cam.radius = 50;
        cam.lowerRadiusLimit = null;
        cam.upperRadiusLimit = null;
        window.viewer.getScene().render();
      });
      const forward = await flyFrames(page, ["w"], 5);
      close(length(forward), 5 * 2 * 50 / 100, 1e-6);
      close(forward[2], 0, 1e-9);
      const none = await flyFrames(page, ["w", "s"], 5);
      close(length(none), 0, 1e-9);
      const diagonal = await flyFrames(page, ["w", "d"], 5);
      close(length(diagonal), 5, 1e-6);
      const cos = (forward[0] * diagonal[0] + forward[1] * diagonal[1]) / (length(forward) * length(diagonal));
      close(cos, Math.SQRT1_2, 1e-6);
      const up = await flyFrames(page, ["e"], 2);
      assert.deepEqual(up.map((v) => Math.round(v * 1e6) / 1e6), [0, 0, 2]);
    });
  });

  test("Caps Lock quarters the spin and move speeds and restores them when pressed again", async () => {
    await withShared(async (page) => {
      await takeOverRendering(page);
      await page.focus(".viewer-container canvas");
      const speeds = async () => page.evaluate(() => {
        const cam = window.viewer.getCamera();
        return [cam.getOrbitSpeed(), cam.getMoveSpeed(), cam.precisionMode];
      });
      await page.keyboard.press("CapsLock");
      assert.deepEqual(await speeds(), [0.00125, 0.5, true]);
      await page.evaluate(() => { window.viewer.getCamera().radius = 100; });
      close(length(await flyFrames(page, ["w"], 4)), 4 * 0.5, 1e-6);
      await page.keyboard.press("CapsLock");
      assert.deepEqual(await speeds(), [0.005, 2, false]);
    });
  });

  test("holding Space spins alpha by the orbit speed each animation frame and shows the indicator", async () => {
    await withShared(async (page) => {
      await takeOverRendering(page);
      await page.focus(".viewer-container canvas");
      const start = await page.evaluate(() => window.viewer.getCamera().alpha);
      await page.keyboard.down(" ");
      const during = await page.evaluate(async () => {
        for (let i = 0; i < 10; i++) await new Promise((r) => requestAnimationFrame(r));
        const cam = window.viewer.getCamera();
        return { alpha: cam.alpha, shown: cam.sphere.isVisible };
      });
      await page.keyboard.up(" ");
      const after = await page.evaluate(async () => {
        const cam = window.viewer.getCamera();
        const alpha = cam.alpha;
        for (let i = 0; i < 5; i++) await new Promise((r) => requestAnimationFrame(r));
        return { stillSpinning: cam.alpha !== alpha, shown: cam.sphere.isVisible };
      });
      const steps = (during.alpha - start) / 0.005;
      assert.ok(steps >= 5, `only ${steps} spin steps`);
      close(steps, Math.round(steps), 1e-6);
      assert.ok(during.shown);
      assert.deepEqual(after, { stillSpinning: false, shown: false });
    });
  });
});

describe("pointer", () => {
  // The point under the pointer stays under it, whatever the pane's size and the projection.
  test("a right-drag of 100 pixels moves what is under the pointer 100 pixels, in any pane and projection", async () => {
    for (const [width, height, orthographic] of [[800, 400, false], [360, 300, false], [800, 400, true], [360, 300, true]]) {
      await withViewer({ width, height }, async (page) => {
        await takeOverRendering(page);
        const onScreen = () => page.evaluate(() => {
          const { viewer } = window;
          const cam = viewer.getCamera();
          const scene = viewer.getScene();
          const engine = viewer.getEngine();
          const { Vector3 } = Qorin3DViewer.BABYLON;
          scene.render();
          // In CSS pixels, as the pointer moves: while the view moves on a
          // software renderer the canvas draws at half its resolution.
          const canvas = engine.getRenderingCanvas();
          const viewport = cam.viewport.toGlobal(canvas.clientWidth, canvas.clientHeight);
          const identity = scene.getTransformMatrix().clone().invert().multiply(scene.getTransformMatrix());
          const p = Vector3.Project(window.anchor, identity, scene.getTransformMatrix(), viewport);
          return [p.x, p.y];
        });
        await page.evaluate((orthographic) => {
          const cam = window.viewer.getCamera();
          cam.inputs.attached.pointers.detachControl();
          window.viewer.setProjectionMode(orthographic);
          cam.radius = 500;
          window.anchor = cam.target.clone();
        }, orthographic);
        const [x0, y0] = await onScreen();
        const box = await page.locator("canvas").boundingBox();
        await page.mouse.move(box.x + 100, box.y + 100);
        await page.mouse.down({ button: "right" });
        for (let step = 1; step <= 10; step++) await page.mouse.move(box.x + 100 + 10 * step, box.y + 100 - 4 * step);
        await page.mouse.up({ button: "right" });
        const [x1, y1] = await onScreen();
        const label = `${width}x${height} ${orthographic ? "orthographic" : "perspective"}`;
        assert.ok(Math.abs(x1 - x0 - 100) <= 0.5 && Math.abs(y1 - y0 + 40) <= 0.5, `${label}: moved ${x1 - x0}, ${y1 - y0}`);
      });
    }
  });

  test("Shift+Alt on empty space leaves the target; on a part it glides there without changing the radius", async () => {
    await withShared(async (page) => {
      await page.evaluate(() => {
        const { MeshBuilder } = Qorin3DViewer.BABYLON;
        const box = MeshBuilder.CreateBox("part", { size: 20 }, window.viewer.getScene());
        box.position.set(30, 0, 0);
        window.viewer.addContentRoot(box);
        const cam = window.viewer.getCamera();
        cam.inputs.attached.pointers.detachControl();
        cam.setTarget(new Qorin3DViewer.BABYLON.Vector3(30, 0, 0));
        cam.radius = 200;
      });
      await page.keyboard.down("Shift");
      await page.keyboard.down("Alt");
      await page.mouse.click(20, 20);
      const still = await page.evaluate(() => window.viewer.getCamera().target.asArray());
      assert.deepEqual(still.map((v) => Math.round(v * 1e6) / 1e6), [30, 0, 0]);
      await page.mouse.move(400, 200);
      await page.mouse.down();
      const glided = await page.evaluate(async () => {
        const cam = window.viewer.getCamera();
        await window.animationsDone(cam);
        return { target: cam.target.asArray(), radius: cam.radius, indicator: cam.sphere.isVisible };
      });
      await page.mouse.up();
      await page.keyboard.up("Alt");
      await page.keyboard.up("Shift");
      close(glided.radius, 200, 1e-6);
      assert.ok(glided.indicator);
      // The picked point lies on the surface of the box: 10 from its centre along some axis.
      close(Math.max(Math.abs(glided.target[0] - 30), Math.abs(glided.target[1]), Math.abs(glided.target[2])), 10, 1e-3);
      const hidden = await page.evaluate(() => window.viewer.getCamera().sphere.isVisible);
      assert.equal(hidden, false);
    });
  });
});

// A 20-unit box at (30, 0, 0) under the pointer at the canvas centre, with the
// engine's own drag handling out of the way.
async function aimAtPart(page, radius) {
  return page.evaluate((radius) => {
    const { MeshBuilder, Vector3 } = Qorin3DViewer.BABYLON;
    const viewer = window.viewer;
    const scene = viewer.getScene();
    if (!scene.getMeshByName("part")) {
      const box = MeshBuilder.CreateBox("part", { size: 20 }, scene);
      box.position.set(30, 0, 0);
      viewer.addContentRoot(box);
    }
    const cam = viewer.getCamera();
    cam.inputs.attached.pointers.detachControl();
    cam.setTarget(new Vector3(30, 0, 0));
    cam.radius = radius;
    scene.render();
    return scene.pick(400, 200).pickedPoint.asArray();
  }, radius);
}

// Resolves on the first animation frame in which the target has left `from`.
const untilTargetMoves = (page, from) => page.evaluate(async (from) => {
  const cam = window.viewer.getCamera();
  while (cam.target.asArray().every((v, i) => Math.abs(v - from[i]) < 1e-9)) {
    await new Promise((r) => requestAnimationFrame(r));
  }
}, from);

describe("glides to a picked point", () => {
  test("a Shift+Alt glide shows the indicator twice as large, and releasing early stops it part way", async () => {
    await withShared(async (page) => {
      const end = await aimAtPart(page, 200);
      // Frames are drawn by hand, each 16 ms of animation, so the release
      // lands a known way into the half-second glide.
      await takeOverRendering(page);
      const render = (n) => page.evaluate((n) => {
        const scene = window.viewer.getScene();
        scene.useConstantAnimationDeltaTime = true;
        for (let i = 0; i < n; i++) scene.render();
        return window.viewer.getCamera().target.asArray();
      }, n);
      await page.mouse.move(400, 200);
      await page.keyboard.down("Shift");
      await page.keyboard.down("Alt");
      await page.mouse.down();
      const scale = await page.evaluate(() => window.viewer.getCamera().sphere.scaling.x);
      await render(8);
      await page.mouse.up();
      await page.keyboard.up("Alt");
      await page.keyboard.up("Shift");
      const released = await page.evaluate(() => window.viewer.getCamera().target.asArray());
      const later = await render(40);
      const state = await page.evaluate(() => {
        const cam = window.viewer.getCamera();
        cam.getScene().useConstantAnimationDeltaTime = false;
        return { indicator: cam.sphere.isVisible, radius: cam.radius };
      });
      close(scale, 2 * 200 / 100, 1e-9);
      assert.notDeepEqual(released, [30, 0, 0], "the glide had begun");
      assert.deepEqual(later, released, "the glide does not go on after the release");
      const left = Math.hypot(...end.map((v, i) => v - later[i]));
      assert.ok(left > 1e-3, "the glide stopped short of the picked point");
      assert.equal(state.indicator, false);
      close(state.radius, 200, 1e-6);
    });
  });

  test("with click-to-set on, a held press glides to the picked point after the delay with the indicator at its usual size", async () => {
    await withShared(async (page) => {
      const end = await aimAtPart(page, 300);
      await page.evaluate(() => window.viewer.getCamera().setClickToSetRotationPoint(true, 150));
      try {
        await page.mouse.move(400, 200);
        await page.mouse.down();
        const pending = await page.evaluate(() => window.viewer.getCamera().target.asArray());
        await untilTargetMoves(page, [30, 0, 0]);
        const gliding = await page.evaluate(async () => {
          const cam = window.viewer.getCamera();
          const scale = cam.sphere.scaling.x;
          await window.animationsDone(cam);
          return { scale, target: cam.target.asArray(), radius: cam.radius };
        });
        await page.mouse.up();
        assert.deepEqual(pending, [30, 0, 0], "nothing moves before the delay");
        close(gliding.scale, 300 / 100, 1e-9);
        gliding.target.forEach((v, i) => close(v, end[i], 1e-6));
        close(gliding.radius, 300, 1e-6);
      } finally {
        await page.evaluate(() => window.viewer.getCamera().setClickToSetRotationPoint(false));
      }
    });
  });
});

describe("rotation indicator", () => {
  test("the hidden indicator does not hold up the scene's readiness, and once shown it is drawn", async () => {
    await withViewer({ width: 400, height: 300 }, async (page) => {
      await takeOverRendering(page);
      const before = await page.evaluate(() => {
        const cam = window.viewer.getCamera();
        return { ready: window.viewer.getScene().isReady(), compiled: Boolean(cam.sphere.subMeshes[0].effect) };
      });
      assert.deepEqual(before, { ready: true, compiled: false });
      const hidden = await readCanvas(page, "centre");
      await page.evaluate(async () => {
        const cam = window.viewer.getCamera();
        cam.sphere.position.copyFrom(cam.target);
        cam.sphere.scaling.setAll(cam.radius / 10);
        cam.sphere.isVisible = true;
        await window.viewer.getScene().whenReadyAsync();
      });
      const shown = await readCanvas(page, "centre");
      const offBackground = (rgba) => Math.max(...rgba.slice(0, 3).map((v, i) => Math.abs(v - BACKGROUND[i])));
      assert.ok(offBackground(hidden) < 8, `hidden, the centre is ${hidden}`);
      assert.ok(offBackground(shown) > 40, `shown, the centre is still ${shown}`);
    });
  });

  test("a middle-button turn by the engine shows the indicator at the target until the button is released", async () => {
    await withShared(async (page) => {
      const frames = (n) => page.evaluate(async (n) => {
        for (let i = 0; i < n; i++) await new Promise((r) => requestAnimationFrame(r));
        const cam = window.viewer.getCamera();
        return { shown: cam.sphere.isVisible, at: cam.sphere.position.subtract(cam.target).length(), marked: cam.isMiddleMouseRotating };
      }, n);
      await page.mouse.move(300, 200);
      await page.mouse.down({ button: "middle" });
      for (let x = 310; x <= 400; x += 10) {
        await page.mouse.move(x, 200);
        await frames(1);
      }
      const during = await frames(2);
      await page.mouse.up({ button: "middle" });
      const after = await frames(3);
      assert.deepEqual(during, { shown: true, at: 0, marked: true });
      assert.deepEqual({ shown: after.shown, marked: after.marked }, { shown: false, marked: false });
    });
  });
});

describe("target bounds", () => {
  test("setting bounds clamps the target at once and every frame until they are switched off", async () => {
    await withShared(async (page) => {
      await takeOverRendering(page);
      const result = await page.evaluate(() => {
        const { Vector3 } = Qorin3DViewer.BABYLON;
        const cam = window.viewer.getCamera();
        const scene = window.viewer.getScene();
        cam.setTarget(new Vector3(5, -5, 0));
        scene.render();
        const position = cam.position.asArray();
        cam.setTargetBounds(-1, 1, undefined, undefined, 0, 2);
        const clamped = cam.target.asArray();
        const kept = cam.position.asArray();
        cam.target.x = -4;
        scene.render();
        const perFrame = cam.target.asArray();
        cam.disableBounds();
        cam.target.x = -4;
        scene.render();
        return { position, clamped, kept, perFrame, free: cam.target.asArray() };
      });
      assert.deepEqual(result.clamped, [1, -5, 0]);
      result.kept.forEach((v, i) => close(v, result.position[i], 1e-6));
      assert.deepEqual(result.perFrame, [-1, -5, 0]);
      assert.deepEqual(result.free, [-4, -5, 0]);
    });
  });
});

describe("animated moves", () => {
  test("moveCamTo reaches target, radius and angles and resolves at the end", async () => {
    await withShared(async (page) => {
      const pose = await page.evaluate(async () => {
        const cam = window.viewer.getCamera();
        await cam.moveCamTo(0, 0, 0, 1, 2, 3, 40, 0.5, 0.6, 60, 12);
        return [...cam.target.asArray(), cam.radius, cam.alpha, cam.beta];
      });
      [1, 2, 3, 40, 0.5, 0.6].forEach((v, i) => close(pose[i], v, 1e-6));
    });
  });

  test("a glide of the target keeps the radius all the way", async () => {
    await withShared(async (page) => {
      const radii = await page.evaluate(async () => {
        const cam = window.viewer.getCamera();
        cam.radius = 300;
        const seen = [];
        cam.moveCamTargetTo(50, 60, 70, 60, 20);
        while (cam.getScene().getAnimatableByTarget(cam)) {
          await new Promise((r) => requestAnimationFrame(r));
          seen.push(cam.radius);
        }
        return { seen, target: cam.target.asArray() };
      });
      for (const r of radii.seen) close(r, 300, 1e-9);
      assert.deepEqual(radii.target, [50, 60, 70]);
    });
  });

  test("getCameraCoords writes a moveCamTo call with the current pose", async () => {
    await withShared(async (page) => {
      const text = await page.evaluate(() => {
        const cam = window.viewer.getCamera();
        cam.teleportCamTo(0, 0, 0, 1, 2, 3, 10, 0.25, 0.5);
        return cam.getCameraCoords();
      });
      assert.match(text, /^Camera\.moveCamTo\(0, 0, 0\b/);
      assert.match(text, /1, 2, 3 \/\* target \*\//);
      assert.match(text, /60, 60 \/\* fps, frames \*\/\);$/);
    });
  });
});
