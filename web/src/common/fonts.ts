// The two page fonts come from a web-font host chosen at build time. Their
// style sheets are added by script, so a host that is slow or unreachable
// (the usual case offline) never holds up the first frame: the font stacks
// fall back to system fonts.
const FONT_SHEETS = ["/fonts/familjen-grotesk/familjen-grotesk.css", "/fonts/satoshi/satoshi.css"];

export function loadFonts(origin: string): void {
  if (!origin) return;
  for (const sheet of FONT_SHEETS) {
    const link = document.createElement("link");
    link.rel = "stylesheet";
    link.href = origin + sheet;
    document.head.appendChild(link);
  }
}
