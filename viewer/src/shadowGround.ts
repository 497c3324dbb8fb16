// The dark ground under a framed model that catches its shadow.
import { Color3, Mesh, MeshBuilder, PBRMetallicRoughnessMaterial, Scene } from "./babylon";
import type { Box } from "./meshSets";

export function createShadowGround(scene: Scene, box: Box, zUp: boolean): Mesh {
  const side = 4 * box.diagonal;
  const ground = MeshBuilder.CreateGround("shadowGround", { width: side, height: side }, scene);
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
  ground.material = material;
  ground.receiveShadows = true;
  const c = box.center;
  if (zUp) {
    ground.rotation.x = Math.PI / 2;
    ground.position.set(c.x, c.y, box.min.z);
  } else {
    ground.position.set(c.x, box.min.y, c.z);
  }
  return ground;
}

export function disposeGround(ground: Mesh | null): null {
  ground?.dispose(false, true);
  return null;
}
