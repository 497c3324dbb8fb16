// The two kinds of dynamic texture the cube draws on: one atlas for every
// face word and axis letter (so the whole cube is a single draw call), and
// one rasterised SVG per button state.
import { Constants, DynamicTexture, Scene } from "../babylon";
import { svgDataUrl } from "./icons";

// The cube is at most a few hundred pixels across: a 256-pixel cell per word
// stays sharp at any device pixel ratio, and uploads a quarter of the pixels
// a larger one did.
const CELL = 256;
const FACE_ROWS = [["FRONT", "BACK", "RIGHT"], ["LEFT", "BOT", "TOP"]];
const AXIS_LETTERS: [string, string][] = [["X", "red"], ["Y", "green"], ["Z", "blue"]];

function drawCentred(ctx: CanvasRenderingContext2D, text: string, col: number, row: number): void {
  ctx.fillText(text, col * CELL + CELL / 2, row * CELL + CELL / 2);
}

// A canvas drawn in main memory. The browser would otherwise draw it on the
// GPU and read every pixel back to upload it as a texture: with no GPU (a VM,
// a remote desktop) that read-back held up the viewer's start-up.
function memoryCanvas(size: number): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = size;
  canvas.height = size;
  canvas.getContext("2d", { willReadFrequently: true });
  return canvas;
}

export function createLabelTexture(scene: Scene): DynamicTexture {
  const tex = new DynamicTexture("CombinedTexture", memoryCanvas(3 * CELL), scene, true);
  tex.hasAlpha = true;
  // The texture is backed by a browser canvas, which has the full 2D API.
  const ctx = tex.getContext() as unknown as CanvasRenderingContext2D;
  ctx.clearRect(0, 0, 3 * CELL, 3 * CELL);
  ctx.fillStyle = "white";
  ctx.fillRect(0, 0, 3 * CELL, 2 * CELL);
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.font = `${Math.round(CELL * 0.293)}px Arial`;
  ctx.fillStyle = "black";
  FACE_ROWS.forEach((words, row) => words.forEach((w, col) => drawCentred(ctx, w, col, row)));
  ctx.font = `bold ${Math.round(CELL * 0.234)}px Arial`;
  AXIS_LETTERS.forEach(([letter, colour], col) => {
    ctx.fillStyle = colour;
    drawCentred(ctx, letter, col, 2);
  });
  tex.update();
  return tex;
}

// The buttons are a few dozen pixels across.
const ICON_SIZE = 256;

// The texture stays blank until the browser has decoded the image.
export function createSvgTexture(name: string, markup: string, scene: Scene): DynamicTexture {
  const tex = new DynamicTexture(name, memoryCanvas(ICON_SIZE), scene, true, Constants.TEXTURE_TRILINEAR_SAMPLINGMODE);
  tex.hasAlpha = true;
  tex.anisotropicFilteringLevel = 16;
  const img = new Image(ICON_SIZE, ICON_SIZE);
  img.onload = () => {
    if (!tex.getInternalTexture()) return; // disposed meanwhile
    const ctx = tex.getContext();
    ctx.clearRect(0, 0, ICON_SIZE, ICON_SIZE);
    ctx.drawImage(img, 0, 0, ICON_SIZE, ICON_SIZE);
    tex.update();
  };
  img.src = svgDataUrl(markup);
  return tex;
}
