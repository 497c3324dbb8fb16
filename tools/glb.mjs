// A small writer of binary glTF 2.0: one JSON chunk and one BIN chunk, every
// buffer view aligned to 4 bytes, POSITION accessors carrying min and max.

const GLB_MAGIC = 0x46546c67; // "glTF"
const CHUNK_JSON = 0x4e4f534a;
const CHUNK_BIN = 0x004e4942;
const ARRAY_BUFFER = 34962;
const ELEMENT_ARRAY_BUFFER = 34963;

const COMPONENT_TYPE = new Map([
  [Float32Array, 5126],
  [Uint16Array, 5123],
  [Uint32Array, 5125],
]);
const TYPE_SIZE = { SCALAR: 1, VEC2: 2, VEC3: 3, VEC4: 4 };

function pad4(n) {
  return (n + 3) & ~3;
}

function vectorBounds(data, size) {
  const min = Array(size).fill(Infinity);
  const max = Array(size).fill(-Infinity);
  for (let i = 0; i < data.length; i++) {
    const k = i % size;
    // Bounds must equal the stored float32 values exactly.
    const v = Math.fround(data[i]);
    if (v < min[k]) min[k] = v;
    if (v > max[k]) max[k] = v;
  }
  return { min, max };
}

export class GlbBuilder {
  constructor(generator) {
    this.json = {
      asset: { version: "2.0", generator },
      scene: 0,
      scenes: [{ nodes: [] }],
      nodes: [],
      meshes: [],
      materials: [],
      accessors: [],
      bufferViews: [],
      buffers: [{ byteLength: 0 }],
    };
    this.parts = [];
    this.length = 0;
    this.materialIds = new Map();
  }

  addBufferView(bytes, target) {
    const view = { buffer: 0, byteOffset: this.length, byteLength: bytes.byteLength };
    if (target) view.target = target;
    this.parts.push(Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength));
    const padded = pad4(bytes.byteLength);
    if (padded > bytes.byteLength) this.parts.push(Buffer.alloc(padded - bytes.byteLength));
    this.length += padded;
    return this.json.bufferViews.push(view) - 1;
  }

  addAccessor(data, type, { indices = false, bounds = false } = {}) {
    const view = this.addBufferView(data, indices ? ELEMENT_ARRAY_BUFFER : ARRAY_BUFFER);
    const accessor = {
      bufferView: view,
      componentType: COMPONENT_TYPE.get(data.constructor),
      count: data.length / TYPE_SIZE[type],
      type,
    };
    if (bounds) Object.assign(accessor, vectorBounds(data, TYPE_SIZE[type]));
    return this.json.accessors.push(accessor) - 1;
  }

  // Geometry is { positions, normals, uvs?, indices }, flat number arrays.
  addGeometry(geometry) {
    const attributes = {
      POSITION: this.addAccessor(new Float32Array(geometry.positions), "VEC3", { bounds: true }),
      NORMAL: this.addAccessor(new Float32Array(geometry.normals), "VEC3"),
    };
    if (geometry.uvs) attributes.TEXCOORD_0 = this.addAccessor(new Float32Array(geometry.uvs), "VEC2");
    const IndexArray = geometry.positions.length / 3 > 65535 ? Uint32Array : Uint16Array;
    const indices = this.addAccessor(new IndexArray(geometry.indices), "SCALAR", { indices: true });
    return { attributes, indices };
  }

  // Materials are shared by name; `pbr` is a glTF pbrMetallicRoughness object.
  material(name, pbr, extra = {}) {
    if (!this.materialIds.has(name)) {
      this.materialIds.set(name, this.json.materials.push({ name, pbrMetallicRoughness: pbr, ...extra }) - 1);
    }
    return this.materialIds.get(name);
  }

  addPngTexture(png) {
    const json = this.json;
    json.images ??= [];
    json.samplers ??= [];
    json.textures ??= [];
    const image = json.images.push({ bufferView: this.addBufferView(png), mimeType: "image/png" }) - 1;
    // Linear-mipmap-linear minification, linear magnification, repeat.
    const sampler = json.samplers.push({ magFilter: 9729, minFilter: 9987, wrapS: 10497, wrapT: 10497 }) - 1;
    return json.textures.push({ sampler, source: image }) - 1;
  }

  // `primitives` is a list of [primitive from addGeometry, material index].
  addMesh(name, primitives) {
    const prims = primitives.map(([p, material]) => ({ ...p, material }));
    return this.json.meshes.push({ name, primitives: prims }) - 1;
  }

  // Adds a node under `parent` (a node index) or at the scene's top level.
  addNode(node, parent) {
    const index = this.json.nodes.push(node) - 1;
    if (parent === undefined) this.json.scenes[0].nodes.push(index);
    else (this.json.nodes[parent].children ??= []).push(index);
    return index;
  }

  toGlb() {
    this.json.buffers[0].byteLength = this.length;
    for (const key of ["materials", "nodes", "meshes"]) if (this.json[key].length === 0) delete this.json[key];
    const jsonBytes = Buffer.from(JSON.stringify(this.json), "utf8");
    // The JSON chunk is padded with spaces, the BIN chunk with zeros.
    const jsonChunk = Buffer.concat([jsonBytes, Buffer.alloc(pad4(jsonBytes.length) - jsonBytes.length, 0x20)]);
    const binChunk = Buffer.concat(this.parts);
    const total = 12 + 8 + jsonChunk.length + 8 + binChunk.length;
    const header = Buffer.alloc(20);
    header.writeUInt32LE(GLB_MAGIC, 0);
    header.writeUInt32LE(2, 4);
    header.writeUInt32LE(total, 8);
    header.writeUInt32LE(jsonChunk.length, 12);
    header.writeUInt32LE(CHUNK_JSON, 16);
    const binHeader = Buffer.alloc(8);
    binHeader.writeUInt32LE(binChunk.length, 0);
    binHeader.writeUInt32LE(CHUNK_BIN, 4);
    return Buffer.concat([header, jsonChunk, binHeader, binChunk]);
  }
}

// Splits a .glb file into its header fields, parsed JSON and BIN chunk.
export function parseGlb(bytes) {
  const buf = Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (buf.readUInt32LE(0) !== GLB_MAGIC) throw new Error("missing glTF magic");
  const version = buf.readUInt32LE(4);
  const length = buf.readUInt32LE(8);
  if (length !== buf.length) throw new Error(`header length ${length} but file has ${buf.length} bytes`);
  const chunks = [];
  for (let pos = 12; pos < buf.length;) {
    const chunkLength = buf.readUInt32LE(pos);
    if (chunkLength % 4 !== 0) throw new Error("chunk length not a multiple of 4");
    chunks.push({ type: buf.readUInt32LE(pos + 4), data: buf.subarray(pos + 8, pos + 8 + chunkLength) });
    pos += 8 + chunkLength;
  }
  if (chunks[0]?.type !== CHUNK_JSON) throw new Error("first chunk is not JSON");
  const bin = chunks.find((c) => c.type === CHUNK_BIN)?.data ?? null;
  return { version, json: JSON.parse(chunks[0].data.toString("utf8")), bin };
}
