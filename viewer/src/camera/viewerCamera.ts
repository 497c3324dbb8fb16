// The viewer's orbit camera: the engine's arc-rotate camera plus CAD-style
// navigation (keyboard flying, spinning, panning, pinch zoom toward the
// pointer, glides to picked points, a bounded orbit centre, named views, a
// remembered projection and near/far planes that follow the radius).
import {
  Animatable, ArcRotateCamera, Camera, EasingFunction, KeyboardInfo, Mesh, Observer,
  PointerInfo, QuadraticEase, Scene, Vector3,
} from "../babylon";
import { CORNER_VIEWS, shortestAngleDelta } from "./angles";
import { animateAngles, animatePose, animateTarget } from "./animations";
import { TargetBounds, clampToBounds, emptyBounds } from "./bounds";
import { updateClipping } from "./clipping";
import { createIndicatorSphere, showIndicator } from "./indicator";
import { applyKeyboardMovement, handleKeyboard, stopSpin } from "./keyboard";
import type { MoveKey, NavigatedCamera } from "./navigation";
import { handlePointer } from "./pointer";
import { detectRotation } from "./rotationDetection";
import { createWheelListener } from "./wheel";
import { readStoredProjection } from "./preference";
import { formatCameraCoords } from "./coords";

const CORNER_BETA = CORNER_VIEWS.topFrontRight.beta;
// The angles a page opens with, and Home goes back to: from the front, 45 degrees up.
const OPENING_ALPHA = Math.PI / 2;
const OPENING_BETA = Math.PI / 4;

export class ViewerCamera extends ArcRotateCamera implements NavigatedCamera {
  keysPressed: Record<MoveKey, boolean> = { w: false, s: false, a: false, d: false, q: false, e: false };
  precisionMode = false;
  baseOrbitSpeed = 0.005;
  orbitSpeed = 0.005;
  baseMoveSpeed = 2;
  moveSpeed = 2;
  isSpacebarPressed = false;
  isRotating = false;
  isMiddleMouseDown = false;
  isMiddleMouseRotating = false;
  isRightMouseDown = false;
  isCtrlLeftPanning = false;
  isPointerDownWithShiftAlt = false;
  lastPointerX = 0;
  lastPointerY = 0;
  panSpeed = 1;
  pinchZoomMultiplier = 1;
  useClickToSetRotationPoint = false;
  clickDelayDuration = 500;
  targetBounds: TargetBounds = emptyBounds();
  enforceBounds = false;
  lastAlpha: number;
  lastBeta: number;
  lastRadius: number;
  lastCamTargetMove: Animatable | null = null;
  readonly openingAlpha = OPENING_ALPHA;
  readonly openingBeta = OPENING_BETA;
  sphere: Mesh;
  externalEventListeners = new Map<string, EventListener>();

  /** Pending animation frame of the Space spin. */
  spinFrame: number | null = null;
  /** Pending click-to-set-rotation-point timer. */
  clickTimer: ReturnType<typeof setTimeout> | null = null;
  /** Set when the running glide has ended; the next frame forgets it. */
  glideFinished = false;
  private glideTimer: ReturnType<typeof setTimeout> | null = null;
  private canvas: HTMLCanvasElement | null;
  private wheelListener: (evt: WheelEvent) => void;
  private sceneObservers: Observer<unknown>[] = [];

  constructor(scene: Scene, canvas: HTMLCanvasElement, zUp = true) {
    super("qorinCamera", 0, 0, 2500, new Vector3(0, 0, 140), scene);
    this.upVector = zUp ? new Vector3(0, 0, 1) : new Vector3(0, 1, 0);
    this.applyEngineSettings();
    this.alpha = OPENING_ALPHA;
    this.beta = OPENING_BETA;
    this.minZ = this.radius / 1000;
    this.mode = readStoredProjection() === "orthographic" ? Camera.ORTHOGRAPHIC_CAMERA : Camera.PERSPECTIVE_CAMERA;
    this.lastAlpha = this.alpha;
    this.lastBeta = this.beta;
    this.lastRadius = this.radius;
    this.sphere = createIndicatorSphere(scene);
    this.canvas = canvas;
    // Arrow keys turn the view in steps of camera/keyboard.ts, not the engine's slow inertial nudges.
    this.inputs.removeByType("ArcRotateCameraKeyboardMoveInput");
    this.attachControl(canvas, true);
    this.wheelListener = createWheelListener(this, canvas);
    canvas.addEventListener("wheel", this.wheelListener, { passive: false });
    this.observeScene(scene);
    this.listenForViewChanges();
    if (this.mode === Camera.ORTHOGRAPHIC_CAMERA) updateClipping(this);
  }

  private applyEngineSettings(): void {
    this.allowUpsideDown = true;
    this.panningSensibility = 0;
    this.panningInertia = 0;
    this.invertRotation = false;
    this.panningAxis = new Vector3(1, 1, 0);
    this.inertia = 0.1;
    this.angularSensibilityX = 500;
    this.angularSensibilityY = 500;
    this.lowerAlphaLimit = -100;
    this.lowerBetaLimit = -100;
    this.lowerRadiusLimit = -100;
    this.upperRadiusLimit = 2700;
    this.wheelDeltaPercentage = 0.1;
    this.zoomToMouseLocation = true;
  }

  private observeScene(scene: Scene): void {
    const before = scene.onBeforeRenderObservable.add(() => this.beforeRender());
    const keys = scene.onKeyboardObservable.add((info: KeyboardInfo) => handleKeyboard(this, info));
    const pointer = scene.onPointerObservable.add((info: PointerInfo) => handlePointer(this, info));
    this.sceneObservers = [before, keys, pointer] as Observer<unknown>[];
  }

  private listenForViewChanges(): void {
    const views = new Map<unknown, () => void>([
      ["top", () => this.rotateToCubeTop()],
      ["top_front_right", () => this.rotateToCubeTopFrontRight()],
      ["top_front_left", () => this.rotateToCubeTopFrontLeft()],
      ["top_back_right", () => this.rotateToCubeTopBackRight()],
      ["top_back_left", () => this.rotateToCubeTopBackLeft()],
    ]);
    const listener = (evt: Event) => views.get((evt as CustomEvent).detail?.orientation)?.();
    window.addEventListener("camera:change_view", listener);
    this.externalEventListeners.set("camera:change_view", listener);
  }

  private beforeRender(): void {
    if (this.enforceBounds) this.applyBounds();
    applyKeyboardMovement(this);
    detectRotation(this);
    updateClipping(this);
  }

  getCamera(): ViewerCamera {
    return this;
  }

  toggleCameraMode(): number {
    const ortho = this.mode !== Camera.ORTHOGRAPHIC_CAMERA;
    this.mode = ortho ? Camera.ORTHOGRAPHIC_CAMERA : Camera.PERSPECTIVE_CAMERA;
    if (ortho) updateClipping(this);
    return this.mode;
  }

  getCameraMode(): number {
    return this.mode;
  }

  isOrthographic(): boolean {
    return this.mode === Camera.ORTHOGRAPHIC_CAMERA;
  }

  setTargetBounds(minX?: number, maxX?: number, minY?: number, maxY?: number, minZ?: number, maxZ?: number): void {
    const b = (v?: number) => (v === undefined || v === null ? null : v);
    this.targetBounds = { minX: b(minX), maxX: b(maxX), minY: b(minY), maxY: b(maxY), minZ: b(minZ), maxZ: b(maxZ) };
    this.enforceBounds = true;
    this.applyBounds();
  }

  disableBounds(): void {
    this.enforceBounds = false;
  }

  private applyBounds(): void {
    const clamped = clampToBounds(this.target, this.targetBounds);
    if (clamped.equals(this.target)) return;
    const wasVisible = this.sphere.isVisible;
    this.sphere.isVisible = false;
    this.setTarget(clamped);
    if (wasVisible) showIndicator(this.sphere, this.target, this.radius);
  }

  setClickToSetRotationPoint(enabled: boolean, delay = 500): void {
    this.useClickToSetRotationPoint = enabled;
    this.clickDelayDuration = delay;
  }

  getClickToSetRotationPoint(): boolean {
    return this.useClickToSetRotationPoint;
  }

  setPrecisionMode(on: boolean): void {
    this.precisionMode = on;
    const factor = on ? 0.25 : 1;
    this.orbitSpeed = this.baseOrbitSpeed * factor;
    this.moveSpeed = this.baseMoveSpeed * factor;
  }

  setOrbitSpeed(v: number): void {
    this.baseOrbitSpeed = v;
    this.setPrecisionMode(this.precisionMode);
  }

  getOrbitSpeed(): number {
    return this.orbitSpeed;
  }

  setMoveSpeed(v: number): void {
    this.baseMoveSpeed = v;
    this.setPrecisionMode(this.precisionMode);
  }

  getMoveSpeed(): number {
    return this.moveSpeed;
  }

  setPinchZoomMultiplier(v: number): void {
    this.pinchZoomMultiplier = Math.min(20, Math.max(0.5, v));
  }

  getPinchZoomMultiplier(): number {
    return this.pinchZoomMultiplier;
  }

  rotateToCubeAngle(alpha: number, beta: number, seconds = 0.5): void {
    const toAlpha = this.alpha + shortestAngleDelta(this.alpha, alpha);
    const toBeta = this.beta + shortestAngleDelta(this.beta, beta);
    if (seconds <= 0) {
      this.alpha = toAlpha;
      this.beta = toBeta;
      return;
    }
    animateAngles(this, toAlpha, toBeta, seconds);
  }

  rotateToCubeTop(seconds = 0.5): void {
    this.rotateToCubeAngle(this.alpha, 0, seconds);
  }

  rotateToCubeTopFrontRight(seconds = 0.5): void {
    this.rotateToCubeAngle(CORNER_VIEWS.topFrontRight.alpha, CORNER_BETA, seconds);
  }

  rotateToCubeTopFrontLeft(seconds = 0.5): void {
    this.rotateToCubeAngle(CORNER_VIEWS.topFrontLeft.alpha, CORNER_BETA, seconds);
  }

  rotateToCubeTopBackRight(seconds = 0.5): void {
    this.rotateToCubeAngle(CORNER_VIEWS.topBackRight.alpha, CORNER_BETA, seconds);
  }

  rotateToCubeTopBackLeft(seconds = 0.5): void {
    this.rotateToCubeAngle(CORNER_VIEWS.topBackLeft.alpha, CORNER_BETA, seconds);
  }

  moveCamTo(
    _px: number, _py: number, _pz: number, tx: number, ty: number, tz: number,
    radius: number, alpha: number, beta: number, fps = 60, frames = 60,
    easing: EasingFunction = new QuadraticEase(),
  ): Promise<void> {
    return animatePose(this, { target: new Vector3(tx, ty, tz), radius, alpha, beta }, fps, frames, easing);
  }

  teleportCamTo(
    _px: number, _py: number, _pz: number, tx: number, ty: number, tz: number,
    radius: number, alpha: number, beta: number,
  ): void {
    this._target = new Vector3(tx, ty, tz);
    this.radius = radius;
    this.alpha = alpha;
    this.beta = beta;
    this.rebuildAnglesAndRadius();
  }

  moveCamTargetTo(x: number, y: number, z: number, fps = 60, frames = 60): Animatable {
    this.forgetGlide();
    const anim = animateTarget(this, new Vector3(x, y, z), fps, frames, () => {
      this.glideFinished = true;
    });
    this.lastCamTargetMove = anim;
    this.glideTimer = setTimeout(() => this.forgetGlide(), (frames / fps) * 1000 + 100);
    return anim;
  }

  /**
   * Shift+Alt and click-to-set glides: half a second, radius unchanged. A
   * Shift+Alt glide draws the indicator twice as large (`indicatorScale` 2).
   */
  glideTargetTo(point: Vector3, indicatorScale = 1): void {
    showIndicator(this.sphere, point, this.radius, indicatorScale);
    this.moveCamTargetTo(point.x, point.y, point.z, 120, 60);
  }

  forgetGlide(): void {
    if (this.glideTimer !== null) clearTimeout(this.glideTimer);
    this.glideTimer = null;
    this.lastCamTargetMove = null;
    this.glideFinished = false;
  }

  clearClickTimer(): void {
    if (this.clickTimer !== null) clearTimeout(this.clickTimer);
    this.clickTimer = null;
  }

  resetRotationDetection(): void {
    this.lastAlpha = this.alpha;
    this.lastBeta = this.beta;
    this.lastRadius = this.radius;
  }

  getCameraCoords(): string {
    const text = formatCameraCoords(this);
    navigator.clipboard?.writeText(text).catch(() => undefined);
    return text;
  }

  dispose(): void {
    stopSpin(this);
    this.clearClickTimer();
    this.forgetGlide();
    for (const key of Object.keys(this.keysPressed) as MoveKey[]) this.keysPressed[key] = false;
    this.isMiddleMouseDown = false;
    this.isMiddleMouseRotating = false;
    for (const [type, listener] of this.externalEventListeners) window.removeEventListener(type, listener);
    this.externalEventListeners.clear();
    this.canvas?.removeEventListener("wheel", this.wheelListener);
    this.canvas = null;
    for (const observer of this.sceneObservers) observer.remove();
    this.sceneObservers = [];
    this.sphere.dispose(false, true);
    super.dispose();
  }
}

