// The camera as the view cube's buttons and the host page move it: the
// opening view (Home) and the projection, perspective or orthographic.
import { storeProjection } from "../camera/preference";
import { ContextFeature } from "../viewerFeature";
import type { Staging } from "./staging";

export class CameraControls extends ContextFeature {
  constructor(private readonly staging: Staging) {
    super();
  }

  isOrthographic(): boolean {
    return this.live()?.camera.isOrthographic() ?? false;
  }

  setProjection(orthographic: boolean): void {
    const context = this.live();
    if (!context) return;
    const camera = context.camera;
    if (camera.isOrthographic() !== orthographic) camera.toggleCameraMode();
    context.requestRender();
  }

  /** The user's own choice is kept for the next load; a host page's call is not. */
  chooseProjection(orthographic: boolean): void {
    this.setProjection(orthographic);
    storeProjection(orthographic);
  }

  /** The view the page opened with: the camera's starting angles, the model framed. */
  goHome(): void {
    const camera = this.live()?.camera;
    camera?.rotateToCubeAngle(camera.openingAlpha, camera.openingBeta, 0);
    this.staging.frame(1);
    this.live()?.requestRender();
  }
}
