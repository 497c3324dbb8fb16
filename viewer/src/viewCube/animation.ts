// Turning the main camera to a view picked on the cube.
import { Animation, ArcRotateCamera } from "../babylon";
import { shortestAngleDelta } from "./math";

const FPS = 60;

function floatAnimation(name: string, property: string, from: number, to: number, frames: number): Animation {
  const anim = new Animation(name, property, FPS, Animation.ANIMATIONTYPE_FLOAT, Animation.ANIMATIONLOOPMODE_CONSTANT);
  anim.setKeys([{ frame: 0, value: from }, { frame: frames, value: to }]);
  return anim;
}

// Angles travel the short way round so a turn never spins through the
// long side of the circle.
export function animateCameraToPosition(camera: ArcRotateCamera, alpha: number, beta: number, radius: number, seconds: number): void {
  const frames = FPS * seconds;
  const targetAlpha = camera.alpha + shortestAngleDelta(camera.alpha, alpha);
  const targetBeta = camera.beta + shortestAngleDelta(camera.beta, beta);
  camera.animations = [
    floatAnimation("alphaAnimation", "alpha", camera.alpha, targetAlpha, frames),
    floatAnimation("betaAnimation", "beta", camera.beta, targetBeta, frames),
    floatAnimation("radiusAnimation", "radius", camera.radius, radius, frames),
  ];
  camera.getScene().beginAnimation(camera, 0, frames, false);
}
