// The dark ground under a framed model that catches its shadow.
import { type Camera, Color3, Mesh, MeshBuilder, PBRMetallicRoughnessMaterial, Scene, StandardMaterial } from "./babylon";
import type { Box } from "./meshSets";
import { drawsInSoftware } from "./softwareRenderer";

// How far below the model's lowest point the ground lies, as a share of the
// model's diagonal: a board's underside is its lowest face, and a ground in
// its plane fought it for depth, which a section showed as striped cut
// faces. Too little to see as a gap under the model.
const DROP = 0.002;
// Depth offset in the polygon offset's own steps: pushes the ground behind
// anything drawn in its plane at any distance, where the drop alone would
// be a few depth steps for a camera zoomed far out.
const DEPTH_OFFSET = 4;

// The cheap ground of a software renderer, tuned to read as the physically
// based one does: most of its grey is its own (the environment's light on
// the physically based ground), the rest the key light's, which the
// model's shadow takes away. That light's intensity grows with the model's
// size (its falloff is physical for the model's materials, none for this
// one), so the share is set from it.
const OWN_GREY = 0.63;
const LIT_GREY = 0.1;

function softwareMaterial(scene: Scene, lightIntensity: number): StandardMaterial {
  const material = new StandardMaterial("groundMat", scene);
  material.emissiveColor = new Color3(OWN_GREY, OWN_GREY, OWN_GREY);
  const lit = LIT_GREY / Math.max(lightIntensity, 1e-6);
  material.diffuseColor = new Color3(lit, lit, lit);
  material.specularColor = Color3.Black();
  material.backFaceCulling = false;
  return material;
}

function gpuMaterial(scene: Scene): PBRMetallicRoughnessMaterial {
  const material = new PBRMetallicRoughnessMaterial("groundMat", scene);
  material.baseColor = new Color3(0.15, 0.15, 0.15);
  material.metallic = 0;
  material.roughness = 0.8;
  material.backFaceCulling = false;
  // No change on a flat ground, but it matches the setting the glTF loader
  // gives every model material, so an untextured model and its ground share
  // one shader program: one compile fewer before the first picture. This
  // material class does not expose the setting under its public name.
  material._enableSpecularAntiAliasing = true;
  return material;
}

/** Whether the camera looks at the ground from below it: then the ground would hide the model. */
function seenFromBelow(camera: Camera, level: number, zUp: boolean): boolean {
  const position = camera.globalPosition;
  return (zUp ? position.z : position.y) < level;
}

/** `lightIntensity`: the key light's, as placed for this box. */
export function createShadowGround(scene: Scene, box: Box, zUp: boolean, lightIntensity = 1): Mesh {
  const side = 4 * box.diagonal;
  const ground = MeshBuilder.CreateGround("shadowGround", { width: side, height: side }, scene);
  const material = drawsInSoftware(scene.getEngine()) ? softwareMaterial(scene, lightIntensity) : gpuMaterial(scene);
  material.zOffset = DEPTH_OFFSET;
  material.zOffsetUnits = DEPTH_OFFSET;
  ground.material = material;
  ground.receiveShadows = true;
  const c = box.center;
  const level = (zUp ? box.min.z : box.min.y) - DROP * box.diagonal;
  if (zUp) {
    ground.rotation.x = Math.PI / 2;
    ground.position.set(c.x, c.y, level);
  } else {
    ground.position.set(c.x, level, c.z);
  }
  // Every camera that draws the scene, the page's and a picture's alike,
  // is asked before the meshes it shows are gathered.
  const below = scene.onBeforeCameraRenderObservable.add((camera) => {
    ground.isVisible = !seenFromBelow(camera, level, zUp);
  });
  ground.onDisposeObservable.addOnce(() => scene.onBeforeCameraRenderObservable.remove(below));
  return ground;
}

export function disposeGround(ground: Mesh | null): null {
  ground?.dispose(false, true);
  return null;
}
