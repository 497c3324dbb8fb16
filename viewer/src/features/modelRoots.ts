// What the viewer shows: the roots of the loaded model and the nodes a host
// page added beside it. Framing, focus and snapshots take both.
import type { AbstractMesh, Node } from "../babylon";

export class ModelRoots {
  modelRoots: AbstractMesh[] = [];
  contentRoots: Node[] = [];

  all(): Node[] {
    return [...this.modelRoots, ...this.contentRoots];
  }
}
