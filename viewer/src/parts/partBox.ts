// The world box of a part: every mesh at or below it, shown or hidden, so
// the size a part reads does not change when parts of it are hidden.
import type { Node } from "@babylonjs/core";
import { type Box, worldBox } from "../meshSets";
import { meshesBelow } from "./nodeTree";

export function partBox(node: Node): Box | null {
  return worldBox(meshesBelow(node));
}

/** The box over several roots, as the whole model. */
export function rootsBox(roots: readonly Node[]): Box | null {
  return worldBox(roots.flatMap((root) => meshesBelow(root)));
}
