#!/usr/bin/env node
// Writes the sample and test models (binary glTF) that ship with the project:
//   node tools/make-models.mjs [outdir]      (default: samples/)
// Everything is built here from primitives, so the same script always
// writes the same bytes. Lengths are in metres and +Y is up, as glTF 2.0
// defines: boards lie in the X-Z plane with their parts facing +Y, and the
// front edge towards +Z. The viewer stands them upright in its Z-up scene
// (`qorin-vistel view` without --kicad).
//
// box.glb is a single 2 x 1 x 0.5 box centred at (1, 2, 3): its bounds are
// exactly min (0, 1.5, 2.75), max (2, 2.5, 3.25) in glTF coordinates, with
// no node transform, so framing code can be checked against known numbers.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { GlbBuilder } from "./glb.mjs";
import { box, cylinder, merge, untextured } from "./geometry.mjs";
import { silkscreenTexture } from "./silkscreen.mjs";
import { encodePng } from "./png.mjs";

const MM = 0.001;
const BOARD_T = 1.6; // board thickness, mm; the top face lies at y = BOARD_T
const GENERATOR = "qorin-vistel make-models";

const MATERIALS = {
  mask: [[0.02, 0.22, 0.07, 1], 0, 0.4],
  epoxy: [[0.02, 0.02, 0.02, 1], 0, 0.7],
  tin: [[0.82, 0.82, 0.84, 1], 1, 0.3],
  gold: [[1.0, 0.77, 0.34, 1], 1, 0.25],
  ceramic: [[0.6, 0.47, 0.3, 1], 0, 0.6],
  sleeve: [[0.03, 0.07, 0.25, 1], 0, 0.35],
  aluminium: [[0.8, 0.8, 0.82, 1], 1, 0.35],
  plastic: [[0.04, 0.04, 0.04, 1], 0, 0.55],
  grey: [[0.6, 0.6, 0.6, 1], 0, 0.5],
};

function material(b, name) {
  const [baseColorFactor, metallicFactor, roughnessFactor] = MATERIALS[name];
  return b.material(name, { baseColorFactor, metallicFactor, roughnessFactor });
}

function toMetres(g) {
  return { ...g, positions: g.positions.map((v) => v * MM) };
}

// Adds a part node whose mesh has one primitive per [geometry in mm, material].
function addPart(b, parent, name, pieces) {
  const prims = pieces.map(([g, mat]) => [b.addGeometry(untextured(toMetres(g))), material(b, mat)]);
  return b.addNode({ name, mesh: b.addMesh(name, prims) }, parent);
}

// A two-terminal chip (resistor or capacitor) of the given size, its long
// side along x, sitting on the board.
function chip(size, x, z) {
  const [l, h, w] = size;
  const end = l * 0.15;
  const y = BOARD_T + h / 2;
  const body = box([l - 2 * end, h * 0.98, w * 0.98], [x, y, z]);
  const ends = merge(box([end, h, w], [x - l / 2 + end / 2, y, z]), box([end, h, w], [x + l / 2 - end / 2, y, z]));
  return { body, ends };
}

function qfp(x, z, bodySize, pinsPerSide, pitch) {
  const bodyH = 1.0;
  const body = box([bodySize, bodyH, bodySize], [x, BOARD_T + 0.1 + bodyH / 2, z]);
  const pins = [];
  const pinLen = 1.0, pinH = 0.25, pinW = 0.35;
  const reach = bodySize / 2 + pinLen / 2;
  const y = BOARD_T + pinH / 2;
  for (let i = 0; i < pinsPerSide; i++) {
    const t = (i - (pinsPerSide - 1) / 2) * pitch;
    pins.push(box([pinLen, pinH, pinW], [x - reach, y, z + t]), box([pinLen, pinH, pinW], [x + reach, y, z - t]),
      box([pinW, pinH, pinLen], [x + t, y, z + reach]), box([pinW, pinH, pinLen], [x - t, y, z - reach]));
  }
  return { body, pins: merge(...pins) };
}

function header(x, z, count) {
  const pitch = 2.54;
  const housing = box([pitch * count, 2.54, 2.54], [x, BOARD_T + 1.27, z]);
  const pins = [];
  for (let i = 0; i < count; i++) {
    const px = x + (i - (count - 1) / 2) * pitch;
    pins.push(box([0.64, 11.5, 0.64], [px, BOARD_T + 8.5 - 11.5 / 2, z]));
  }
  return { housing, pins: merge(...pins) };
}

export function boardModel() {
  const b = new GlbBuilder(GENERATOR);
  const root = b.addNode({ name: "board" });
  addPart(b, root, "PCB", [[box([60, BOARD_T, 40], [0, BOARD_T / 2, 0]), "mask"]]);
  const u1 = qfp(-10, 2, 7, 8, 0.8);
  addPart(b, root, "U1", [[u1.body, "epoxy"], [u1.pins, "tin"]]);
  [[6, -4], [6, 0], [6, 4], [6, 8]].forEach(([x, z], i) => {
    const r = chip([2.0, 0.5, 1.25], x, z);
    addPart(b, root, `R${i + 1}`, [[r.body, "epoxy"], [r.ends, "tin"]]);
  });
  [[11, -4], [11, 0], [11, 4]].forEach(([x, z], i) => {
    const c = chip([2.0, 1.25, 1.25], x, z);
    addPart(b, root, `C${i + 1}`, [[c.body, "ceramic"], [c.ends, "tin"]]);
  });
  addPart(b, root, "C4", [
    [cylinder(2.5, 5.2, [20, BOARD_T, 8]), "sleeve"],
    [cylinder(2.2, 0.2, [20, BOARD_T + 5.2, 8]), "aluminium"],
  ]);
  const j1 = header(0, -15, 6);
  addPart(b, root, "J1", [[j1.housing, "plastic"], [j1.pins, "gold"]]);
  [[-26, -16], [26, -16], [26, 16], [-26, 16]].forEach(([x, z], i) => {
    addPart(b, root, `H${i + 1}`, [[cylinder(2.5, 0.035, [x, BOARD_T, z]), "gold"]]);
  });
  return b.toGlb();
}

// 400 parts on a 20 x 20 grid, each its own node and mesh; parts of one
// kind share their vertex data so the file stays small.
export function manyPartsModel() {
  const b = new GlbBuilder(GENERATOR);
  const root = b.addNode({ name: "board" });
  addPart(b, root, "PCB", [[box([100, BOARD_T, 80], [0, BOARD_T / 2, 0]), "mask"]]);
  const kinds = [
    { size: [1.6, 0.45, 0.8], mat: "epoxy" },
    { size: [1.6, 0.8, 0.8], mat: "ceramic" },
    { size: [2.9, 1.0, 1.3], mat: "plastic" },
    { size: [3.0, 1.4, 2.0], mat: "grey" },
  ].map((k) => ({ ...k, prim: b.addGeometry(untextured(toMetres(box(k.size, [0, k.size[1] / 2, 0])))) }));
  const n = 20;
  for (let i = 0; i < n; i++) {
    for (let j = 0; j < n; j++) {
      const kind = kinds[(i * 7 + j * 3) % kinds.length];
      const name = `P${String(i * n + j + 1).padStart(3, "0")}`;
      const mesh = b.addMesh(name, [[kind.prim, material(b, kind.mat)]]);
      const translation = [(i - (n - 1) / 2) * 4.5 * MM, BOARD_T * MM, (j - (n - 1) / 2) * 3.6 * MM];
      b.addNode({ name, mesh, translation }, root);
    }
  }
  return b.toGlb();
}

// A board whose top face carries a silkscreen-like base-colour texture.
export function texturedModel() {
  const b = new GlbBuilder(GENERATOR);
  const { width, height, pixels } = silkscreenTexture();
  const texture = b.addPngTexture(encodePng(width, height, pixels, 3));
  const silk = b.material("silkscreen", { baseColorTexture: { index: texture }, metallicFactor: 0, roughnessFactor: 0.45 });
  const size = [50, BOARD_T, 30];
  const centre = [0, BOARD_T / 2, 0];
  const top = b.addGeometry(toMetres(box(size, centre, [2])));
  const sides = b.addGeometry(untextured(toMetres(box(size, centre, [0, 1, 3, 4, 5]))));
  b.addNode({ name: "TexturedBoard", mesh: b.addMesh("TexturedBoard", [[top, silk], [sides, material(b, "mask")]]) });
  return b.toGlb();
}

export function boxModel() {
  const b = new GlbBuilder(GENERATOR);
  const prim = b.addGeometry(untextured(box([2, 1, 0.5], [1, 2, 3])));
  b.addNode({ name: "Box", mesh: b.addMesh("Box", [[prim, material(b, "grey")]]) });
  return b.toGlb();
}

export const MODELS = {
  "board.glb": boardModel,
  "many-parts.glb": manyPartsModel,
  "textured.glb": texturedModel,
  "box.glb": boxModel,
};

export function writeModels(dir) {
  fs.mkdirSync(dir, { recursive: true });
  for (const [name, make] of Object.entries(MODELS)) fs.writeFileSync(path.join(dir, name), make());
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const dir = process.argv[2] ?? path.join(here, "..", "samples");
  writeModels(dir);
  for (const name of Object.keys(MODELS)) {
    console.log(`${path.join(dir, name)}: ${fs.statSync(path.join(dir, name)).size} bytes`);
  }
}
