// Mounts a viewer into a host element: the canvas, the viewer's context, the
// scene built on it, the start model and the first picture. What the viewer
// does is in its features, composed here in one list: each attaches to the
// context once mounted and hears of every change of the model.
import { SceneBuilder } from "./SceneBuilder";
import { ViewerLoadingScreen } from "./ViewerLoadingScreen";
import { afterFirstPicture } from "./firstPicture";
import { CameraControls } from "./features/cameraControls";
import { DebugInspector } from "./features/debug";
import { DoubleClickFocus } from "./features/doubleClickFocus";
import type { ViewerFeature } from "./viewerFeature";
import { ModelLoading } from "./features/loading";
import { ModelRoots } from "./features/modelRoots";
import { Snapshots } from "./features/snapshots";
import { Staging } from "./features/staging";
import { ViewCubeControls } from "./features/viewCubeControls";
import { listenForRedraws } from "./rendering/redrawTriggers";
import { PartsController } from "./parts/partsController";
import type { ModelLoadInfo, ViewerHandle, ViewerOptions } from "./viewerHandle";
import { injectViewerStyle } from "./viewerStyle";
import { type PageContext, ViewerContext } from "./viewerContext";

export class ViewerComponent {
  private readonly zUp: boolean;
  private readonly container: HTMLDivElement;
  private readonly canvas: HTMLCanvasElement;
  private readonly roots = new ModelRoots();
  private readonly parts: PartsController;
  private readonly staging: Staging;
  private readonly loading: ModelLoading;
  private readonly camera: CameraControls;
  private readonly viewCube: ViewCubeControls;
  private readonly focus: DoubleClickFocus;
  private readonly snapshots: Snapshots;
  private readonly debug = new DebugInspector();
  private readonly features: ViewerFeature[];
  private loadingScreen: ViewerLoadingScreen | null = null;
  private resizeObserver: ResizeObserver | null = null;
  private destroyed = false;
  // Made at mount; null again once destroyed.
  private context: ViewerContext | null = null;
  private stopListeningForRedraws: () => void = () => undefined;
  private firstPictureShown: () => void = () => undefined;
  private readonly firstPicture = new Promise<void>((resolve) => {
    this.firstPictureShown = resolve;
  });

  constructor(
    private readonly host: HTMLElement,
    private readonly options: ViewerOptions = {},
    private readonly page: PageContext = { current: null },
  ) {
    this.zUp = options.zUp ?? true;
    // Y-up glTF turned to stand in the Z-up scene (meaningless when Y is up).
    const standUpright = this.zUp && options.rotateYUpToZUp === true;
    injectViewerStyle();
    this.container = document.createElement("div");
    this.container.className = "viewer-container";
    this.canvas = document.createElement("canvas");
    // Named for screen readers, and an application to them: it takes the focus and its own keys.
    this.canvas.setAttribute("role", "application");
    this.canvas.setAttribute("aria-label", "3D view of the model. Drag to orbit, wheel to zoom. Keys: arrows turn, + and - zoom, 1 to 6 the front, back, right, left, top and bottom views, Home the opening view, F fits the model, P switches perspective and orthographic");
    this.canvas.tabIndex = 0;
    this.container.appendChild(this.canvas);
    host.appendChild(this.container);

    this.parts = new PartsController(() => this.roots.modelRoots);
    this.staging = new Staging(this.roots, this.zUp, options.showGround ?? false);
    this.loading = new ModelLoading(this.roots, this.staging, standUpright, () => this.modelChanged());
    this.camera = new CameraControls(this.staging);
    this.viewCube = new ViewCubeControls(this.container, this.camera, this.staging);
    this.focus = new DoubleClickFocus(this.canvas, this.roots, this.parts);
    this.snapshots = new Snapshots(this.roots, this.zUp, this.firstPicture, () => this.parts.nothingShown());
    this.features = [this.parts, this.staging, this.loading, this.camera, this.viewCube, this.focus, this.snapshots, this.debug];
  }

  mount(): ViewerHandle {
    performance.mark("qorin:mount");
    if (!this.page.current || this.page.current.isDisposed) this.page.current = new ViewerContext(this.canvas, this.zUp);
    const context = this.page.current;
    this.context = context;
    performance.mark("qorin:engine-created");
    this.matchCanvasToContainer();
    const { engine, scene, renderScheduler } = context;
    // In the page's own tab order, not ahead of it (the engine's default is 1).
    engine.canvasTabIndex = 0;
    this.stopListeningForRedraws = listenForRedraws(engine, scene, this.canvas, renderScheduler);
    for (const feature of this.features) feature.attach(context);
    this.loadingScreen = new ViewerLoadingScreen(this.canvas, "Loading...", "#bfbfbf");
    engine.loadingScreen = this.loadingScreen;
    engine.displayLoadingUI();
    SceneBuilder.init(context, {
      zUp: this.zUp,
      showViewCube: this.options.showViewCube ?? true,
      environmentUrl: this.options.environmentUrl,
      viewCubeCallbacks: this.viewCube.callbacks(),
      firstPicture: this.firstPicture,
    }).then(
      () => this.live()?.scene.executeWhenReady(() => void this.onSceneReady()),
      () => undefined, // already reported; the loading screen stays up
    );
    this.observeContainer();
    return this.handle();
  }

  private live(): ViewerContext | null {
    return this.context && !this.context.isDisposed ? this.context : null;
  }

  private modelChanged(): void {
    for (const feature of this.features) feature.modelChanged?.();
  }

  private matchCanvasToContainer(): void {
    this.canvas.width = this.container.clientWidth;
    this.canvas.height = this.container.clientHeight;
  }

  private observeContainer(): void {
    this.resizeObserver = new ResizeObserver(() => {
      this.matchCanvasToContainer();
      const context = this.live();
      context?.engine.resize();
      context?.scene.render();
    });
    this.resizeObserver.observe(this.container);
  }

  private async onSceneReady(): Promise<void> {
    const context = this.live();
    if (this.destroyed || !context) return;
    const camera = context.camera;
    performance.mark("qorin:scene-ready");
    context.renderScheduler.start();
    if (this.options.initialViewMode === "orthographic" && !camera.isOrthographic()) camera.toggleCameraMode();
    let loaded = true;
    try {
      if (this.options.modelUrl) loaded = await this.loadStartModel(this.options.modelUrl);
    } finally {
      // A model that failed to load still gets the cube and the indicator.
      afterFirstPicture(context, () => {
        performance.mark("qorin:first-picture-shown");
        // What waited for the first picture (the full shadow map, the
        // orbit indicator's shader, the view cube) comes in step by step.
        this.firstPictureShown();
      });
    }
    if (!loaded || this.destroyed) return;
    this.loadingScreen?.hideLoadingUI();
    performance.mark("qorin:loading-hidden");
    this.focus.enable();
  }

  // A host page that listens hears of a failed load at once; without a
  // listener the error surfaces as before, uncaught.
  private async loadStartModel(url: string): Promise<boolean> {
    const { onModelLoaded, onModelError } = this.options;
    let info: ModelLoadInfo;
    try {
      info = await this.loading.load(url);
    } catch (error) {
      if (!onModelError) throw error;
      // The host page says what went wrong; a loading animation would say it is still coming.
      this.loadingScreen?.hideLoadingUI();
      onModelError(error);
      return false;
    }
    onModelLoaded?.(info);
    return true;
  }

  destroy(): void {
    this.destroyed = true;
    this.stopListeningForRedraws();
    this.resizeObserver?.disconnect();
    this.resizeObserver = null;
    this.live()?.renderScheduler.stop();
    for (const feature of this.features) feature.detach?.();
    this.loadingScreen?.hideLoadingUI();
    this.page.current?.dispose();
    this.page.current = null;
    this.context = null;
    this.container.remove();
  }

  private handle(): ViewerHandle {
    return {
      loadModel: (url) => this.loading.load(url),
      reloadModel: (url) => this.loading.reload(url),
      snapshot: (view, width, height) => this.snapshots.picture(view, width, height),
      snapshotSheet: (width, height) => this.snapshots.sheet(width, height),
      requestRender: (frames = 1) => this.live()?.requestRender(frames),
      parts: this.parts,
      clearScene: () => this.loading.clear(),
      frameModel: (factor = 1) => this.staging.frame(factor),
      getScene: () => this.live()?.scene ?? null,
      getEngine: () => this.live()?.engine ?? null,
      getShadowGenerator: () => this.live()?.shadowGenerator ?? null,
      getCamera: () => this.live()?.camera ?? null,
      addContentRoot: (node, options) => this.loading.addContentRoot(node, options),
      removeContentRoot: (node) => this.loading.removeContentRoot(node),
      setGroundVisible: (on) => this.staging.setGroundVisible(on),
      goHome: () => this.camera.goHome(),
      setProjectionMode: (orthographic) => this.camera.setProjection(orthographic),
      getProjectionMode: () => (this.camera.isOrthographic() ? "orthographic" : "perspective"),
      showDebugLayer: () => this.debug.show(),
      toggleDebugLayer: () => this.debug.toggle(),
      hideDebugLayer: () => this.debug.hide(),
      destroy: () => this.destroy(),
    };
  }
}
