// A double click glides the camera onto what is under the pointer: a part
// of the model as its row in a parts list frames it, anything else (a host
// page's own meshes) whole.
import { focusAtPointer } from "../focus";
import type { PartsController } from "../parts/partsController";
import { ContextFeature } from "../viewerFeature";
import type { ModelRoots } from "./modelRoots";

export class DoubleClickFocus extends ContextFeature {
  constructor(private readonly canvas: HTMLCanvasElement, private readonly roots: ModelRoots, private readonly parts: PartsController) {
    super();
  }

  /** Starts listening: once the start model is in. */
  enable(): void {
    this.canvas.addEventListener("dblclick", this.onDoubleClick);
  }

  detach(): void {
    this.canvas.removeEventListener("dblclick", this.onDoubleClick);
  }

  private readonly onDoubleClick = (): void => {
    const context = this.live();
    if (!context) return;
    const { scene, camera } = context;
    const part = this.parts.partAt(scene.pointerX, scene.pointerY);
    if (part !== null && this.parts.frame(part)) return;
    focusAtPointer(scene, camera, this.roots);
  };
}
