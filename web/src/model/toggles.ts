// The page's copy of the server's toolbar state, and the one place where a
// toggle takes effect: in the scene, in the mirror and on its button.
import { byId } from "../common/dom";
import { TOGGLE_DEFAULTS, type ToggleName } from "../generated/protocol";

export interface Mirror {
  ground: boolean;
  axes: boolean;
  bottomLight: boolean;
  measure: boolean;
}

// In the order the poll reconciles them.
export const TOGGLE_FIELDS = {
  axes: "axes",
  ground: "ground",
  "bottom-light": "bottomLight",
  measure: "measure",
} as const satisfies Record<ToggleName, keyof Mirror>;

export type { ToggleName };
export type ApplyToggle = (name: string, on: boolean) => boolean;
export type ToggleEffects = Record<keyof Mirror, (on: boolean) => void>;

// As a new preview starts.
export function createMirror(): Mirror {
  const mirror = {} as Mirror;
  for (const name of Object.keys(TOGGLE_FIELDS) as ToggleName[]) mirror[TOGGLE_FIELDS[name]] = TOGGLE_DEFAULTS[name];
  return mirror;
}

export function isToggleName(name: string): name is ToggleName {
  return Object.prototype.hasOwnProperty.call(TOGGLE_FIELDS, name);
}

function markButton(name: ToggleName, on: boolean): void {
  const button = byId(`btn-${name}`);
  button.classList.toggle("is-on", on);
  button.setAttribute("aria-pressed", String(on));
}

export function makeApplyToggle(mirror: Mirror, effects: ToggleEffects): ApplyToggle {
  return (name, on) => {
    if (!isToggleName(name)) return false;
    const field = TOGGLE_FIELDS[name];
    effects[field](on);
    mirror[field] = on;
    markButton(name, on);
    return true;
  };
}
