// Ctrl-wheel (what a trackpad pinch sends) zooms toward the point under the
// pointer: the orbit centre moves toward it by the share the radius shrinks.
import { Camera, Matrix, Vector3 } from "../babylon";
import type { ArcRotateCamera } from "../babylon";

/** The camera the wheel zooms: how far one pinch step goes is its own setting. */
type PinchCamera = ArcRotateCamera & { pinchZoomMultiplier: number };

function clampRadius(cam: PinchCamera, r: number): number {
  if (cam.lowerRadiusLimit !== null && r < cam.lowerRadiusLimit) r = cam.lowerRadiusLimit;
  if (cam.upperRadiusLimit !== null && r > cam.upperRadiusLimit) r = cam.upperRadiusLimit;
  return r;
}

/** The point under canvas offset (x, y) at the depth of the orbit centre. */
function focusPoint(cam: PinchCamera, x: number, y: number): Vector3 {
  const ray = cam.getScene().createPickingRay(x, y, Matrix.Identity(), cam);
  const target = cam.target;
  if (cam.mode === Camera.ORTHOGRAPHIC_CAMERA) {
    const along = Vector3.Dot(target.subtract(ray.origin), ray.direction);
    return ray.origin.add(ray.direction.scale(along));
  }
  // The ray starts on the near plane; measure from the eye itself.
  const eye = cam.position;
  return eye.add(ray.direction.scale(Vector3.Distance(eye, target)));
}

/** One Ctrl-wheel step with the pointer at canvas offset (x, y). */
export function ctrlWheelZoom(cam: PinchCamera, deltaY: number, x: number, y: number): void {
  const s = 1 - deltaY * cam.pinchZoomMultiplier * 0.01;
  const radius = cam.radius;
  const newRadius = clampRadius(cam, radius / s);
  if (cam.zoomToMouseLocation) {
    const focus = focusPoint(cam, x, y);
    const share = (radius - newRadius) / radius;
    cam.target.addInPlace(focus.subtract(cam.target).scale(share));
  }
  cam.radius = newRadius;
}

export function createWheelListener(cam: PinchCamera, canvas: HTMLCanvasElement): (evt: WheelEvent) => void {
  return (evt: WheelEvent) => {
    if (!evt.ctrlKey) return;
    evt.preventDefault();
    const rect = canvas.getBoundingClientRect();
    ctrlWheelZoom(cam, evt.deltaY, evt.clientX - rect.left, evt.clientY - rect.top);
  };
}
