// What draws this page's WebGL2, as the browser names it (ANGLE on the
// system's OpenGL, or SwiftShader): sent with every picture, so a headless
// `qorin-vistel snapshot` can say which renderer drew it. "" when the
// browser gives the page no WebGL2 at all.
let known: string | null = null;

/** A page with an engine takes the name from the engine's own context (Babylon's getGlInfo). */
export function takeEngineRenderer(engine: unknown): void {
  const info = (engine as { getGlInfo?: () => { renderer?: unknown } } | undefined)?.getGlInfo?.();
  if (typeof info?.renderer === "string") known = info.renderer;
}

/** Otherwise asked once, of a context of its own, let go at once: 6 ms on gl, 70 on SwiftShader. */
export function webglRenderer(): string {
  if (known !== null) return known;
  const gl = document.createElement("canvas").getContext("webgl2");
  if (!gl) return (known = "");
  const info = gl.getExtension("WEBGL_debug_renderer_info");
  known = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
  gl.getExtension("WEBGL_lose_context")?.loseContext();
  return known;
}
