// What other code in the window can drive: a "vistel-toggle" message (from
// a host frame or an extension) and the window.__vistel object.
import type { BabylonExport, ViewerHandle } from "./library";
import type { ApplyToggle, Mirror } from "./toggles";

export interface VistelGlobal {
  viewer: ViewerHandle;
  BABYLON: BabylonExport | null;
  applyToggle: ApplyToggle;
  getState(): Mirror;
}

interface ToggleMessage {
  type?: unknown;
  name?: unknown;
  on?: unknown;
}

export function listenForToggleMessages(applyToggle: ApplyToggle): void {
  window.addEventListener("message", (event: MessageEvent<unknown>) => {
    const data = event.data as ToggleMessage | null;
    if (!data || typeof data !== "object" || data.type !== "vistel-toggle") return;
    applyToggle(String(data.name), Boolean(data.on));
  });
}

export function exposeVistel(vistel: VistelGlobal): void {
  (window as unknown as { __vistel: VistelGlobal }).__vistel = vistel;
}
