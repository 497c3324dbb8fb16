// The drawing's size in CSS pixels, read from its width/height attributes
// and, where those say nothing useful, from its viewBox. Physical units count
// as a browser counts them (96 px to the inch: a 70 mm drawing is 264.6 px
// wide at 100%); a length relative to something the page does not have (%,
// em) says nothing, and the viewBox decides.

export interface Size {
  width: number | null;
  height: number | null;
  /** the physical unit the attributes gave, with their figures, for the info line */
  stated?: { unit: string; width: number; height: number };
}

const PX_PER: Record<string, number> = { "": 1, px: 1, in: 96, cm: 96 / 2.54, mm: 96 / 25.4, q: 96 / 101.6, pt: 96 / 72, pc: 16 };

/** A length as a number and its unit ("12.5mm" gives 12.5 and "mm"); null for anything else. */
function splitLength(value: string | null): { number: number; unit: string } | null {
  const match = /^\s*([0-9]*\.?[0-9]+(?:e[+-]?[0-9]+)?)\s*([a-z%]*)\s*$/i.exec(value ?? "");
  if (!match) return null;
  const number = Number(match[1]);
  return Number.isFinite(number) ? { number, unit: match[2].toLowerCase() } : null;
}

/** A length in CSS pixels ("70mm" gives 264.57...), or nothing for "auto", "100%" or "2em". */
export function parseLength(value: string | null): number | null {
  const length = splitLength(value);
  const perUnit = length ? PX_PER[length.unit] : undefined;
  return length && perUnit !== undefined ? length.number * perUnit : null;
}

/** One of the viewBox's four numbers (2 = width, 3 = height), or nothing. */
export function viewBoxPart(viewBox: string | null, index: number): number | null {
  const parts = (viewBox ?? "").trim().split(/[\s,]+/);
  if (parts.length < 4) return null;
  const number = Number(parts[index]);
  // A zero or negative viewBox size draws nothing; it cannot size the image either.
  return parts[index] !== "" && Number.isFinite(number) && number > 0 ? number : null;
}

function dimension(svg: Element, attribute: "width" | "height", index: number): number | null {
  const fromAttribute = parseLength(svg.getAttribute(attribute));
  if (fromAttribute) return fromAttribute;
  return viewBoxPart(svg.getAttribute("viewBox"), index);
}

export function readSize(svg: Element): Size {
  const size: Size = { width: dimension(svg, "width", 2), height: dimension(svg, "height", 3) };
  const [w, h] = [splitLength(svg.getAttribute("width")), splitLength(svg.getAttribute("height"))];
  if (w && h && w.unit === h.unit && !["", "px"].includes(w.unit) && PX_PER[w.unit] && w.number > 0 && h.number > 0) {
    size.stated = { unit: w.unit, width: w.number, height: h.number };
  }
  return size;
}

/** Writes the sizes back as CSS pixels, so "70mm" is drawn 264.6 px wide at 100% as a browser draws it. */
export function writeSize(svg: Element, size: Size): void {
  const px = (n: number) => String(Math.round(n * 1000) / 1000);
  if (size.width !== null) svg.setAttribute("width", px(size.width));
  if (size.height !== null) svg.setAttribute("height", px(size.height));
}

const figure = (n: number) => String(Math.round(n * 10) / 10);

export function sizeInfo(size: Size): string {
  if (size.width === null || size.height === null) return "size unknown — using viewBox or 100%";
  const { stated } = size;
  if (stated) return `${figure(stated.width)} × ${figure(stated.height)} ${stated.unit} (${figure(size.width)} × ${figure(size.height)} px)`;
  return `${figure(size.width)} × ${figure(size.height)} (intrinsic units)`;
}
