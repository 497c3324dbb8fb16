// The "Section" button and its small panel: the axis (off, X, Y, Z), where
// the plane lies across the box of what is shown, and which side stays. The button
// and the panel follow the shared state: a section set from a shell opens
// the panel on every page.
import { byId } from "../../common/dom";
import type { ViewerHandle } from "../library";
import type { PartsState } from "./partsState";
import type { SectionAxis, SectionState } from "./viewState";

const SLIDER_STEPS = 1000;
const AXIS_INDEX = { x: 0, y: 1, z: 2 } as const;

/** Where the plane lies as a fraction of the shown box: a cut at a coordinate is shown on the slider too. */
function shownFraction(viewer: ViewerHandle, section: SectionState): number {
  if (section.atMm === null || section.axis === "off") return section.at;
  const box = viewer.parts.shownBox();
  if (!box) return section.at;
  const k = AXIS_INDEX[section.axis];
  const span = box.max[k] - box.min[k];
  const fraction = span > 0 ? (section.atMm / 1000 - box.min[k]) / span : 0.5;
  return Math.min(1, Math.max(0, fraction));
}

export function createSectionPanel(state: PartsState, viewer: ViewerHandle): void {
  const panel = byId("section-panel");
  const button = byId("btn-section");
  const slider = byId<HTMLInputElement>("section-at");
  const flip = byId("section-flip");
  const axisButtons = [...panel.querySelectorAll<HTMLButtonElement>("[data-axis]")];
  // The last axis used, for the toolbar button to bring back.
  let lastAxis: SectionAxis = "z";

  const show = (section: SectionState) => {
    const on = section.axis !== "off";
    if (on) lastAxis = section.axis;
    panel.hidden = !on;
    button.classList.toggle("is-on", on);
    button.setAttribute("aria-pressed", String(on));
    for (const axisButton of axisButtons) {
      const chosen = axisButton.dataset.axis === section.axis;
      axisButton.classList.toggle("is-on", chosen);
      axisButton.setAttribute("aria-pressed", String(chosen));
    }
    if (document.activeElement !== slider) slider.value = String(Math.round(shownFraction(viewer, section) * SLIDER_STEPS));
    flip.classList.toggle("is-on", section.flip);
    flip.setAttribute("aria-pressed", String(section.flip));
  };
  state.onChange((view) => show(view.section));

  const set = (change: Partial<SectionState>) => void state.changeSection({ ...state.section(), ...change });
  button.addEventListener("click", () => set({ axis: state.section().axis === "off" ? lastAxis : "off" }));
  for (const axisButton of axisButtons) {
    // A coordinate belongs to its axis; the fraction carries over.
    axisButton.addEventListener("click", () => set({ axis: axisButton.dataset.axis as SectionAxis, atMm: null }));
  }
  slider.addEventListener("input", () => set({ at: Number(slider.value) / SLIDER_STEPS, atMm: null }));
  flip.addEventListener("click", () => set({ flip: !state.section().flip }));
  show(state.section());
}
