// The rows of the parts panel: built once per list of parts, then only
// shown or hidden. Filtering and collapsing are one pass over flat arrays
// (the list is in walk order, every parent before its children), so 400
// parts filter as fast as a keystroke comes and a hierarchy thousands deep
// needs no recursion. Names go in as text, never as markup.
import type { PartEntry } from "./partsList";

// Rows indent by level up to here; deeper ones line up with it.
const MAX_INDENT_LEVELS = 24;
const INDENT_PX = 12;

export interface RowMarks {
  /** hidden by its own eye */
  hidden: boolean;
  /** not drawn: hidden above, or outside what is isolated */
  dimmed: boolean;
  selected: boolean;
}

function rowTemplate(): HTMLElement {
  const row = document.createElement("div");
  row.className = "part-row";
  row.setAttribute("role", "treeitem");
  const twisty = document.createElement("span");
  twisty.className = "part-twisty";
  const name = document.createElement("span");
  name.className = "part-name";
  const eye = document.createElement("button");
  eye.type = "button";
  eye.className = "part-eye";
  row.append(twisty, name, eye);
  return row;
}

export class PartsTree {
  readonly rows: HTMLElement[] = [];
  private readonly lowerNames: string[];
  private readonly hasChildren: Uint8Array;
  private readonly collapsed: Uint8Array;
  private readonly shown: Uint8Array;
  private readonly marks: string[];
  private query = "";

  constructor(readonly entries: readonly PartEntry[], container: HTMLElement) {
    const n = entries.length;
    this.lowerNames = entries.map((entry) => entry.name.toLowerCase());
    this.hasChildren = new Uint8Array(n);
    this.collapsed = new Uint8Array(n);
    this.shown = new Uint8Array(n).fill(1);
    this.marks = new Array<string>(n).fill("");
    for (const entry of entries) if (entry.parent >= 0) this.hasChildren[entry.parent] = 1;
    const template = rowTemplate();
    const depth = new Int32Array(n);
    const fragment = document.createDocumentFragment();
    entries.forEach((entry, i) => {
      depth[i] = entry.parent >= 0 ? depth[entry.parent] + 1 : 0;
      const row = template.cloneNode(true) as HTMLElement;
      row.dataset.index = String(i);
      row.style.paddingLeft = `${4 + Math.min(depth[i], MAX_INDENT_LEVELS) * INDENT_PX}px`;
      const name = row.children[1] as HTMLElement;
      name.textContent = entry.name;
      name.title = entry.name;
      const eye = row.children[2] as HTMLElement;
      eye.setAttribute("aria-label", "Hide or show");
      if (this.hasChildren[i]) {
        row.classList.add("has-children");
        row.setAttribute("aria-expanded", "true");
      }
      this.rows.push(row);
      fragment.append(row);
    });
    container.replaceChildren(fragment);
  }

  /** The entry index a row (or anything inside one) stands for, or -1. */
  indexOf(element: Element | null): number {
    const row = element?.closest<HTMLElement>(".part-row");
    return row ? Number(row.dataset.index) : -1;
  }

  toggleCollapsed(i: number): void {
    if (!this.hasChildren[i]) return;
    this.collapsed[i] ^= 1;
    this.rows[i].setAttribute("aria-expanded", String(!this.collapsed[i]));
    this.refresh();
  }

  filter(query: string): void {
    this.query = query.trim().toLowerCase();
    this.refresh();
  }

  /** Opens every collapsed row above `i` so it can be shown. */
  reveal(i: number): void {
    let opened = false;
    for (let at = this.entries[i]?.parent ?? -1; at >= 0; at = this.entries[at].parent) {
      if (this.collapsed[at]) {
        this.collapsed[at] = 0;
        this.rows[at].setAttribute("aria-expanded", "true");
        opened = true;
      }
    }
    if (opened) this.refresh();
  }

  isShown(i: number): boolean {
    return this.shown[i] === 1;
  }

  /** Marks each row; only rows whose marks changed are touched. */
  mark(marksOf: (entry: PartEntry, i: number) => RowMarks): void {
    this.entries.forEach((entry, i) => {
      const m = marksOf(entry, i);
      const key = `${+m.hidden}${+m.dimmed}${+m.selected}`;
      if (key === this.marks[i]) return;
      this.marks[i] = key;
      const row = this.rows[i];
      row.classList.toggle("is-hidden", m.hidden);
      row.classList.toggle("is-dimmed", m.dimmed);
      row.classList.toggle("is-selected", m.selected);
      row.setAttribute("aria-selected", String(m.selected));
      (row.children[2] as HTMLElement).setAttribute("aria-pressed", String(m.hidden));
    });
  }

  // With a filter, a row shows when its name matches or a row below it does
  // (so every match keeps its path), whatever is collapsed. Without one, a
  // row shows unless a row above it is collapsed.
  private refresh(): void {
    const n = this.entries.length;
    const want = new Uint8Array(n);
    if (this.query) {
      for (let i = n - 1; i >= 0; i--) {
        if (this.lowerNames[i].includes(this.query)) want[i] = 1;
        const parent = this.entries[i].parent;
        if (want[i] && parent >= 0) want[parent] = 1;
      }
    } else {
      for (let i = 0; i < n; i++) {
        const parent = this.entries[i].parent;
        want[i] = parent < 0 || (want[parent] === 1 && this.collapsed[parent] === 0) ? 1 : 0;
      }
    }
    for (let i = 0; i < n; i++) {
      if (want[i] === this.shown[i]) continue;
      this.shown[i] = want[i];
      this.rows[i].hidden = want[i] === 0;
    }
  }
}
