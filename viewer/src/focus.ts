// Double-click focus: glide the camera onto the model (or host-made part)
// under the pointer, keeping the viewing angles.
import { AbstractMesh, Node, QuadraticEase, Scene } from "./babylon";
import type { ViewerCamera } from "./camera/viewerCamera";
import { type Box, drawableMeshes, worldBox } from "./meshSets";

export interface FocusRoots { modelRoots: readonly Node[]; contentRoots: readonly Node[] }

/** The node whose meshes make up the focus set, or null outside any root. */
function focusNode(picked: AbstractMesh, roots: FocusRoots): Node | null {
  for (let node: Node | null = picked; node; node = node.parent) {
    if (roots.modelRoots.includes(node)) {
      return node.getChildren((child) => child.name === "__root__", true)[0] ?? node;
    }
    if (roots.contentRoots.includes(node)) return picked;
  }
  return null;
}

/** Distance at which a sphere of the given diameter fills 80% of the narrower view angle. */
export function focusDistance(camera: ViewerCamera, diagonal: number): number {
  const f = camera.fov || 0.8;
  const aspect = camera.getScene().getEngine().getAspectRatio(camera) || 1;
  const horizontal = 2 * Math.atan(Math.tan(f / 2) * aspect);
  const fov = Math.min(f, horizontal);
  return diagonal / 2 / Math.tan(fov / 2) / 0.8;
}

export function focusAtPointer(scene: Scene, camera: ViewerCamera, roots: FocusRoots): void {
  const pick = scene.pick(scene.pointerX, scene.pointerY);
  if (!pick?.hit || !pick.pickedMesh) return;
  const node = focusNode(pick.pickedMesh, roots);
  if (!node) return;
  const box = worldBox(drawableMeshes(node));
  if (box) glideOnto(camera, box);
}

/** Glides the camera onto the box, keeping the viewing angles. */
export function glideOnto(camera: ViewerCamera, box: Box): void {
  const c = box.center;
  const distance = focusDistance(camera, box.diagonal);
  void camera.moveCamTo(0, 0, 0, c.x, c.y, c.z, distance, camera.alpha, camera.beta, 60, 50, new QuadraticEase());
}
