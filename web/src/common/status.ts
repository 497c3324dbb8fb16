// The status overlay: a spinner and one line while the page starts; when
// start-up fails, the reason in red in plain words, the technical text (an
// engine's message, say) on a line of its own below it, and no spinner.
import { byId } from "./dom";

export function setStatus(text: string): void {
  byId("status-text").textContent = text;
}

export function hideStatus(): void {
  byId("status-overlay").classList.add("hidden");
}

/** Start-up failures are final: the message stays until the page reloads. */
export function showStartupError(text: string, detail?: string): void {
  const overlay = byId("status-overlay");
  overlay.classList.remove("hidden");
  overlay.classList.add("error");
  setStatus(text);
  if (!detail) return;
  const line = document.createElement("span");
  line.className = "status-detail";
  line.textContent = detail;
  byId("status-text").appendChild(line);
}

// Settles once start-up is over: what the page first shows is in, or the
// page has said why it cannot be. Pictures wait for it, since a headless
// page is asked for one the moment it first polls.
let endStartup: () => void = () => undefined;
const startupDone = new Promise<void>((resolve) => (endStartup = resolve));

export function startupEnded(): void {
  endStartup();
}

export function startupOver(): Promise<void> {
  return startupDone;
}

/** The start-up failure on show, as one line; null while the page has none. */
export function startupErrorText(): string | null {
  if (!byId("status-overlay").classList.contains("error")) return null;
  const text = byId("status-text");
  const detail = text.querySelector(".status-detail")?.textContent;
  const main = text.firstChild?.textContent ?? "";
  return detail ? `${main} (${detail})` : main || "the page failed to start";
}
