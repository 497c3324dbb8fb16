// Animated camera moves. The orbit centre is animated through the camera's
// internal target field: the public setter would keep the camera position and
// re-derive the radius, and these moves must keep the radius they are given.
import { Animatable, Animation, EasingFunction, QuadraticEase, Vector3 } from "../babylon";
import type { ArcRotateCamera } from "../babylon";

const TARGET_PATH = "_target";

function floatAnimation(name: string, property: string, fps: number, from: number, to: number, frames: number): Animation {
  const anim = new Animation(name, property, fps, Animation.ANIMATIONTYPE_FLOAT, Animation.ANIMATIONLOOPMODE_CONSTANT);
  anim.setKeys([{ frame: 0, value: from }, { frame: frames, value: to }]);
  return anim;
}

function targetAnimation(cam: ArcRotateCamera, to: Vector3, fps: number, frames: number, easing: EasingFunction): Animation {
  const anim = new Animation("target", TARGET_PATH, fps, Animation.ANIMATIONTYPE_VECTOR3, Animation.ANIMATIONLOOPMODE_CONSTANT);
  anim.setKeys([{ frame: 0, value: cam.target.clone() }, { frame: frames, value: to.clone() }]);
  anim.setEasingFunction(easing);
  return anim;
}

export function quadraticInOut(): QuadraticEase {
  const ease = new QuadraticEase();
  ease.setEasingMode(EasingFunction.EASINGMODE_EASEINOUT);
  return ease;
}

/** Linear turn of alpha and beta that replaces whatever the camera was animating. */
export function animateAngles(cam: ArcRotateCamera, alpha: number, beta: number, seconds: number): void {
  const frames = 60 * seconds;
  cam.animations = [
    floatAnimation("alphaAnimation", "alpha", 60, cam.alpha, alpha, frames),
    floatAnimation("betaAnimation", "beta", 60, cam.beta, beta, frames),
  ];
  cam.getScene().beginAnimation(cam, 0, frames, false);
}

export interface CameraPose { target: Vector3; radius: number; alpha: number; beta: number }

/** Eased move of target, radius and angles (absolute values); resolves at its end. */
export function animatePose(cam: ArcRotateCamera, pose: CameraPose, fps: number, frames: number, easing: EasingFunction): Promise<void> {
  easing.setEasingMode(EasingFunction.EASINGMODE_EASEINOUT);
  const anims = [
    targetAnimation(cam, pose.target, fps, frames, easing),
    floatAnimation("radius", "radius", fps, cam.radius, pose.radius, frames),
    floatAnimation("alpha", "alpha", fps, cam.alpha, pose.alpha, frames),
    floatAnimation("beta", "beta", fps, cam.beta, pose.beta, frames),
  ];
  for (const anim of anims.slice(1)) anim.setEasingFunction(easing);
  cam.animations.push(...anims);
  return new Promise((resolve) => {
    cam.getScene().beginDirectAnimation(cam, anims, 0, frames, false, 1, () => resolve());
  });
}

/** Eased glide of the orbit centre alone. */
export function animateTarget(cam: ArcRotateCamera, to: Vector3, fps: number, frames: number, onEnd?: () => void): Animatable {
  const anim = targetAnimation(cam, to, fps, frames, quadraticInOut());
  cam.animations.push(anim);
  return cam.getScene().beginDirectAnimation(cam, [anim], 0, frames, false, 1, onEnd);
}
