// The model's parts as the server lists them (`GET /api/parts`): one entry
// per node of the opening scene in walk order, names unique, each with its
// parent's place in the list and its world box.

export interface PartEntry {
  name: string;
  /** the glTF node index */
  node: number;
  /** index of the parent entry in the list, -1 for a root */
  parent: number;
  min: number[] | null;
  max: number[] | null;
}

export interface PartsList {
  entries: PartEntry[];
  /** why the server could not read them, when it could not */
  error: string | null;
  byName: Map<string, PartEntry>;
  /** the first entry of each glTF node */
  byNode: Map<number, number>;
}

function isVector(value: unknown): value is number[] {
  return Array.isArray(value) && value.length === 3 && value.every((v) => typeof v === "number");
}

// Entries are checked one by one: a broken one is left out, and a parent
// that points anywhere but to an earlier entry makes the entry a root.
function entryOf(value: unknown, at: number): PartEntry | null {
  if (!value || typeof value !== "object") return null;
  const raw = value as Record<string, unknown>;
  if (typeof raw.name !== "string" || typeof raw.node !== "number") return null;
  const parent = typeof raw.parent === "number" && raw.parent >= 0 && raw.parent < at ? raw.parent : -1;
  return {
    name: raw.name,
    node: raw.node,
    parent,
    min: isVector(raw.min) ? raw.min : null,
    max: isVector(raw.max) ? raw.max : null,
  };
}

export function readPartsList(body: unknown): PartsList {
  const raw = (body && typeof body === "object" ? body : {}) as { parts?: unknown; error?: unknown };
  const entries: PartEntry[] = [];
  const list = Array.isArray(raw.parts) ? raw.parts : [];
  // Indices shift when a broken entry is dropped; parents are remapped with them.
  const kept = new Map<number, number>();
  list.forEach((value, at) => {
    const entry = entryOf(value, at);
    if (!entry) return;
    entry.parent = entry.parent >= 0 ? (kept.get(entry.parent) ?? -1) : -1;
    kept.set(at, entries.length);
    entries.push(entry);
  });
  const byName = new Map<string, PartEntry>();
  const byNode = new Map<number, number>();
  entries.forEach((entry, i) => {
    if (!byName.has(entry.name)) byName.set(entry.name, entry);
    if (!byNode.has(entry.node)) byNode.set(entry.node, i);
  });
  return { entries, error: typeof raw.error === "string" ? raw.error : null, byName, byNode };
}

export const NO_PARTS: PartsList = readPartsList({ parts: [] });

export async function fetchPartsList(): Promise<PartsList> {
  const response = await fetch("api/parts", { cache: "no-store" });
  if (!response.ok) throw new Error(`api/parts: HTTP ${response.status}`);
  return readPartsList(await response.json());
}
