// Where shaders compile in parallel (KHR_parallel_shader_compile: ANGLE on
// a GL driver, most GPUs), a material whose shader must change (a light or
// shadow switched, a define of a plugin) keeps drawing with its old shader
// until the new one has linked, and the scene counts as ready meanwhile.
// Its defines stay marked unprocessed until a frame takes the new shader, so
// a loop that stopped at "ready" rested on the old look. A software renderer
// links at once and never gets here.
import type { Scene } from "@babylonjs/core";

/**
 * Whether a shown mesh of `scene` still waits for a frame that draws it with
 * its new shader in render pass `pass` (the active camera's unless given; an
 * offscreen target's `renderPassId` for what it draws).
 */
export function shaderSwapPending(scene: Scene, pass = scene.activeCamera?.renderPassId ?? 0): boolean {
  return scene.meshes.some((mesh) => mesh.isVisible && mesh.isEnabled()
    && (mesh.subMeshes ?? []).some((subMesh) => {
      const defines = subMesh._getDrawWrapper(pass)?.defines;
      return typeof defines === "object" && defines !== null && defines.isDirty;
    }));
}
