// Wheel zoom toward the cursor: the image point under the pointer stays put.
import { byId } from "../common/dom";
import { clampZoom, setPan, view } from "./view";

const WHEEL_RATE = 0.0015;

function onWheel(event: WheelEvent, stage: HTMLElement): void {
  event.preventDefault();
  const box = stage.getBoundingClientRect();
  const cx = event.clientX - (box.left + box.width / 2 + view.panX);
  const cy = event.clientY - (box.top + box.height / 2 + view.panY);
  const zoom = clampZoom(view.zoom * Math.exp(-event.deltaY * WHEEL_RATE));
  const ratio = zoom / view.zoom;
  view.zoom = zoom;
  setPan(view.panX - cx * (ratio - 1), view.panY - cy * (ratio - 1));
}

export function bindWheel(): void {
  const stage = byId("stage");
  // Not passive: the browser's own wheel handling (page zoom, scrolling) must not run.
  stage.addEventListener("wheel", (event) => onWheel(event, stage), { passive: false });
}
