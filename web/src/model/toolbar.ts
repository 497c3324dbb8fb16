// Toolbar clicks go to the server, which owns the state; the poll brings
// the answer back. Only when the server cannot be reached at all does the
// page flip the toggle itself, so the button still reacts.
import { TOGGLE_FIELDS, isToggleName, type ApplyToggle, type Mirror } from "./toggles";

export function bindToolbar(mirror: Mirror, applyToggle: ApplyToggle): void {
  for (const button of document.querySelectorAll<HTMLElement>("#toolbar [data-toggle]")) {
    const name = button.dataset.toggle ?? "";
    if (!isToggleName(name)) continue;
    button.addEventListener("click", () => {
      const on = !mirror[TOGGLE_FIELDS[name]];
      const url = `api/toggle?name=${encodeURIComponent(name)}&on=${on}`;
      fetch(url, { method: "POST" }).catch(() => applyToggle(name, on));
    });
  }
}
