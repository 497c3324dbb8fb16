// What a mounted viewer offers the host page.
import type { Engine, Node, Scene, ShadowGenerator } from "@babylonjs/core";
import type { ViewerCamera } from "./ViewerCamera";

export interface ViewerOptions {
  zUp?: boolean;
  modelUrl?: string;
  showViewCube?: boolean;
  showGround?: boolean;
  environmentUrl?: string;
  initialViewMode?: string;
}

export interface ContentRootOptions {
  castShadows?: boolean;
  receiveShadows?: boolean;
}

export interface ViewerHandle {
  loadModel(url: string): Promise<void>;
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
