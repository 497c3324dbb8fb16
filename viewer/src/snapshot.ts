// A picture of the model from a named side at any size, drawn offscreen
// with a camera of its own: the user's camera, and so what the canvas
// shows, is never touched.
import { ArcRotateCamera, Camera, CreateScreenshotUsingRenderTargetAsync, Vector3 } from "@babylonjs/core";
import type { AbstractMesh, Node } from "@babylonjs/core";
import { QorinStatics } from "./QorinStatics";
import { CORNER_VIEWS, anglesFromPoint } from "./cameraAngles";
import { drawableMeshes, worldBox } from "./meshSets";

export type SnapshotView = "iso" | "top" | "bottom" | "front" | "back" | "left" | "right";

// Straight down and up are the poles of the orbit; a hair off them keeps
// +Y at the top of the picture, as the front view has it.
const POLE = 1e-4;

/** Orbit angles of each view, Z up, in the view cube's own sense of front and right. */
export const SNAPSHOT_ANGLES: Record<SnapshotView, { alpha: number; beta: number }> = {
  iso: CORNER_VIEWS.topFrontRight,
  top: anglesFromPoint(0, -POLE, 1),
  bottom: anglesFromPoint(0, -POLE, -1),
  front: anglesFromPoint(0, -1, 0),
  back: anglesFromPoint(0, 1, 0),
  left: anglesFromPoint(-1, 0, 0),
  right: anglesFromPoint(1, 0, 0),
};

const MARGIN = 1.04;
const SAMPLES = 4;

export interface SnapshotRequest {
  view: SnapshotView;
  width: number;
  height: number;
  orthographic: boolean;
  zUp: boolean;
}

function snapshotCamera(roots: Node[], request: SnapshotRequest): ArcRotateCamera {
  const scene = QorinStatics.scene!;
  const box = worldBox(roots.flatMap((root) => drawableMeshes(root)) as AbstractMesh[]);
  if (!box) throw new Error("nothing to draw: the model has no visible geometry");
  const camera = new ArcRotateCamera("snapshotCamera", 0, 1, 1, box.center.clone(), scene, false);
  camera.upVector = request.zUp ? new Vector3(0, 0, 1) : new Vector3(0, 1, 0);
  camera.lowerBetaLimit = null;
  camera.upperBetaLimit = null;
  const { alpha, beta } = SNAPSHOT_ANGLES[request.view];
  camera.alpha = alpha;
  camera.beta = beta;
  // Fit the bounding sphere into the tighter of the two fields of view.
  const aspect = request.width / request.height;
  const half = (box.diagonal / 2) * MARGIN;
  const fov = Math.min(camera.fov, 2 * Math.atan(Math.tan(camera.fov / 2) * aspect));
  camera.radius = half / Math.sin(fov / 2);
  camera.minZ = Math.max(camera.radius - box.diagonal * 2, camera.radius * 0.01);
  camera.maxZ = camera.radius + box.diagonal * 4;
  if (request.orthographic) {
    camera.mode = Camera.ORTHOGRAPHIC_CAMERA;
    const wide = aspect >= 1;
    camera.orthoTop = wide ? half : half / aspect;
    camera.orthoBottom = -camera.orthoTop;
    camera.orthoRight = wide ? half * aspect : half;
    camera.orthoLeft = -camera.orthoRight;
  }
  return camera;
}

/** A PNG data URL of the roots seen from `view`. */
export async function renderSnapshot(roots: Node[], request: SnapshotRequest): Promise<string> {
  const engine = QorinStatics.engine;
  if (!engine || !QorinStatics.scene) throw new Error("the viewer is not ready");
  const camera = snapshotCamera(roots, request);
  try {
    const size = { width: request.width, height: request.height };
    return await CreateScreenshotUsingRenderTargetAsync(engine, camera, size, "image/png", SAMPLES, true);
  } finally {
    camera.dispose();
  }
}
