// A previewed SVG comes from anywhere. Before it enters the page it goes
// through DOMPurify's SVG profile (no scripts, handlers or foreign HTML), and
// two hooks make sure nothing in it can reach another host: links keep only
// in-document references and image data, and style text loses imports and
// every url() that is not a fragment or data.
import DOMPurify from "dompurify";

const purifier = DOMPurify(window);

const LINK_ATTRIBUTES = new Set(["href", "xlink:href", "src"]);
const IMAGE_ELEMENTS = new Set(["image", "feimage"]);

function isAllowedLink(element: Element, value: string): boolean {
  const target = value.trim();
  if (target.startsWith("#")) return true;
  return IMAGE_ELEMENTS.has(element.nodeName.toLowerCase()) && /^data:image\//i.test(target);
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

purifier.addHook("uponSanitizeElement", (node, data) => {
  if (data.tagName === "style") node.textContent = cleanCss(node.textContent ?? "");
});

purifier.addHook("uponSanitizeAttribute", (node, data) => {
  if (LINK_ATTRIBUTES.has(data.attrName)) {
    data.keepAttr = isAllowedLink(node as Element, data.attrValue);
  } else {
    // Presentation attributes (fill, mask, filter, ...) take url() like style does.
    data.attrValue = cleanCss(data.attrValue);
  }
});

/** The markup as a fragment of inert SVG, ready to insert. */
export function sanitizeSvg(markup: string): DocumentFragment {
  const fragment = purifier.sanitize(markup, {
    USE_PROFILES: { svg: true, svgFilters: true },
    // Drawings reuse shapes and glyphs through <use>; its references are held
    // to "#..." by the link hook above.
    ADD_TAGS: ["use"],
    RETURN_DOM_FRAGMENT: true,
  });
  return fragment ?? document.createDocumentFragment();
}
