// What the orbit camera's behaviours (keys, pointer, the rotation that
// shows the orbit centre) read and change on it. They take the camera by
// this shape, so they need not import the camera that composes them.
import type { Animatable, ArcRotateCamera, Mesh, Vector3 } from "../babylon";

export type MoveKey = "w" | "s" | "a" | "d" | "q" | "e";

export interface NavigatedCamera extends ArcRotateCamera {
  keysPressed: Record<MoveKey, boolean>;
  precisionMode: boolean;
  orbitSpeed: number;
  moveSpeed: number;
  panSpeed: number;
  isSpacebarPressed: boolean;
  isRotating: boolean;
  isMiddleMouseDown: boolean;
  isMiddleMouseRotating: boolean;
  isRightMouseDown: boolean;
  isCtrlLeftPanning: boolean;
  isPointerDownWithShiftAlt: boolean;
  lastPointerX: number;
  lastPointerY: number;
  useClickToSetRotationPoint: boolean;
  clickDelayDuration: number;
  lastAlpha: number;
  lastBeta: number;
  lastRadius: number;
  lastCamTargetMove: Animatable | null;
  glideFinished: boolean;
  /** the orbit centre's indicator */
  sphere: Mesh;
  spinFrame: number | null;
  clickTimer: ReturnType<typeof setTimeout> | null;
  setPrecisionMode(on: boolean): void;
  rotateToCubeAngle(alpha: number, beta: number, seconds?: number): void;
  glideTargetTo(point: Vector3, indicatorScale?: number): void;
  forgetGlide(): void;
  clearClickTimer(): void;
  resetRotationDetection(): void;
}
