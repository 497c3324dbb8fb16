// Test page for the view cube on its own: a main scene with the viewer's
// camera and an empty stage, the cube on top, and the overlay wired the way
// the viewer component wires it. Everything tests need hangs off window.cubeTest.
import { Color4, Engine, EngineStore, Matrix, Scene, SolidParticleSystem, Vector3 } from "@babylonjs/core";
import { ViewCube } from "../../src/ViewCube";
import { ViewCubeOverlay } from "../../src/ViewCubeOverlay";
import { ViewerCamera } from "../../src/camera/viewerCamera";
import { limitSoftwareFiltering } from "../../src/softwareRenderer";

// The cube keeps its particle system to itself; catch it as it is built.
const particleSystems: SolidParticleSystem[] = [];
const buildMesh = SolidParticleSystem.prototype.buildMesh;
SolidParticleSystem.prototype.buildMesh = function (this: SolidParticleSystem) {
  particleSystems.push(this);
  return buildMesh.call(this);
};

const container = document.getElementById("host") as HTMLDivElement;
const canvas = document.createElement("canvas");
container.appendChild(canvas);
const params = new URLSearchParams(location.search);
canvas.width = Number(params.get("w") ?? 1000);
canvas.height = Number(params.get("h") ?? 800);
canvas.style.width = `${canvas.width}px`;
canvas.style.height = `${canvas.height}px`;

const engine = new Engine(canvas, true);
limitSoftwareFiltering(engine);
const scene = new Scene(engine);
scene.useRightHandedSystem = true;
scene.clearColor = new Color4(0.2, 0.3, 0.4, 1);
const camera = new ViewerCamera(scene, canvas, true);
scene.activeCamera = camera;

const calls: { name: string; args: unknown[] }[] = [];
const record = (name: string) => (...args: unknown[]) => { calls.push({ name, args }); };
const projectionSets: boolean[] = [];
const overlay = new ViewCubeOverlay(
  container,
  (ortho) => {
    projectionSets.push(ortho);
    if (ortho !== camera.isOrthographic()) camera.toggleCameraMode();
  },
  () => camera.isOrthographic(),
);
const cube = ViewCube.createViewCube(scene, camera, engine, {
  onTooltip: (text, x, y) => { record("onTooltip")(text, x, y); overlay.onTooltip(text, x, y); },
  onHomeClick: record("onHomeClick"),
  onFitClick: record("onFitClick"),
  onViewModeClick: (x, y) => { record("onViewModeClick")(x, y); overlay.onViewModeClick(x, y); },
});
const cubeScene = cube.cubeScene;
const cubeState = cube.state;
const lastCreated = EngineStore.LastCreatedScene;

let frames = 0;
scene.onAfterRenderObservable.add(() => { frames++; });
engine.runRenderLoop(() => scene.render());

function setSize(w: number, h: number): void {
  canvas.style.width = `${w}px`;
  canvas.style.height = `${h}px`;
  canvas.width = w;
  canvas.height = h;
  engine.resize();
}

/** Screen position (canvas CSS pixels) of a cube-scene point. */
function projectOnCube(p: { x: number; y: number; z: number }) {
  const cam = cubeScene.activeCamera!;
  const W = engine.getRenderWidth();
  const H = engine.getRenderHeight();
  const vp = cam.viewport;
  const screenVp = { x: vp.x * W, y: (1 - vp.y - vp.height) * H, width: vp.width * W, height: vp.height * H };
  const s = Vector3.Project(new Vector3(p.x, p.y, p.z), Matrix.Identity(), cubeScene.getTransformMatrix(), screenVp as never);
  return { x: s.x, y: s.y };
}

/**
 * Counts pixels of the next drawn frame (cube included) inside a rectangle
 * (canvas pixels, top-left origin) whose colour is not `rgb`.
 */
function countPixelsUnlike(rgb: number[], rect: [number, number, number, number]): Promise<number> {
  return new Promise((resolve) => {
    scene.onAfterRenderObservable.addOnce(() => {
      const gl = (engine as unknown as { _gl: WebGL2RenderingContext })._gl;
      const [x0, y0, x1, y1] = rect;
      const w = x1 - x0;
      const h = y1 - y0;
      const px = new Uint8Array(w * h * 4);
      gl.readPixels(x0, canvas.height - y1, w, h, gl.RGBA, gl.UNSIGNED_BYTE, px);
      let n = 0;
      for (let i = 0; i < px.length; i += 4) {
        if (rgb.some((c, k) => Math.abs(px[i + k] - c) > 8)) n++;
      }
      resolve(n);
    });
  });
}

/** RGBA of the next drawn frame at each point (canvas pixels, top-left origin), as the GL canvas holds it. */
function pixelsAt(points: { x: number; y: number }[]): Promise<number[][]> {
  return new Promise((resolve) => {
    scene.onAfterRenderObservable.addOnce(() => {
      const gl = (engine as unknown as { _gl: WebGL2RenderingContext })._gl;
      const px = new Uint8Array(4);
      resolve(points.map(({ x, y }) => {
        gl.readPixels(Math.floor(x), canvas.height - 1 - Math.floor(y), 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
        return Array.from(px);
      }));
    });
  });
}

(window as unknown as Record<string, unknown>).cubeTest = {
  engine, scene, camera, cubeScene, cubeState, overlay, particleSystems, ViewCube, calls, projectionSets, lastCreated, container, Vector3,
  frames: () => frames, projectOnCube, countPixelsUnlike, pixelsAt, setSize,
};
