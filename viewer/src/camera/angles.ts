// Angle arithmetic shared by the camera's turns: every turn takes the short
// way round, whatever number of full turns the current angle carries.

const TWO_PI = 2 * Math.PI;

/** Maps an angle into [-π, π). */
export function normaliseAngle(a: number): number {
  return a - TWO_PI * Math.floor((a + Math.PI) / TWO_PI);
}

/** Signed difference from `from` to `to`, in [-π, π]. */
export function shortestAngleDelta(from: number, to: number): number {
  let d = normaliseAngle(to) - normaliseAngle(from);
  if (d > Math.PI) d -= TWO_PI;
  if (d < -Math.PI) d += TWO_PI;
  return d;
}

/** The view cube's corner size: corner views look from its corner cubes. */
const CORNER = 1.625;

/** Orbit angles that look at the origin from the point (x, y, z), Z up. */
export function anglesFromPoint(x: number, y: number, z: number): { alpha: number; beta: number } {
  const alpha = Math.atan2(x, y) - Math.PI / 2;
  const beta = Math.acos(z / Math.hypot(x, y, z));
  return { alpha, beta };
}

export const CORNER_VIEWS = {
  topFrontRight: anglesFromPoint(CORNER, -CORNER, CORNER),
  topFrontLeft: anglesFromPoint(-CORNER, -CORNER, CORNER),
  topBackRight: anglesFromPoint(CORNER, CORNER, CORNER),
  topBackLeft: anglesFromPoint(-CORNER, CORNER, CORNER),
} as const;
