// Per-view behaviour of the cube: the step that runs after every main
// frame, and the cube scene's pointer handling.
import {
  ArcRotateCamera, Camera, Matrix, Nullable, Observer, PickingInfo, PointerEventTypes, PointerInfo, Scene,
  SolidParticleSystem, Vector3,
} from "../babylon";
import type { AbstractEngine } from "@babylonjs/core";
import type { RenderScheduler } from "../rendering/renderScheduler";
import type { ViewCubeCallbacks } from "../types";
import { CubeButton, CubeButtons, showIcon } from "./buttons";
import { HighlightState, nearestElement, setDarkened, setHovered } from "./highlight";
import { BUTTON_DEPTH, buttonLayout, cubeViewport, FADE_FRAME_MS, fadeStep, orientationFromPosition, pointInRect, ViewportFractions, viewportRect } from "./math";
import { resolvePick } from "./picking";

export type AnimateCamera = (camera: ArcRotateCamera, alpha: number, beta: number, radius: number, seconds: number) => void;

export interface CubeViewParts {
  scene: Scene;
  camera: ArcRotateCamera;
  engine: AbstractEngine;
  cubeScene: Scene;
  cubeCamera: ArcRotateCamera;
  sps: SolidParticleSystem;
  buttons: CubeButtons;
  callbacks: ViewCubeCallbacks;
  state: HighlightState;
  animate: AnimateCamera;
  /** the viewer's scheduler; none where a page draws every frame itself */
  scheduler?: RenderScheduler | null;
}

const ORIENT_SECONDS = 0.5;

export class CubeView {
  private fade = 0;
  // When the fade last moved; null while it rests at 0 or 1.
  private fadeMovedAt: number | null = null;
  private lastMode: number;
  private orientTimer: ReturnType<typeof setTimeout> | undefined;
  private readonly inverseView = new Matrix();

  constructor(private readonly p: CubeViewParts) {
    this.lastMode = p.camera.mode;
  }

  /** Puts each button's icon on it, so its material is complete before it is compiled. */
  showIcons(): void {
    const { buttons } = this.p;
    showIcon(buttons.home, buttons.icons.home);
    showIcon(buttons.fit, buttons.icons.fit);
    showIcon(buttons.viewMode, this.viewModeIcons());
  }

  install(): void {
    const { scene, cubeScene, cubeCamera } = this.p;
    cubeCamera.onViewMatrixChangedObservable.add(this.darkenNearest);
    cubeScene.onPointerObservable.add(this.onPointer, PointerEventTypes.POINTERMOVE | PointerEventTypes.POINTERDOWN);
    scene.onAfterRenderObservable.add(this.step);
    this.p.scheduler?.keepDrawingWhile(() => this.fading());
  }

  /** Whether the buttons are still fading in or out under the pointer. */
  private fading(): boolean {
    const { scene } = this.p;
    const { width, height } = this.canvasSize();
    const inside = pointInRect(scene.pointerX, scene.pointerY, viewportRect(cubeViewport(width, height), width, height));
    return this.fade !== (inside ? 1 : 0);
  }

  private viewModeIcons() {
    const { camera, buttons } = this.p;
    return buttons.icons[camera.mode === Camera.ORTHOGRAPHIC_CAMERA ? "orthographic" : "perspective"];
  }

  private iconsOf(button: CubeButton) {
    const { buttons } = this.p;
    if (button === buttons.home) return buttons.icons.home;
    if (button === buttons.fit) return buttons.icons.fit;
    return this.viewModeIcons();
  }

  private readonly step = (): void => {
    const { camera, cubeCamera, cubeScene } = this.p;
    cubeCamera.alpha = camera.alpha;
    cubeCamera.beta = camera.beta;
    cubeCamera.lowerAlphaLimit = null;
    cubeCamera.lowerBetaLimit = null;
    cubeCamera.upperBetaLimit = null;
    cubeCamera.upperRadiusLimit = null;
    const { width, height } = this.canvasSize();
    const vp = cubeViewport(width, height);
    const viewport = cubeCamera.viewport;
    viewport.x = vp.x;
    viewport.y = vp.y;
    viewport.width = vp.w;
    viewport.height = vp.h;
    this.layoutButtons(vp, width, height);
    this.updateFade(vp, width, height);
    this.syncProjectionIcon();
    cubeScene.render();
  };

  // Buttons are placed in the cube camera's view space so they keep their
  // screen position whatever the camera's angles.
  private layoutButtons(vp: ViewportFractions, width: number, height: number): void {
    const { cubeCamera, cubeScene, buttons } = this.p;
    const layout = buttonLayout(cubeCamera.fov, vp.w * width, vp.h * height);
    cubeCamera.radius = layout.radius;
    cubeCamera.getViewMatrix().invertToRef(this.inverseView);
    const depth = cubeScene.useRightHandedSystem ? -BUTTON_DEPTH : BUTTON_DEPTH;
    buttons.all.forEach((b, i) => {
      Vector3.TransformCoordinatesFromFloatsToRef(layout.x, layout.ys[i], depth, this.inverseView, b.mesh.position);
      b.mesh.scaling.setAll(layout.scale);
    });
  }

  private updateFade(vp: ViewportFractions, width: number, height: number): void {
    const { scene, buttons, callbacks } = this.p;
    const inside = pointInRect(scene.pointerX, scene.pointerY, viewportRect(vp, width, height));
    const now = performance.now();
    // A fade that starts takes one step of a frame at 60 Hz; one under way follows the clock.
    this.fade = fadeStep(this.fade, inside, this.fadeMovedAt === null ? FADE_FRAME_MS : now - this.fadeMovedAt);
    this.fadeMovedAt = this.fade === (inside ? 1 : 0) ? null : now;
    for (const b of buttons.all) {
      b.mesh.visibility = this.fade;
      b.mesh.isPickable = this.fade > 0.1;
    }
    if (!inside) callbacks.onTooltip(null, scene.pointerX, scene.pointerY);
  }

  private syncProjectionIcon(): void {
    const { camera, buttons } = this.p;
    if (camera.mode === this.lastMode) return;
    this.lastMode = camera.mode;
    showIcon(buttons.viewMode, this.viewModeIcons());
  }

  private updateParticles(colorsChanged: boolean): void {
    const { sps } = this.p;
    sps.computeParticleColor = colorsChanged;
    sps.setParticles();
  }

  // The cube's camera moves only in `step`, before the cube is drawn: the
  // frame under way shows the darkened element, and needs no other after it.
  private readonly darkenNearest = (): void => {
    const { sps, state, cubeCamera } = this.p;
    this.updateParticles(setDarkened(state, sps, nearestElement(sps, cubeCamera.position)));
  };

  // The canvas in CSS pixels, as the pointer is: while the view moves on a
  // software renderer frames are drawn at half the resolution, and the cube
  // must neither grow in its corner nor lose the pointer then.
  private canvasSize(): { width: number; height: number } {
    const { engine } = this.p;
    const level = engine.getHardwareScalingLevel();
    return { width: engine.getRenderWidth() * level, height: engine.getRenderHeight() * level };
  }

  private pickAtPointer(): Nullable<PickingInfo> {
    const { cubeScene } = this.p;
    return cubeScene.pick(cubeScene.pointerX, cubeScene.pointerY);
  }

  /** Returns whether a colour changed. */
  private hoverHighlight(pick: Nullable<PickingInfo>): boolean {
    const { cubeScene, sps, state, cubeCamera } = this.p;
    if (!pick?.hit || pick.pickedMesh !== sps.mesh) return setHovered(state, sps, -1);
    const { width, height } = this.canvasSize();
    const bottom = (1 - cubeCamera.viewport.y) * height;
    if (cubeScene.pointerY >= bottom || cubeScene.pointerX >= width) return false;
    const idx = resolvePick(cubeScene, sps, pick);
    return idx >= 0 && setHovered(state, sps, idx);
  }

  private readonly onPointer = (info: PointerInfo): void => {
    const pick = this.pickAtPointer();
    const button = this.p.buttons.all.find((b) => b.mesh === pick?.pickedMesh);
    if (info.type === PointerEventTypes.POINTERMOVE) this.onPointerMove(button, pick);
    else this.onPointerDown(button, pick);
  };

  private onPointerMove(button: CubeButton | undefined, pick: Nullable<PickingInfo>): void {
    const { cubeScene, buttons, callbacks, sps, state } = this.p;
    for (const b of buttons.all) {
      const hovered = b === button;
      if (hovered === b.hovered) continue;
      b.hovered = hovered;
      showIcon(b, this.iconsOf(b));
      this.p.scheduler?.request();
    }
    callbacks.onTooltip(button ? button.tooltip : null, cubeScene.pointerX, cubeScene.pointerY);
    const changed = button ? setHovered(state, sps, -1) : this.hoverHighlight(pick);
    if (!changed) return;
    this.updateParticles(true);
    this.p.scheduler?.request();
  }

  private onPointerDown(button: CubeButton | undefined, pick: Nullable<PickingInfo>): void {
    const { cubeScene, buttons, callbacks, sps } = this.p;
    const x = cubeScene.pointerX;
    const y = cubeScene.pointerY;
    if (button) {
      callbacks.onTooltip(null, x, y);
      if (button === buttons.home) callbacks.onHomeClick();
      else if (button === buttons.fit) callbacks.onFitClick();
      else callbacks.onViewModeClick(x, y);
      return;
    }
    const idx = resolvePick(cubeScene, sps, pick);
    if (idx >= 0) this.orient(idx);
  }

  // While the main camera turns, the darkened element stays the chosen one;
  // only hover follows the moving cube until the turn is over.
  private orient(idx: number): void {
    const { camera, cubeCamera, sps, state, animate } = this.p;
    const { alpha, beta } = orientationFromPosition(sps.particles[idx].position);
    const views = cubeCamera.onViewMatrixChangedObservable;
    views.clear();
    const hover: Observer<Camera> = views.add(() => this.updateParticles(this.hoverHighlight(this.pickAtPointer())));
    this.updateParticles(setDarkened(state, sps, idx));
    animate(camera, alpha, beta, camera.radius, ORIENT_SECONDS);
    clearTimeout(this.orientTimer);
    this.orientTimer = setTimeout(() => {
      views.remove(hover);
      views.add(this.darkenNearest);
    }, ORIENT_SECONDS * 1000);
  }
}
