// Reading and writing the engine's ".env" prefiltered environment files:
// 8 magic bytes, a null-terminated JSON manifest, then one PNG per mip level
// and cube face holding RGBD-encoded radiance.
import { decodePng, encodePng } from "../../tools/png.mjs";

export const ENV_MAGIC = Buffer.from([0x86, 0x16, 0x87, 0x96, 0xf6, 0xd6, 0x96, 0x36]);

// The engine's RGBD encoding: colour scaled by D (stored in alpha) so that
// values up to 255 fit, then gamma 2.2, rounded to 8 bits as the GPU would.
export function encodeRgbd(rgba) {
  const out = new Uint8Array(rgba.length);
  for (let i = 0; i < rgba.length; i += 4) {
    const max = Math.max(rgba[i], rgba[i + 1], rgba[i + 2], 1e-7);
    const d = Math.min(Math.max(Math.floor(Math.max(255 / max, 1)) / 255, 0), 1);
    for (let k = 0; k < 3; k++) {
      const v = Math.min(Math.max(Math.pow(Math.max(rgba[i + k] * d, 0), 1 / 2.2), 0), 1);
      out[i + k] = Math.round(v * 255);
    }
    out[i + 3] = Math.round(d * 255);
  }
  return out;
}

export function decodeRgbd(bytes) {
  const out = new Float32Array(bytes.length);
  for (let i = 0; i < bytes.length; i += 4) {
    const d = bytes[i + 3] / 255;
    for (let k = 0; k < 3; k++) out[i + k] = Math.pow(bytes[i + k] / 255, 2.2) / d;
    out[i + 3] = 1;
  }
  return out;
}

// `levels[lod][face]` holds RGBA float radiance, `width >> lod` texels wide.
export function writeEnv({ width, levels, irradiance, lodGenerationScale }) {
  const images = levels.flatMap((faces, lod) => faces.map((f) => encodePng(width >> lod, width >> lod, encodeRgbd(f), 4)));
  let position = 0;
  const mipmaps = images.map((png) => {
    const entry = { length: png.length, position };
    position += png.length;
    return entry;
  });
  const manifest = { version: 1, width, irradiance, specular: { mipmaps, lodGenerationScale } };
  const json = Buffer.from(JSON.stringify(manifest) + "\0", "latin1");
  return Buffer.concat([ENV_MAGIC, json, ...images]);
}

// Returns the manifest and a function giving the decoded PNG of an image.
export function readEnv(bytes) {
  if (!ENV_MAGIC.equals(bytes.subarray(0, 8))) throw new Error("not an environment file");
  const end = bytes.indexOf(0, 8);
  if (end < 0) throw new Error("unterminated manifest");
  const manifest = JSON.parse(bytes.toString("latin1", 8, end));
  const dataStart = end + 1;
  const image = ({ position, length }) => decodePng(bytes.subarray(dataStart + position, dataStart + position + length));
  return { manifest, dataStart, image };
}
