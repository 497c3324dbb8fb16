// What of the camera a drawn frame depends on. Two equal poses draw the same
// picture, so the scheduler compares the pose now with the one last drawn.
import type { ArcRotateCamera } from "@babylonjs/core";

export type CameraPose = number[];

export function cameraPose(camera: ArcRotateCamera): CameraPose {
  const { target, upVector } = camera;
  return [
    camera.alpha, camera.beta, camera.radius, target.x, target.y, target.z,
    upVector.x, upVector.y, upVector.z, camera.mode, camera.fov, camera.minZ, camera.maxZ,
    camera.orthoLeft ?? NaN, camera.orthoRight ?? NaN, camera.orthoTop ?? NaN, camera.orthoBottom ?? NaN,
  ];
}

export function samePose(a: CameraPose | null, b: CameraPose): boolean {
  // NaN stands for an unset side, which equals itself here.
  return a !== null && a.length === b.length && a.every((v, i) => v === b[i] || (Number.isNaN(v) && Number.isNaN(b[i])));
}

/** Inertia left over from a drag or a wheel turn moves the camera in the frames to come. */
export function hasInertia(camera: ArcRotateCamera): boolean {
  return camera.inertialAlphaOffset !== 0 || camera.inertialBetaOffset !== 0 || camera.inertialRadiusOffset !== 0
    || camera.inertialPanningX !== 0 || camera.inertialPanningY !== 0;
}
