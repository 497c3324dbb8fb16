// The parts, hide and isolate, section and dimensions on the model page,
// put together: what the rest of the page calls when the model, the state
// poll or a snapshot ask needs them.
import type { ViewerHandle } from "../library";
import { showDimensions } from "./dimensions";
import { createPartsPanel } from "./partsPanel";
import { PartsState } from "./partsState";
import { createSectionPanel } from "./sectionPanel";

export interface PartsPage {
  state: PartsState;
  /** the start model is in */
  modelLoaded(): Promise<void>;
  /** a new version of the model is in */
  modelReloaded(): Promise<void>;
  /** the "view" member of a state reply */
  follow(view: unknown): void;
  /** brings the page in line with the server's state now, before a picture is drawn; `followToggles` hears its toolbar */
  catchUp(followToggles?: (toggles: Record<string, unknown>) => void): Promise<void>;
}

function takesText(target: EventTarget | null): boolean {
  return target instanceof HTMLTextAreaElement || (target instanceof HTMLElement && target.isContentEditable)
    || (target instanceof HTMLInputElement && !["button", "checkbox", "radio", "range"].includes(target.type));
}

/** `ignoreTaps` says when a click on the scene is someone else's (measuring). */
export function createPartsPage(viewer: ViewerHandle, ignoreTaps: () => boolean): PartsPage {
  const state = new PartsState(viewer);
  void state.loadList();
  const panel = createPartsPanel(viewer, state);
  createSectionPanel(state, viewer);
  showDimensions(viewer, state);
  viewer.parts.onTap((node) => {
    if (!ignoreTaps()) panel.picked(node);
  });
  // Escape clears the selection, wherever the focus is but in a text field (where it clears the text).
  window.addEventListener("keydown", (event) => {
    if (event.key !== "Escape" || state.view.selected === null || takesText(event.target)) return;
    void state.change({ action: "select", name: null });
  });
  return {
    state,
    modelLoaded: () => state.modelLoaded(),
    modelReloaded: () => state.modelReloaded(),
    follow: (view) => state.follow(view),
    async catchUp(followToggles) {
      await state.listReady();
      try {
        const response = await fetch("api/state", { cache: "no-store" });
        const body = (await response.json()) as { view?: unknown; toggles?: Record<string, unknown> | null };
        if (response.ok && body.toggles && followToggles) followToggles(body.toggles);
        if (response.ok && body.view !== undefined) state.follow(body.view);
      } catch {
        // the picture shows what the page last heard
      }
    },
  };
}
