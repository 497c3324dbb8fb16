// Pictures for `qorin-vistel snapshot` on the SVG page: the shown (already
// sanitised) drawing rasterised at the asked size, whole and centred, on a
// transparent background. Zoom and pan play no part.
import { onSnapshot, revisionsLoaded, type SnapshotAsk } from "../common/events";
import { MAX_SIDE, answerSnapshot } from "../common/snapshotReply";
import { startupOver } from "../common/status";
import { shownSvg } from "./drawing";
import { readSize } from "./size";

const FALLBACK = { width: 1280, height: 800 };
// With no size asked for, the long side of the picture: a drawing in
// millimetres would otherwise come out a few dozen pixels wide.
const DEFAULT_LONG_SIDE = 1280;

/** The asked size; a missing side follows the drawing's proportions. */
export function pictureSize(ask: SnapshotAsk, drawing: { width: number | null; height: number | null }) {
  const w = drawing.width ?? FALLBACK.width;
  const h = drawing.height ?? FALLBACK.height;
  let width = ask.width;
  let height = ask.height;
  if (!width && !height) {
    const scale = DEFAULT_LONG_SIDE / Math.max(w, h);
    width = w * scale;
    height = h * scale;
  } else if (!width) {
    width = (height * w) / h;
  } else if (!height) {
    height = (width * h) / w;
  }
  const clamp = (v: number) => Math.min(MAX_SIDE, Math.max(1, Math.round(v)));
  return { width: clamp(width), height: clamp(height) };
}

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error("the drawing could not be rasterised"));
    image.src = url;
  });
}

function canvasPng(canvas: HTMLCanvasElement): Promise<Blob> {
  return new Promise((resolve, reject) =>
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("the picture could not be encoded"))), "image/png"),
  );
}

async function draw(ask: SnapshotAsk): Promise<Blob> {
  if (ask.sheet) throw new Error("a drawing has one side: a sheet of views is for 3D models");
  await startupOver();
  // A picture asked for while a new version of the drawing loads is of that version.
  await revisionsLoaded();
  const svg = shownSvg();
  if (!svg) throw new Error("no drawing is shown");
  const drawing = readSize(svg);
  const { width, height } = pictureSize(ask, drawing);
  const markup = new XMLSerializer().serializeToString(svg);
  const url = URL.createObjectURL(new Blob([markup], { type: "image/svg+xml" }));
  try {
    const image = await loadImage(url);
    const w = drawing.width ?? image.naturalWidth;
    const h = drawing.height ?? image.naturalHeight;
    const scale = Math.min(width / w, height / h);
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d");
    if (!context) throw new Error("no 2D canvas");
    context.drawImage(image, (width - w * scale) / 2, (height - h * scale) / 2, w * scale, h * scale);
    return await canvasPng(canvas);
  } finally {
    URL.revokeObjectURL(url);
  }
}

export function answerSvgSnapshots(): void {
  onSnapshot((ask) => answerSnapshot(ask, () => draw(ask)));
}
