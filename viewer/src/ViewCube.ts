// The orientation cube in the viewer's top-right corner: a second scene on
// the viewer's engine, drawn over the main scene after each of its frames.
import {
  ArcRotateCamera, Color3, Engine, EngineStore, HemisphericLight, Scene, Vector3, Viewport,
} from "./babylon";
import type { ViewCubeCallbacks } from "./types";
import type { ViewerCamera } from "./camera/viewerCamera";
import type { RenderScheduler } from "./rendering/renderScheduler";
import { animateCameraToPosition } from "./viewCube/animation";
import { createButtons } from "./viewCube/buttons";
import { CubeView } from "./viewCube/cubeView";
import type { HighlightState } from "./viewCube/highlight";
import { billboardLabels, buildCubeParticles } from "./viewCube/particles";
import { createCubeMaterial } from "./viewCube/shader";
import { createLabelTexture } from "./viewCube/textures";

export interface BuiltCube {
  cubeScene: Scene;
  view: CubeView;
  /** which elements are darkened and hovered, over their base colours */
  state: HighlightState;
}

// Made aside from the engine's scenes: it joins them once it is drawn and
// answers the pointer (join), so the two scenes on the engine still mean a
// cube that is all there.
function createCubeScene(engine: Engine): { cubeScene: Scene; cubeCamera: ArcRotateCamera } {
  const cubeScene = new Scene(engine, { virtual: true });
  // Drawn over the main scene's frame, so it must not wipe it.
  cubeScene.autoClear = false;
  cubeScene.useRightHandedSystem = true;
  const cubeCamera = new ArcRotateCamera("camera2", 0, Math.PI / 2, 30, Vector3.Zero(), cubeScene);
  cubeCamera.upVector = new Vector3(0, 0, 1);
  cubeCamera.viewport = new Viewport(0.85, 0.85, 0.15, 0.15);
  cubeScene.activeCamera = cubeCamera;
  const light = new HemisphericLight("light", new Vector3(0, 1, 0), cubeScene);
  light.intensity = 1;
  light.groundColor = new Color3(1, 1, 1);
  light.specular = Color3.Black();
  return { cubeScene, cubeCamera };
}

interface SceneLists {
  scenes: Scene[];
  _virtualScenes: Scene[];
}

function join(cubeScene: Scene): void {
  const engine = cubeScene.getEngine() as unknown as SceneLists;
  const aside = engine._virtualScenes.indexOf(cubeScene);
  if (aside < 0) return;
  engine._virtualScenes.splice(aside, 1);
  engine.scenes.push(cubeScene);
}

export class ViewCube {
  /** Builds the cube and draws it from the next frame on. */
  static createViewCube(scene: Scene, camera: ViewerCamera, engine: Engine, callbacks: ViewCubeCallbacks, scheduler: RenderScheduler | null = null): BuiltCube {
    const cube = ViewCube.build(scene, camera, engine, callbacks, scheduler);
    ViewCube.install(cube);
    return cube;
  }

  /** Makes the cube and its buttons without drawing them yet; `scheduler` is the viewer's, none where the page draws every frame. */
  static build(scene: Scene, camera: ViewerCamera, engine: Engine, callbacks: ViewCubeCallbacks, scheduler: RenderScheduler | null = null): BuiltCube {
    const { cubeScene, cubeCamera } = createCubeScene(engine);
    const { sps, baseColors } = buildCubeParticles(cubeScene);
    // -1: no element under the pointer, none looked at
    const state: HighlightState = { prevPick: -1, prevDarkened: -1, particleColorMap: baseColors };
    sps.mesh.material = createCubeMaterial(cubeScene, createLabelTexture(cubeScene));
    billboardLabels(sps, cubeCamera);
    let iconTextures = 0;
    const buttons = createButtons(cubeScene, () => `svgIcon_${iconTextures++}`);
    const view = new CubeView({
      scene, camera, engine, cubeScene, cubeCamera, sps, buttons, callbacks,
      state,
      scheduler,
      animate: (cam, alpha, beta, radius, seconds) => ViewCube._animateCameraToPosition(cam, alpha, beta, radius, seconds),
    });
    view.showIcons();
    // Engine-level defaults (loaders, textures made without a scene) must
    // keep landing in the main scene, not in this overlay.
    EngineStore._LastCreatedScene = scene;
    return { cubeScene, view, state };
  }

  /**
   * Compiles the shaders of the cube and its buttons (hidden ones too).
   * Without a GPU a shader's link waits for all the drawing queued before
   * it: compiled in the cube's first frame, right behind the model's, the
   * buttons' shader held the page for most of a second. In a task that
   * finds the GPU idle, each link waits for its own compiling only.
   */
  static compile(cube: BuiltCube): void {
    for (const mesh of cube.cubeScene.meshes) mesh.isReady(true);
  }

  /** Draws the cube over every main frame from now on, and lets it answer the pointer. */
  static install(cube: BuiltCube): Scene {
    join(cube.cubeScene);
    cube.view.install();
    return cube.cubeScene;
  }

  static _animateCameraToPosition(camera: ArcRotateCamera, alpha: number, beta: number, radius: number, seconds: number): void {
    animateCameraToPosition(camera, alpha, beta, radius, seconds);
  }
}
