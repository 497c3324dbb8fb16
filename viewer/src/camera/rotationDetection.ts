// The engine turns the view on a middle-button drag without telling anyone;
// the camera notices from frame-to-frame changes and shows its indicator.
import type { NavigatedCamera } from "./navigation";
import { placeIndicator, showIndicator } from "./indicator";

function viewChanged(cam: NavigatedCamera): boolean {
  return Math.abs(cam.alpha - cam.lastAlpha) > 0.001
    || Math.abs(cam.beta - cam.lastBeta) > 0.001
    || Math.abs(cam.radius - cam.lastRadius) > 0.1;
}

function othersMoving(cam: NavigatedCamera): boolean {
  return cam.isSpacebarPressed || cam.isPointerDownWithShiftAlt || cam.isRotating || cam.lastCamTargetMove !== null;
}

export function detectRotation(cam: NavigatedCamera): void {
  if (cam.isMiddleMouseDown && !cam.isMiddleMouseRotating && !othersMoving(cam) && viewChanged(cam)) {
    cam.isMiddleMouseRotating = true;
    showIndicator(cam.sphere, cam.target, cam.radius);
  }
  if (cam.glideFinished) cam.forgetGlide();
  if (cam.isMiddleMouseRotating) {
    if (cam.isMiddleMouseDown) {
      placeIndicator(cam.sphere, cam.target, cam.radius);
    } else {
      cam.isMiddleMouseRotating = false;
      cam.sphere.isVisible = false;
    }
  }
  cam.resetRotationDetection();
}
