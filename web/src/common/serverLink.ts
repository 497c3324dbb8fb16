// Whether the preview server still answers the page's polls. A local server
// that stops (Ctrl-C, a closed terminal) refuses at once, or the port proxy
// answers for it with an error page; either way the page says so, since
// nothing it shows will change any more.
import { setNotice } from "./notice";

// Two refused polls in a row, not one: a single request may be lost on its
// way. (A poll that got no answer in time is not counted: see pollJson.)
const FAILURES_TO_GIVE_UP = 2;

let failures = 0;

export function pollAnswered(): void {
  failures = 0;
  setNotice("server", null);
}

export function pollFailed(): void {
  if (++failures < FAILURES_TO_GIVE_UP) return;
  setNotice("server", "The preview server has stopped: this page no longer follows the file. Run qorin-vistel view again to go on.");
}
