// Keyboard flying: w/s/a/d/q/e move the camera and its orbit centre together,
// Space spins the view, Caps Lock switches to precision speeds. With the
// canvas focused, the arrows turn the view a step a press (held, at the
// key's repeat rate, however slowly frames come), + and - zoom, and the
// digits turn to the view cube's faces: 1 front, 2 back, 3 right, 4 left,
// 5 top, 6 bottom.
import { KeyboardEventTypes, KeyboardInfo, Vector3 } from "../babylon";
import type { MoveKey, NavigatedCamera } from "./navigation";
import { anglesFromPoint } from "./angles";
import { placeIndicator, showIndicator } from "./indicator";

const TURN_STEP = (4 * Math.PI) / 180;
const PRECISE_TURN_STEP = TURN_STEP / 4;
const ZOOM_STEP = 1.2;
const FACE_SECONDS = 0.4;

const FACES: Record<string, [number, number, number]> = {
  "1": [0, -1, 0], "2": [0, 1, 0], "3": [1, 0, 0], "4": [-1, 0, 0], "5": [0, 0, 1], "6": [0, 0, -1],
};

/** A key that turns, zooms or faces the view; true when it was one. */
function handleViewKey(cam: NavigatedCamera, evt: KeyboardInfo["event"]): boolean {
  if (evt.ctrlKey || evt.metaKey || evt.altKey) return false;
  const step = cam.precisionMode ? PRECISE_TURN_STEP : TURN_STEP;
  switch (evt.key) {
    case "ArrowLeft": cam.alpha -= step; return true;
    case "ArrowRight": cam.alpha += step; return true;
    case "ArrowUp": cam.beta -= step; return true;
    case "ArrowDown": cam.beta += step; return true;
    case "+": case "=": zoomBy(cam, 1 / ZOOM_STEP); return true;
    case "-": case "_": zoomBy(cam, ZOOM_STEP); return true;
  }
  const face = FACES[evt.key];
  if (!face) return false;
  const { alpha, beta } = anglesFromPoint(...face);
  // Straight down or up, the turn about the vertical is kept as it is.
  cam.rotateToCubeAngle(face[2] === 0 ? alpha : cam.alpha, beta, FACE_SECONDS);
  return true;
}

function zoomBy(cam: NavigatedCamera, factor: number): void {
  let radius = cam.radius * factor;
  if (cam.lowerRadiusLimit !== null && radius < cam.lowerRadiusLimit) radius = cam.lowerRadiusLimit;
  if (cam.upperRadiusLimit !== null && radius > cam.upperRadiusLimit) radius = cam.upperRadiusLimit;
  cam.radius = radius;
}

export const MOVE_KEYS: readonly MoveKey[] = ["w", "s", "a", "d", "q", "e"];

function isMoveKey(key: string): key is MoveKey {
  return (MOVE_KEYS as readonly string[]).includes(key);
}

export function handleKeyboard(cam: NavigatedCamera, info: KeyboardInfo): void {
  const down = info.type === KeyboardEventTypes.KEYDOWN;
  const evt = info.event;
  if (down && evt.code === "CapsLock") {
    cam.setPrecisionMode(!cam.precisionMode);
    return;
  }
  if (evt.key === " " || evt.code === "Space") {
    if (down && !cam.isSpacebarPressed) {
      cam.isSpacebarPressed = true;
      startSpin(cam);
    } else if (!down) {
      cam.isSpacebarPressed = false;
      stopSpin(cam);
    }
    return;
  }
  if (down && handleViewKey(cam, evt)) {
    evt.preventDefault();
    return;
  }
  const key = evt.key.toLowerCase();
  if (isMoveKey(key)) cam.keysPressed[key] = down;
}

function startSpin(cam: NavigatedCamera): void {
  showIndicator(cam.sphere, cam.target, cam.radius);
  const step = () => {
    if (!cam.isSpacebarPressed) return;
    cam.alpha += cam.orbitSpeed;
    placeIndicator(cam.sphere, cam.target, cam.radius);
    cam.spinFrame = requestAnimationFrame(step);
  };
  cam.spinFrame = requestAnimationFrame(step);
}

export function stopSpin(cam: NavigatedCamera): void {
  if (cam.spinFrame !== null) cancelAnimationFrame(cam.spinFrame);
  cam.spinFrame = null;
  cam.sphere.isVisible = false;
}

/** A camera-local direction flattened onto the ground plane (Z up). */
function flatDirection(cam: NavigatedCamera, local: Vector3): Vector3 {
  const dir = cam.getDirection(local);
  dir.z = 0;
  return dir.normalize();
}

/** One frame of keyboard movement; opposite keys cancel, diagonals keep the speed. */
export function applyKeyboardMovement(cam: NavigatedCamera): void {
  const k = cam.keysPressed;
  if (!MOVE_KEYS.some((key) => k[key])) return;
  const forward = flatDirection(cam, new Vector3(0, 0, -1));
  const right = flatDirection(cam, new Vector3(1, 0, 0));
  const move = Vector3.Zero();
  if (k.w) move.addInPlace(forward);
  if (k.s) move.subtractInPlace(forward);
  if (k.a) move.subtractInPlace(right);
  if (k.d) move.addInPlace(right);
  if (k.q) move.subtractInPlace(cam.upVector);
  if (k.e) move.addInPlace(cam.upVector);
  if (move.lengthSquared() === 0) return;
  move.normalize().scaleInPlace((cam.moveSpeed * cam.radius) / 100);
  cam.position.addInPlace(move);
  cam.target.addInPlace(move);
  if (cam.sphere.isVisible) placeIndicator(cam.sphere, cam.target, cam.radius);
}
