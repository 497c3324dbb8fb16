// The sample models: reproducible, structurally valid binary glTF, and each
// the shape its tests elsewhere rely on.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { MODELS, writeModels } from "./make-models.mjs";
import { parseGlb } from "./glb.mjs";
import { decodePng } from "./png.mjs";

const samples = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "samples");
const COMPONENTS = { SCALAR: 1, VEC2: 2, VEC3: 3, VEC4: 4 };
const ARRAYS = { 5126: Float32Array, 5125: Uint32Array, 5123: Uint16Array };

function load(name) {
  return parseGlb(fs.readFileSync(path.join(samples, name)));
}

function accessorData({ json, bin }, index) {
  const acc = json.accessors[index];
  const view = json.bufferViews[acc.bufferView];
  const Type = ARRAYS[acc.componentType];
  const length = acc.count * COMPONENTS[acc.type];
  assert.ok(length * Type.BYTES_PER_ELEMENT <= view.byteLength, `accessor ${index} overruns its view`);
  const bytes = bin.subarray(view.byteOffset, view.byteOffset + view.byteLength);
  return new Type(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + length * Type.BYTES_PER_ELEMENT));
}

// World bounds of every mesh node; the models use translations only.
function worldBounds(glb) {
  const min = [Infinity, Infinity, Infinity], max = [-Infinity, -Infinity, -Infinity];
  const visit = (index, offset) => {
    const node = glb.json.nodes[index];
    assert.equal(node.rotation ?? node.scale ?? node.matrix, undefined);
    const at = offset.map((o, k) => o + (node.translation?.[k] ?? 0));
    for (const prim of node.mesh === undefined ? [] : glb.json.meshes[node.mesh].primitives) {
      const acc = glb.json.accessors[prim.attributes.POSITION];
      for (let k = 0; k < 3; k++) {
        min[k] = Math.min(min[k], at[k] + acc.min[k]);
        max[k] = Math.max(max[k], at[k] + acc.max[k]);
      }
    }
    for (const child of node.children ?? []) visit(child, at);
  };
  for (const root of glb.json.scenes[glb.json.scene].nodes) visit(root, [0, 0, 0]);
  return { min, max };
}

test("regenerating the models gives byte-identical files", () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "models-"));
  try {
    writeModels(dir);
    for (const name of Object.keys(MODELS)) {
      assert.ok(fs.readFileSync(path.join(dir, name)).equals(fs.readFileSync(path.join(samples, name))), name);
    }
  } finally {
    fs.rmSync(dir, { recursive: true });
  }
});

test("every model is a well-formed glTF 2.0 binary with exact position bounds", () => {
  for (const name of Object.keys(MODELS)) {
    const glb = load(name);
    assert.equal(glb.version, 2, name);
    assert.equal(glb.json.asset.version, "2.0", name);
    assert.equal(glb.bin.length, glb.json.buffers[0].byteLength, name);
    for (const view of glb.json.bufferViews) {
      assert.equal(view.byteOffset % 4, 0, `${name}: unaligned buffer view`);
      assert.ok(view.byteOffset + view.byteLength <= glb.bin.length, `${name}: view past the end`);
    }
    for (const mesh of glb.json.meshes) {
      for (const prim of mesh.primitives) {
        const positions = accessorData(glb, prim.attributes.POSITION);
        const acc = glb.json.accessors[prim.attributes.POSITION];
        for (let k = 0; k < 3; k++) {
          const axis = positions.filter((_, i) => i % 3 === k);
          assert.equal(Math.min(...axis), acc.min[k], `${name}: POSITION min`);
          assert.equal(Math.max(...axis), acc.max[k], `${name}: POSITION max`);
        }
        const indices = accessorData(glb, prim.indices);
        assert.ok(indices.every((i) => i < acc.count), `${name}: index out of range`);
        assert.equal(indices.length % 3, 0, `${name}: not a triangle list`);
        assert.ok(glb.json.materials[prim.material], `${name}: missing material`);
      }
    }
  }
});

test("the malformed-file checks reject a truncated or mislabelled file", () => {
  const good = fs.readFileSync(path.join(samples, "box.glb"));
  assert.throws(() => parseGlb(good.subarray(0, good.length - 4)), /length/);
  const bad = Buffer.from(good);
  bad.write("gLTF", 0, "latin1");
  assert.throws(() => parseGlb(bad), /magic/);
});

// glTF is Y-up: a board lies in the X-Z plane with its parts above it.
test("the sample boards lie flat in the X-Z plane, Y up, at circuit-board size", () => {
  const { min, max } = worldBounds(load("board.glb"));
  const size = max.map((v, k) => v - min[k]);
  assert.ok(Math.abs(size[0] - 0.06) < 1e-6 && Math.abs(size[2] - 0.04) < 1e-6, `size ${size}`);
  // Header pins reach through the board; every part stands on its top face.
  assert.ok(min[1] < 0 && max[1] > 0.0016 && max[1] < 0.02, `height ${min[1]}..${max[1]}`);
  for (const [name, extent] of [["textured.glb", [0.05, 0.0016, 0.03]], ["many-parts.glb", [0.1, null, 0.08]]]) {
    const bounds = worldBounds(load(name));
    extent.forEach((want, k) => {
      if (want !== null) assert.ok(Math.abs(bounds.max[k] - bounds.min[k] - want) < 1e-6, `${name}: ${bounds.min}..${bounds.max}`);
    });
    assert.ok(bounds.min[1] > -1e-9, `${name} stands on y = 0: ${bounds.min}`);
  }
  const names = load("board.glb").json.nodes.map((n) => n.name);
  for (const part of ["PCB", "U1", "R1", "C1", "J1"]) assert.ok(names.includes(part), part);
});

test("the many-parts board holds four hundred separate part meshes", () => {
  const glb = load("many-parts.glb");
  const parts = glb.json.nodes.filter((n) => /^P\d{3}$/.test(n.name) && n.mesh !== undefined);
  assert.equal(parts.length, 400);
  assert.equal(new Set(parts.map((n) => n.mesh)).size, 400);
});

test("the textured model embeds a PNG base-colour texture with texture coordinates", () => {
  const glb = load("textured.glb");
  const image = glb.json.images[0];
  assert.equal(image.mimeType, "image/png");
  const view = glb.json.bufferViews[image.bufferView];
  const png = decodePng(glb.bin.subarray(view.byteOffset, view.byteOffset + view.byteLength));
  assert.ok(png.width >= 64 && png.height >= 64);
  const textured = glb.json.meshes[0].primitives.find((p) => glb.json.materials[p.material].pbrMetallicRoughness.baseColorTexture);
  assert.ok(textured?.attributes.TEXCOORD_0 !== undefined);
});

test("the box model has exactly the documented bounds", () => {
  assert.deepEqual(worldBounds(load("box.glb")), { min: [0, 1.5, 2.75], max: [2, 2.5, 3.25] });
});
