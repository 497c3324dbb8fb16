// Near and far planes follow the radius so that a model of any size is
// neither clipped nor z-fighting; the orthographic frame follows it too.
import { Camera } from "../babylon";
import type { ArcRotateCamera } from "../babylon";

export function updateClipping(cam: ArcRotateCamera): void {
  const r = cam.radius;
  if (cam.mode !== Camera.ORTHOGRAPHIC_CAMERA) {
    cam.minZ = r / 1000;
    return;
  }
  const engine = cam.getScene().getEngine();
  const aspect = engine.getRenderWidth() / engine.getRenderHeight();
  const halfHeight = r / 2;
  const halfWidth = halfHeight * aspect;
  cam.orthoTop = halfHeight;
  cam.orthoBottom = -halfHeight;
  cam.orthoLeft = -halfWidth;
  cam.orthoRight = halfWidth;
  cam.minZ = -20 * r;
  cam.maxZ = 20 * r;
}
