// Hover and selection shown on the part itself: a tint laid over its meshes
// (the engine's overlay pass), teal for the selection as the page's accent,
// a paler one under the pointer. A tint reads at any model size, where an
// outline's width is in world units and would swamp a 0402 resistor.
//
// The engine draws the tint with a shader of its own, made the first time a
// mesh is tinted and compiled asynchronously; a frame drawn before it is
// ready leaves the tint out and counts as done. The scheduler keeps drawing
// until a frame begins with every tinted mesh's shader ready, so the first
// hover and selection of a page show at once instead of at some later frame.
import { Color3, type AbstractMesh, type Node, type OutlineRenderer } from "../babylon";
import { meshesBelow } from "./nodeTree";

const SELECTED = { color: new Color3(0, 0.72, 0.69), alpha: 0.55 };
const HOVERED = { color: new Color3(1, 1, 1), alpha: 0.35 };
// Of the outline renderer's four passes, the one its overlay is drawn in.
const OVERLAY_PASS = 3;

export class PartHighlight {
  private tinted: AbstractMesh[] = [];
  private hovered: Node | null = null;
  private selected: Node | null = null;
  // Whether a frame has begun with the tint as it now is drawable.
  private drawn = true;

  set(hovered: Node | null, selected: Node | null): void {
    this.hovered = hovered;
    this.selected = selected;
    this.apply();
  }

  clear(): void {
    this.set(null, null);
  }

  /** Whether the tint as it now is still waits for a frame that draws it. */
  awaitsFrame(): boolean {
    return !this.drawn;
  }

  /** Called as a frame begins: the tint is drawn in it if its shaders are ready. */
  frameBegins(): void {
    if (!this.drawn && this.drawable()) this.drawn = true;
  }

  // Whether every tinted mesh's tint can be drawn now (its shader is compiled).
  private drawable(): boolean {
    for (const mesh of this.tinted) {
      if (mesh.isDisposed() || !mesh.isVisible || !mesh.isEnabled()) continue;
      const renderer: OutlineRenderer = mesh.getScene().getOutlineRenderer();
      // The overlay's own render pass, where the engine keeps the shader it draws the tint with.
      const pass = (renderer as unknown as { _passIdForDrawWrapper?: number[] })._passIdForDrawWrapper?.[OVERLAY_PASS];
      for (const subMesh of mesh.subMeshes ?? []) {
        if (!renderer.isReady(subMesh, false, pass)) return false;
      }
    }
    return true;
  }

  private apply(): void {
    this.drawn = false;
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
