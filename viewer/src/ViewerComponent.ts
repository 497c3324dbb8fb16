// Mounts a viewer into a host element: canvas, scene lifecycle, model
// loading, framing, the shadow ground, double-click focus and the view
// cube's tooltip and projection menu.
import { AbstractMesh, KeyboardEventTypes, type KeyboardInfo, Mesh, Node } from "./babylon";
import { SceneBuilder } from "./SceneBuilder";
import { ViewCubeOverlay } from "./ViewCubeOverlay";
import { ViewerLoadingScreen } from "./ViewerLoadingScreen";
import { afterFirstPicture } from "./firstPicture";
import { hideDebugLayer, showDebugLayer, toggleDebugLayer } from "./debugLayer";
import { focusAtPointer } from "./focus";
import { listenForRedraws } from "./rendering/redrawTriggers";
import { storeProjection } from "./camera/preference";
import { countNonFiniteVertices } from "./finiteBounds";
import { fitCamera, placeSpotLight } from "./framing";
import { drawableMeshes, hasVertices, worldBox } from "./meshSets";
import { receiveShadows } from "./meshShadows";
import { importModel } from "./modelLoading";
import { PartsController } from "./parts/partsController";
import { replaceModel } from "./modelReload";
import { type SnapshotView, renderSheet, renderSnapshot } from "./snapshot";
import { createShadowGround, disposeGround } from "./shadowGround";
import type { ViewCubeCallbacks } from "./types";
import type { ContentRootOptions, ModelLoadInfo, ViewerHandle, ViewerOptions } from "./viewerHandle";
import { injectViewerStyle } from "./viewerStyle";
import { type PageContext, ViewerContext } from "./viewerContext";

export class ViewerComponent {
  modelRoots: AbstractMesh[] = [];
  contentRoots: Node[] = [];
  ground: Mesh | null = null;
  showGround: boolean;
  isOrthographic = false;
  readonly parts = new PartsController(() => this.modelRoots);

  private readonly zUp: boolean;
  // Y-up glTF turned to stand in the Z-up scene (meaningless when Y is up).
  private readonly standUpright: boolean;
  private readonly container: HTMLDivElement;
  private readonly canvas: HTMLCanvasElement;
  private readonly overlay: ViewCubeOverlay;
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
    this.standUpright = this.zUp && options.rotateYUpToZUp === true;
    this.showGround = options.showGround ?? false;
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
    this.overlay = new ViewCubeOverlay(
      this.container,
      // The user's own choice is kept for the next load; a host page's call is not.
      (orthographic) => {
        this.setProjectionMode(orthographic);
        storeProjection(orthographic);
      },
      () => this.live()?.camera.isOrthographic() ?? false,
    );
  }

  private live(): ViewerContext | null {
    return this.context && !this.context.isDisposed ? this.context : null;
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
    this.parts.attach(context);
    scene.onKeyboardObservable.add((info) => this.onViewCubeKey(info.event), KeyboardEventTypes.KEYDOWN);
    this.loadingScreen = new ViewerLoadingScreen(this.canvas, "Loading...", "#bfbfbf");
    engine.loadingScreen = this.loadingScreen;
    engine.displayLoadingUI();
    SceneBuilder.init(context, {
      zUp: this.zUp,
      showViewCube: this.options.showViewCube ?? true,
      environmentUrl: this.options.environmentUrl,
      viewCubeCallbacks: this.viewCubeCallbacks(),
      firstPicture: this.firstPicture,
    }).then(
      () => this.live()?.scene.executeWhenReady(() => void this.onSceneReady()),
      () => undefined, // already reported; the loading screen stays up
    );
    this.observeContainer();
    return this.handle();
  }

  private viewCubeCallbacks(): ViewCubeCallbacks {
    return {
      onTooltip: (text, x, y) => this.overlay.onTooltip(text, x, y),
      onViewModeClick: (x, y) => this.overlay.onViewModeClick(x, y),
      onHomeClick: () => this.goHome(),
      onFitClick: () => this.frameModel(1),
    };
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
    this.isOrthographic = camera.isOrthographic();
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
    this.canvas.addEventListener("dblclick", this.onDoubleClick);
  }

  // A host page that listens hears of a failed load at once; without a
  // listener the error surfaces as before, uncaught.
  private async loadStartModel(url: string): Promise<boolean> {
    const { onModelLoaded, onModelError } = this.options;
    let info: ModelLoadInfo;
    try {
      info = await this.loadModel(url);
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

  // The view cube's buttons from the keyboard, the canvas focused: Home, F
  // (fit all) and P (perspective or orthographic, kept as the menu keeps it).
  // Its faces are the digits of camera/keyboard.ts.
  private onViewCubeKey(evt: KeyboardInfo["event"]): void {
    if (evt.ctrlKey || evt.metaKey || evt.altKey) return;
    const key = evt.key.toLowerCase();
    if (key === "home") this.goHome();
    else if (key === "f") this.frameModel(1);
    else if (key === "p") {
      const orthographic = !(this.live()?.camera.isOrthographic() ?? false);
      this.setProjectionMode(orthographic);
      storeProjection(orthographic);
    } else return;
    evt.preventDefault();
    this.live()?.requestRender();
  }

  // A part of the model under the pointer is framed as its row in a parts
  // list frames it; anything else (a host page's own meshes) as before.
  private readonly onDoubleClick = (): void => {
    const context = this.live();
    if (!context) return;
    const { scene, camera } = context;
    const part = this.parts.partAt(scene.pointerX, scene.pointerY);
    if (part !== null && this.parts.frame(part)) return;
    focusAtPointer(scene, camera, this);
  };

  async loadModel(url: string): Promise<ModelLoadInfo> {
    const context = this.live();
    if (!context) return { nonFiniteVertices: 0 };
    const scene = context.scene;
    performance.mark("qorin:model-import-start");
    const result = await importModel(scene, url, this.standUpright);
    performance.mark("qorin:model-imported");
    const root = result.meshes[0];
    if (root) this.modelRoots.push(root);
    this.parts.modelChanged();
    const generator = context.shadowGenerator;
    for (const mesh of result.meshes) {
      receiveShadows(mesh);
      if (hasVertices(mesh)) generator?.addShadowCaster(mesh, false);
    }
    context.refreshShadows();
    this.frameModel(1);
    return { nonFiniteVertices: countNonFiniteVertices(result.meshes) };
  }

  async reloadModel(url: string): Promise<ModelLoadInfo> {
    const context = this.live();
    if (!context) return { nonFiniteVertices: 0 };
    const info = await replaceModel(context, this, url, this.zUp, this.standUpright);
    this.parts.modelChanged();
    return info;
  }

  async snapshot(view: SnapshotView, width: number, height: number): Promise<Blob> {
    // Asked for while the start model loads: that model is what is wanted.
    await this.firstPicture;
    const context = this.live();
    if (!context) throw new Error("the viewer is not ready");
    const orthographic = context.camera.isOrthographic();
    const roots = () => [...this.modelRoots, ...this.contentRoots];
    return renderSnapshot(context, roots, { view, width, height, orthographic, zUp: this.zUp }, () => this.parts.nothingShown());
  }

  async snapshotSheet(width: number, height: number): Promise<Blob> {
    await this.firstPicture;
    const context = this.live();
    if (!context) throw new Error("the viewer is not ready");
    const orthographic = context.camera.isOrthographic();
    const roots = () => [...this.modelRoots, ...this.contentRoots];
    return renderSheet(context, roots, { width, height, orthographic, zUp: this.zUp }, () => this.parts.nothingShown());
  }

  clearScene(): void {
    for (const root of this.modelRoots) root.dispose(false, true);
    this.modelRoots = [];
    this.parts.modelChanged();
    this.live()?.refreshShadows();
    this.live()?.camera.disableBounds();
  }

  frameModel(factor = 1): void {
    const context = this.live();
    const roots = [...this.modelRoots, ...this.contentRoots];
    if (!context || roots.length === 0) return;
    const { scene, camera, spotLight } = context;
    const meshes = roots.flatMap((root) => drawableMeshes(root));
    const box = worldBox(meshes);
    if (!box) return;
    fitCamera(camera, box, factor);
    if (spotLight) placeSpotLight(spotLight, box, this.zUp);
    this.ground = disposeGround(this.ground);
    if (this.showGround) this.ground = createShadowGround(scene, box, this.zUp, spotLight?.intensity);
    context.refreshShadows();
  }

  setGroundVisible(on: boolean): void {
    this.showGround = on;
    if (this.modelRoots.length + this.contentRoots.length > 0) this.frameModel(1);
    else if (!on) this.ground = disposeGround(this.ground);
  }

  addContentRoot(node: Node, options: ContentRootOptions = {}): void {
    if (this.contentRoots.includes(node)) return;
    this.contentRoots.push(node);
    const generator = this.live()?.shadowGenerator;
    const meshes = node.getChildMeshes(false);
    if (hasVertices(node)) meshes.push(node);
    for (const mesh of meshes) {
      if (options.receiveShadows !== false) receiveShadows(mesh);
      if (options.castShadows !== false && hasVertices(mesh)) generator?.addShadowCaster(mesh, false);
    }
    this.live()?.refreshShadows();
  }

  removeContentRoot(node: Node): void {
    this.contentRoots = this.contentRoots.filter((root) => root !== node);
    this.live()?.refreshShadows();
  }

  // The view the page opened with: the camera's starting angles, the model framed.
  goHome(): void {
    const camera = this.live()?.camera;
    camera?.rotateToCubeAngle(camera.openingAlpha, camera.openingBeta, 0);
    this.frameModel(1);
    this.live()?.requestRender();
  }

  setProjectionMode(orthographic: boolean): void {
    const context = this.live();
    if (!context) return;
    const camera = context.camera;
    if (camera.isOrthographic() !== orthographic) camera.toggleCameraMode();
    this.isOrthographic = camera.isOrthographic();
    context.requestRender();
  }

  destroy(): void {
    this.destroyed = true;
    this.stopListeningForRedraws();
    this.canvas.removeEventListener("dblclick", this.onDoubleClick);
    this.resizeObserver?.disconnect();
    this.resizeObserver = null;
    this.live()?.renderScheduler.stop();
    this.overlay.dispose();
    this.loadingScreen?.hideLoadingUI();
    this.page.current?.dispose();
    this.page.current = null;
    this.context = null;
    this.container.remove();
  }

  private handle(): ViewerHandle {
    return {
      loadModel: (url) => this.loadModel(url),
      reloadModel: (url) => this.reloadModel(url),
      snapshot: (view, width, height) => this.snapshot(view, width, height),
      snapshotSheet: (width, height) => this.snapshotSheet(width, height),
      requestRender: (frames = 1) => this.live()?.requestRender(frames),
      parts: this.parts,
      clearScene: () => this.clearScene(),
      frameModel: (factor = 1) => this.frameModel(factor),
      getScene: () => this.live()?.scene ?? null,
      getEngine: () => this.live()?.engine ?? null,
      getShadowGenerator: () => this.live()?.shadowGenerator ?? null,
      getCamera: () => this.live()?.camera ?? null,
      addContentRoot: (node, options) => this.addContentRoot(node, options),
      removeContentRoot: (node) => this.removeContentRoot(node),
      setGroundVisible: (on) => this.setGroundVisible(on),
      goHome: () => this.goHome(),
      setProjectionMode: (orthographic) => this.setProjectionMode(orthographic),
      getProjectionMode: () => (this.live()?.camera.isOrthographic() ? "orthographic" : "perspective"),
      showDebugLayer: () => showDebugLayer(this.live()?.scene ?? null),
      toggleDebugLayer: () => toggleDebugLayer(this.live()?.scene ?? null),
      hideDebugLayer: () => hideDebugLayer(this.live()?.scene ?? null),
      destroy: () => this.destroy(),
    };
  }
}
