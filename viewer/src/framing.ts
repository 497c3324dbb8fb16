// Fits the camera, the spot light and its shadow frustum to what is shown.
import { SpotLight, Vector3 } from "./babylon";
import type { ViewerCamera } from "./camera/viewerCamera";
import type { Box } from "./meshSets";

// The engine camera's zoom-on, fed the framing box rather than the meshes:
// zoom-on reads each mesh's own bounds, which a single non-finite vertex
// spoils, while the box already leaves such vertices out.
function zoomOnBox(camera: ViewerCamera, box: Box): void {
  const distance = camera._calculateLowerRadiusFromModelBoundingSphere(box.min, box.max);
  camera.radius = distance * camera.zoomOnFactor;
  camera.focusOn({ min: box.min.clone(), max: box.max.clone(), distance }, true);
}

/** Zooms onto the box, then sets planes, panning, bounds and radius limits. */
export function fitCamera(camera: ViewerCamera, box: Box, factor: number): void {
  const h = box.diagonal / 2;
  camera.lowerRadiusLimit = 0;
  camera.upperRadiusLimit = null;
  zoomOnBox(camera, box);
  camera.radius *= factor;
  const r = camera.radius;
  camera.minZ = Math.max(h * 0.01, 0.01);
  camera.maxZ = Math.max(r * 20, 7500);
  camera.panningSensibility = 5000 / h;
  const margin = box.max.subtract(box.min).scale(0.2);
  const lo = box.min.subtract(margin);
  const hi = box.max.add(margin);
  camera.setTargetBounds(lo.x, hi.x, lo.y, hi.y, lo.z, hi.z);
  camera.upperRadiusLimit = r / 0.3;
  camera.lowerRadiusLimit = h * 0.01;
}

/** Places the key light above and beside the box, scaled to its size. */
export function placeSpotLight(spot: SpotLight, box: Box, zUp: boolean): void {
  const d = box.diagonal;
  const l = 3 * d;
  const s = 1.2 * d;
  const offset = zUp ? new Vector3(s, s, l) : new Vector3(s, l, -0.5 * s);
  spot.position = box.center.add(offset);
  spot.direction = offset.negate().normalize();
  spot.intensity = 2_000_000 * (l / 625) ** 2;
  spot.shadowMinZ = 0.15 * l;
  spot.shadowMaxZ = 3.2 * l;
}
