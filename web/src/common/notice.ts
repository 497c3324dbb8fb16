// Lasting notices in the title panel: what the user must know about the
// preview until it stops being true (a new version that did not load, a
// server that has stopped), unlike a toast, which is gone in seconds.
const notices = new Map<string, string>();

function noticeElement(): HTMLElement | null {
  let element = document.getElementById("notice");
  if (element) return element;
  const panel = document.getElementById("title-hud");
  if (!panel) return null;
  element = document.createElement("div");
  element.id = "notice";
  element.setAttribute("role", "alert");
  panel.appendChild(element);
  return element;
}

/** Shows `text` under `key` until it is set again, or cleared with null. */
export function setNotice(key: string, text: string | null): void {
  if (text === null ? !notices.delete(key) : notices.get(key) === text) return;
  if (text !== null) notices.set(key, text);
  const element = noticeElement();
  if (!element) return;
  element.replaceChildren(...[...notices.values()].map((line) => Object.assign(document.createElement("p"), { textContent: line })));
  element.hidden = notices.size === 0;
}
