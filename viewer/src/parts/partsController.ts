// The parts of the shown model as the host page drives them: hidden and
// isolated parts, hover and selection, framing one, picking one from the
// scene, its box, and the section plane. Parts are named by glTF node
// index. Every change asks for a frame; nothing here draws on its own.
import { type AbstractMesh, type Node, type PickingInfo, PointerEventTypes, type Scene } from "../babylon";
import { glideOnto } from "../focus";
import type { Box } from "../meshSets";
import { PartHighlight } from "./highlight";
import { partBox, rootsBox } from "./partBox";
import { indexParts, owningPart } from "./partIndex";
import { ModelSection } from "./modelSection";
import type { Section } from "./sectionPlane";
import { applyVisibility } from "./visibility";
import type { ViewerContext } from "../viewerContext";
import type { ViewerFeature } from "../viewerFeature";

export type { Section };

export interface PartsView {
  hidden: readonly number[];
  /** empty: no isolation */
  isolated: readonly number[];
  selected: number | null;
}

export interface PartBox {
  min: [number, number, number];
  max: [number, number, number];
}

/** What a mounted viewer offers for the parts of its model (glTF node indices). */
export interface PartsHandle {
  /** the glTF node indices of the shown model that became engine nodes */
  nodeIndices(): number[];
  setView(view: PartsView): void;
  /** tints the part under the user's pointer in a list; null for none */
  setHovered(node: number | null): void;
  setSection(section: Section): void;
  getSection(): Section;
  /** glides the camera onto the part; false when it has nothing to frame */
  frame(node: number): boolean;
  /** the part's world box, every mesh at or below it counted; null: the whole model */
  boxOf(node: number | null): PartBox | null;
  /** the box the section's fraction is of: what is shown (hidden parts left out, isolated ones alone) */
  shownBox(): PartBox | null;
  /** why nothing of the model would be drawn, or null when something is */
  nothingShown(): string | null;
  /** the part drawn at a canvas point (CSS pixels), or null */
  partAt(x: number, y: number): number | null;
  /** the world point of the model drawn at a canvas point (CSS pixels), never one the section cut away; or null */
  pointAt(x: number, y: number): [number, number, number] | null;
  /** hears every click on the scene (not a drag): the part under it, or null */
  onTap(listener: (node: number | null) => void): () => void;
}

function toPartBox(box: Box | null): PartBox | null {
  if (!box) return null;
  const [a, b] = [box.min.asArray(), box.max.asArray()];
  return { min: [a[0], a[1], a[2]], max: [b[0], b[1], b[2]] };
}

export class PartsController implements PartsHandle, ViewerFeature {
  private index: Map<number, Node> | null = null;
  private view: PartsView = { hidden: [], isolated: [], selected: null };
  private hovered: number | null = null;
  private readonly section: ModelSection;
  private modelBox: Box | null = null;
  private readonly highlight = new PartHighlight();
  private readonly ownVisibility = new WeakMap<AbstractMesh, boolean>();
  private readonly tapListeners = new Set<(node: number | null) => void>();
  // Set once the viewer is mounted: until then there is nothing to draw or pick.
  private context: ViewerContext | null = null;

  constructor(private readonly roots: () => readonly Node[]) {
    this.section = new ModelSection(roots, () => this.context?.refreshShadows());
  }

  /** A new model (or a new version of it) is in: the section carries over, parts do not. */
  modelChanged(): void {
    this.index = null;
    this.modelBox = null;
    this.view = { hidden: [], isolated: [], selected: null };
    this.hovered = null;
    this.highlight.clear();
    this.section.modelChanged();
  }

  /** Starts drawing into the viewer's scene and hearing taps on it. */
  attach(context: ViewerContext): void {
    this.context = context;
    const scene = context.scene;
    // Frames go on until one begins with the tint's shader compiled.
    scene.onBeforeRenderObservable.add(() => this.highlight.frameBegins());
    context.renderScheduler.keepDrawingWhile(() => this.highlight.awaitsFrame());
    scene.onPointerObservable.add(() => {
      if (this.tapListeners.size === 0 || this.overOtherScene(scene, scene.pointerX, scene.pointerY)) return;
      const node = this.partAt(scene.pointerX, scene.pointerY);
      for (const listener of this.tapListeners) listener(node);
    }, PointerEventTypes.POINTERTAP);
  }

  // A click on the view cube, drawn by a scene of its own over this one, is the cube's.
  private overOtherScene(scene: Scene, x: number, y: number): boolean {
    return scene.getEngine().scenes.some((other) => other !== scene && other.pick(x, y)?.hit);
  }

  nodeIndices(): number[] {
    return [...this.parts().keys()];
  }

  setView(view: PartsView): void {
    this.view = { hidden: [...view.hidden], isolated: [...view.isolated], selected: view.selected };
    applyVisibility(this.roots(), { hidden: new Set(view.hidden), isolated: new Set(view.isolated) }, this.ownVisibility);
    this.applyHighlight();
    this.section.shownChanged();
    // Hidden parts cast no shadow: the kept shadow map is drawn again.
    this.context?.refreshShadows();
  }

  setHovered(node: number | null): void {
    if (node === this.hovered) return;
    this.hovered = node;
    this.applyHighlight();
  }

  setSection(section: Section): void {
    this.section.set(section);
  }

  getSection(): Section {
    return this.section.get();
  }

  frame(node: number): boolean {
    const part = this.parts().get(node);
    const box = part ? partBox(part) : null;
    if (!box || !this.context) return false;
    glideOnto(this.context.camera, box);
    this.context.requestRender();
    return true;
  }

  boxOf(node: number | null): PartBox | null {
    if (node === null) return toPartBox(this.wholeBox());
    const part = this.parts().get(node);
    return part ? toPartBox(partBox(part)) : null;
  }

  shownBox(): PartBox | null {
    return toPartBox(this.section.shownBox());
  }

  nothingShown(): string | null {
    return this.section.nothingShown();
  }

  partAt(x: number, y: number): number | null {
    const seen = this.seenAt(x, y);
    return seen ? owningPart(seen.pickedMesh) : null;
  }

  pointAt(x: number, y: number): [number, number, number] | null {
    const scene = this.scene();
    if (!scene || this.overOtherScene(scene, x, y)) return null;
    const point = this.seenAt(x, y)?.pickedPoint;
    return point ? [point.x, point.y, point.z] : null;
  }

  // The nearest hit on a shown mesh of the model that was not cut away.
  private seenAt(x: number, y: number): PickingInfo | null {
    const scene = this.scene();
    const roots = this.roots();
    if (!scene || roots.length === 0) return null;
    const inModel = (mesh: AbstractMesh) => {
      for (let at: Node | null = mesh; at; at = at.parent) if (roots.includes(at)) return true;
      return false;
    };
    const hits = scene.multiPick(x, y, (mesh) => mesh.isPickable && mesh.isVisible && mesh.isEnabled() && inModel(mesh)) ?? [];
    // Picking knows nothing of the section: the nearest hit that was not cut away is what the user sees.
    return hits
      .filter((hit) => hit.hit && hit.pickedMesh && this.section.keeps(hit.pickedPoint?.asArray()))
      .sort((a, b) => a.distance - b.distance)[0] ?? null;
  }

  onTap(listener: (node: number | null) => void): () => void {
    this.tapListeners.add(listener);
    return () => this.tapListeners.delete(listener);
  }

  private parts(): Map<number, Node> {
    this.index ??= indexParts(this.roots());
    return this.index;
  }

  private wholeBox(): Box | null {
    this.modelBox ??= rootsBox(this.roots());
    return this.modelBox;
  }

  private applyHighlight(): void {
    const parts = this.parts();
    const node = (index: number | null) => (index === null ? null : (parts.get(index) ?? null));
    this.highlight.set(node(this.hovered), node(this.view.selected));
    this.context?.requestRender();
  }

  private scene(): Scene | null {
    return this.context && !this.context.isDisposed ? this.context.scene : null;
  }
}
