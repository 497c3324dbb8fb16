// Gets a drawn target back from the GPU as a PNG. The read goes into a
// pixel buffer and the page only looks at it once a fence says the drawing
// is done: a plain readPixels would hold the page's main thread for as long
// as a software renderer takes to draw, and the page's polls with it.
import type { AbstractEngine, RenderTargetTexture } from "@babylonjs/core";
import { gpuDone } from "./rendering/gpuDone";

interface GlEngine {
  _gl: WebGL2RenderingContext;
  _currentFramebuffer: WebGLFramebuffer | null;
}

interface HardwareTexture {
  underlyingResource: WebGLTexture;
}

/** RGBA rows of the (resolved) target, bottom row first as GL keeps them. */
export async function readTarget(engine: AbstractEngine, target: RenderTargetTexture): Promise<Uint8Array> {
  const { _gl: gl, _currentFramebuffer: bound } = engine as unknown as GlEngine;
  const texture = target.getInternalTexture()?._hardwareTexture as HardwareTexture | null | undefined;
  if (!texture) throw new Error("the picture's target is gone");
  const { width, height } = target.getSize();
  const pixels = new Uint8Array(width * height * 4);
  const framebuffer = gl.createFramebuffer();
  const buffer = gl.createBuffer();
  gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
  gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture.underlyingResource, 0);
  gl.bindBuffer(gl.PIXEL_PACK_BUFFER, buffer);
  gl.bufferData(gl.PIXEL_PACK_BUFFER, pixels.byteLength, gl.STREAM_READ);
  gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, 0);
  gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
  gl.bindFramebuffer(gl.FRAMEBUFFER, bound);
  gl.deleteFramebuffer(framebuffer);
  try {
    await gpuDone(engine);
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, buffer);
    gl.getBufferSubData(gl.PIXEL_PACK_BUFFER, 0, pixels);
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
  } finally {
    gl.deleteBuffer(buffer);
  }
  return pixels;
}

/** A PNG of GL's bottom-up RGBA rows, encoded off the main thread by the browser. */
export function encodePng(pixels: Uint8Array, width: number, height: number): Promise<Blob> {
  const image = new ImageData(width, height);
  const row = width * 4;
  for (let y = 0; y < height; y++) {
    image.data.set(pixels.subarray((height - 1 - y) * row, (height - y) * row), y * row);
  }
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext("2d");
  if (!context) throw new Error("no 2D canvas to encode the picture");
  context.putImageData(image, 0, 0);
  return canvas.convertToBlob({ type: "image/png" });
}
