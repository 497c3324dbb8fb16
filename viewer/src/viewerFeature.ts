// One concern of a mounted viewer (loading, framing, parts, the camera's
// buttons, snapshots...): it starts work on the viewer's context once the
// viewer is mounted, and hears of each change of the model it shows.
import type { ViewerContext } from "./viewerContext";

export interface ViewerFeature {
  /** The viewer is mounted: its engine, scene and camera exist. */
  attach(context: ViewerContext): void;
  /** The model was loaded, replaced or cleared. */
  modelChanged?(): void;
  /** The viewer is going away. */
  detach?(): void;
}

/** Keeps the context it is attached to, and lets it go once that is disposed. */
export abstract class ContextFeature implements ViewerFeature {
  private context: ViewerContext | null = null;

  attach(context: ViewerContext): void {
    this.context = context;
  }

  /** The context while the viewer is up; null before it is mounted and after it is destroyed. */
  protected live(): ViewerContext | null {
    return this.context && !this.context.isDisposed ? this.context : null;
  }
}
