// The page's side of the view state: the list of parts of the shown
// version, the last view the server told, and applying it to the viewer by
// names that still exist (names of parts gone from the model are ignored,
// and count again once a version brings them back).
import { showToast } from "../../common/toast";
import type { ViewerHandle } from "../library";
import { NO_PARTS, type PartEntry, type PartsList, fetchPartsList } from "./partsList";
import { type SectionState, type ViewAction, type ViewState, changedView, emptyView, postView, readView, sameView } from "./viewState";

export type ViewListener = (view: ViewState, list: PartsList) => void;

export class PartsState {
  list: PartsList = NO_PARTS;
  view: ViewState = emptyView();
  private modelIn = false;
  private listLoading: Promise<void> = Promise.resolve();
  private appliedSection = "";
  // A section being dragged wins over older ones the server still reports.
  private pendingSection: SectionState | null = null;
  private wantedSection: SectionState | null = null;
  private sectionInFlight = false;
  private readonly listeners: ViewListener[] = [];

  constructor(private readonly viewer: ViewerHandle) {}

  onChange(listener: ViewListener): void {
    this.listeners.push(listener);
  }

  /** Asks the server for the shown version's parts. */
  loadList(): Promise<void> {
    this.listLoading = fetchPartsList().then(
      (list) => {
        this.list = list;
      },
      () => {
        this.list = NO_PARTS;
      },
    );
    return this.listLoading;
  }

  /** Settles once the list being fetched is in. */
  listReady(): Promise<void> {
    return this.listLoading;
  }

  /** The start model is in: what the server says can be shown. */
  async modelLoaded(): Promise<void> {
    await this.listLoading;
    this.modelIn = true;
    this.apply(true);
  }

  /** A new version is in: its own list, and the view again by name. */
  async modelReloaded(): Promise<void> {
    await this.loadList();
    this.appliedSection = "";
    this.apply(true);
  }

  /** The "view" member of a state reply, from the poll or a snapshot's ask. */
  follow(value: unknown): void {
    const view = readView(value);
    if (this.pendingSection && sameSection(view.section, this.pendingSection)) this.pendingSection = null;
    if (sameView(view, this.view)) return;
    this.view = view;
    this.apply(false);
  }

  /** Asks the server for a change; every page, this one too, follows its answer. */
  async change(action: ViewAction): Promise<void> {
    const reply = await postView(action);
    if (reply === null) return this.followLocal(changedView(this.view, action));
    if (!reply.ok) {
      showToast(reply.error ?? "The change was refused", "error");
      if (action.action === "section") {
        this.pendingSection = null;
        this.wantedSection = null;
        this.apply(false);
      }
      return;
    }
    if (reply.view) this.follow(reply.view);
  }

  /**
   * A section the user is dragging: shown at once, then asked of the
   * server, one request at a time, the newest position once the last is answered.
   */
  async changeSection(section: SectionState): Promise<void> {
    this.pendingSection = section;
    this.wantedSection = section;
    this.apply(false);
    if (this.sectionInFlight) return;
    this.sectionInFlight = true;
    try {
      while (this.wantedSection) {
        const next = this.wantedSection;
        this.wantedSection = null;
        // The server takes one place: the coordinate when there is one, else the fraction.
        const { at, atMm, ...rest } = next;
        await this.change(atMm !== null ? { action: "section", ...rest, atMm } : { action: "section", ...rest, at });
      }
    } finally {
      this.sectionInFlight = false;
    }
  }

  section(): SectionState {
    return this.pendingSection ?? this.view.section;
  }

  entryNamed(name: string | null): PartEntry | null {
    return name === null ? null : (this.list.byName.get(name) ?? null);
  }

  private followLocal(view: ViewState): void {
    if (this.pendingSection && sameSection(view.section, this.pendingSection)) this.pendingSection = null;
    this.view = view;
    this.apply(false);
  }

  private apply(force: boolean): void {
    const section = this.section();
    if (this.modelIn) {
      const nodes = (names: string[]) => names.flatMap((name) => this.list.byName.get(name)?.node ?? []);
      this.viewer.parts.setView({
        hidden: nodes(this.view.hidden),
        isolated: nodes(this.view.isolated),
        selected: this.entryNamed(this.view.selected)?.node ?? null,
      });
      const key = JSON.stringify(section);
      if (force || key !== this.appliedSection) {
        this.appliedSection = key;
        this.viewer.parts.setSection(section);
      }
    }
    for (const listener of this.listeners) listener({ ...this.view, section }, this.list);
  }
}

function sameSection(a: SectionState, b: SectionState): boolean {
  return a.axis === b.axis && a.at === b.at && a.atMm === b.atMm && a.flip === b.flip;
}
