// What one mounted viewer draws with: its engine, scene, camera and render
// scheduler, and the spot light and shadow generator the scene builder adds.
// Made once per mount and handed to every module that needs one of them.
import { Engine, Nullable, RenderTargetTexture, Scene, ShadowGenerator, SpotLight } from "./babylon";
import { ViewerCamera } from "./camera/viewerCamera";
import { RenderScheduler } from "./rendering/renderScheduler";
import { canvasAntialiasing, limitSoftwareFiltering } from "./softwareRenderer";

export class ViewerContext {
  readonly engine: Engine;
  readonly scene: Scene;
  readonly camera: ViewerCamera;
  readonly renderScheduler: RenderScheduler;
  // Set by the scene builder once the lights are in.
  shadowGenerator: Nullable<ShadowGenerator> = null;
  spotLight: Nullable<SpotLight> = null;
  private disposed = false;
  private shadowRefreshPending = false;

  constructor(canvas: HTMLCanvasElement, zUp: boolean) {
    this.engine = new Engine(canvas, canvasAntialiasing(), { useHighPrecisionFloats: true });
    limitSoftwareFiltering(this.engine);
    this.scene = new Scene(this.engine);
    this.scene.useRightHandedSystem = zUp;
    this.camera = new ViewerCamera(this.scene, canvas, zUp);
    this.camera.disableBounds();
    this.camera.setClickToSetRotationPoint(false);
    this.scene.activeCamera = this.camera;
    this.renderScheduler = new RenderScheduler(this.engine, this.scene);
  }

  get isDisposed(): boolean {
    return this.disposed;
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.renderScheduler.stop();
    this.scene.dispose();
    this.engine.stopRenderLoop();
    this.engine.dispose();
    this.camera.dispose();
    this.shadowGenerator?.dispose();
    this.shadowGenerator = null;
    this.spotLight?.dispose();
    this.spotLight = null;
    this.shadowRefreshPending = false;
  }

  /** Asks for `frames` more frames of the scene: something it shows has changed. */
  requestRender(frames = 1): void {
    if (!this.disposed) this.renderScheduler.request(frames);
  }

  /**
   * Draws the shadow map once, in the next frame, and then reuses it, so
   * steady rendering does not redraw the large map every frame. A caster
   * whose shader is still compiling is left out of the map drawn, so a
   * frame that began with the scene not ready is followed by another.
   */
  refreshShadows(): void {
    const map = this.shadowGenerator?.getShadowMap();
    if (this.disposed || !map) return;
    map.refreshRate = RenderTargetTexture.REFRESHRATE_RENDER_ONCE;
    map.resetRefreshCounter();
    this.requestRender();
    if (this.shadowRefreshPending) return;
    this.shadowRefreshPending = true;
    const scene = this.scene;
    scene.onBeforeRenderObservable.addOnce(() => {
      const complete = scene.isReady();
      scene.onAfterRenderObservable.addOnce(() => {
        this.shadowRefreshPending = false;
        if (!complete) this.refreshShadows();
      });
    });
  }
}

/**
 * The library drives one viewer per page: a second mount while one is up
 * reuses its context, and destroying either lets it go.
 */
export interface PageContext {
  current: ViewerContext | null;
}
