// The box size of the selection, or of the whole model with nothing
// selected, as width × depth × height (world X, Y, Z; Z is up) in the unit
// measuring uses for this model.
import { byId } from "../../common/dom";
import { formatSides } from "../distance";
import type { ViewerHandle } from "../library";
import { shownName } from "./partName";
import type { PartsState } from "./partsState";

type Corners = { min: number[]; max: number[] } | null;

// A flat model 5 to 2000 m across reads more likely as millimetre numbers
// (a board exporter's): said beside glTF's metres, as `parts` and `info` say it.
const looksLikeMillimetres = (sides: number[]) => {
  const longest = Math.max(...sides);
  return longest >= 5 && longest <= 2000 && Math.min(...sides) <= 0.25 * longest;
};
const inMillimetres = (sides: number[]) => `${sides.map((side) => side.toFixed(2)).join(" × ")} mm`;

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
    let shown = entry ? text(part) || "no geometry" : text(model);
    if (model && looksLikeMillimetres(model)) {
      const sides = entry ? part : model;
      if (sides) shown += ` (numbers in mm? ${inMillimetres(sides)})`;
    }
    label.textContent = entry ? shownName(entry.name) : "Whole model";
    size.textContent = shown;
    line.textContent = entry ? `${shownName(entry.name)} · ${shown}` : shown;
    line.title = line.textContent;
  });
}
