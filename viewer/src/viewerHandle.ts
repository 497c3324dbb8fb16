// What a mounted viewer offers the host page.
import type { Engine, Node, Scene, ShadowGenerator } from "@babylonjs/core";
import type { ViewerCamera } from "./camera/viewerCamera";
import type { SnapshotView } from "./snapshot";
import type { PartBox, PartsHandle, PartsView, Section } from "./parts/partsController";

export type { PartBox, PartsHandle, PartsView, Section, SnapshotView };

export interface ViewerOptions {
  zUp?: boolean;
  modelUrl?: string;
  showViewCube?: boolean;
  showGround?: boolean;
  environmentUrl?: string;
  initialViewMode?: string;
  /**
   * Stand every imported glTF model upright: glTF is Y-up, so in a Z-up
   * scene its roots are turned by the library's rotateYUpToZUp. Off for a
   * model already exported Z-up.
   */
  rotateYUpToZUp?: boolean;
  /** called once the start model (`modelUrl`) is in and framed */
  onModelLoaded?: (info: ModelLoadInfo) => void;
  /** called when the start model cannot be loaded, once the loading screen is gone (without it, the screen stays up) */
  onModelError?: (error: unknown) => void;
}

/** What the host page may want to tell the user about a loaded model. */
export interface ModelLoadInfo {
  /** vertices left out of the framing because a coordinate is not finite */
  nonFiniteVertices: number;
}

export interface ContentRootOptions {
  castShadows?: boolean;
  receiveShadows?: boolean;
}

export interface ViewerHandle {
  /** settles once the model is framed, telling what the host page may want to report */
  loadModel(url: string): Promise<ModelLoadInfo>;
  /** swaps the model for a new version of it and leaves the camera where it is */
  reloadModel(url: string): Promise<ModelLoadInfo>;
  /** a PNG of the model from `view`, drawn offscreen once the start model is in; the camera is not touched */
  snapshot(view: SnapshotView, width: number, height: number): Promise<Blob>;
  /** the same at the asked size, holding the iso, top, front and right views in labelled quadrants */
  snapshotSheet(width: number, height: number): Promise<Blob>;
  /**
   * Draws `frames` more frames (default 1). The viewer draws only when
   * something changed; a host page that changes the scene itself says so here.
   */
  requestRender(frames?: number): void;
  /** the model's parts by glTF node index: hide, isolate, select, frame, pick, box, section */
  parts: PartsHandle;
  clearScene(): void;
  frameModel(factor?: number): void;
  getScene(): Scene | null;
  getEngine(): Engine | null;
  getShadowGenerator(): ShadowGenerator | null;
  getCamera(): ViewerCamera | null;
  addContentRoot(node: Node, options?: ContentRootOptions): void;
  removeContentRoot(node: Node): void;
  setGroundVisible(on: boolean): void;
  goHome(): void;
  setProjectionMode(orthographic: boolean): void;
  getProjectionMode(): "orthographic" | "perspective";
  showDebugLayer(): Promise<void>;
  toggleDebugLayer(): Promise<void>;
  hideDebugLayer(): void;
  destroy(): void;
}
