// The page's one engine, scene, camera, spot light and shadow generator,
// and the scheduler that decides when the scene is drawn.
// The library drives one viewer per page: a second mount reuses them.
import { Engine, Nullable, RenderTargetTexture, Scene, ShadowGenerator, SpotLight } from "./babylon";
import { ViewerCamera } from "./ViewerCamera";
import { RenderScheduler } from "./rendering/renderScheduler";
import { canvasAntialiasing, limitSoftwareFiltering } from "./softwareRenderer";

export class QorinStatics {
  static engine: Nullable<Engine> = null;
  static scene: Nullable<Scene> = null;
  static camera: Nullable<ViewerCamera> = null;
  static shadowGenerator: Nullable<ShadowGenerator> = null;
  static spotLight: Nullable<SpotLight> = null;
  static renderScheduler: Nullable<RenderScheduler> = null;
  private static shadowRefreshPending = false;

  static async init(canvas: HTMLCanvasElement, zUp: boolean): Promise<void> {
    if (QorinStatics.engine && QorinStatics.scene && QorinStatics.camera) return;
    const engine = new Engine(canvas, canvasAntialiasing(), { useHighPrecisionFloats: true });
    limitSoftwareFiltering(engine);
    const scene = new Scene(engine);
    scene.useRightHandedSystem = zUp;
    const camera = new ViewerCamera(scene, canvas, zUp);
    camera.disableBounds();
    camera.setClickToSetRotationPoint(false);
    scene.activeCamera = camera;
    QorinStatics.renderScheduler = new RenderScheduler(engine, scene);
    QorinStatics.engine = engine;
    QorinStatics.scene = scene;
    QorinStatics.camera = camera;
  }

  static dispose(): void {
    QorinStatics.renderScheduler?.stop();
    QorinStatics.renderScheduler = null;
    QorinStatics.scene?.dispose();
    QorinStatics.scene = null;
    if (QorinStatics.engine) {
      QorinStatics.engine.stopRenderLoop();
      QorinStatics.engine.dispose();
    }
    QorinStatics.engine = null;
    QorinStatics.camera?.dispose();
    QorinStatics.camera = null;
    QorinStatics.shadowGenerator?.dispose();
    QorinStatics.shadowGenerator = null;
    QorinStatics.spotLight?.dispose();
    QorinStatics.spotLight = null;
    QorinStatics.shadowRefreshPending = false;
  }

  /** Asks for `frames` more frames of the scene: something it shows has changed. */
  static requestRender(frames = 1): void {
    QorinStatics.renderScheduler?.request(frames);
  }

  /**
   * Draws the shadow map once, in the next frame, and then reuses it, so
   * steady rendering does not redraw the large map every frame. A caster
   * whose shader is still compiling is left out of the map drawn, so a
   * frame that began with the scene not ready is followed by another.
   */
  static refreshShadows(): void {
    const scene = QorinStatics.scene;
    const generator = QorinStatics.shadowGenerator;
    const map = generator?.getShadowMap();
    if (!scene || !map) return;
    map.refreshRate = RenderTargetTexture.REFRESHRATE_RENDER_ONCE;
    map.resetRefreshCounter();
    QorinStatics.requestRender();
    if (QorinStatics.shadowRefreshPending) return;
    QorinStatics.shadowRefreshPending = true;
    scene.onBeforeRenderObservable.addOnce(() => {
      const complete = scene.isReady();
      scene.onAfterRenderObservable.addOnce(() => {
        QorinStatics.shadowRefreshPending = false;
        if (!complete) QorinStatics.refreshShadows();
      });
    });
  }
}
