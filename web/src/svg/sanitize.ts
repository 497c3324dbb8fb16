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

function cleanAttributes(element: Element, tag: string): void {
  const attributes = element.attributes;
  for (let i = attributes.length - 1; i >= 0; i--) {
    const attribute = attributes[i];
    const name = attribute.name.toLowerCase();
    const value = attribute.value;
    let keep = ALLOWED_ATTRIBUTES.has(name);
    if (keep && LINK_ATTRIBUTES.has(name)) keep = isAllowedLink(tag, value);
    // An animation may not retarget a link.
    if (keep && name === "attributename") keep = !value.toLowerCase().includes("href");
    if (!keep) {
      element.removeAttributeNode(attribute);
    } else {
      // Presentation attributes (fill, mask, filter, ...) take url() like style does.
      const cleaned = cleanCss(value);
      if (cleaned !== value) attribute.value = cleaned;
    }
  }
}

/** True when `element` may stay; its attributes and, for a style sheet, its text are cleaned. */
function keepElement(element: Element): boolean {
  if (element.namespaceURI !== SVG_NS) return false;
  const tag = element.localName.toLowerCase();
  if (!ALLOWED_ELEMENTS.has(tag)) return false;
  cleanAttributes(element, tag);
  if (tag === "style") element.textContent = cleanCss(element.textContent ?? "");
  return true;
}

/** The node after `node` in document order, not below it and not past `root`. */
function following(node: Node, root: Node): Node | null {
  for (let at: Node | null = node; at && at !== root; at = at.parentNode) {
    if (at.nextSibling) return at.nextSibling;
  }
  return null;
}

/** Cleans everything below `root` in one walk; a removed element goes with all it holds. */
function cleanTree(root: Element): void {
  let node: Node | null = root.firstChild;
  while (node) {
    const kept = node.nodeType === Node.TEXT_NODE || (node.nodeType === Node.ELEMENT_NODE && keepElement(node as Element));
    const next: Node | null = kept && node.firstChild ? node.firstChild : following(node, root);
    if (!kept) node.parentNode?.removeChild(node);
    node = next;
  }
}

/** The markup's first svg element, cleaned, in a fragment ready to insert; empty when it has none. */
export function sanitizeSvg(markup: string): DocumentFragment {
  const parsed = new DOMParser().parseFromString(markup, "text/html");
  const fragment = parsed.createDocumentFragment();
  const svg = parsed.querySelector("svg");
  if (svg && keepElement(svg)) {
    cleanTree(svg);
    fragment.append(svg);
  }
  return fragment;
}
