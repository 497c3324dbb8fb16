// The parts of the viewer library the page relies on, typed from the
// library's own handle so the page never imports the engine itself.
import type { ModelLoadInfo, PartsHandle, SnapshotView, ViewerHandle, ViewerOptions } from "../../../viewer/src/viewerHandle";

export type { ModelLoadInfo, PartsHandle, SnapshotView, ViewerHandle, ViewerOptions };
export type Scene = NonNullable<ReturnType<ViewerHandle["getScene"]>>;
export type AbstractMesh = Scene["meshes"][number];
export type Vector3 = AbstractMesh["position"];
export type Color3 = Scene["ambientColor"];
export type Matrix = ReturnType<Scene["getTransformMatrix"]>;
export type Viewport = NonNullable<Scene["activeCamera"]>["viewport"];
export type LinesMesh = AbstractMesh & { color: Color3 };
export type StandardMaterial = NonNullable<AbstractMesh["material"]> & {
  emissiveColor: Color3;
  disableLighting: boolean;
};

interface TextureLike {
  wrapU: number;
  wrapV: number;
}

/** The engine classes the library re-exports as Qorin3DViewer.BABYLON. */
export interface BabylonExport {
  MeshBuilder: {
    CreateLines(name: string, options: { points: Vector3[] }, scene: Scene): LinesMesh;
    CreateSphere(name: string, options: { diameter: number; segments?: number }, scene: Scene): AbstractMesh;
  };
  Vector3: {
    new (x: number, y: number, z: number): Vector3;
    Distance(a: Vector3, b: Vector3): number;
    Project(point: Vector3, world: Matrix, transform: Matrix, viewport: Viewport): Vector3;
  };
  Color3: { new (r: number, g: number, b: number): Color3; FromHexString(hex: string): Color3 };
  StandardMaterial: new (name: string, scene: Scene) => StandardMaterial;
  // Asked for by the background layer; the library does not carry them.
  Texture?: {
    new (url: string, scene: Scene, noMipmap: boolean, invertY: boolean): TextureLike;
    CLAMP_ADDRESSMODE: number;
  };
  Layer?: new (name: string, imgUrl: string | null, scene: Scene, isBackground: boolean) => { texture: TextureLike | null };
  Color4?: new (r: number, g: number, b: number, a: number) => Scene["clearColor"];
}

export interface Qorin3DViewerGlobal {
  init(host: HTMLElement, options?: ViewerOptions): ViewerHandle;
  BABYLON?: BabylonExport;
}

/** The library's global once its script has run, or null when it is not usable. */
export function viewerGlobal(): Qorin3DViewerGlobal | null {
  const value = (window as unknown as { Qorin3DViewer?: Partial<Qorin3DViewerGlobal> }).Qorin3DViewer;
  return value && typeof value.init === "function" ? (value as Qorin3DViewerGlobal) : null;
}

export function loadScript(src: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const script = document.createElement("script");
    script.src = src;
    script.onload = () => resolve();
    script.onerror = () => reject(new Error(`failed to load ${src}`));
    document.head.appendChild(script);
  });
}

/** Everything the page's own scene objects need; scene and re-export may be missing. */
export interface PageScene {
  viewer: ViewerHandle;
  scene: Scene | null;
  B: BabylonExport | null;
  host: HTMLElement;
}
