// The toolbar. The buttons work before a drawing is shown (they then only move
// the empty stage inner), except Fit, which needs a drawing to measure.
import { byId } from "../common/dom";
import { fitDrawing } from "./fitting";
import { resetView, setZoom, view } from "./view";

const STEP = 1.25;

export function bindButtons(shownSvg: () => Element | null): void {
  byId("btn-fit").addEventListener("click", () => {
    const svg = shownSvg();
    if (svg) fitDrawing(svg);
  });
  byId("btn-1x").addEventListener("click", resetView);
  byId("btn-zoom-out").addEventListener("click", () => setZoom(view.zoom / STEP));
  byId("btn-zoom-in").addEventListener("click", () => setZoom(view.zoom * STEP));
}
