// Where the drawing lives: a shadow root of its own inside the stage inner.
// A drawing's ids, classes and <style> rules then act on the drawing alone:
// an element with the id "toast" is not the page's toast, and a rule such as
// "#toolbar { display: none }" or "body::after { content: ... }" finds
// nothing outside it. The one element outside the drawing a rule could
// reach is the shadow root's host (":host", ":host-context()"), and a host
// rule marked important wins over anything the page says of it, so such
// rules are taken out of the drawing's style sheets before it goes in.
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

// Selectors that reach out of the shadow tree: its host, and (harmless here,
// but never the drawing's business) slotted and part elements.
const OUTWARD = /:host|::slotted|::part/i;

/** The rules of a style sheet that act inside the drawing only, as text. */
export function insideRulesOnly(css: string): string {
  if (!OUTWARD.test(css)) return css;
  const sheet = new CSSStyleSheet();
  try {
    sheet.replaceSync(css);
  } catch {
    return "";
  }
  // The serialised rule names the selector as the engine read it, escapes and all undone.
  return [...sheet.cssRules].map((rule) => rule.cssText).filter((text) => !OUTWARD.test(text)).join("\n");
}

/** Takes the rules that would reach out of the drawing out of its style sheets. */
export function keepStylesInside(content: DocumentFragment): void {
  for (const style of content.querySelectorAll("style")) style.textContent = insideRulesOnly(style.textContent ?? "");
}

/** Puts sanitised content in place of what was shown; its svg element, or null when it has none. */
export function showContent(content: DocumentFragment): SVGSVGElement | null {
  const base = document.createElement("style");
  base.textContent = BASE_STYLE;
  drawingRoot().replaceChildren(base, content);
  return shownSvg();
}
