// The camera's own pointer handling, on top of the engine's orbit controls:
// right-drag and Ctrl-drag panning, the rotation indicator, Shift+Alt glides
// and click-to-set-rotation-point.
import { Camera, IPointerEvent, PointerEventTypes, PointerInfo, Vector3 } from "../babylon";
import type { NavigatedCamera } from "./navigation";
import { placeIndicator, showIndicator } from "./indicator";

const LEFT = 0;
const MIDDLE = 1;
const RIGHT = 2;

export function handlePointer(cam: NavigatedCamera, info: PointerInfo): void {
  const evt = info.event as IPointerEvent;
  if (info.type === PointerEventTypes.POINTERDOWN) onDown(cam, evt);
  else if (info.type === PointerEventTypes.POINTERMOVE) onMove(cam, evt);
  else if (info.type === PointerEventTypes.POINTERUP) onUp(cam, evt);
}

function pickPoint(cam: NavigatedCamera): Vector3 | null {
  const scene = cam.getScene();
  const pick = scene.pick(scene.pointerX, scene.pointerY);
  return pick?.hit && pick.pickedPoint ? pick.pickedPoint.clone() : null;
}

function onDown(cam: NavigatedCamera, evt: IPointerEvent): void {
  if (evt.button === RIGHT) {
    cam.isRightMouseDown = true;
    cam.lastPointerX = evt.clientX;
    cam.lastPointerY = evt.clientY;
  }
  if (evt.button === MIDDLE) cam.isMiddleMouseDown = true;
  if (evt.shiftKey && evt.altKey) {
    cam.isPointerDownWithShiftAlt = true;
    const point = pickPoint(cam);
    if (point) cam.glideTargetTo(point, 2);
  } else if (evt.button === LEFT && evt.ctrlKey) {
    cam.isCtrlLeftPanning = true;
    cam.lastPointerX = evt.clientX;
    cam.lastPointerY = evt.clientY;
  } else if (evt.button === LEFT) {
    startLeftRotation(cam);
  }
}

function startLeftRotation(cam: NavigatedCamera): void {
  if (cam.useClickToSetRotationPoint) {
    cam.clearClickTimer();
    const point = pickPoint(cam);
    cam.clickTimer = setTimeout(() => {
      cam.clickTimer = null;
      if (cam.isRotating && point) cam.glideTargetTo(point);
    }, cam.clickDelayDuration);
  }
  cam.isRotating = true;
  showIndicator(cam.sphere, cam.target, cam.radius);
}

function onMove(cam: NavigatedCamera, evt: IPointerEvent): void {
  if (cam.isRightMouseDown || cam.isCtrlLeftPanning) {
    const dx = evt.clientX - cam.lastPointerX;
    const dy = evt.clientY - cam.lastPointerY;
    cam.lastPointerX = evt.clientX;
    cam.lastPointerY = evt.clientY;
    panBy(cam, dx, dy);
  }
  const waitingForClick = cam.useClickToSetRotationPoint && cam.clickTimer !== null;
  if (cam.isRotating && !cam.isPointerDownWithShiftAlt && !waitingForClick) {
    placeIndicator(cam.sphere, cam.target, cam.radius);
  }
}

// How far one CSS pixel of the canvas reaches at the depth of the orbit centre.
function worldPerPixel(cam: NavigatedCamera): number {
  const engine = cam.getScene().getEngine();
  const height = engine.getRenderingCanvas()?.clientHeight || engine.getRenderHeight();
  const visible = cam.mode === Camera.ORTHOGRAPHIC_CAMERA
    ? (cam.orthoTop ?? 0) - (cam.orthoBottom ?? 0)
    : 2 * cam.radius * Math.tan(cam.fov / 2);
  return height > 0 ? visible / height : 0;
}

/** Moves the orbit centre against the drag so the point under the pointer stays under it. */
export function panBy(cam: NavigatedCamera, dx: number, dy: number): void {
  const k = worldPerPixel(cam) * cam.panSpeed;
  const right = cam.getDirection(Vector3.Right());
  const up = cam.getDirection(Vector3.Up());
  const shift = right.scale(-dx * k).addInPlace(up.scale(dy * k));
  cam.target.addInPlace(shift);
}

function onUp(cam: NavigatedCamera, evt: IPointerEvent): void {
  if (evt.button === RIGHT) cam.isRightMouseDown = false;
  if (evt.button === LEFT) cam.isCtrlLeftPanning = false;
  if (evt.button === MIDDLE) cam.isMiddleMouseDown = false;
  if (cam.isPointerDownWithShiftAlt) {
    cam.isPointerDownWithShiftAlt = false;
    cam.lastCamTargetMove?.stop();
    hideIndicatorUnlessKept(cam);
    cam.resetRotationDetection();
  }
  if (evt.button === LEFT && cam.isRotating) {
    cam.isRotating = false;
    cam.clearClickTimer();
    hideIndicatorUnlessKept(cam);
    cam.resetRotationDetection();
  }
}

function hideIndicatorUnlessKept(cam: NavigatedCamera): void {
  if (!cam.isSpacebarPressed && !cam.isMiddleMouseRotating) cam.sphere.isVisible = false;
}
