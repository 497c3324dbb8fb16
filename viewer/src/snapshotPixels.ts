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

// Encodes in a worker of its own: the browser's PNG encoder on the page's
// main thread waits for a moment with nothing else to do, which a page that
// draws no frames may not have for up to a second, and it holds the main
// thread meanwhile. The rows are turned top row first there too.
// A picture with no transparent pixel goes through an opaque canvas, which
// the browser writes as RGB: a quarter less to compress, the same pixels.
const ENCODER = `
const opaque = (pixels) => {
  for (let i = 3; i < pixels.length; i += 4) if (pixels[i] !== 255) return false;
  return true;
};
onmessage = async ({ data: { id, pixels, width, height } }) => {
  try {
    const image = new ImageData(width, height);
    const row = width * 4;
    for (let y = 0; y < height; y++) image.data.set(pixels.subarray((height - 1 - y) * row, (height - y) * row), y * row);
    const canvas = new OffscreenCanvas(width, height);
    canvas.getContext("2d", { alpha: !opaque(pixels) }).putImageData(image, 0, 0);
    postMessage({ id, png: await canvas.convertToBlob({ type: "image/png" }) });
  } catch (error) {
    postMessage({ id, error: String(error) });
  }
};`;

interface Encoded {
  id: number;
  png?: Blob;
  error?: string;
}

let encoder: Worker | null | undefined;
let lastId = 0;

// null where no worker can be started (a page whose policy forbids one).
function encoderWorker(): Worker | null {
  if (encoder !== undefined) return encoder;
  try {
    encoder = new Worker(URL.createObjectURL(new Blob([ENCODER], { type: "text/javascript" })));
  } catch {
    encoder = null;
  }
  return encoder;
}

function encodeInWorker(worker: Worker, pixels: Uint8Array, width: number, height: number): Promise<Blob> {
  const id = ++lastId;
  return new Promise((resolve, reject) => {
    const answered = ({ data }: MessageEvent<Encoded>) => {
      if (data.id !== id) return;
      done();
      if (data.png) resolve(data.png);
      else reject(new Error(`the picture could not be encoded: ${data.error}`));
    };
    const failed = () => {
      // The worker never started: encode here from now on.
      done();
      encoder = null;
      resolve(encodeHere(pixels, width, height));
    };
    const done = () => {
      worker.removeEventListener("message", answered);
      worker.removeEventListener("error", failed);
    };
    worker.addEventListener("message", answered);
    worker.addEventListener("error", failed);
    // A copy goes over, so the fallback still has the pixels.
    worker.postMessage({ id, pixels, width, height });
  });
}

function encodeHere(pixels: Uint8Array, width: number, height: number): Promise<Blob> {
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

/** Starts the encoder, so it is up by the time the first picture is read back. */
export function prepareEncoder(): void {
  encoderWorker();
}

/** A PNG of GL's bottom-up RGBA rows, encoded off the page's main thread. */
export function encodePng(pixels: Uint8Array, width: number, height: number): Promise<Blob> {
  const worker = encoderWorker();
  return worker ? encodeInWorker(worker, pixels, width, height) : encodeHere(pixels, width, height);
}
