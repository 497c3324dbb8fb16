// The "Parts" panel: the model's parts as a tree with a filter, an eye per
// row, "Isolate" and "Show all", and the selection's name and size. Rows
// are made when the panel first opens and again only for a new version of
// the model; one listener on the tree serves every row. From the keyboard
// the tree works as trees do: Up and Down move between rows, Right opens a
// row or goes to its first child, Left folds it or goes to its parent, Home
// and End go to the first and last row, Enter selects, Space hides or shows
// and F frames the part.
import { byId } from "../../common/dom";
import type { ViewerHandle } from "../library";
import type { PartsList } from "./partsList";
import type { PartsState } from "./partsState";
import { shownName } from "./partName";
import { PartsTree } from "./partsTree";
import type { ViewState } from "./viewState";

export interface PartsPanel {
  /** a click on the scene picked this part (glTF node), or nothing */
  picked(node: number | null): void;
}

export function createPartsPanel(viewer: ViewerHandle, state: PartsState): PartsPanel {
  const panel = byId("parts-panel");
  const button = byId("btn-parts");
  const container = byId("parts-tree");
  const filter = byId<HTMLInputElement>("parts-filter");
  const empty = byId("parts-empty");
  let tree: PartsTree | null = null;
  let builtFor: PartsList | null = null;

  const isOpen = () => !panel.hidden;
  const entryAt = (i: number) => tree?.entries[i] ?? null;

  const build = () => {
    if (builtFor === state.list) return;
    builtFor = state.list;
    tree = new PartsTree(state.list.entries, container);
    applyFilter();
  };

  // What the panel says instead of rows: the list could not be read, the
  // model has no parts, or the filter matches none.
  const showNote = () => {
    const query = filter.value.trim();
    empty.textContent = state.list.error
      ? `The parts of this model cannot be read: ${state.list.error}`
      : state.list.entries.length === 0 ? "This model has no parts to list."
      : query && tree?.shownCount() === 0 ? `No part's name contains "${shownName(query)}".` : "";
    empty.hidden = empty.textContent === "";
  };
  const applyFilter = () => {
    tree?.filter(filter.value);
    showNote();
  };

  const markRows = (view: ViewState) => {
    if (!tree) return;
    const hidden = new Set(view.hidden);
    const isolated = new Set(view.isolated.filter((name) => state.list.byName.has(name)));
    // Parents come before children: what a row inherits is known when it is reached.
    const entries = tree.entries;
    const hiddenAbove = new Uint8Array(entries.length);
    const inIsolated = new Uint8Array(entries.length);
    tree.mark((entry, i) => {
      const parent = entry.parent;
      hiddenAbove[i] = parent >= 0 && (hiddenAbove[parent] || hidden.has(entries[parent].name)) ? 1 : 0;
      inIsolated[i] = isolated.size === 0 || isolated.has(entry.name) || (parent >= 0 && inIsolated[parent]) ? 1 : 0;
      const own = hidden.has(entry.name);
      return { hidden: own, dimmed: !own && (hiddenAbove[i] === 1 || inIsolated[i] === 0), selected: entry.name === view.selected };
    });
  };

  const refresh = (view: ViewState) => {
    if (!isOpen()) return;
    build();
    markRows(view);
    byId<HTMLButtonElement>("btn-isolate").disabled = view.selected === null;
  };
  state.onChange((view) => refresh(view));

  // The selected row, unfolded to and scrolled into view.
  const showSelected = () => {
    const entry = state.view.selected === null ? undefined : state.list.byName.get(state.view.selected);
    const at = entry === undefined ? undefined : state.list.byNode.get(entry.node);
    if (at === undefined || !tree) return;
    tree.reveal(at);
    if (!tree.isShown(at)) return;
    tree.setFocusable(at);
    tree.rows[at].scrollIntoView({ block: "nearest" });
  };

  const setOpen = (open: boolean) => {
    panel.hidden = !open;
    button.classList.toggle("is-on", open);
    button.setAttribute("aria-pressed", String(open));
    if (!open) return;
    refresh({ ...state.view, section: state.section() });
    showSelected();
  };
  button.addEventListener("click", () => setOpen(!isOpen()));

  filter.addEventListener("input", applyFilter);

  const toggleHidden = (name: string) => {
    const action = state.view.hidden.includes(name) ? "show" : "hide";
    void state.change({ action, names: [name] });
  };

  container.addEventListener("keydown", (event) => {
    const i = tree?.indexOf(event.target as Element) ?? -1;
    const entry = entryAt(i);
    if (!tree || !entry || event.ctrlKey || event.metaKey || event.altKey) return;
    const move = (to: number) => tree?.setFocusable(to, true);
    switch (event.key) {
      case "ArrowDown": move(tree.shownFrom(i, 1)); break;
      case "ArrowUp": move(tree.shownFrom(i, -1)); break;
      case "Home": move(tree.shownFrom(i, "first")); break;
      case "End": move(tree.shownFrom(i, "last")); break;
      case "ArrowRight":
        if (tree.hasChildrenAt(i) && tree.isCollapsed(i)) tree.toggleCollapsed(i);
        else if (tree.hasChildrenAt(i)) move(tree.shownFrom(i, 1));
        break;
      case "ArrowLeft":
        if (tree.hasChildrenAt(i) && !tree.isCollapsed(i) && !filter.value.trim()) tree.toggleCollapsed(i);
        else if (entry.parent >= 0) move(entry.parent);
        break;
      case "Enter": void state.change({ action: "select", name: entry.name }); break;
      case " ": toggleHidden(entry.name); break;
      case "f": case "F": viewer.parts.frame(entry.node); break;
      default: return;
    }
    event.preventDefault();
  });
  // A row clicked or reached by Tab is where the arrows go from.
  container.addEventListener("focusin", (event) => {
    const i = tree?.indexOf(event.target as Element) ?? -1;
    if (i >= 0) tree?.setFocusable(i);
  });

  container.addEventListener("click", (event) => {
    const target = event.target as Element;
    const i = tree?.indexOf(target) ?? -1;
    const entry = entryAt(i);
    if (!entry) return;
    if (target.closest(".part-eye")) {
      toggleHidden(entry.name);
    } else if (target.closest(".part-twisty")) {
      tree?.toggleCollapsed(i);
    } else {
      void state.change({ action: "select", name: entry.name });
    }
  });
  container.addEventListener("dblclick", (event) => {
    const target = event.target as Element;
    if (target.closest(".part-eye, .part-twisty")) return;
    const entry = entryAt(tree?.indexOf(target) ?? -1);
    if (entry) viewer.parts.frame(entry.node);
  });
  container.addEventListener("mouseover", (event) => {
    const entry = entryAt(tree?.indexOf(event.target as Element) ?? -1);
    viewer.parts.setHovered(entry ? entry.node : null);
  });
  container.addEventListener("mouseleave", () => viewer.parts.setHovered(null));

  byId("btn-isolate").addEventListener("click", () => {
    const selected = state.view.selected;
    if (selected !== null) void state.change({ action: "isolate", names: [selected] });
  });
  byId("btn-show-all").addEventListener("click", () => void state.change({ action: "show-all" }));

  return {
    picked(node) {
      const at = node === null ? undefined : state.list.byNode.get(node);
      const entry = at === undefined ? null : state.list.entries[at];
      void state.change({ action: "select", name: entry?.name ?? null });
      if (at !== undefined && tree && isOpen()) {
        tree.reveal(at);
        if (tree.isShown(at)) {
          tree.setFocusable(at);
          tree.rows[at].scrollIntoView({ block: "nearest" });
        }
      }
    },
  };
}
