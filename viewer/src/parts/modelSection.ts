// The section of the shown model: where its plane lies (a fraction of the
// box of what is shown, or a coordinate), which materials it clips, which
// side of it a point is on, and whether anything is left.
import type { Node } from "@babylonjs/core";
import { type Box, drawableMeshes, worldBox } from "../meshSets";
import { meshesBelow } from "./nodeTree";
import { NO_SECTION, type Section, applySection, keepsAnyOf, sectionPlane } from "./sectionPlane";

export class ModelSection {
  private section: Section = NO_SECTION;
  // undefined: to be measured again (the model or what is shown of it changed)
  private box: Box | null | undefined = undefined;

  // `changed` is told whenever the clipped materials change: the kept shadow map is drawn again.
  constructor(private readonly roots: () => readonly Node[], private readonly changed: () => void) {}

  get(): Section {
    return { ...this.section };
  }

  set(section: Section): void {
    this.section = { ...section };
    this.apply();
  }

  /** What is shown changed (a new model, parts hidden or isolated): a fraction means another place now. */
  shownChanged(): void {
    this.box = undefined;
    if (this.section.axis !== "off") this.apply();
  }

  /** A new model is in: its materials are clipped afresh, whatever the section. */
  modelChanged(): void {
    this.box = undefined;
    this.apply();
  }

  /** The box a fraction is of: the shown meshes' exact box. */
  shownBox(): Box | null {
    if (this.box === undefined) this.box = worldBox(this.shownMeshes());
    return this.box;
  }

  /** Whether a world point lies on the side that stays (true with no section). */
  keeps(point: number[] | undefined): boolean {
    const plane = this.plane();
    if (!plane || !point) return true;
    return plane.normal.x * point[0] + plane.normal.y * point[1] + plane.normal.z * point[2] + plane.d <= 0;
  }

  /** Why nothing of the model would be drawn, or null when something is. */
  nothingShown(): string | null {
    const shown = this.shownMeshes();
    if (shown.length === 0) return "nothing of the model is drawn: no part of it is shown";
    const plane = this.plane();
    if (!plane) return null;
    const kept = shown.some((mesh) => {
      const own = worldBox([mesh]);
      return own !== null && keepsAnyOf(plane, own);
    });
    return kept ? null : `nothing of the model is drawn: the section across ${this.section.axis} cuts away all that is shown`;
  }

  private shownMeshes() {
    return this.roots().flatMap((root) => drawableMeshes(root));
  }

  private plane() {
    const box = this.shownBox();
    return box ? sectionPlane(this.section, box) : null;
  }

  private apply(): void {
    applySection(this.roots().flatMap((root) => meshesBelow(root)), this.plane());
    this.changed();
  }
}
