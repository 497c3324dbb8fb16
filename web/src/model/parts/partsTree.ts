// The rows of the parts panel: built once per list of parts, then only
// shown or hidden. Filtering and collapsing are one pass over flat arrays
// (the list is in walk order, every parent before its children), so 400
// parts filter as fast as a keystroke comes and a hierarchy thousands deep
// needs no recursion. Names go in as text, never as markup.
//
// For the keyboard and screen readers the rows are a tree: one row at a time
// is in the tab order (the roving focus), the arrows move it, and each eye
// is named after its part.
import { shownName } from "./partName";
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
  row.tabIndex = -1;
  const twisty = document.createElement("span");
  twisty.className = "part-twisty";
  twisty.setAttribute("aria-hidden", "true");
  const name = document.createElement("span");
  name.className = "part-name";
  const eye = document.createElement("button");
  eye.type = "button";
  eye.className = "part-eye";
  // Space on the row does what the eye does; 400 eyes are not 400 tab stops.
  eye.tabIndex = -1;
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
  private readonly shownNames: string[];
  // The row that takes the focus when the tree is tabbed into.
  private focusable = -1;

  constructor(readonly entries: readonly PartEntry[], container: HTMLElement) {
    const n = entries.length;
    this.lowerNames = entries.map((entry) => entry.name.toLowerCase());
    this.hasChildren = new Uint8Array(n);
    this.collapsed = new Uint8Array(n);
    this.shown = new Uint8Array(n).fill(1);
    this.marks = new Array<string>(n).fill("");
    this.shownNames = entries.map((entry) => shownName(entry.name));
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
      name.textContent = this.shownNames[i];
      name.title = name.textContent;
      row.setAttribute("aria-level", String(depth[i] + 1));
      const eye = row.children[2] as HTMLElement;
      eye.setAttribute("aria-label", `Hide ${this.shownNames[i]}`);
      if (this.hasChildren[i]) {
        row.classList.add("has-children");
        row.setAttribute("aria-expanded", "true");
      }
      this.rows.push(row);
      fragment.append(row);
    });
    container.replaceChildren(fragment);
    if (n > 0) this.setFocusable(0);
  }

  /** Makes row `i` the one in the tab order; with `focus`, focuses it too. */
  setFocusable(i: number, focus = false): void {
    if (i < 0 || i >= this.rows.length) return;
    if (this.focusable >= 0 && this.focusable !== i) this.rows[this.focusable].tabIndex = -1;
    this.focusable = i;
    this.rows[i].tabIndex = 0;
    if (focus) {
      this.rows[i].focus({ preventScroll: true });
      this.rows[i].scrollIntoView({ block: "nearest" });
    }
  }

  /** The shown row `step` rows after (or before) `i`, or `i` at the ends; "first"/"last" for Home and End. */
  shownFrom(i: number, step: 1 | -1 | "first" | "last"): number {
    const n = this.rows.length;
    if (step === "first" || step === "last") {
      const [from, by] = step === "first" ? [0, 1] : [n - 1, -1];
      for (let at = from; at >= 0 && at < n; at += by) if (this.shown[at]) return at;
      return i;
    }
    for (let at = i + step; at >= 0 && at < n; at += step) if (this.shown[at]) return at;
    return i;
  }

  hasChildrenAt(i: number): boolean {
    return this.hasChildren[i] === 1;
  }

  isCollapsed(i: number): boolean {
    return this.collapsed[i] === 1;
  }

  /** How many rows the filter and the folds leave shown. */
  shownCount(): number {
    let count = 0;
    for (let i = 0; i < this.rows.length; i++) count += this.shown[i];
    return count;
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
      (row.children[2] as HTMLElement).setAttribute("aria-label", `${m.hidden ? "Show" : "Hide"} ${this.shownNames[i]}`);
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
    // The focus never rests on a row that is not shown.
    if (this.focusable >= 0 && !this.shown[this.focusable]) {
      const next = this.shownFrom(this.focusable, -1);
      this.setFocusable(this.shown[next] ? next : this.shownFrom(this.focusable, 1));
    }
  }
}
