// The box size of the selection, or of the whole model with nothing
// selected, as width × depth × height (world X, Y, Z; Z is up) in the unit
// measuring uses for this model.
import { byId } from "../../common/dom";
import { formatSides } from "../distance";
import type { ViewerHandle } from "../library";
import { shownName } from "./partName";
import type { PartsState } from "./partsState";

type Corners = { min: number[]; max: number[] } | null;

const sidesOf = (box: Corners) => (box ? box.max.map((v, k) => Math.max(0, v - box.min[k])) : null);

export function showDimensions(viewer: ViewerHandle, state: PartsState): void {
  const line = byId("dims");
  const label = byId("parts-selection");
  const size = byId("parts-size");
  state.onChange((view) => {
    const model = sidesOf(viewer.parts.boxOf(null));
    const entry = state.entryNamed(view.selected);
    const part = entry ? sidesOf(viewer.parts.boxOf(entry.node)) : null;
    const longest = model ? Math.max(...model) : 0;
    const text = (sides: number[] | null) => (sides && longest > 0 ? formatSides(sides, longest) : "");
    const shown = entry ? text(part) || "no geometry" : text(model);
    label.textContent = entry ? shownName(entry.name) : "Whole model";
    size.textContent = shown;
    line.textContent = entry ? `${shownName(entry.name)} · ${shown}` : shown;
    line.title = line.textContent;
  });
}
