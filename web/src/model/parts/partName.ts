// A part's name as the page shows it. Names come from the file, and some
// characters in them would lie about the name or break its row: a line
// break, a tab, other control characters, and the marks that reorder text
// (a right-to-left override shows "gpj.exe" for "exe.jpg"). Those are shown
// as escapes; everything else, any script included, as it is.
const ESCAPES: Record<string, string> = { "\n": "\\n", "\r": "\\r", "\t": "\\t" };
// C0 and C1 controls, and the bidirectional marks, embeddings, overrides and isolates.
const HIDDEN = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

const hex = (ch: string) => `\\u${ch.charCodeAt(0).toString(16).toUpperCase().padStart(4, "0")}`;

export function shownName(name: string): string {
  return name.replace(HIDDEN, (ch) => ESCAPES[ch] ?? hex(ch));
}
