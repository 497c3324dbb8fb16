// Pure geometry of the view cube: where its viewport sits, where the
// buttons go, and how element positions and angles turn into camera moves.

const TWO_PI = 2 * Math.PI;

export interface ViewportFractions {
  x: number;
  y: number;
  w: number;
  h: number;
}

// The cube keeps at least 120 px per side so it stays usable on small
// canvases, but never takes more than 30% of a side on tiny ones.
export function cubeViewport(width: number, height: number): ViewportFractions {
  const w = Math.min(Math.max(0.15 * width, 120) / width, 0.3);
  const h = Math.min(Math.max(0.15 * height, 120) / height, 0.3);
  const x = Math.max(0, Math.min(1 - w, 0.925 - w / 2));
  const y = Math.max(0, Math.min(1 - h, 0.925 - h / 2));
  return { x, y, w, h };
}

/** The viewport as a pixel rectangle with its top measured from the canvas top. */
export function viewportRect(vp: ViewportFractions, width: number, height: number) {
  return { left: vp.x * width, top: (1 - vp.y - vp.h) * height, width: vp.w * width, height: vp.h * height };
}

export function pointInRect(px: number, py: number, r: ReturnType<typeof viewportRect>): boolean {
  return px >= r.left && px <= r.left + r.width && py >= r.top && py <= r.top + r.height;
}

export const BUTTON_DEPTH = 9;
// Close enough that the cube's corners are some 12 px across in a 120 px viewport, big enough to hit.
const BASE_RADIUS = 11;
const CUBE_REACH = 2.2 * BUTTON_DEPTH; // screen reach of the cube, times the radius
const BUTTON_SIZE = 1.5;
const BUTTON_PITCH = 1.55;
const BUTTON_SPACING = 0.3;
const BUTTON_MARGIN = 0.15;

export interface ButtonLayout {
  /** radius for the cube camera */
  radius: number;
  /** scale of each button */
  scale: number;
  /** view-space x of the button column */
  x: number;
  /** view-space y of Home, Fit All and View Mode */
  ys: [number, number, number];
}

// Buttons sit in a column right of the cube at a fixed view depth; when the
// viewport is too narrow for both, the camera backs off so the cube shrinks.
export function buttonLayout(fov: number | undefined, pixelWidth: number, pixelHeight: number): ButtonLayout {
  const hh = BUTTON_DEPTH * Math.tan((fov || 0.8) / 2);
  const hw = hh * (pixelWidth / pixelHeight);
  const room = BUTTON_SPACING + BUTTON_SIZE + BUTTON_MARGIN;
  let radius = BASE_RADIUS;
  if (CUBE_REACH / BASE_RADIUS + room > hw) {
    radius = Math.min((CUBE_REACH + room * BASE_RADIUS) / hw, 35);
  }
  const s = BASE_RADIUS / radius;
  const b = BUTTON_SIZE * s;
  const pitch = BUTTON_PITCH * s;
  const x1 = CUBE_REACH / radius + BUTTON_SPACING * s + b / 2;
  const x2 = hw - BUTTON_MARGIN * s - b / 2;
  const x = x1 <= x2 ? (x1 + x2) / 2 : x1;
  const top = hh - BUTTON_MARGIN * s - b / 2;
  return { radius, scale: s, x, ys: [top, top - pitch, top - 2 * pitch] };
}

/** Maps an angle into [-π, π). */
export function normalizeAngle(a: number): number {
  return a - TWO_PI * Math.floor((a + Math.PI) / TWO_PI);
}

/** Signed turn from one angle to another, the short way round. */
export function shortestAngleDelta(from: number, to: number): number {
  let d = normalizeAngle(to) - normalizeAngle(from);
  if (d > Math.PI) d -= TWO_PI;
  else if (d < -Math.PI) d += TWO_PI;
  return d;
}

/** Camera angles that look at the cube from the direction of `p` (Z up). */
export function orientationFromPosition(p: { x: number; y: number; z: number }): { alpha: number; beta: number } {
  const onAxis = p.x === 0 && p.y === 0;
  const alpha = Math.atan2(p.x, p.y) + (onAxis ? Math.PI / 2 : -Math.PI / 2);
  const len = Math.hypot(p.x, p.y, p.z);
  return { alpha, beta: Math.acos(p.z / len) };
}

// The fade closes 12% of the way to its goal in each 60th of a second,
// however long frames take: without a GPU a frame of the page can take a
// third of a second, and a fade counted in frames kept the software
// renderer drawing the whole scene for ten seconds after each hover.
export const FADE_FRAME_MS = 1000 / 60;

/** The button fade toward shown (inside) or hidden, `elapsedMs` after it was `fade`. */
export function fadeStep(fade: number, inside: boolean, elapsedMs = FADE_FRAME_MS): number {
  const goal = inside ? 1 : 0;
  const next = goal + (fade - goal) * 0.88 ** (elapsedMs / FADE_FRAME_MS);
  if (next < 0.01) return 0;
  if (next > 0.99) return 1;
  return next;
}
