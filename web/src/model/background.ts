// The page's gradient behind the model, as an engine background layer.
// It needs Texture, Layer and Color4 from the library's re-export; without
// them it gives up before touching the scene, which keeps its own backdrop.
import type { BabylonExport, Scene } from "./library";

function gradientDataUrl(): string {
  const canvas = document.createElement("canvas");
  canvas.width = 1;
  canvas.height = 128;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("no 2D canvas");
  const gradient = context.createLinearGradient(0, 0, 0, 128);
  gradient.addColorStop(0, "#5a6b7e");
  gradient.addColorStop(1, "#2a3340");
  context.fillStyle = gradient;
  context.fillRect(0, 0, 1, 128);
  return canvas.toDataURL("image/png");
}

function required<T>(value: T | undefined, name: string): T {
  if (!value) throw new Error(`the viewer library does not export ${name}`);
  return value;
}

/** Throws when the engine classes are missing; the caller treats the layer as optional. */
export function addBackgroundLayer(scene: Scene | null, B: BabylonExport | null): void {
  if (!scene || !B) return;
  const url = gradientDataUrl();
  const Texture = required(B.Texture, "Texture");
  const texture = new Texture(url, scene, true, false);
  texture.wrapU = Texture.CLAMP_ADDRESSMODE;
  texture.wrapV = Texture.CLAMP_ADDRESSMODE;
  const layer = new (required(B.Layer, "Layer"))("__vistel_bg", null, scene, true);
  layer.texture = texture;
  scene.clearColor = new (required(B.Color4, "Color4"))(0, 0, 0, 1);
}
