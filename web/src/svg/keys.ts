// The view from the keyboard, wherever the focus is but in a text field:
// + and - zoom about the middle, the arrows pan, 0 or F fits and 1 shows the
// drawing at 100%.
import { fitDrawing } from "./fitting";
import { resetView, setPan, setZoom, view } from "./view";

const ZOOM_STEP = 1.25;
const PAN_STEP_PX = 40;

function takesText(target: EventTarget | null): boolean {
  return target instanceof HTMLTextAreaElement || (target instanceof HTMLElement && target.isContentEditable)
    || (target instanceof HTMLInputElement && !["button", "checkbox", "radio", "range"].includes(target.type));
}

export function bindKeys(shownSvg: () => Element | null): void {
  window.addEventListener("keydown", (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey || takesText(event.target)) return;
    const pan = (dx: number, dy: number) => setPan(view.panX + dx, view.panY + dy);
    switch (event.key) {
      case "+": case "=": setZoom(view.zoom * ZOOM_STEP); break;
      case "-": case "_": setZoom(view.zoom / ZOOM_STEP); break;
      case "ArrowLeft": pan(PAN_STEP_PX, 0); break;
      case "ArrowRight": pan(-PAN_STEP_PX, 0); break;
      case "ArrowUp": pan(0, PAN_STEP_PX); break;
      case "ArrowDown": pan(0, -PAN_STEP_PX); break;
      case "1": resetView(); break;
      case "0": case "f": case "F": {
        const svg = shownSvg();
        if (svg) fitDrawing(svg);
        break;
      }
      default: return;
    }
    event.preventDefault();
  });
}
