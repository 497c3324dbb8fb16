// Whether the page draws on a renderer that runs on the CPU (Mesa's
// llvmpipe and softpipe, SwiftShader, Microsoft's WARP): there multisampling
// is most of a picture's cost, three times the drawing itself on llvmpipe.
import type { AbstractEngine } from "@babylonjs/core";

interface GlInfo {
  getGlInfo?(): { renderer?: string };
}

const SOFTWARE = /llvmpipe|softpipe|swiftshader|lavapipe|software|basic render driver/i;

/** True for the renderer names of the CPU renderers above; the engine reads the unmasked name where the browser gives it. */
export function isSoftwareRenderer(renderer: string): boolean {
  return SOFTWARE.test(renderer);
}

/** Whether `engine` draws on one of them. */
export function drawsInSoftware(engine: AbstractEngine): boolean {
  return isSoftwareRenderer((engine as GlInfo).getGlInfo?.().renderer ?? "");
}

/**
 * Anisotropic filtering off where the page draws on the CPU: llvmpipe
 * filters a texture seen at a grazing angle so slowly that the turning view
 * cube, its labels edge-on, held the GPU process for seconds to a minute and
 * no page of that browser got a frame meanwhile. Trilinear filtering stays.
 */
export function limitSoftwareFiltering(engine: AbstractEngine): void {
  if (drawsInSoftware(engine)) engine.getCaps().maxAnisotropy = 1;
}

/**
 * Whether the page's canvas should be multisampled. Not on Mesa's llvmpipe:
 * presenting a multisampled canvas there now and then holds the browser's
 * GPU process for seconds to minutes, and no page of that browser gets an
 * animation frame meanwhile. Pictures keep their own targets and smoothing,
 * so only the canvas's edges change. Asked of a throw-away context, since
 * the choice is made when the page's own context is created.
 */
export function canvasAntialiasing(): boolean {
  const gl = document.createElement("canvas").getContext("webgl2");
  if (!gl) return true;
  const info = gl.getExtension("WEBGL_debug_renderer_info");
  const renderer = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
  gl.getExtension("WEBGL_lose_context")?.loseContext();
  return !/llvmpipe/i.test(renderer);
}
