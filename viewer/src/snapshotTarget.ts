// Draws the scene once into an offscreen target through a camera of its own,
// on the spot: it neither waits for nor holds back the page's own frames,
// so it works the same whether the page draws every frame or on demand.
import { Camera, Constants, RenderTargetTexture, Scene, Texture } from "./babylon";

// How often a target that is not ready yet is looked at again, and for how long.
const READY_CHECK_MS = 16;
const READY_LIMIT_MS = 30_000;

interface RenderTargetEngine {
  _currentRenderTarget: { width: number; height: number } | null;
}

/** An offscreen colour target of the given size, drawn with `samples` per pixel. */
function createTarget(scene: Scene, width: number, height: number, samples: number): RenderTargetTexture {
  const target = new RenderTargetTexture(
    "snapshot", { width, height }, scene, false, false, Constants.TEXTURETYPE_UNSIGNED_BYTE, false,
    Texture.BILINEAR_SAMPLINGMODE, undefined, false, undefined, undefined, undefined, samples,
  );
  target.renderSprites = false;
  target.forceLayerMaskCheck = true;
  return target;
}

// The last picture's target, kept for the next one of the same size: a new
// target is a new render pass, for which every mesh is made ready again, and
// memory for a software renderer to allocate and clear. Let go once no
// picture has been asked for a while, so a page that took one picture does
// not hold its buffers for good.
const KEEP_TARGET_MS = 60_000;
let kept: { target: RenderTargetTexture; width: number; height: number; samples: number } | null = null;
let release: ReturnType<typeof setTimeout> | undefined;

function dropKept(): void {
  kept?.target.dispose();
  kept = null;
}

/**
 * The target for a picture of this size, with every mesh of the scene on its
 * list; the same one as last time when the size and scene are the same.
 */
export function targetFor(scene: Scene, width: number, height: number, samples: number): RenderTargetTexture {
  clearTimeout(release);
  const same = kept && kept.width === width && kept.height === height && kept.samples === samples &&
    kept.target.getScene() === scene && !scene.isDisposed;
  if (!same) {
    dropKept();
    kept = { target: createTarget(scene, width, height, samples), width, height, samples };
  }
  const { target } = kept!;
  target.renderList = scene.meshes.slice();
  return target;
}

/** The picture is done with its target: it is kept for a while for the next one. */
export function targetDone(target: RenderTargetTexture): void {
  // The list holds the meshes of the model drawn; a reloaded one must not stay behind it.
  target.renderList = [];
  if (kept?.target !== target) return void target.dispose();
  clearTimeout(release);
  release = setTimeout(dropKept, KEEP_TARGET_MS);
}

/**
 * Resolves once every mesh can be drawn into `target` (shaders compiled,
 * textures in). Waits on the page's event loop, never on its frames.
 */
export function whenReady(target: RenderTargetTexture, camera: Camera): Promise<void> {
  const deadline = performance.now() + READY_LIMIT_MS;
  return new Promise((resolve, reject) => {
    const check = () => {
      if (target.isReadyForRendering() && camera.isReady(true)) return resolve();
      if (performance.now() > deadline) return reject(new Error("the scene was not ready to draw within 30 s"));
      setTimeout(check, READY_CHECK_MS);
    };
    check();
  });
}

interface RefreshCounter {
  _objectRenderer?: { _currentRefreshId: number };
}

// A shadow map drawn once and kept is told to draw again after the frame
// that follows a change of its casters (a reloaded model): a picture drawn
// in that frame shows the shadow of the model that was there before.
function shadowMapDue(scene: Scene): boolean {
  return scene.lights.some((light) => {
    const map = light.getShadowGenerator()?.getShadowMap() as RefreshCounter | null | undefined;
    return map?._objectRenderer?._currentRefreshId === -1;
  });
}

/**
 * Draws the scene into `target` through `camera`, twice when a shadow map
 * turns out to have been due for drawing again. Everything the page's own
 * frames rely on is put back before this returns, so no frame of the page
 * can see the snapshot's camera or size.
 */
export function drawInto(scene: Scene, camera: Camera, target: RenderTargetTexture): void {
  drawOnce(scene, camera, target);
  if (shadowMapDue(scene)) drawOnce(scene, camera, target);
}

// The view cube's scene is drawn onto the canvas after each frame of the
// page's scene, and so after a picture's drawing too: work the picture does
// not show, and a canvas that then holds the cube alone, since the page's
// own view is not drawn on it. The other scenes of the engine wait.
function silenceOtherScenes(scene: Scene): () => void {
  const others = scene.getEngine().scenes.filter((other) => other !== scene && !Object.prototype.hasOwnProperty.call(other, "render"));
  for (const other of others) other.render = () => undefined;
  return () => {
    for (const other of others) delete (other as { render?: unknown }).render;
  };
}

function drawOnce(scene: Scene, camera: Camera, target: RenderTargetTexture): void {
  const engine = scene.getEngine();
  const { width, height } = target.getSize();
  // Aspect ratios and some passes ask the engine for the size they draw at.
  const renderWidth = engine.getRenderWidth;
  const renderHeight = engine.getRenderHeight;
  const current = () => (engine as unknown as RenderTargetEngine)._currentRenderTarget;
  engine.getRenderWidth = (useScreen = false) => (!useScreen && current()?.width) || width;
  engine.getRenderHeight = (useScreen = false) => (!useScreen && current()?.height) || height;
  const resized = () => {
    if (engine.onResizeObservable.hasObservers()) engine.onResizeObservable.notifyObservers(engine);
  };
  resized();
  const { activeCamera, activeCameras, spritesEnabled, meshes } = scene;
  const output = camera.outputRenderTarget;
  const restoreOthers = silenceOtherScenes(scene);
  try {
    scene.incrementRenderId();
    scene.resetCachedMaterial();
    scene.activeCamera = camera;
    scene.activeCameras = null;
    scene.spritesEnabled = false;
    scene.meshes = target.renderList ?? meshes;
    camera.outputRenderTarget = target;
    scene.render();
  } finally {
    scene.activeCamera = activeCamera;
    scene.activeCameras = activeCameras;
    scene.spritesEnabled = spritesEnabled;
    scene.meshes = meshes;
    camera.outputRenderTarget = output;
    restoreOthers();
    engine.getRenderWidth = renderWidth;
    engine.getRenderHeight = renderHeight;
    resized();
    camera.getProjectionMatrix(true);
  }
}
