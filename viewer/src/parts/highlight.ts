// Hover and selection shown on the part itself: a tint laid over its meshes
// (the engine's overlay pass), teal for the selection as the page's accent,
// a paler one under the pointer. A tint reads at any model size, where an
// outline's width is in world units and would swamp a 0402 resistor.
import { Color3, type AbstractMesh, type Node } from "../babylon";
import { meshesBelow } from "./nodeTree";

const SELECTED = { color: new Color3(0, 0.72, 0.69), alpha: 0.55 };
const HOVERED = { color: new Color3(1, 1, 1), alpha: 0.35 };

export class PartHighlight {
  private tinted: AbstractMesh[] = [];
  private hovered: Node | null = null;
  private selected: Node | null = null;

  set(hovered: Node | null, selected: Node | null): void {
    this.hovered = hovered;
    this.selected = selected;
    this.apply();
  }

  clear(): void {
    this.set(null, null);
  }

  private apply(): void {
    for (const mesh of this.tinted) mesh.renderOverlay = false;
    this.tinted = [];
    // The selection is tinted last, so a part both hovered and selected reads as selected.
    if (this.hovered) this.tint(this.hovered, HOVERED);
    if (this.selected) this.tint(this.selected, SELECTED);
  }

  private tint(node: Node, { color, alpha }: { color: Color3; alpha: number }): void {
    for (const mesh of meshesBelow(node)) {
      mesh.renderOverlay = true;
      mesh.overlayColor = color;
      mesh.overlayAlpha = alpha;
      this.tinted.push(mesh);
    }
  }
}
