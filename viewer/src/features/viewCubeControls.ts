// What the view cube's buttons do, and the same from the keyboard with the
// canvas focused: Home, F (fit all) and P (perspective or orthographic, kept
// as the menu keeps it); its tooltip and projection menu are an overlay of
// the page. Its faces are the digits of camera/keyboard.ts.
import { KeyboardEventTypes, type KeyboardInfo } from "../babylon";
import { ViewCubeOverlay } from "../ViewCubeOverlay";
import type { ViewCubeCallbacks } from "../types";
import type { ViewerContext } from "../viewerContext";
import type { CameraControls } from "./cameraControls";
import { ContextFeature } from "../viewerFeature";
import type { Staging } from "./staging";

export class ViewCubeControls extends ContextFeature {
  private readonly overlay: ViewCubeOverlay;

  constructor(container: HTMLDivElement, private readonly camera: CameraControls, private readonly staging: Staging) {
    super();
    this.overlay = new ViewCubeOverlay(
      container,
      (orthographic) => camera.chooseProjection(orthographic),
      () => camera.isOrthographic(),
    );
  }

  attach(context: ViewerContext): void {
    super.attach(context);
    context.scene.onKeyboardObservable.add((info) => this.onKey(info.event), KeyboardEventTypes.KEYDOWN);
  }

  detach(): void {
    this.overlay.dispose();
  }

  /** What the cube, once built, calls on its buttons. */
  callbacks(): ViewCubeCallbacks {
    return {
      onTooltip: (text, x, y) => this.overlay.onTooltip(text, x, y),
      onViewModeClick: (x, y) => this.overlay.onViewModeClick(x, y),
      onHomeClick: () => this.camera.goHome(),
      onFitClick: () => this.staging.frame(1),
    };
  }

  private onKey(evt: KeyboardInfo["event"]): void {
    if (evt.ctrlKey || evt.metaKey || evt.altKey) return;
    const key = evt.key.toLowerCase();
    if (key === "home") this.camera.goHome();
    else if (key === "f") this.staging.frame(1);
    else if (key === "p") this.camera.chooseProjection(!this.camera.isOrthographic());
    else return;
    evt.preventDefault();
    this.live()?.requestRender();
  }
}
