// The engine's scene inspector over the viewer, opened by the host page.
import { hideDebugLayer, showDebugLayer, toggleDebugLayer } from "../debugLayer";
import { ContextFeature } from "../viewerFeature";

export class DebugInspector extends ContextFeature {
  show(): Promise<void> {
    return showDebugLayer(this.scene());
  }

  toggle(): Promise<void> {
    return toggleDebugLayer(this.scene());
  }

  hide(): void {
    hideDebugLayer(this.scene());
  }

  private scene() {
    return this.live()?.scene ?? null;
  }
}
