// Labels, outlines and axes sit in front of the cube's faces; a click on
// them means the element behind, so the ray is continued through them.
import { Nullable, PickingInfo, Ray, Scene, SolidParticleSystem } from "../babylon";
import { FIRST_ELEMENT, LAST_ELEMENT } from "./particles";

const STEP_BEYOND = 0.001;
const RAY_LENGTH = 10;

const isElement = (idx: number) => idx >= FIRST_ELEMENT && idx <= LAST_ELEMENT;

/** The face, edge or corner a pick lands on, or -1. */
export function resolvePick(scene: Scene, sps: SolidParticleSystem, pick: Nullable<PickingInfo>): number {
  const onCube = (m: unknown) => m === sps.mesh;
  // Each retry starts past the last hit, so the walk ends within the particle count.
  for (let tries = 0; tries <= sps.nbParticles && pick?.hit; tries++) {
    const idx = sps.pickedParticle(pick)?.idx ?? -1;
    if (isElement(idx)) return idx;
    if (!pick.pickedPoint || !pick.ray) return -1;
    const dir = pick.ray.direction;
    const origin = pick.pickedPoint.add(dir.scale(STEP_BEYOND));
    pick = scene.pickWithRay(new Ray(origin, dir, RAY_LENGTH), onCube);
  }
  return -1;
}
