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
