// Asks the server for a JSON reply, and again `intervalMs` after each
// answer: never two requests in flight, and a slow answer is waited for, not
// stacked behind. A URL that says what the page has seen ("wait=") is held
// by the server until there is news, so a page with nothing to follow asks a
// few times a minute and its timers sleep meanwhile. A server that is gone
// leaves the page as it is. An answer that never comes (a connection dropped
// on the way without being closed) is given up after a while, or the page
// would stop asking for good.
const GIVE_UP_MS = 30_000; // well past the 15 s the server holds a request for news

export function pollJson<T>(url: string | (() => string), intervalMs: number, onReply: (reply: T) => void): void {
  const ask = () => {
    const giveUp = new AbortController();
    const timer = window.setTimeout(() => giveUp.abort(), GIVE_UP_MS);
    fetch(typeof url === "string" ? url : url(), { cache: "no-store", signal: giveUp.signal })
      .then((response) => response.json() as Promise<T>)
      .then(onReply)
      .catch(() => undefined)
      .finally(() => {
        window.clearTimeout(timer);
        window.setTimeout(ask, intervalMs);
      });
  };
  window.setTimeout(ask, intervalMs);
}
