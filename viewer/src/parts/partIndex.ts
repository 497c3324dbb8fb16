// The model's glTF nodes by index. The glTF loader records where each
// engine node came from as JSON pointers ("/nodes/12"); that index is what
// the server's list of parts names. This engine version keeps them in
// `_internalMetadata.gltf.pointers`; older ones kept them in `metadata`.
import type { Node } from "@babylonjs/core";
import { walkDown } from "./nodeTree";

const NODE_POINTER = /^\/nodes\/(\d+)$/;

/** The glTF node index an engine node was made from, or null. */
interface WithPointers {
  _internalMetadata?: { gltf?: { pointers?: unknown } };
  metadata?: { gltf?: { pointers?: unknown } } | null;
}

export function gltfNodeIndex(node: Node): number | null {
  const holder = node as unknown as WithPointers;
  const pointers = holder._internalMetadata?.gltf?.pointers ?? holder.metadata?.gltf?.pointers;
  if (!Array.isArray(pointers)) return null;
  for (const pointer of pointers) {
    const match = typeof pointer === "string" ? NODE_POINTER.exec(pointer) : null;
    if (match) return Number(match[1]);
  }
  return null;
}

/** glTF node index -> the engine node made from it, over everything below `roots`. */
export function indexParts(roots: readonly Node[]): Map<number, Node> {
  const parts = new Map<number, Node>();
  for (const root of roots) {
    walkDown(root, (node) => {
      const index = gltfNodeIndex(node);
      if (index !== null && !parts.has(index)) parts.set(index, node);
    });
  }
  return parts;
}

/** The part a mesh belongs to: the nearest node, itself or above, made from a glTF node. */
export function owningPart(node: Node | null): number | null {
  for (let at = node; at; at = at.parent) {
    const index = gltfNodeIndex(at);
    if (index !== null) return index;
  }
  return null;
}
