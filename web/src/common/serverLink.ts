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

const STOPPED = "The preview server has stopped: this page no longer follows the file. Run qorin-vistel view again to go on.";

let probing = false;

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

export function pollAnswered(): void {
  setNotice("server", null);
}

export function pollFailed(): void {
  if (probing) return;
  probing = true;
  void serverAnswers().then((answers) => {
    probing = false;
    setNotice("server", answers ? null : STOPPED);
  });
}
