// Lights the main scene, sets up shadows and the environment, and adds the
// view cube.
import {
  Color3, Color4, HemisphericLight, ImageProcessingConfiguration, RenderTargetTexture, Scene, ShadowGenerator, SpotLight, TransformNode,
  Vector3,
} from "./babylon";
import { BuiltCube, ViewCube } from "./ViewCube";
import { loadEnvironment } from "./builtinEnvironment";
import { readyWhileHidden } from "./hiddenReadiness";
import { prepareIndicator } from "./camera/indicator";
import { recordFrameTimings, recordShadowMapTimings } from "./loadTimings";
import { FIRST_SHADOW_MAP_SIZE, growShadowMap } from "./shadowRefinement";
import { SettlingSteps } from "./settlingSteps";
import { createSkyboxTexture } from "./skyboxTexture";
import type { ViewCubeCallbacks } from "./types";
import type { ViewerContext } from "./viewerContext";

export interface SceneBuilderOptions {
  zUp?: boolean;
  showViewCube?: boolean;
  environmentUrl?: string;
  viewCubeCallbacks?: ViewCubeCallbacks;
  /**
   * Settles once the first picture is on screen; the view cube and the
   * full-size shadow map wait for it. Without it they come at once.
   */
  firstPicture?: Promise<void>;
}

const BACKGROUND = new Color3(0.75, 0.75, 0.75);
const SPOT_INTENSITY = 2_000_000;

const NO_CALLBACKS: ViewCubeCallbacks = {
  onTooltip: () => undefined,
  onHomeClick: () => undefined,
  onFitClick: () => undefined,
  onViewModeClick: () => undefined,
};

function addLights(scene: Scene, root: TransformNode, zUp: boolean): SpotLight {
  const up = zUp ? new Vector3(0, 0, 1) : new Vector3(0, 1, 0);
  const hemi = new HemisphericLight("light", up, scene);
  hemi.intensity = 0.2;
  hemi.diffuse = new Color3(1, 1, 1);
  hemi.groundColor = new Color3(0.65, 0.65, 0.65);
  hemi.parent = root;
  const position = zUp ? new Vector3(600, -300, 1500) : new Vector3(600, 1500, -300);
  const direction = position.negate().normalize();
  const spot = new SpotLight("spotLight", position, direction, 0.7 * Math.PI, 50, scene);
  spot.intensity = SPOT_INTENSITY;
  spot.parent = root;
  return spot;
}

function addShadows(scene: Scene, spot: SpotLight): ShadowGenerator {
  // The filtering reads only the map's depth texture: its colour target is
  // written but never read, so it takes one channel rather than four. At
  // full size that is 384 MB less for a software renderer to clear.
  const generator = new ShadowGenerator(FIRST_SHADOW_MAP_SIZE, spot, false, undefined, true);
  scene.shadowsEnabled = true;
  generator.usePercentageCloserFiltering = true;
  generator.filteringQuality = ShadowGenerator.QUALITY_HIGH;
  generator.bias = 0.0002 / 1000;
  generator.normalBias = 0.08 / 1000;
  // The engine clamps this to 0: fully dark shadows.
  generator.setDarkness(-1);
  generator.forceBackFacesOnly = true;
  generator.frustumEdgeFalloff = 0;
  // Drawn again only when its casters change (a model in, a part hidden):
  // until then it has none, and frames drawn while the scene loads need not
  // draw it again each time.
  const map = generator.getShadowMap();
  if (map) map.refreshRate = RenderTargetTexture.REFRESHRATE_RENDER_ONCE;
  return generator;
}

function addEnvironment(scene: Scene, root: TransformNode, environmentUrl?: string): void {
  scene.environmentTexture = loadEnvironment(scene, environmentUrl);
  const skyboxTexture = createSkyboxTexture(scene);
  const helper = scene.createDefaultEnvironment({
    createGround: false,
    skyboxSize: 5000,
    skyboxColor: BACKGROUND,
    enableGroundMirror: false,
    skyboxTexture,
  });
  if (helper?.skybox) {
    helper.skybox.parent = root;
    // Its one colour comes out as exactly the clear colour's grey, pixel for
    // pixel, so it stays in the scene but is never drawn: drawing it cost a
    // shader and a fill of the whole picture in every frame and snapshot.
    helper.skybox.isVisible = false;
    readyWhileHidden(helper.skybox);
  }
  scene.environmentIntensity = 1.5;
  // Highlights past white are compressed with their hue kept (Khronos' PBR
  // Neutral, made for showing products): without it a glossy solder mask or
  // a gold pad turned to the studio light clipped to plain white, while
  // colours below about 0.8 stay as the model gives them.
  scene.imageProcessingConfiguration.toneMappingEnabled = true;
  scene.imageProcessingConfiguration.toneMappingType = ImageProcessingConfiguration.TONEMAPPING_KHR_PBR_NEUTRAL;
  scene.clearColor = new Color4(BACKGROUND.r, BACKGROUND.g, BACKGROUND.b, 1);
}

function setUp(context: ViewerContext, options: SceneBuilderOptions): void {
  const { scene, engine, camera } = context;
  const zUp = options.zUp ?? true;
  const root = new TransformNode("ViewerRoot", scene);
  const spot = addLights(scene, root, zUp);
  context.spotLight = spot;
  const generator = addShadows(scene, spot);
  context.shadowGenerator = generator;
  const settling = new SettlingSteps(scene, options.firstPicture ?? Promise.resolve(), () => context.requestRender());
  recordFrameTimings(scene);
  recordShadowMapTimings(generator.getShadowMap());
  addEnvironment(scene, root, options.environmentUrl);
  settling.add(() => recordShadowMapTimings(growShadowMap(generator)));
  settling.prepare(() => prepareIndicator(camera.sphere));
  if (options.showViewCube ?? true) {
    let cube: BuiltCube | undefined;
    settling.prepare(() => {
      cube = ViewCube.build(scene, camera, engine, options.viewCubeCallbacks ?? NO_CALLBACKS, context.renderScheduler);
    });
    settling.prepare(() => {
      if (cube) ViewCube.compile(cube);
    });
    settling.add(() => {
      if (cube) ViewCube.install(cube);
      performance.mark("qorin:view-cube-built");
    });
  }
  engine.getRenderingCanvas()?.addEventListener("contextmenu", (evt) => evt.preventDefault());
  performance.mark("qorin:scene-built");
}

export class SceneBuilder {
  static async init(context: ViewerContext, options: SceneBuilderOptions = {}): Promise<void> {
    try {
      setUp(context, options);
    } catch (error) {
      console.error("SceneBuilder Error during setup:", error);
      throw error;
    }
  }
}
