// A sheet: four views of the model in one picture, a quadrant each, with a
// thin divider between them and each view's name in its corner. The views
// are drawn and read back as any picture is; this puts their pixels side by
// side and adds the labels, in GL's bottom-up rows, so the encoder takes
// the sheet as it takes a single picture.
import type { SnapshotView } from "./snapshotViews";

/**
 * Where each view goes: laid out as a drawing's third-angle views are, the
 * top view above the front one, the right view beside it, so a column or a
 * row shares an axis; the iso view takes the corner left over.
 */
export const SHEET_LAYOUT: readonly { view: SnapshotView; column: 0 | 1; row: 0 | 1 }[] = [
  { view: "top", column: 0, row: 0 },
  { view: "iso", column: 1, row: 0 },
  { view: "front", column: 0, row: 1 },
  { view: "right", column: 1, row: 1 },
];

const DIVIDER = [72, 72, 72, 255];
const LABEL_FONT = "sans-serif"; // the system's: a page may fetch no font for this

export interface SheetSize {
  width: number;
  height: number;
}

/** The size of each quadrant; at least a pixel, so even a tiny sheet has somewhere to draw. */
export function quadrantSize({ width, height }: SheetSize): SheetSize {
  return { width: Math.max(1, Math.floor(width / 2)), height: Math.max(1, Math.floor(height / 2)) };
}

/** The quadrant's top-left corner, counted from the sheet's top-left. */
function quadrantOrigin(sheet: SheetSize, quadrant: SheetSize, column: number, row: number) {
  return { x: column === 0 ? 0 : sheet.width - quadrant.width, y: row === 0 ? 0 : sheet.height - quadrant.height };
}

/** Copies a bottom-up quadrant into the bottom-up sheet at its top-down origin. */
function place(sheet: Uint8Array, size: SheetSize, pixels: Uint8Array, quadrant: SheetSize, x: number, y: number): void {
  const sheetRow = size.width * 4;
  const quadrantRow = quadrant.width * 4;
  // Bottom-up, the quadrant's first row lands this many rows above the sheet's first.
  const firstRow = size.height - y - quadrant.height;
  for (let j = 0; j < quadrant.height; j++) {
    sheet.set(pixels.subarray(j * quadrantRow, (j + 1) * quadrantRow), (firstRow + j) * sheetRow + x * 4);
  }
}

/** Fills a top-down rectangle of the bottom-up sheet with one opaque colour. */
function fill(sheet: Uint8Array, size: SheetSize, x: number, y: number, width: number, height: number, colour: number[]): void {
  const x0 = Math.max(0, x);
  const x1 = Math.min(size.width, x + width);
  for (let top = Math.max(0, y); top < Math.min(size.height, y + height); top++) {
    const row = (size.height - 1 - top) * size.width * 4;
    for (let i = x0; i < x1; i++) sheet.set(colour, row + i * 4);
  }
}

/** One label as top-down RGBA: dark text on a light tag, legible on any view. */
function labelImage(text: string, fontSize: number): ImageData | null {
  const measure = new OffscreenCanvas(1, 1).getContext("2d");
  if (!measure) return null;
  const font = `600 ${fontSize}px ${LABEL_FONT}`;
  measure.font = font;
  const pad = Math.round(fontSize * 0.4);
  const width = Math.ceil(measure.measureText(text).width) + 2 * pad;
  const height = Math.round(fontSize * 1.45);
  const context = new OffscreenCanvas(width, height).getContext("2d");
  if (!context) return null;
  context.fillStyle = "rgba(255, 255, 255, 0.88)";
  context.beginPath();
  context.roundRect(0, 0, width, height, Math.round(fontSize * 0.3));
  context.fill();
  context.font = font;
  context.fillStyle = "#1f1f1f";
  context.textBaseline = "middle";
  context.fillText(text, pad, height / 2 + fontSize * 0.04);
  return context.getImageData(0, 0, width, height);
}

/** Lays a top-down RGBA image over the bottom-up sheet at (x, y), by its alpha. */
function blend(sheet: Uint8Array, size: SheetSize, image: ImageData, x: number, y: number): void {
  const { data, width, height } = image;
  for (let top = 0; top < height && y + top < size.height; top++) {
    const row = (size.height - 1 - (y + top)) * size.width * 4;
    for (let i = 0; i < width && x + i < size.width; i++) {
      const from = (top * width + i) * 4;
      const alpha = data[from + 3] / 255;
      if (alpha === 0) continue;
      const to = row + (x + i) * 4;
      for (let k = 0; k < 3; k++) sheet[to + k] = Math.round(data[from + k] * alpha + sheet[to + k] * (1 - alpha));
      sheet[to + 3] = Math.max(sheet[to + 3], data[from + 3]);
    }
  }
}

/**
 * The sheet's bottom-up RGBA rows from each view's own bottom-up pixels
 * (each of `quadrantSize`), keyed by view.
 */
export function composeSheet(size: SheetSize, views: ReadonlyMap<SnapshotView, Uint8Array>): Uint8Array {
  const sheet = new Uint8Array(size.width * size.height * 4);
  const quadrant = quadrantSize(size);
  for (const { view, column, row } of SHEET_LAYOUT) {
    const pixels = views.get(view);
    if (!pixels) throw new Error(`the sheet's ${view} view was not drawn`);
    const { x, y } = quadrantOrigin(size, quadrant, column, row);
    place(sheet, size, pixels, quadrant, x, y);
  }
  // A line of a pixel or two, whatever the size: enough to part the views, too thin to hide them.
  const thickness = Math.max(1, Math.round(Math.min(size.width, size.height) / 400));
  fill(sheet, size, quadrant.width - Math.floor(thickness / 2), 0, thickness + (size.width % 2), size.height, DIVIDER);
  fill(sheet, size, 0, quadrant.height - Math.floor(thickness / 2), size.width, thickness + (size.height % 2), DIVIDER);
  const fontSize = Math.max(11, Math.round(Math.min(quadrant.width, quadrant.height) * 0.055));
  const inset = Math.round(fontSize * 0.5);
  for (const { view, column, row } of SHEET_LAYOUT) {
    const label = labelImage(view, fontSize);
    if (!label) continue;
    const { x, y } = quadrantOrigin(size, quadrant, column, row);
    blend(sheet, size, label, x + inset, y + inset);
  }
  return sheet;
}
