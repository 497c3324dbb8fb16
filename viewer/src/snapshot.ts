// A picture of the model from a named side at any size, drawn offscreen
// with a camera of its own: the user's camera, and so what the canvas
// shows, is never touched.
import { ArcRotateCamera, Camera, Vector3 } from "./babylon";
import type { AbstractMesh, Node, Scene } from "@babylonjs/core";
import type { ViewerContext } from "./viewerContext";
import { type Box, drawableMeshes, worldBox } from "./meshSets";
import { growShadowMap } from "./shadowRefinement";
import { encodePng, prepareEncoder, readTarget } from "./snapshotPixels";
import { withText } from "./pngText";
import { SHEET_LAYOUT, composeSheet, quadrantSize } from "./snapshotSheet";
import { canSmooth } from "./snapshotSmoothing";
import { drawsInSoftware } from "./softwareRenderer";
import { SNAPSHOT_ANGLES, type SnapshotView } from "./snapshotViews";
import { type PictureTargets, drawInto, targetsDone, targetsFor, whenReady } from "./snapshotTarget";

export type { SnapshotView };

// Room around the model, as a share of its extent.
const MARGIN = 1.06;
// A GPU draws with four samples a pixel. On a software renderer four samples
// tripled the drawing (llvmpipe: 580 ms instead of 190 for 400,000
// triangles): there a picture is drawn with one and smoothed after.
const SAMPLES = 4;

export interface SnapshotRequest {
  view: SnapshotView;
  width: number;
  height: number;
  orthographic: boolean;
  zUp: boolean;
}

/** A sheet is asked for as a picture is, less the view: it has four. */
export type SheetRequest = Omit<SnapshotRequest, "view">;

/** The box's eight corners, relative to its centre. */
function corners(box: Box): Vector3[] {
  const half = box.max.subtract(box.min).scale(0.5);
  const out: Vector3[] = [];
  for (const x of [-1, 1]) for (const y of [-1, 1]) for (const z of [-1, 1]) out.push(new Vector3(x * half.x, y * half.y, z * half.z));
  return out;
}

/**
 * Fits the box, not its bounding sphere: from the top a flat board then
 * fills the picture instead of a circle around it. Works in the picture's
 * own axes, so it needs the orientation set first.
 */
function fitBox(camera: ArcRotateCamera, box: Box, aspect: number, orthographic: boolean): void {
  camera.radius = 1;
  camera.getViewMatrix(true);
  const toCamera = camera.position.subtract(camera.target).normalize();
  const across = camera.getDirection(Vector3.Right());
  const upward = camera.getDirection(Vector3.Up());
  const tanV = Math.tan(camera.fov / 2);
  const tanH = tanV * aspect;
  let distance = 0;
  let halfWidth = 0;
  let halfHeight = 0;
  for (const corner of corners(box)) {
    const x = Math.abs(Vector3.Dot(corner, across)) * MARGIN;
    const y = Math.abs(Vector3.Dot(corner, upward)) * MARGIN;
    distance = Math.max(distance, Vector3.Dot(corner, toCamera) + Math.max(x / tanH, y / tanV));
    halfWidth = Math.max(halfWidth, x);
    halfHeight = Math.max(halfHeight, y);
  }
  camera.radius = distance;
  camera.minZ = Math.max(distance - box.diagonal * 2, distance * 0.01);
  camera.maxZ = distance + box.diagonal * 4;
  if (!orthographic) return;
  camera.mode = Camera.ORTHOGRAPHIC_CAMERA;
  halfHeight = Math.max(halfHeight, halfWidth / aspect);
  camera.orthoTop = halfHeight;
  camera.orthoBottom = -halfHeight;
  camera.orthoRight = halfHeight * aspect;
  camera.orthoLeft = -halfHeight * aspect;
}

// Kept from picture to picture, as the target is; set afresh for each.
let kept: ArcRotateCamera | null = null;

function keptCamera(scene: Scene): ArcRotateCamera {
  if (kept && kept.getScene() === scene && !scene.isDisposed) return kept;
  kept = new ArcRotateCamera("snapshotCamera", 0, 1, 1, Vector3.Zero(), scene, false);
  kept.lowerBetaLimit = null;
  kept.upperBetaLimit = null;
  return kept;
}

function snapshotCamera(scene: Scene, roots: Node[], request: SnapshotRequest): ArcRotateCamera {
  const box = worldBox(roots.flatMap((root) => drawableMeshes(root)) as AbstractMesh[]);
  if (!box) throw new Error("nothing to draw: the model has no visible geometry");
  const camera = keptCamera(scene);
  camera.mode = Camera.PERSPECTIVE_CAMERA;
  camera.setTarget(box.center.clone());
  camera.upVector = request.zUp ? new Vector3(0, 0, 1) : new Vector3(0, 1, 0);
  const { alpha, beta } = SNAPSHOT_ANGLES[request.view];
  camera.alpha = alpha;
  camera.beta = beta;
  fitBox(camera, box, request.width / request.height, request.orthographic);
  return camera;
}

// Marks each step as qorin:snapshot-STEP, for the benchmark's account of where the time goes.
async function timed<T>(step: string, work: () => T | Promise<T>): Promise<T> {
  const start = performance.now();
  try {
    return await work();
  } finally {
    performance.measure(`qorin:snapshot-${step}`, { start, end: performance.now() });
  }
}

/**
 * Runs `work` with targets of the given size and the page's own frames
 * held back, then lets the targets go (kept for the next picture).
 */
async function withTargets<T>(context: ViewerContext, width: number, height: number, work: (targets: PictureTargets) => Promise<T>): Promise<T> {
  if (context.isDisposed) throw new Error("the viewer is not ready");
  const { scene, engine } = context;
  // A picture asked before the page has settled (a headless page, above
  // all) has the full-size shadow map a settled page draws with, not the
  // small one of the first look: the same file gives the same picture.
  if (context.shadowGenerator) growShadowMap(context.shadowGenerator);
  const software = drawsInSoftware(engine) && canSmooth(engine);
  const targets = targetsFor(scene, { width, height, samples: software ? 1 : SAMPLES, smoothed: software });
  // Without a GPU the page's own frames and the picture share the same two
  // cores: every frame drawn meanwhile made the picture and its PNG seconds
  // later. The canvas holds its last frame until the picture is done.
  prepareEncoder();
  const skipping = engine.skipFrameRender;
  engine.skipFrameRender = true;
  try {
    return await work(targets);
  } finally {
    engine.skipFrameRender = skipping;
    targetsDone(targets);
  }
}

/** One view drawn into `targets` and read back: GL's bottom-up RGBA rows. */
async function drawView(scene: Scene, roots: Node[], request: SnapshotRequest, targets: PictureTargets): Promise<Uint8Array> {
  const camera = snapshotCamera(scene, roots, request);
  await timed("ready", () => whenReady(targets, camera));
  const picture = await timed("draw", () => drawInto(scene, camera, targets));
  return timed("read", () => readTarget(scene.getEngine(), picture));
}

/** Why a picture shows nothing of the model, or null when it shows some: asked as the picture is drawn. */
export type PictureWarning = () => string | null;

// The warning rides in the PNG itself, so whatever passes the picture on passes it too.
async function warned(png: Blob, warning: PictureWarning): Promise<Blob> {
  const text = warning();
  return text ? withText(png, "Warning", text) : png;
}

function draw(context: ViewerContext, roots: Node[], request: SnapshotRequest, warning: PictureWarning): Promise<Blob> {
  return withTargets(context, request.width, request.height, async (targets) => {
    const pixels = await drawView(context.scene, roots, request, targets);
    return warned(await timed("encode", () => encodePng(pixels, request.width, request.height)), warning);
  });
}

// One target of the quadrant's size serves all four views: the same render
// pass, so the meshes are made ready for it once.
function drawSheet(context: ViewerContext, roots: Node[], request: SheetRequest, warning: PictureWarning): Promise<Blob> {
  const quadrant = quadrantSize(request);
  return withTargets(context, quadrant.width, quadrant.height, async (targets) => {
    const views = new Map<SnapshotView, Uint8Array>();
    for (const { view } of SHEET_LAYOUT) views.set(view, await drawView(context.scene, roots, { ...request, ...quadrant, view }, targets));
    const sheet = await timed("compose", () => composeSheet(request, views));
    return warned(await timed("encode", () => encodePng(sheet, request.width, request.height)), warning);
  });
}

// One picture at a time: each has the whole software renderer to itself,
// and none can see another's camera or size.
let queue: Promise<unknown> = Promise.resolve();

/**
 * A PNG of what `roots` gives, seen from `view`. The roots are asked for
 * when the picture's turn comes, so a model replaced meanwhile is not missed.
 */
export function renderSnapshot(context: ViewerContext, roots: () => Node[], request: SnapshotRequest, warning: PictureWarning = () => null): Promise<Blob> {
  return inTurn(() => draw(context, roots(), request, warning));
}

/** A PNG of the iso, top, front and right views in one sheet of the asked size, in the same turn as pictures. */
export function renderSheet(context: ViewerContext, roots: () => Node[], request: SheetRequest, warning: PictureWarning = () => null): Promise<Blob> {
  return inTurn(() => drawSheet(context, roots(), request, warning));
}

function inTurn(work: () => Promise<Blob>): Promise<Blob> {
  const picture = queue.then(work);
  queue = picture.catch(() => undefined);
  return picture;
}
