// Where the drawing lives: a shadow root of its own inside the stage inner.
// A drawing's ids, classes and <style> rules then act on the drawing alone:
// an element with the id "toast" is not the page's toast, and a rule such as
// "#toolbar { display: none }" or "body::after { content: ... }" finds
// nothing outside it. The most a rule can reach is the host element (":host"),
// which sits inside the stage inner's transform, below every panel.
import { byId } from "../common/dom";

// The drawing is a block that ignores the pointer and cannot be selected, so
// drags always reach the stage.
const BASE_STYLE = "svg { display: block; pointer-events: none; user-select: none; }";

let root: ShadowRoot | null = null;

function drawingRoot(): ShadowRoot {
  if (root) return root;
  const host = document.createElement("div");
  host.id = "drawing";
  byId("stage-inner").append(host);
  root = host.attachShadow({ mode: "open" });
  return root;
}

/** The svg element shown, or null while there is none. */
export function shownSvg(): SVGSVGElement | null {
  return root?.querySelector("svg") ?? null;
}

/** Puts sanitised content in place of what was shown; its svg element, or null when it has none. */
export function showContent(content: DocumentFragment): SVGSVGElement | null {
  const base = document.createElement("style");
  base.textContent = BASE_STYLE;
  drawingRoot().replaceChildren(base, content);
  return shownSvg();
}
