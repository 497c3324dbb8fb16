// The viewer's style rules, added to the document once. They are the same
// text the server offers as its viewer style sheet.
import styleText from "../../web/style.css";

const STYLE_ID = "qorin-viewer-style";

export function injectViewerStyle(): void {
  if (document.getElementById(STYLE_ID)) return;
  const style = document.createElement("style");
  style.id = STYLE_ID;
  style.textContent = styleText;
  document.head.appendChild(style);
}
