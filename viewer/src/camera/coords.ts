// A ready-to-paste call that brings the camera back to its current pose.
import type { ArcRotateCamera } from "../babylon";

export function formatCameraCoords(cam: ArcRotateCamera): string {
  const t = cam.target;
  return `Camera.moveCamTo(0, 0, 0 /* position (unused) */, `
    + `${t.x}, ${t.y}, ${t.z} /* target */, `
    + `${cam.radius} /* radius */, `
    + `${cam.alpha}, ${cam.beta} /* alpha, beta */, `
    + `60, 60 /* fps, frames */);`;
}
