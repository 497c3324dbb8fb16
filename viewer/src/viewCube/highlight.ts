// Darkening (the element the view looks at) and hovering (the element under
// the pointer) recolour cube elements by offsets from their base colours, so
// an element that is both carries both and each can be undone on its own.
import { Color4, SolidParticleSystem, Vector3 } from "../babylon";
import { FIRST_ELEMENT, LAST_ELEMENT } from "./particles";

export interface HighlightState {
  prevPick: number;
  prevDarkened: number;
  particleColorMap: Map<number, Color4>;
}

const DARKENED = new Color4(0.4, 0.4, 0.4, 1);
const HOVERED = new Color4(0.8, 0.8, 1, 0.3);

function shift(state: HighlightState, sps: SolidParticleSystem, idx: number, look: Color4, sign: 1 | -1): void {
  const base = state.particleColorMap.get(idx);
  const color = sps.particles[idx]?.color;
  if (!base || !color) return;
  color.r += sign * (base.r - look.r);
  color.g += sign * (base.g - look.g);
  color.b += sign * (base.b - look.b);
  color.a += sign * (base.a - look.a);
}

/** Returns whether any colour changed. */
export function setDarkened(state: HighlightState, sps: SolidParticleSystem, idx: number): boolean {
  if (idx === state.prevDarkened) return false;
  shift(state, sps, state.prevDarkened, DARKENED, 1);
  shift(state, sps, idx, DARKENED, -1);
  state.prevDarkened = idx;
  return true;
}

/** Moves the hover look to `idx` (-1 for none); returns whether any colour changed. */
export function setHovered(state: HighlightState, sps: SolidParticleSystem, idx: number): boolean {
  if (idx === state.prevPick) return false;
  shift(state, sps, state.prevPick, HOVERED, 1);
  shift(state, sps, idx, HOVERED, -1);
  state.prevPick = idx;
  return true;
}

/** The face, edge or corner closest to `point`; the first one wins a tie. */
export function nearestElement(sps: SolidParticleSystem, point: Vector3): number {
  let best = FIRST_ELEMENT;
  let bestDist = Infinity;
  for (let i = FIRST_ELEMENT; i <= LAST_ELEMENT; i++) {
    const d = Vector3.DistanceSquared(sps.particles[i].position, point);
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return best;
}
