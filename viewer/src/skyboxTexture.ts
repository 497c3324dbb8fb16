// The skybox's own image: a plain neutral backdrop made here, so the engine's
// environment builder never reaches for its default image on a remote host,
// and the studio environment's panels do not show behind the model.
import { Constants, RawCubeTexture, Scene, Texture } from "./babylon";

export function createSkyboxTexture(scene: Scene): RawCubeTexture {
  const white = () => new Uint8Array([255, 255, 255, 255]);
  const faces = [white(), white(), white(), white(), white(), white()];
  const texture = new RawCubeTexture(scene, faces, 1, Constants.TEXTUREFORMAT_RGBA, Constants.TEXTURETYPE_UNSIGNED_BYTE, false);
  texture.name = "skyboxTexture";
  texture.coordinatesMode = Texture.SKYBOX_MODE;
  texture.gammaSpace = false;
  return texture;
}
