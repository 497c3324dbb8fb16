// Hidden and isolated parts. Only meshes change: a node that is switched off
// switches off everything below it, which isolating a part deep inside a
// hidden-by-isolation parent must not do. Meshes keep their own visibility
// from the file; a part's state only ever hides more.
import { AbstractMesh, type Node } from "../babylon";
import { gltfNodeIndex } from "./partIndex";

export interface VisibilityRule {
  hidden: ReadonlySet<number>;
  /** empty: no isolation */
  isolated: ReadonlySet<number>;
}

interface Inherited {
  node: Node;
  hidden: boolean;
  insideIsolated: boolean;
}

/** Sets `isVisible` of every mesh below `roots`; `ownVisibility` remembers what the file said. */
export function applyVisibility(roots: readonly Node[], rule: VisibilityRule, ownVisibility: WeakMap<AbstractMesh, boolean>): void {
  const isolating = rule.isolated.size > 0;
  const stack: Inherited[] = roots.map((node) => ({ node, hidden: false, insideIsolated: !isolating }));
  while (stack.length > 0) {
    const { node, hidden: hiddenAbove, insideIsolated: isolatedAbove } = stack.pop()!;
    const index = gltfNodeIndex(node);
    const hidden = hiddenAbove || (index !== null && rule.hidden.has(index));
    const insideIsolated = isolatedAbove || (index !== null && rule.isolated.has(index));
    if (node instanceof AbstractMesh) {
      if (!ownVisibility.has(node)) ownVisibility.set(node, node.isVisible);
      node.isVisible = ownVisibility.get(node)! && !hidden && insideIsolated;
    }
    for (const child of node.getChildren()) stack.push({ node: child, hidden, insideIsolated });
  }
}
