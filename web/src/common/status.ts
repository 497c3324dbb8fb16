// The status overlay: a spinner and one line, shown while the page starts
// and, in red, when start-up fails.
import { byId } from "./dom";

export function setStatus(text: string): void {
  byId("status-text").textContent = text;
}

export function hideStatus(): void {
  byId("status-overlay").classList.add("hidden");
}

/** Start-up failures are final: the message stays until the page reloads. */
export function showStartupError(text: string): void {
  const overlay = byId("status-overlay");
  overlay.classList.remove("hidden");
  overlay.classList.add("error");
  setStatus(text);
}
