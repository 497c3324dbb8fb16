// A previewed SVG comes from anywhere. It is parsed inert (a document of its
// own, where nothing runs or loads) and only then walked once: what is not an
// SVG element or attribute that draws (allowed.ts) goes, with scripts,
// handlers, foreign HTML and animations of attributes; links keep only
// in-document references and image data; style text loses imports and every
// url() that is not a fragment or data. The drawing's nodes are then moved
// into the page as they are, never written out and parsed again.
//
// One pass over a parsed tree costs a fraction of the parse: a general
// sanitiser's per-node work took three times the parse on a drawing of
// 490,000 elements, and the drawing is the whole of what this page shows.
import { ALLOWED_ATTRIBUTES, ALLOWED_ELEMENTS } from "./allowed";

const SVG_NS = "http://www.w3.org/2000/svg";
const LINK_ATTRIBUTES = new Set(["href", "xlink:href"]);
const IMAGE_ELEMENTS = new Set(["image", "feimage"]);

function isAllowedLink(tag: string, value: string): boolean {
  const target = value.trim();
  if (target.startsWith("#")) return true;
  return IMAGE_ELEMENTS.has(tag) && /^data:image\//i.test(target);
}

/**
 * Style text without @import rules and without url(), image-set() or src()
 * loads of anything but "#..." and data:. Escapes go first, since "u\72l(" or
 * "@\69mport" would otherwise spell the same thing past these checks; the
 * browser then drops the declarations that no longer parse.
 */
export function cleanCss(css: string): string {
  // Most values (numbers, colours, path data) hold none of these: a drawing
  // has hundreds of thousands of them.
  if (!/[\\@(]/.test(css)) return css;
  return css
    .replace(/\\/g, "")
    .replace(/@import[^;]*;?/gi, "")
    .replace(/url\(\s*(?!["']?\s*(?:#|data:))/gi, "blocked-url(")
    .replace(/(?:-webkit-)?image-set\(|\bsrc\(/gi, "blocked(");
}

// The attributes whose values can name something to load: url() in a
// presentation attribute or in style. No other value is read at all.
const URL_ATTRIBUTES = new Set([
  "fill", "stroke", "clip-path", "mask", "filter", "marker-start", "marker-mid", "marker-end", "style",
  "color-profile", "cursor",
]);

// What to do with an attribute, by its name as written. A drawing repeats a
// few dozen names hundreds of thousands of times, so each is judged once.
type Verdict = "drop" | "keep" | "link" | "url" | "animated";
const verdicts = new Map<string, Verdict>();

function verdict(written: string): Verdict {
  let known = verdicts.get(written);
  if (known === undefined) {
    const name = written.toLowerCase();
    if (!ALLOWED_ATTRIBUTES.has(name)) known = "drop";
    else if (LINK_ATTRIBUTES.has(name)) known = "link";
    else if (name === "attributename") known = "animated";
    else if (URL_ATTRIBUTES.has(name)) known = "url";
    else known = "keep";
    verdicts.set(written, known);
  }
  return known;
}

function cleanAttributes(element: Element, tag: string): void {
  // Names, not Attr nodes: each Attr read from a drawing is an object made on the spot.
  for (const written of element.getAttributeNames()) {
    const kind = verdict(written);
    if (kind === "keep") continue;
    const value = element.getAttribute(written) ?? "";
    if (
      kind === "drop" ||
      (kind === "link" && !isAllowedLink(tag, value)) ||
      // An animation may not retarget a link.
      (kind === "animated" && value.toLowerCase().includes("href"))
    ) {
      element.removeAttribute(written);
    } else if (kind === "url") {
      const cleaned = cleanCss(value);
      if (cleaned !== value) element.setAttribute(written, cleaned);
    }
  }
}

// Element names as written (the parser writes clipPath, feBlend) to their
// lower-case form when allowed, null when not.
const tags = new Map<string, string | null>();

function allowedTag(written: string): string | null {
  let known = tags.get(written);
  if (known === undefined) {
    const tag = written.toLowerCase();
    known = ALLOWED_ELEMENTS.has(tag) ? tag : null;
    tags.set(written, known);
  }
  return known;
}

/** True when `element` may stay; its attributes and, for a style sheet, its text are cleaned. */
function keepElement(element: Element): boolean {
  if (element.namespaceURI !== SVG_NS) return false;
  const tag = allowedTag(element.localName);
  if (tag === null) return false;
  cleanAttributes(element, tag);
  if (tag === "style") element.textContent = cleanCss(element.textContent ?? "");
  return true;
}

/** Moves `walker` past the subtree of its current node: the node that follows, or null. */
function skipSubtree(walker: TreeWalker): Node | null {
  for (;;) {
    const next = walker.nextSibling();
    if (next) return next;
    if (!walker.parentNode()) return null;
  }
}

/**
 * Cleans everything below `root` in one walk; a removed node goes with all it
 * holds. Text is kept and never visited: the walker shows the rest only.
 */
function cleanTree(root: Element): void {
  const shown = NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_COMMENT | NodeFilter.SHOW_PROCESSING_INSTRUCTION |
    NodeFilter.SHOW_CDATA_SECTION;
  const walker = root.ownerDocument.createTreeWalker(root, shown);
  const doomed: Node[] = [];
  let node = walker.nextNode();
  while (node) {
    if (node.nodeType === Node.ELEMENT_NODE && keepElement(node as Element)) {
      node = walker.nextNode();
    } else {
      doomed.push(node);
      node = skipSubtree(walker);
    }
  }
  for (const gone of doomed) gone.parentNode?.removeChild(gone);
}

/** The markup's first svg element, cleaned, in a fragment ready to insert; empty when it has none. */
export function sanitizeSvg(markup: string): DocumentFragment {
  const start = performance.now();
  const parsed = new DOMParser().parseFromString(markup, "text/html");
  performance.measure("qorin:svg-parse", { start, end: performance.now() });
  const fragment = parsed.createDocumentFragment();
  const svg = parsed.querySelector("svg");
  if (svg && keepElement(svg)) {
    cleanTree(svg);
    fragment.append(svg);
  }
  return fragment;
}
