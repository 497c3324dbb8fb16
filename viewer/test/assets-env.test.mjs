// The built-in environment file: its manifest, its images and the
// colourlessness of its lighting, read the way the engine reads them.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { viewerDir } from "./harness.mjs";
import { decodeRgbd, encodeRgbd, readEnv } from "../tools/env-format.mjs";

const env = readEnv(fs.readFileSync(path.join(viewerDir, "assets", "studio.env")));
const { manifest } = env;

test("the manifest describes a version 1 cube 256 texels wide with 9 levels of 6 faces at level scale 0.8", () => {
  assert.equal(manifest.version, 1);
  assert.equal(manifest.width, 256);
  assert.equal(manifest.specular.mipmaps.length, 54);
  assert.equal(manifest.specular.lodGenerationScale, 0.8);
  assert.equal(manifest.imageType, undefined);
});

test("the images follow each other without gaps up to the end of the file", () => {
  const bytes = fs.readFileSync(path.join(viewerDir, "assets", "studio.env"));
  let next = 0;
  for (const m of manifest.specular.mipmaps) {
    assert.equal(m.position, next);
    next += m.length;
  }
  assert.equal(env.dataStart + next, bytes.length);
});

test("each image is a PNG of its level's size with colourless radiance", () => {
  manifest.specular.mipmaps.forEach((entry, i) => {
    const size = 256 >> Math.floor(i / 6);
    const png = env.image(entry);
    assert.deepEqual([png.width, png.height, png.channels], [size, size, 4], `image ${i}`);
    const p = png.pixels;
    for (let k = 0; k < p.length; k += 4) {
      if (p[k] !== p[k + 1] || p[k] !== p[k + 2]) assert.fail(`image ${i} has a coloured texel at ${k / 4}`);
    }
  });
});

test("the irradiance is the same in red, green and blue and brighter above than below", () => {
  const terms = ["x", "y", "z", "xx", "yy", "zz", "yz", "zx", "xy"];
  for (const t of terms) {
    const [r, g, b] = manifest.irradiance[t];
    assert.ok(Number.isFinite(r) && r === g && g === b, `${t}: ${manifest.irradiance[t]}`);
  }
  // The cube's -Z is the viewer's up (right-handed scenes mirror Z).
  assert.ok(manifest.irradiance.z[0] < 0);
});

test("RGBD encoding keeps radiance within a few percent across its range", () => {
  const samples = [0.001, 0.02, 0.5, 1, 3.7, 40, 250];
  const rgba = new Float32Array(samples.flatMap((v) => [v, v / 2, v / 4, 1]));
  const back = decodeRgbd(encodeRgbd(rgba));
  samples.forEach((v, i) => {
    assert.ok(Math.abs(back[i * 4] - v) / v < 0.03, `${v} came back as ${back[i * 4]}`);
  });
});
