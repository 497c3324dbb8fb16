// One poll of api/events serves everything that a page follows live: a new
// revision of the previewed file, and a picture wanted by
// `qorin-vistel snapshot`. The poll also tells the server a page is open,
// so it starts as soon as anything listens and never stops, and which
// pictures this page is still drawing, so none is handed out twice.
import { setNotice } from "./notice";
import { pollJson } from "./pollJson";
import { followsServer, serverReplaced } from "./serverLink";

// The least time between two polls. A poll that waits for news is answered
// the moment a picture is wanted, so a snapshot never waits for this.
const POLL_MS = 300;

export interface SnapshotAsk {
  id: number;
  /** what the answer must bring back: the server takes it from this page only */
  token: string;
  view: string;
  /** 0 when the command left the size to the page */
  width: number;
  height: number;
  /** the iso, top, front and right views in one picture of that size; `view` plays no part */
  sheet?: boolean;
}

interface EventsReply {
  /** the preview's name, new each time a server starts */
  preview?: unknown;
  revision?: unknown;
  snapshot?: SnapshotAsk;
  conversion?: { seq?: unknown; text?: unknown };
  /** while the first model is not there: "converting" or "failed" */
  opening?: unknown;
}

/** The first model's conversion as it goes; "ready" once the model is there. */
export type OpeningState = { state: "converting" | "failed" | "ready"; text: string };
type OpeningListener = (now: OpeningState) => void;

type RevisionListener = (revision: number) => void;
type SnapshotListener = (ask: SnapshotAsk) => Promise<void>;

const revisionListeners: RevisionListener[] = [];
const snapshotListeners: SnapshotListener[] = [];
const openingListeners: OpeningListener[] = [];
let started = false;
let lastRevision: number | null = null;
// The name of the preview that served this page, from its first answer.
let servedBy: string | null = null;
// The last conversion note heard of (0: none yet).
let conversionSeq = 0;
// Pictures taken and not yet answered.
const drawing = new Set<number>();

function answer(ask: SnapshotAsk): boolean {
  // A page still waiting for its model leaves the picture to be asked again.
  if (snapshotListeners.length === 0) return false;
  if (drawing.has(ask.id)) return true;
  drawing.add(ask.id);
  void Promise.allSettled(snapshotListeners.map((listener) => listener(ask))).then(() => drawing.delete(ask.id));
  return true;
}

function openingOf(reply: EventsReply): OpeningState {
  const text = typeof reply.conversion?.text === "string" ? reply.conversion.text : "";
  const state = reply.opening === "converting" || reply.opening === "failed" ? reply.opening : "ready";
  return { state, text };
}

// A reply with a picture to draw is followed by the next poll at once, not
// after the usual pause: a second picture asked meanwhile (several views, an
// assistant's next look) is heard of as soon as it is asked.
function dispatch(reply: EventsReply): boolean {
  if (!followsServer()) return false;
  if (typeof reply.preview === "string") {
    servedBy ??= reply.preview;
    if (reply.preview !== servedBy) {
      serverReplaced();
      return false;
    }
  }
  // A converted file's new version: being converted, or why it is not shown.
  if (reply.conversion && typeof reply.conversion.seq === "number") {
    conversionSeq = reply.conversion.seq;
    const text = typeof reply.conversion.text === "string" ? reply.conversion.text : "";
    // The first model's steps are the start-up's own, told by its listeners.
    if (reply.opening === undefined) setNotice("conversion", text === "" ? null : text);
  }
  if (openingListeners.length > 0) {
    const now = openingOf(reply);
    for (const listener of openingListeners) listener(now);
  }
  if (typeof reply.revision === "number") {
    // The first answer is the version the page loaded with.
    const changed = lastRevision !== null && reply.revision !== lastRevision;
    lastRevision = reply.revision;
    if (changed) for (const listener of revisionListeners) listener(reply.revision);
  }
  if (!reply.snapshot) return false;
  return answer(reply.snapshot);
}

// Once the page knows the revision, the server holds the poll until there
// is a new one or a picture to draw.
function eventsUrl(): string {
  const query = [
    ...(drawing.size === 0 ? [] : [`drawing=${[...drawing].join(",")}`]),
    ...(lastRevision === null ? [] : [`wait=${lastRevision}`, `conversion=${conversionSeq}`]),
  ];
  return query.length === 0 ? "api/events" : `api/events?${query.join("&")}`;
}

function start(): void {
  if (started) return;
  started = true;
  pollJson<EventsReply>(eventsUrl, POLL_MS, dispatch);
}

/** Calls `listener` with each new revision of the previewed file. */
export function onRevision(listener: RevisionListener): void {
  revisionListeners.push(listener);
  start();
}

/** Calls `listener` with the first model's conversion at each poll. */
export function onOpening(listener: OpeningListener): void {
  openingListeners.push(listener);
  start();
}

/** Calls `listener` with each picture the server asks this page for; it settles once the picture is answered. */
export function onSnapshot(listener: SnapshotListener): void {
  snapshotListeners.push(listener);
  start();
}

/** The content URL of a given revision: a new URL, so no cache can answer with the old file. */
export function revisionUrl(url: string, revision: number): string {
  return `${url}${url.includes("?") ? "&" : "?"}rev=${revision}`;
}

// Revisions being loaded by latestOnly tasks, and who waits for them all to be in.
let loading = 0;
const loaded: (() => void)[] = [];

/** Settles once no new revision of the file is being loaded: at once when none is. */
export function revisionsLoaded(): Promise<void> {
  if (loading === 0) return Promise.resolve();
  return new Promise((resolve) => loaded.push(resolve));
}

/**
 * Runs `task` for the newest revision only: revisions that arrive while one
 * is loading collapse into one more run once it is done.
 */
export function latestOnly(task: (revision: number) => Promise<void>): RevisionListener {
  let running = false;
  let queued: number | null = null;
  const run = async (revision: number): Promise<void> => {
    running = true;
    loading++;
    try {
      await task(revision);
    } finally {
      running = false;
      const next = queued;
      queued = null;
      if (next !== null) void run(next);
      if (--loading === 0) for (const resolve of loaded.splice(0)) resolve();
    }
  };
  return (revision) => {
    if (running) queued = revision;
    else void run(revision);
  };
}
