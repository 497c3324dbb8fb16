// Draws the scene once into an offscreen target through a camera of its own,
// on the spot: it neither waits for nor holds back the page's own frames,
// so it works the same whether the page draws every frame or on demand.
import { Camera, Constants, RenderTargetTexture, Scene, Texture } from "./babylon";
import { shaderSwapPending } from "./rendering/shaderSwap";
import { smoothInto, smoothingReady } from "./snapshotSmoothing";

// How often a target that is not ready yet is looked at again, and for how long.
const READY_CHECK_MS = 16;
const READY_LIMIT_MS = 30_000;

interface RenderTargetEngine {
  _currentRenderTarget: { width: number; height: number } | null;
}

/** An offscreen colour target of the given size, drawn with `samples` per pixel. */
function createTarget(scene: Scene, width: number, height: number, samples: number, depth = true): RenderTargetTexture {
  const target = new RenderTargetTexture(
    "snapshot", { width, height }, scene, false, false, Constants.TEXTURETYPE_UNSIGNED_BYTE, false,
    Texture.BILINEAR_SAMPLINGMODE, depth, false, undefined, undefined, undefined, samples,
  );
  target.renderSprites = false;
  target.forceLayerMaskCheck = true;
  return target;
}

/** What a picture is drawn into: the scene's target, and where its smoothed copy goes when it is smoothed. */
export interface PictureTargets {
  drawn: RenderTargetTexture;
  smoothed: RenderTargetTexture | null;
}

export interface TargetShape {
  width: number;
  height: number;
  samples: number;
  smoothed: boolean;
}

function createTargets(scene: Scene, { width, height, samples, smoothed }: TargetShape): PictureTargets {
  return {
    drawn: createTarget(scene, width, height, samples),
    smoothed: smoothed ? createTarget(scene, width, height, 1, false) : null,
  };
}

// The last picture's targets, kept for the next one of the same shape: a new
// target is a new render pass, for which every mesh is made ready again, and
// memory for a software renderer to allocate and clear. Let go once no
// picture has been asked for a while, so a page that took one picture does
// not hold its buffers for good.
const KEEP_TARGET_MS = 60_000;
let kept: { targets: PictureTargets; shape: TargetShape } | null = null;
let release: ReturnType<typeof setTimeout> | undefined;

function disposeTargets({ drawn, smoothed }: PictureTargets): void {
  drawn.dispose();
  smoothed?.dispose();
}

function dropKept(): void {
  if (kept) disposeTargets(kept.targets);
  kept = null;
}

function sameShape(a: TargetShape, b: TargetShape): boolean {
  return a.width === b.width && a.height === b.height && a.samples === b.samples && a.smoothed === b.smoothed;
}

/**
 * The targets for a picture of this shape, with every mesh of the scene on
 * the drawn one's list; the same ones as last time when the shape and scene
 * are the same.
 */
export function targetsFor(scene: Scene, shape: TargetShape): PictureTargets {
  clearTimeout(release);
  const same = kept && sameShape(kept.shape, shape) && kept.targets.drawn.getScene() === scene && !scene.isDisposed;
  if (!same) {
    dropKept();
    kept = { targets: createTargets(scene, shape), shape: { ...shape } };
  }
  const { targets } = kept!;
  targets.drawn.renderList = scene.meshes.slice();
  return targets;
}

/** The picture is done with its targets: they are kept for a while for the next one. */
export function targetsDone(targets: PictureTargets): void {
  // The list holds the meshes of the model drawn; a reloaded one must not stay behind it.
  targets.drawn.renderList = [];
  if (kept?.targets !== targets) return disposeTargets(targets);
  clearTimeout(release);
  release = setTimeout(dropKept, KEEP_TARGET_MS);
}

/**
 * Resolves once every mesh can be drawn into the targets (shaders compiled,
 * textures in, the smoothing pass's too). Waits on the page's event loop, never on its frames.
 */
export function whenReady({ drawn, smoothed }: PictureTargets, camera: Camera): Promise<void> {
  const deadline = performance.now() + READY_LIMIT_MS;
  const engine = drawn.getScene()!.getEngine();
  return new Promise((resolve, reject) => {
    const check = () => {
      // A target kept from the last picture has its own shaders per mesh: one
      // changed since (a section, shadows switched) draws with the old one
      // until the new one has linked, and counts as ready meanwhile.
      const ready = drawn.isReadyForRendering() && !shaderSwapPending(drawn.getScene()!, drawn.renderPassId);
      if (ready && camera.isReady(true) && (!smoothed || smoothingReady(engine))) return resolve();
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
 * Draws the scene into the targets through `camera`, twice when a shadow map
 * turns out to have been due for drawing again, and smooths it when it is
 * smoothed. Everything the page's own frames rely on is put back before this
 * returns, so no frame of the page can see the snapshot's camera or size.
 * Returns the target that holds the picture.
 */
export function drawInto(scene: Scene, camera: Camera, { drawn, smoothed }: PictureTargets): RenderTargetTexture {
  drawOnce(scene, camera, drawn);
  if (shadowMapDue(scene)) drawOnce(scene, camera, drawn);
  if (!smoothed) return drawn;
  smoothInto(drawn, smoothed);
  return smoothed;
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
