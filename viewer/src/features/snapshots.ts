// Pictures of the shown model from a named side, and the sheet of four,
// asked for by the host page (and so by the shell and a headless page).
import { type PictureWarning, type SnapshotView, renderSheet, renderSnapshot } from "../snapshot";
import { ContextFeature } from "../viewerFeature";
import type { ModelRoots } from "./modelRoots";

export class Snapshots extends ContextFeature {
  constructor(
    private readonly roots: ModelRoots,
    private readonly zUp: boolean,
    // Asked for while the start model loads: that model is what is wanted.
    private readonly firstPicture: Promise<void>,
    private readonly warning: PictureWarning,
  ) {
    super();
  }

  async picture(view: SnapshotView, width: number, height: number): Promise<Blob> {
    await this.firstPicture;
    const context = this.ready();
    const orthographic = context.camera.isOrthographic();
    return renderSnapshot(context, () => this.roots.all(), { view, width, height, orthographic, zUp: this.zUp }, this.warning);
  }

  async sheet(width: number, height: number): Promise<Blob> {
    await this.firstPicture;
    const context = this.ready();
    const orthographic = context.camera.isOrthographic();
    return renderSheet(context, () => this.roots.all(), { width, height, orthographic, zUp: this.zUp }, this.warning);
  }

  private ready() {
    const context = this.live();
    if (!context) throw new Error("the viewer is not ready");
    return context;
  }
}
