// Asks the server for a JSON reply every `intervalMs`, never with two
// requests in flight: a slow answer is waited for, not stacked behind.
// A server that is gone leaves the page as it is. An answer that never
// comes (a connection dropped on the way without being closed) is given up
// after a while, or the page would stop asking for good.
const GIVE_UP_MS = 10_000;

export function pollJson<T>(url: string | (() => string), intervalMs: number, onReply: (reply: T) => void): void {
  let pending = false;
  window.setInterval(() => {
    if (pending) return;
    pending = true;
    const giveUp = new AbortController();
    const timer = window.setTimeout(() => giveUp.abort(), GIVE_UP_MS);
    fetch(typeof url === "string" ? url : url(), { cache: "no-store", signal: giveUp.signal })
      .then((response) => response.json() as Promise<T>)
      .then(onReply)
      .catch(() => undefined)
      .finally(() => {
        window.clearTimeout(timer);
        pending = false;
      });
  }, intervalMs);
}
