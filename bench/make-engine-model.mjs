#!/usr/bin/env node
// Writes a made-up engine of about 400,000 smooth-shaded triangles, the size
// of a public engine model, for the snapshot benchmark:
//   node bench/make-engine-model.mjs OUT.glb
// Built from lathed and swept surfaces, so the same script always writes the
// same bytes and nothing is downloaded. Y up, lengths in metres.
import fs from "node:fs";
import { GlbBuilder } from "../tools/glb.mjs";

const MATERIALS = {
  block: [[0.35, 0.36, 0.38, 1], 0.6, 0.45],
  steel: [[0.78, 0.78, 0.8, 1], 1, 0.25],
  pipe: [[0.55, 0.22, 0.08, 1], 0.8, 0.4],
  rubber: [[0.05, 0.05, 0.05, 1], 0, 0.8],
};

// A surface of revolution about +y: `profile` is a list of [radius, y]
// points; normals come from the profile's slope, so the surface is smooth.
function lathe(profile, segments, [cx, cy, cz]) {
  const positions = [];
  const normals = [];
  const indices = [];
  for (let i = 0; i <= segments; i++) {
    const a = (2 * Math.PI * i) / segments;
    const [c, s] = [Math.cos(a), Math.sin(a)];
    for (let j = 0; j < profile.length; j++) {
      const [r, y] = profile[j];
      const [r0, y0] = profile[Math.max(j - 1, 0)];
      const [r1, y1] = profile[Math.min(j + 1, profile.length - 1)];
      const [dr, dy] = [r1 - r0, y1 - y0];
      const length = Math.hypot(dr, dy) || 1;
      positions.push(cx + r * c, cy + y, cz + r * s);
      normals.push((dy / length) * c, -dr / length, (dy / length) * s);
    }
  }
  const rows = profile.length;
  for (let i = 0; i < segments; i++) {
    for (let j = 0; j + 1 < rows; j++) {
      const a = i * rows + j;
      const b = (i + 1) * rows + j;
      indices.push(a, a + 1, b, b, a + 1, b + 1);
    }
  }
  return { positions, normals, indices };
}

// A ring tube of radius `tube` around a circle of radius `ring` in the x-z plane.
function torus(ring, tube, segments, sides, centre) {
  const profile = [];
  for (let k = 0; k <= sides; k++) {
    const a = (2 * Math.PI * k) / sides;
    profile.push([ring + tube * Math.cos(a), tube * Math.sin(a)]);
  }
  return lathe(profile, segments, centre);
}

// A piston: a ribbed cylinder with rounded ends, `rings` grooves deep.
function piston(radius, height, centre) {
  const profile = [[0, 0]];
  const steps = 120;
  for (let k = 0; k <= steps; k++) {
    const t = k / steps;
    const groove = Math.sin(t * Math.PI * 12) > 0.7 ? 0.92 : 1;
    const cap = Math.sqrt(Math.max(0, 1 - Math.pow(2 * t - 1, 16)));
    profile.push([radius * groove * cap, height * t]);
  }
  profile.push([0, height]);
  return lathe(profile, 128, centre);
}

function material(builder, name) {
  const [baseColorFactor, metallicFactor, roughnessFactor] = MATERIALS[name];
  return builder.material(name, { baseColorFactor, metallicFactor, roughnessFactor });
}

function addPart(builder, name, geometry, materialName) {
  const primitive = builder.addGeometry(geometry);
  const mesh = builder.addMesh(name, [[primitive, material(builder, materialName)]]);
  builder.addNode({ name, mesh });
  return geometry.indices.length / 3;
}

export function engineModel() {
  const builder = new GlbBuilder("qorin-vistel bench engine");
  let triangles = 0;
  const block = [[0, 0], [0.42, 0], [0.45, 0.03], [0.45, 0.32], [0.4, 0.36], [0, 0.36]];
  triangles += addPart(builder, "block", lathe(block, 256, [0, 0, 0]), "block");
  for (let i = 0; i < 6; i++) {
    const a = (2 * Math.PI * i) / 6;
    triangles += addPart(builder, `piston-${i}`, piston(0.07, 0.3, [0.26 * Math.cos(a), 0.3, 0.26 * Math.sin(a)]), "steel");
    triangles += addPart(builder, `pipe-${i}`, torus(0.08, 0.018, 192, 48, [0.26 * Math.cos(a), 0.62, 0.26 * Math.sin(a)]), "pipe");
  }
  triangles += addPart(builder, "manifold", torus(0.36, 0.03, 512, 64, [0, 0.66, 0]), "pipe");
  triangles += addPart(builder, "belt", torus(0.5, 0.02, 512, 48, [0, 0.15, 0]), "rubber");
  return { glb: builder.toGlb(), triangles };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const out = process.argv[2];
  if (!out) {
    console.error("usage: node bench/make-engine-model.mjs OUT.glb");
    process.exit(2);
  }
  const { glb, triangles } = engineModel();
  fs.writeFileSync(out, glb);
  console.log(`wrote ${out}: ${triangles} triangles, ${glb.length} bytes`);
}
