// KTX2 textures (KHR_texture_basisu) without the engine's own KTX2 path,
// which fetches its decoder module from a public host. This loader
// extension takes the extension's image, turns it into RGBA with the
// transcoder the program carries, and hands the material an ordinary
// texture set up as the glTF loader sets up a PNG: same sampler, same
// orientation, same colour space.
import { Constants, Texture } from "./babylon";
import type { BaseTexture, Nullable } from "@babylonjs/core";
import {
  ArrayItem,
  GLTFLoader,
  registerGLTFExtension,
  unregisterGLTFExtension,
} from "@babylonjs/loaders/glTF/2.0";
import type { IGLTFLoaderExtension } from "@babylonjs/loaders/glTF/2.0";
import type { IImage, ISampler, ITexture } from "@babylonjs/loaders/glTF/2.0/glTFLoaderInterfaces";
import { loadTranscoder, transcodeToRgba, type RgbaImage } from "./basisTranscoder";

const NAME = "KHR_texture_basisu";

// glTF sampler values (WebGL enums).
const NEAREST = 9728;
const CLAMP_TO_EDGE = 33071;
const MIRRORED_REPEAT = 33648;
const MIN_FILTERS = [9728, 9729, 9984, 9985, 9986, 9987]; // NEAREST ... LINEAR_MIPMAP_LINEAR
const WITH_LINEAR_MAG = [
  Texture.LINEAR_NEAREST, Texture.LINEAR_LINEAR,
  Texture.LINEAR_NEAREST_MIPNEAREST, Texture.LINEAR_LINEAR_MIPNEAREST,
  Texture.LINEAR_NEAREST_MIPLINEAR, Texture.LINEAR_LINEAR_MIPLINEAR,
];
const WITH_NEAREST_MAG = [
  Texture.NEAREST_NEAREST, Texture.NEAREST_LINEAR,
  Texture.NEAREST_NEAREST_MIPNEAREST, Texture.NEAREST_LINEAR_MIPNEAREST,
  Texture.NEAREST_NEAREST_MIPLINEAR, Texture.NEAREST_LINEAR_MIPLINEAR,
];

interface SamplerSettings {
  samplingMode: number;
  mipmaps: boolean;
  wrapU: number;
  wrapV: number;
}

function wrapMode(mode: number | undefined): number {
  if (mode === CLAMP_TO_EDGE) return Texture.CLAMP_ADDRESSMODE;
  if (mode === MIRRORED_REPEAT) return Texture.MIRROR_ADDRESSMODE;
  return Texture.WRAP_ADDRESSMODE;
}

/** The glTF sampler in the engine's terms, with the glTF defaults (linear, mipmapped, repeating). */
export function samplerSettings(sampler: ISampler | undefined): SamplerSettings {
  const min = MIN_FILTERS.indexOf(Number(sampler?.minFilter ?? 9987));
  const modes = Number(sampler?.magFilter) === NEAREST ? WITH_NEAREST_MAG : WITH_LINEAR_MAG;
  const filter = min < 0 ? MIN_FILTERS.length - 1 : min;
  return {
    samplingMode: modes[filter],
    mipmaps: filter >= 2,
    wrapU: wrapMode(sampler?.wrapS === undefined ? undefined : Number(sampler.wrapS)),
    wrapV: wrapMode(sampler?.wrapT === undefined ? undefined : Number(sampler.wrapT)),
  };
}

// The material must get its texture at once (the loader sets alpha and
// texture-transform settings on it right after), so the texture is made
// empty here and its pixels arrive when the transcoder is done.
function emptyTexture(loader: GLTFLoader, settings: SamplerSettings, srgb: boolean): Texture {
  const scene = loader.babylonScene;
  scene._blockEntityCollection = !!loader._assetContainer;
  const texture = new Texture(null, scene, {
    noMipmap: !settings.mipmaps,
    invertY: false,
    samplingMode: settings.samplingMode,
    useSRGBBuffer: srgb,
  });
  texture._parentContainer = loader._assetContainer;
  scene._blockEntityCollection = false;
  texture.wrapU = settings.wrapU;
  texture.wrapV = settings.wrapV;
  return texture;
}

function fill(texture: Texture, image: RgbaImage, settings: SamplerSettings, srgb: boolean): void {
  const scene = texture.getScene();
  if (!scene) return; // disposed meanwhile (the model was replaced)
  // Uploaded as stored, top row first: that is the glTF texture orientation,
  // the same as the loader's PNG textures (invertY false).
  texture._texture = scene.getEngine().createRawTexture(
    image.data, image.width, image.height, Constants.TEXTUREFORMAT_RGBA, settings.mipmaps, false,
    settings.samplingMode, null, Constants.TEXTURETYPE_UNSIGNED_BYTE, 0, srgb,
  );
  scene.markAllMaterialsAsDirty(Constants.MATERIAL_TextureDirtyFlag);
}

interface BasisuExtension {
  source: number;
}

class CarriedBasisTextures implements IGLTFLoaderExtension {
  public readonly name = NAME;
  public enabled: boolean;
  // One transcode per image, however many materials use it.
  private images = new Map<number, Promise<RgbaImage>>();

  constructor(private loader: GLTFLoader, private transcoderBase: string) {
    this.enabled = loader.isExtensionUsed(NAME);
  }

  public dispose(): void {
    this.images.clear();
  }

  private rgbaOf(context: string, image: IImage): Promise<RgbaImage> {
    let rgba = this.images.get(image.index);
    if (!rgba) {
      rgba = Promise.all([
        loadTranscoder(this.transcoderBase),
        this.loader.loadImageAsync(`/images/${image.index}`, image),
      ]).then(([basis, data]) => {
        try {
          return transcodeToRgba(basis, new Uint8Array(data.buffer, data.byteOffset, data.byteLength));
        } catch (error) {
          throw new Error(`${context}: ${error instanceof Error ? error.message : String(error)}`);
        }
      });
      this.images.set(image.index, rgba);
    }
    return rgba;
  }

  public _loadTextureAsync(
    context: string, texture: ITexture, assign: (babylonTexture: BaseTexture) => void,
  ): Nullable<Promise<BaseTexture>> {
    return GLTFLoader.LoadExtensionAsync<BasisuExtension, BaseTexture>(context, texture, NAME, (extensionContext, extension) => {
      const gltf = this.loader.gltf;
      const sampler = texture.sampler === undefined
        ? undefined
        : ArrayItem.Get(`${context}/sampler`, gltf.samplers, texture.sampler);
      const image: IImage = ArrayItem.Get(`${extensionContext}/source`, gltf.images, extension.source);
      // Base and emissive colours are sRGB; normals, occlusion and the like are data.
      const srgb = !texture._textureInfo.nonColorData && this.loader.parent.useSRGBBuffers;
      const settings = samplerSettings(sampler);
      const babylonTexture = emptyTexture(this.loader, settings, srgb);
      if (this.loader.parent.useGltfTextureNames) babylonTexture.name = image.name || image.uri || `image${image.index}`;
      assign(babylonTexture);
      return this.rgbaOf(`/images/${image.index}`, image).then((rgba) => {
        fill(babylonTexture, rgba, settings, srgb);
        return babylonTexture;
      });
    });
  }
}

/** Replaces the engine's KHR_texture_basisu with one that uses the transcoder below `base`. */
export function useCarriedBasisTranscoder(base: string): void {
  unregisterGLTFExtension(NAME);
  registerGLTFExtension(NAME, true, (loader) => new CarriedBasisTextures(loader, base));
}
