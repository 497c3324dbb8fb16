// Walks below a node without recursion: a model may nest its nodes
// thousands deep, deeper than the call stack goes.
import { AbstractMesh, Node } from "../babylon";

/** Calls `visit` on `root` and every node below it, parents before children. */
export function walkDown(root: Node, visit: (node: Node) => void): void {
  const stack: Node[] = [root];
  while (stack.length > 0) {
    const node = stack.pop()!;
    visit(node);
    const children = node.getChildren();
    for (let i = children.length - 1; i >= 0; i--) stack.push(children[i]);
  }
}

/** The meshes with vertices at or below `root`, shown or not. */
export function meshesBelow(root: Node): AbstractMesh[] {
  const meshes: AbstractMesh[] = [];
  walkDown(root, (node) => {
    if (node instanceof AbstractMesh && node.getTotalVertices() > 0) meshes.push(node);
  });
  return meshes;
}
