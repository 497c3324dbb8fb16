// What is wrong with a model file, in words a person understands: the
// engine's own messages ("Unexpected magic: 1936287860") name a symptom, not
// the file's fault. The file is read again for this only once a load failed
// or drew nothing.
const GLB_MAGIC = 0x46546c67; // "glTF"
const CHUNK_JSON = 0x4e4f534a;
const HEADER_BYTES = 12;
const CHUNK_HEADER_BYTES = 8;

import { unreadReason } from "../common/unreadReason";

const count = (n: number) => n.toLocaleString("en-US");

function cutShort(have: number, want: number): string {
  return `the file is cut short (${count(have)} of ${count(want)} bytes)`;
}

function notBinaryGltf(bytes: Uint8Array): string {
  const start = new TextDecoder().decode(bytes.subarray(0, 64)).trimStart();
  if (start.startsWith("<")) return "not a glTF binary file (it holds HTML, perhaps an error page saved in its place)";
  if (start.startsWith("{")) return "not a glTF binary file (it holds JSON text: a .gltf file, not a .glb)";
  return "not a glTF binary file";
}

type Parsed = { problem: string } | { json: unknown };

/** The file's glTF JSON, or the first fault that stops it being read. */
function parseGlb(bytes: Uint8Array): Parsed {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length < 4 || view.getUint32(0, true) !== GLB_MAGIC) return { problem: notBinaryGltf(bytes) };
  if (bytes.length < HEADER_BYTES) return { problem: cutShort(bytes.length, HEADER_BYTES) };
  const version = view.getUint32(4, true);
  if (version !== 2) return { problem: `it is glTF version ${version}; only version 2 can be shown` };
  const declared = view.getUint32(8, true);
  if (declared > bytes.length) return { problem: cutShort(bytes.length, declared) };
  if (declared < HEADER_BYTES + CHUNK_HEADER_BYTES) return { problem: "it holds no JSON chunk" };
  const jsonLength = view.getUint32(HEADER_BYTES, true);
  if (view.getUint32(HEADER_BYTES + 4, true) !== CHUNK_JSON) return { problem: "it holds no JSON chunk" };
  const jsonEnd = HEADER_BYTES + CHUNK_HEADER_BYTES + jsonLength;
  if (jsonEnd > declared) return { problem: cutShort(bytes.length, jsonEnd) };
  try {
    const text = new TextDecoder("utf-8", { fatal: true }).decode(bytes.subarray(HEADER_BYTES + CHUNK_HEADER_BYTES, jsonEnd));
    return { json: JSON.parse(text) };
  } catch {
    return { problem: "its JSON is not valid" };
  }
}

interface GltfJson {
  scene?: unknown;
  scenes?: Array<{ nodes?: unknown[] }>;
  meshes?: unknown[];
  nodes?: Array<{ children?: unknown[] }>;
}

// The engine's loader follows a node's children by recursion, and runs out
// of stack some thousand levels down; a shallower model never fails there.
const DEEPEST_FOLLOWED = 900;

/** How many levels deep the node hierarchy goes, each node counted once. */
function hierarchyDepth(json: GltfJson): number {
  const nodes = Array.isArray(json.nodes) ? json.nodes : [];
  const childOfSome = new Set<unknown>(nodes.flatMap((node) => (Array.isArray(node?.children) ? node.children : [])));
  const depth = new Map<number, number>();
  let deepest = 0;
  for (let root = 0; root < nodes.length; root++) {
    if (childOfSome.has(root) || depth.has(root)) continue;
    const stack: Array<[number, number]> = [[root, 1]];
    while (stack.length > 0) {
      const [index, level] = stack.pop()!;
      if (depth.has(index) || !nodes[index]) continue;
      depth.set(index, level);
      deepest = Math.max(deepest, level);
      const children = Array.isArray(nodes[index].children) ? nodes[index].children : [];
      for (const child of children) if (typeof child === "number") stack.push([child, level + 1]);
    }
  }
  return deepest;
}

// Why a file that loaded shows nothing.
function emptyReason(json: GltfJson): string {
  const scenes = Array.isArray(json.scenes) ? json.scenes : [];
  const index = typeof json.scene === "number" ? json.scene : 0;
  if (scenes.length === 0) return "it has no scene";
  if (!scenes[index]) return `its scene ${index} does not exist`;
  if (!Array.isArray(json.meshes) || json.meshes.length === 0) return "it holds no mesh";
  if (!scenes[index].nodes?.length) return "its scene holds no nodes";
  return "none of its meshes has anything the viewer can draw";
}

type Fetched = { bytes: Uint8Array } | { unread: string };

async function readFile(url: string): Promise<Fetched> {
  try {
    const response = await fetch(url, { cache: "no-store" });
    if (response.ok) return { bytes: new Uint8Array(await response.arrayBuffer()) };
    return { unread: unreadReason(response.status, await response.text().catch(() => "")) };
  } catch {
    return { unread: "the preview server did not answer" };
  }
}

/**
 * Plain words for why the model at `url` could not be loaded. `unread`: the
 * file itself could not be had, so the engine's words (an HTTP status) say
 * nothing more.
 */
export async function loadFailure(url: string): Promise<{ reason: string; unread: boolean }> {
  const fetched = await readFile(url);
  if ("unread" in fetched) return { reason: fetched.unread, unread: true };
  const bytes = fetched.bytes;
  const found = (reason: string) => ({ reason, unread: false });
  if (bytes.length === 0) return found("the file is empty");
  const parsed = parseGlb(bytes);
  if ("problem" in parsed) return found(parsed.problem);
  const depth = parsed.json && typeof parsed.json === "object" ? hierarchyDepth(parsed.json as GltfJson) : 0;
  if (depth > DEEPEST_FOLLOWED) return found(`its nodes are nested ${depth.toLocaleString("en")} levels deep, more than the viewer can follow`);
  return found("the viewer could not read it");
}

/** Plain words for why the model at `url` loaded with nothing to draw. */
export async function nothingToDrawReason(url: string): Promise<string> {
  const fetched = await readFile(url);
  const parsed = "bytes" in fetched ? parseGlb(fetched.bytes) : null;
  if (!parsed || "problem" in parsed || !parsed.json || typeof parsed.json !== "object") return "it holds nothing the viewer can draw";
  return emptyReason(parsed.json as GltfJson);
}
