#!/usr/bin/env node
// Writes the viewer's built-in environment, assets/studio.env:
//   node tools/make-env.mjs [outfile]
// The studio (studio.mjs) is rendered into a 256-texel float cube map; the
// engine itself, in headless Chromium, prefilters it into 9 roughness
// levels and computes its irradiance, so the result matches what the engine
// expects when it samples the file. Encoding and packing happen here in
// Node, which keeps the output byte-for-byte reproducible.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser } from "../test/harness.mjs";
import { openBabylonPage } from "./babylon-page.mjs";
import { studioFaces } from "./studio.mjs";
import { writeEnv } from "./env-format.mjs";

const SIZE = 256;
const LOD_GENERATION_SCALE = 0.8;
// Importance samples per texel; the engine's offline quality.
const SAMPLES = 4096;

const toBase64 = (floats) => Buffer.from(floats.buffer, floats.byteOffset, floats.byteLength).toString("base64");
const fromBase64 = (text) => {
  const bytes = Buffer.from(text, "base64");
  return new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
};

// Runs in the page: prefilters the cube and reads back every level and face.
async function prefilterInPage({ faces, size, samples }) {
  const B = window.BABYLON;
  const decode = (text) => {
    const bin = atob(text);
    const bytes = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
    return new Float32Array(bytes.buffer);
  };
  const encode = (floats) => {
    const bytes = new Uint8Array(floats.buffer, floats.byteOffset, floats.byteLength);
    let bin = "";
    for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(bin);
  };
  const data = faces.map(decode);
  const engine = new B.Engine(document.getElementById("c"), false);
  const scene = new B.Scene(engine);
  const [right, left, up, down, front, back] = data;
  const polynomial = B.CubeMapToSphericalPolynomialTools.ConvertCubeMapToSphericalPolynomial({
    size, right, left, up, down, front, back, format: 5, type: 1, gammaSpace: false,
  });
  const cube = new B.RawCubeTexture(scene, data, size, 5, 1, true, false, 3);
  const filtering = new B.HDRFiltering(engine, { quality: samples });
  await filtering.prefilter(cube);
  const levels = [];
  for (let lod = 0; size >> lod >= 1; lod++) {
    const faceData = [];
    for (let face = 0; face < 6; face++) faceData.push(encode(await cube.readPixels(face, lod)));
    levels.push(faceData);
  }
  const irradiance = {};
  for (const key of ["x", "y", "z", "xx", "yy", "zz", "yz", "zx", "xy"]) {
    const v = polynomial[key];
    irradiance[key] = [v.x, v.y, v.z];
  }
  return { levels, irradiance, lodGenerationScale: cube.lodGenerationScale };
}

export async function makeEnv() {
  const faces = studioFaces(SIZE).map(toBase64);
  const browser = await launchBrowser();
  try {
    const page = await openBabylonPage(browser);
    const result = await page.evaluate(prefilterInPage, { faces, size: SIZE, samples: SAMPLES });
    if (page.errors.length) throw page.errors[0];
    if (result.lodGenerationScale !== LOD_GENERATION_SCALE) {
      throw new Error(`engine prefiltered with level scale ${result.lodGenerationScale}`);
    }
    const levels = result.levels.map((lod) => lod.map(fromBase64));
    return writeEnv({ width: SIZE, levels, irradiance: result.irradiance, lodGenerationScale: LOD_GENERATION_SCALE });
  } finally {
    await browser.close();
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const out = process.argv[2] ?? path.join(here, "..", "assets", "studio.env");
  fs.mkdirSync(path.dirname(out), { recursive: true });
  const bytes = await makeEnv();
  fs.writeFileSync(out, bytes);
  console.log(`${out}: ${bytes.length} bytes`);
}
