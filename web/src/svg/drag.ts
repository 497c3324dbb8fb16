// Drag to pan. The press must land on the stage (the HUD panels are not inside
// it); moves and the release are followed on the window so a drag that leaves
// the stage or the window still ends cleanly.
import { byId } from "../common/dom";
import { setPan, view } from "./view";

export function bindDrag(): void {
  const stage = byId("stage");
  let anchor: { x: number; y: number } | null = null;

  stage.addEventListener("mousedown", (event) => {
    event.preventDefault(); // no text selection or image drag while panning
    anchor = { x: event.clientX - view.panX, y: event.clientY - view.panY };
    stage.classList.add("is-grabbing");
  });
  // Any button pans; a context menu opening on a right press would swallow the release.
  stage.addEventListener("contextmenu", (event) => event.preventDefault());
  window.addEventListener("mousemove", (event) => {
    if (anchor) setPan(event.clientX - anchor.x, event.clientY - anchor.y);
  });
  window.addEventListener("mouseup", () => {
    anchor = null;
    stage.classList.remove("is-grabbing");
  });
}
