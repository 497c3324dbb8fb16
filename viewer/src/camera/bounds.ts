// The box that the orbit centre is kept in; an empty side is unbounded.
import { Vector3 } from "../babylon";

export type Bound = number | null;

export interface TargetBounds {
  minX: Bound; maxX: Bound;
  minY: Bound; maxY: Bound;
  minZ: Bound; maxZ: Bound;
}

export function emptyBounds(): TargetBounds {
  return { minX: null, maxX: null, minY: null, maxY: null, minZ: null, maxZ: null };
}

function clamp(v: number, lo: Bound, hi: Bound): number {
  if (lo !== null && v < lo) v = lo;
  if (hi !== null && v > hi) v = hi;
  return v;
}

/** A clamped copy of `v`. */
export function clampToBounds(v: Vector3, b: TargetBounds): Vector3 {
  return new Vector3(clamp(v.x, b.minX, b.maxX), clamp(v.y, b.minY, b.maxY), clamp(v.z, b.minZ, b.maxZ));
}
