// Every 500 ms the page asks the server for the toolbar and view state and follows
// it whenever the change counter moved, whoever made the change (a click
// here, another page, or the toggle command in a shell). The server holds
// the question until the counter is not the one the page last saw.
import { pollJson } from "../common/pollJson";
import { followsServer } from "../common/serverLink";
import { TOGGLE_FIELDS, type ApplyToggle, type Mirror, type ToggleName } from "./toggles";

const POLL_MS = 500;

interface StateReply {
  seq?: unknown;
  toggles?: Record<string, unknown> | null;
  view?: unknown;
}

/** `followView` hears the "view" member (hidden and isolated parts, selection, section). */
export function startStatePoll(mirror: Mirror, applyToggle: ApplyToggle, followView: (view: unknown) => void): void {
  let lastSeq: unknown = -1;
  const reconcile = (state: StateReply) => {
    if (!followsServer() || state.seq === lastSeq) return;
    lastSeq = state.seq;
    const toggles = state.toggles ?? {};
    for (const name of Object.keys(TOGGLE_FIELDS) as ToggleName[]) {
      const on = Boolean(toggles[name]);
      if (on !== mirror[TOGGLE_FIELDS[name]]) applyToggle(name, on);
    }
    if (state.view !== undefined) followView(state.view);
  };
  const stateUrl = () => (lastSeq === -1 ? "api/state" : `api/state?wait=${String(lastSeq)}`);
  pollJson<StateReply>(stateUrl, POLL_MS, reconcile);
}
