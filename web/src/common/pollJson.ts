// Asks the server for a JSON reply, and again `intervalMs` after each
// answer: never two requests in flight, and a slow answer is waited for, not
// stacked behind. A URL that says what the page has seen ("wait=") is held
// by the server until there is news, so a page with nothing to follow asks a
// few times a minute and its timers sleep meanwhile. A server that is gone
// leaves the page as it is, with a notice saying so (serverLink.ts). An
// answer that never comes (a connection dropped on the way without being
// closed) is given up after a while, or the page would stop asking for good.
import { NEWS_HOLD_MS } from "../generated/protocol";
import { pollAnswered, pollFailed } from "./serverLink";

const GIVE_UP_MS = 2 * NEWS_HOLD_MS; // well past the time the server holds a request for news

async function readJson<T>(response: Response): Promise<T> {
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return (await response.json()) as T;
}

// `onReply` may say the reply was news (returns true): the next question is
// then asked at once, as the server holds it until there is more.
export function pollJson<T>(url: string | (() => string), intervalMs: number, onReply: (reply: T) => boolean | void): void {
  let news = false;
  const ask = () => {
    news = false;
    const giveUp = new AbortController();
    const timer = window.setTimeout(() => giveUp.abort(), GIVE_UP_MS);
    fetch(typeof url === "string" ? url : url(), { cache: "no-store", signal: giveUp.signal })
      .then((response) => readJson<T>(response))
      .then(
        (reply) => {
          pollAnswered();
          news = onReply(reply) === true;
        },
        () => pollFailed(),
      )
      .catch(() => undefined)
      .finally(() => {
        window.clearTimeout(timer);
        window.setTimeout(ask, news ? 0 : intervalMs);
      });
  };
  // The first question goes out at once. Its answer is the version a page
  // takes for the one it loaded, so it must not come after the page's own
  // fetch of the file: asked a moment later, a version written meanwhile
  // was taken for the loaded one and never shown.
  ask();
}
