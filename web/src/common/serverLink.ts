// Whether the preview server still answers the page. A local server that
// stops (Ctrl-C, a closed terminal) refuses at once, or the port proxy
// answers for it with an error page; one that is suspended (Ctrl-Z) leaves
// a poll unanswered until the page gives up on it. Either way the page says
// so, since nothing it shows will change any more.
import { setNotice } from "./notice";

// A failed poll is only a suspicion: a request may be lost on its way, and
// a page too busy to read a held answer in time gives up on it as well. A
// plain question, answered by a running server at once, settles it.
const PROBE_URL = "api/state";
const PROBE_MS = 10_000;

// Once the notice is up, a plain question every few seconds sees a server
// that answers again (resumed after Ctrl-Z, started again on its port): the
// page's own polls wait up to 15 s for news before they are answered.
const RECHECK_MS = 2000;

const STOPPED = "The preview server has stopped: this page no longer follows the file. Run qorin-vistel view again to go on.";

let probing = false;
let recheck: number | undefined;
// Another preview answers on this page's port: its own server is gone for good.
let replaced = false;

async function serverAnswers(): Promise<boolean> {
  const giveUp = new AbortController();
  const timer = window.setTimeout(() => giveUp.abort(), PROBE_MS);
  try {
    const response = await fetch(PROBE_URL, { cache: "no-store", signal: giveUp.signal });
    await response.json();
    return response.ok;
  } catch {
    return false;
  } finally {
    window.clearTimeout(timer);
  }
}

/** Whether the page still follows its server: false once another preview took its port. */
export function followsServer(): boolean {
  return !replaced;
}

/** The page's server ended and another preview answers on its port: nothing it says is this page's. */
export function serverReplaced(): void {
  replaced = true;
  window.clearTimeout(recheck);
  setNotice("server", STOPPED);
}

export function pollAnswered(): void {
  if (replaced) return;
  window.clearTimeout(recheck);
  recheck = undefined;
  setNotice("server", null);
}

export function pollFailed(): void {
  if (probing || replaced) return;
  probing = true;
  void serverAnswers().then((answers) => {
    probing = false;
    if (answers) return pollAnswered();
    setNotice("server", STOPPED);
    window.clearTimeout(recheck);
    recheck = window.setTimeout(pollFailed, RECHECK_MS);
  });
}
