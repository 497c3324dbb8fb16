// The scene counts itself ready only once every mesh's shader is compiled,
// hidden and disabled ones too. A mesh that is not drawn yet must not hold up
// the first picture: it is compiled once it is shown.
import type { Mesh } from "@babylonjs/core";

/** Lets `mesh` count as ready while it is hidden or disabled. */
export function readyWhileHidden(mesh: Mesh): void {
  const isReady = mesh.isReady.bind(mesh);
  mesh.isReady = (completeCheck, forceInstanceSupport) =>
    mesh.isVisible && mesh.isEnabled() ? isReady(completeCheck, forceInstanceSupport) : true;
}
