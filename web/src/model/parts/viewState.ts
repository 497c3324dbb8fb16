// The view state the server keeps beside the toolbar's (member "view" of
// `api/state`): hidden and isolated parts, the selection and the section.
// Every change is asked of the server, which tells every open page.
import { SECTION_AXES, type SectionAxis, type ViewActionName } from "../../generated/protocol";

export type { SectionAxis };

export interface SectionState {
  axis: SectionAxis;
  /** a fraction of the box of what is shown */
  at: number;
  /** a coordinate on the axis in millimetres, which wins over `at`; null: none */
  atMm: number | null;
  flip: boolean;
}

export interface ViewState {
  hidden: string[];
  isolated: string[];
  selected: string | null;
  section: SectionState;
}

export type ViewAction =
  | { action: "hide" | "show" | "isolate"; names: string[] }
  | { action: "show-all" }
  | { action: "select"; name: string | null }
  | { action: "section"; axis: SectionAxis; at?: number; atMm?: number | null; flip?: boolean };

// Each action the server takes has its shape here, and no other: the type
// check fails on a difference either way.
type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
const ACTIONS_MATCH: Same<ViewAction["action"], ViewActionName> = true;
void ACTIONS_MATCH;

export function emptyView(): ViewState {
  return { hidden: [], isolated: [], selected: null, section: { axis: "off", at: 0.5, atMm: null, flip: false } };
}

const AXES: readonly string[] = SECTION_AXES;

const names = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];

/** A "view" member as the page can use it; anything malformed reads as its default. */
export function readView(value: unknown): ViewState {
  const raw = (value && typeof value === "object" ? value : {}) as Record<string, unknown>;
  const section = (raw.section && typeof raw.section === "object" ? raw.section : {}) as Record<string, unknown>;
  const at = typeof section.at === "number" && section.at >= 0 && section.at <= 1 ? section.at : 0.5;
  return {
    hidden: names(raw.hidden),
    isolated: names(raw.isolated),
    selected: typeof raw.selected === "string" ? raw.selected : null,
    section: {
      axis: typeof section.axis === "string" && AXES.includes(section.axis) ? (section.axis as SectionAxis) : "off",
      at,
      atMm: typeof section.atMm === "number" && Number.isFinite(section.atMm) ? section.atMm : null,
      flip: section.flip === true,
    },
  };
}

/**
 * The same change made here: used only when the server cannot be reached,
 * so a click still does what it says on this page.
 */
export function changedView(view: ViewState, change: ViewAction): ViewState {
  const next = { ...view, section: { ...view.section } };
  switch (change.action) {
    case "hide":
      next.hidden = [...new Set([...view.hidden, ...change.names])];
      break;
    case "show":
      next.hidden = view.hidden.filter((name) => !change.names.includes(name));
      break;
    case "show-all":
      next.hidden = [];
      next.isolated = [];
      break;
    case "isolate":
      next.isolated = [...new Set(change.names)];
      break;
    case "select":
      next.selected = change.name;
      break;
    case "section":
      next.section = {
        axis: change.axis,
        at: change.at ?? view.section.at,
        // As the server keeps it: a fraction replaces a coordinate, and so does another axis without one.
        atMm: change.atMm !== undefined && change.atMm !== null ? change.atMm
          : change.at !== undefined || (change.axis !== "off" && change.axis !== view.section.axis) ? null
          : view.section.atMm,
        flip: change.flip ?? view.section.flip,
      };
      break;
  }
  return next;
}

export function sameView(a: ViewState, b: ViewState): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

export interface ViewReply {
  ok: boolean;
  view?: ViewState;
  error?: string;
}

/** Posts one change; resolves with the server's answer, or null when no server answered. */
export async function postView(change: ViewAction): Promise<ViewReply | null> {
  let response: Response;
  try {
    response = await fetch("api/view", { method: "POST", body: JSON.stringify(change) });
  } catch {
    return null;
  }
  const body = (await response.json().catch(() => null)) as { ok?: unknown; view?: unknown; error?: unknown } | null;
  if (!body || typeof body.ok !== "boolean") return null;
  if (!body.ok) return { ok: false, error: String(body.error ?? `HTTP ${response.status}`) };
  return { ok: true, view: readView(body.view) };
}
