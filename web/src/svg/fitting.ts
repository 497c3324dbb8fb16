// Fit as the user sees it: the drawing clear of the panels around it, and
// fitted again when the window changes size, until the user zooms or pans.
import { byId } from "../common/dom";
import { readSize } from "./size";
import { fit, isFitted, type FreeBand } from "./view";

const PANELS = ["title-hud", "toolbar", "info", "badge"];
const GAP = 8;

/** The band between the panels in the window's upper half and those in its lower half. */
export function freeBand(): FreeBand {
  const height = window.innerHeight;
  let top = 0;
  let bottom = height;
  for (const id of PANELS) {
    const box = byId(id).getBoundingClientRect();
    if (box.width === 0 || box.height === 0) continue; // hidden
    if (box.top + box.bottom < height) top = Math.max(top, box.bottom + GAP);
    else bottom = Math.min(bottom, box.top - GAP);
  }
  return { top, bottom };
}

/**
 * Fits the drawing by the sizes its attributes give now. A band measured
 * before a large drawing went in spares a layout of the whole drawing here.
 */
export function fitDrawing(svg: Element, band: FreeBand = freeBand()): void {
  fit(readSize(svg), band);
}

export function keepFittedOnResize(shown: () => Element | null): void {
  window.addEventListener("resize", () => {
    const svg = shown();
    if (svg && isFitted()) fitDrawing(svg);
  });
}
