// The side panels (parts, section) stand between the title panel and the
// toolbar. The title panel's height changes with its text, a notice and the
// window, so its bottom edge is kept in a CSS variable the panels' height
// is bounded by.
import { byId } from "../common/dom";

export function keepPanelsBelowTitle(): void {
  const title = byId("title-hud");
  const keep = () => document.documentElement.style.setProperty("--title-bottom", `${Math.ceil(title.getBoundingClientRect().bottom)}px`);
  new ResizeObserver(keep).observe(title);
  window.addEventListener("resize", keep);
  keep();
}
