// The "Section" button and its small panel: the axis (off, X, Y, Z), where
// the plane lies across the model's box, and which side stays. The button
// and the panel follow the shared state: a section set from a shell opens
// the panel on every page.
import { byId } from "../../common/dom";
import type { PartsState } from "./partsState";
import type { SectionAxis, SectionState } from "./viewState";

const SLIDER_STEPS = 1000;

export function createSectionPanel(state: PartsState): void {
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
    if (document.activeElement !== slider) slider.value = String(Math.round(section.at * SLIDER_STEPS));
    flip.classList.toggle("is-on", section.flip);
    flip.setAttribute("aria-pressed", String(section.flip));
  };
  state.onChange((view) => show(view.section));

  const set = (change: Partial<SectionState>) => void state.changeSection({ ...state.section(), ...change });
  button.addEventListener("click", () => set({ axis: state.section().axis === "off" ? lastAxis : "off" }));
  for (const axisButton of axisButtons) {
    axisButton.addEventListener("click", () => set({ axis: axisButton.dataset.axis as SectionAxis }));
  }
  slider.addEventListener("input", () => set({ at: Number(slider.value) / SLIDER_STEPS }));
  flip.addEventListener("click", () => set({ flip: !state.section().flip }));
  show(state.section());
}
