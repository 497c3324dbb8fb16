// The drawing's size in user units, read from its width/height attributes
// and, where those say nothing useful, from its viewBox. Units are dropped on
// purpose: the page shows one user unit as one CSS pixel at zoom 1.

export interface Size {
  width: number | null;
  height: number | null;
}

/** The longest leading run of digits and points as a decimal ("12.5mm" gives 12.5, "auto" nothing). */
export function parseLength(value: string | null): number | null {
  const run = /^[0-9.]*/.exec(value ?? "")![0];
  if (run === "") return null;
  const number = Number(run);
  return Number.isFinite(number) ? number : null;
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
  return { width: dimension(svg, "width", 2), height: dimension(svg, "height", 3) };
}

/** Writes the sizes back as plain numbers, so "210mm" renders 210 CSS pixels wide. */
export function writeSize(svg: Element, size: Size): void {
  if (size.width !== null) svg.setAttribute("width", String(size.width));
  if (size.height !== null) svg.setAttribute("height", String(size.height));
}

export function sizeInfo(size: Size): string {
  if (size.width === null || size.height === null) return "size unknown — using viewBox or 100%";
  return `${size.width} × ${size.height} (intrinsic units)`;
}
