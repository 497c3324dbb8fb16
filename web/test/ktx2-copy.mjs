// Makes a KTX2 copy of a .glb for the page tests, run as its own process
// because the Basis encoder prints its progress on standard output:
//
//   node ktx2-copy.mjs IN OUT etc1s|uastc|fallback|broken
//
// etc1s and uastc re-encode every texture the way glTF-Transform users do
// (KHR_texture_basisu required). fallback keeps each PNG as the texture's
// source and adds an ETC1S copy beside it through the extension, which is
// then only used, not required. broken is the etc1s copy with every KTX2
// image's bytes zeroed.
import fs from "node:fs";
import { NodeIO } from "@gltf-transform/core";
import { ALL_EXTENSIONS } from "@gltf-transform/extensions";
import { encodeToKTX2 } from "ktx2-encoder";
import { ktx2 } from "ktx2-encoder/gltf-transform";
import { PNG } from "pngjs";

const [input, output, kind] = process.argv.slice(2);

async function imageDecoder(buffer) {
  const png = PNG.sync.read(Buffer.from(buffer));
  return { data: new Uint8Array(png.data), width: png.width, height: png.height };
}

// Base colour textures: sRGB pixels, said so in the file.
const options = (uastc) => ({
  isUASTC: uastc,
  needSupercompression: uastc,
  generateMipmap: true,
  isPerceptual: true,
  isSetKTX2SRGBTransferFunc: true,
  imageDecoder,
});

function readGlb(bytes) {
  const jsonLength = bytes.readUInt32LE(12);
  const json = JSON.parse(bytes.subarray(20, 20 + jsonLength).toString("utf8"));
  const bin = bytes.subarray(20 + jsonLength + 8);
  return { json, bin };
}

function chunk(type, data, pad) {
  const padded = Buffer.concat([data, Buffer.alloc((4 - (data.length % 4)) % 4, pad)]);
  const header = Buffer.alloc(8);
  header.writeUInt32LE(padded.length, 0);
  header.write(type, 4, "latin1");
  return Buffer.concat([header, padded]);
}

function writeGlb({ json, bin }) {
  const body = Buffer.concat([chunk("JSON", Buffer.from(JSON.stringify(json)), 0x20), chunk("BIN\0", bin, 0)]);
  const header = Buffer.alloc(12);
  header.write("glTF", 0, "latin1");
  header.writeUInt32LE(2, 4);
  header.writeUInt32LE(12 + body.length, 8);
  return Buffer.concat([header, body]);
}

async function withFallback(bytes) {
  let { json, bin } = readGlb(bytes);
  const ktx2Of = new Map();
  for (const texture of json.textures ?? []) {
    if (!ktx2Of.has(texture.source)) {
      const image = json.images[texture.source];
      const view = json.bufferViews[image.bufferView];
      const png = bin.subarray(view.byteOffset ?? 0, (view.byteOffset ?? 0) + view.byteLength);
      const encoded = Buffer.from(await encodeToKTX2(new Uint8Array(png), options(false)));
      bin = Buffer.concat([bin, Buffer.alloc((4 - (bin.length % 4)) % 4)]);
      json.bufferViews.push({ buffer: 0, byteOffset: bin.length, byteLength: encoded.length });
      bin = Buffer.concat([bin, encoded]);
      json.images.push({ bufferView: json.bufferViews.length - 1, mimeType: "image/ktx2" });
      ktx2Of.set(texture.source, json.images.length - 1);
    }
    texture.extensions = { ...texture.extensions, KHR_texture_basisu: { source: ktx2Of.get(texture.source) } };
  }
  json.buffers[0].byteLength = bin.length;
  json.extensionsUsed = [...new Set([...(json.extensionsUsed ?? []), "KHR_texture_basisu"])];
  return writeGlb({ json, bin });
}

if (kind === "fallback") {
  fs.writeFileSync(output, await withFallback(fs.readFileSync(input)));
} else if (["etc1s", "uastc", "broken"].includes(kind)) {
  const io = new NodeIO().registerExtensions(ALL_EXTENSIONS);
  const document = await io.read(input);
  await document.transform(ktx2(options(kind === "uastc")));
  if (kind === "broken") {
    for (const texture of document.getRoot().listTextures()) texture.setImage(new Uint8Array(texture.getImage().length));
  }
  await io.write(output, document);
} else {
  throw new Error(`unknown kind ${kind}: etc1s, uastc, fallback or broken`);
}
