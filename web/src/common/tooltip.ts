// One shared tooltip for every element that carries data-tooltip.
import { byId } from "./dom";

const GAP = 6;
const MARGIN = 8;

export interface Box {
  left: number;
  top: number;
  bottom: number;
}

/** Below the element, or above it when that would come within 8px of the window's bottom. */
export function placeTooltip(
  anchor: Box,
  tip: { width: number; height: number },
  view: { width: number; height: number },
): { left: number; top: number } {
  let top = anchor.bottom + GAP;
  if (top + tip.height > view.height - MARGIN) top = anchor.top - GAP - tip.height;
  const left = Math.max(MARGIN, Math.min(anchor.left, view.width - tip.width - MARGIN));
  return { left, top };
}

export function bindTooltips(): void {
  const tooltip = byId("tooltip");
  const show = (element: HTMLElement) => {
    tooltip.textContent = element.dataset.tooltip ?? "";
    tooltip.classList.add("show");
    const at = placeTooltip(
      element.getBoundingClientRect(),
      { width: tooltip.offsetWidth, height: tooltip.offsetHeight },
      { width: window.innerWidth, height: window.innerHeight },
    );
    tooltip.style.left = `${at.left}px`;
    tooltip.style.top = `${at.top}px`;
  };
  const hide = () => tooltip.classList.remove("show");
  for (const element of document.querySelectorAll<HTMLElement>("[data-tooltip]")) {
    element.addEventListener("mouseenter", () => show(element));
    element.addEventListener("focus", () => show(element));
    element.addEventListener("mouseleave", hide);
    element.addEventListener("blur", hide);
  }
}
