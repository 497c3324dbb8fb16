// Getting a drawing ready to show: its text fetched and sanitised. A large
// drawing takes seconds at each step, so the steps say how far they are
// (the parse and the sanitiser's pass each run in one piece, so they are
// announced, and the page gets a frame to show that, before they start).
import { keepStylesInside } from "./drawing";
import { sanitizeSvg } from "./sanitize";

export type Progress = (text: string) => void;

// Below this many bytes no step takes long enough to be worth a word.
const LARGE = 2_000_000;

const megabytes = (bytes: number) => (bytes / 1e6).toFixed(1);

/** Resolves once the page has had a chance to paint (a hidden page does not wait for a frame). */
function paintChance(): Promise<void> {
  return new Promise((resolve) => {
    requestAnimationFrame(() => window.setTimeout(resolve, 0));
    window.setTimeout(resolve, 100);
  });
}

/** The body of `url` as text; a large one reports the bytes received as they come. */
export async function fetchText(url: string, init: RequestInit, progress: Progress): Promise<string> {
  const response = await fetch(url, init);
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  const total = Number(response.headers.get("Content-Length"));
  if (!response.body || !(total >= LARGE)) return response.text();
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  const parts: string[] = [];
  let received = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    received += value.byteLength;
    parts.push(decoder.decode(value, { stream: true }));
    progress(`Loading SVG… ${megabytes(received)} of ${megabytes(total)} MB`);
  }
  parts.push(decoder.decode());
  return parts.join("");
}

/**
 * True when the text ends with the close of an svg element (white space and
 * comments may follow): a file still being written is cut off before that.
 */
export function endsWhole(markup: string): boolean {
  const tail = markup.slice(-4096).replace(/<!--[\s\S]*?-->/g, "").trimEnd();
  return /<\/(?:[\w.-]+:)?svg\s*>$/i.test(tail);
}

/** The sanitised drawing, ready to insert. */
export async function prepareDrawing(markup: string, progress: Progress): Promise<DocumentFragment> {
  if (markup.length >= LARGE) {
    progress(`Checking the drawing (${megabytes(markup.length)} MB)…`);
    await paintChance();
  }
  const start = performance.now();
  const content = sanitizeSvg(markup);
  keepStylesInside(content);
  performance.measure("qorin:svg-sanitise", { start, end: performance.now() });
  if (markup.length >= LARGE) {
    progress("Drawing…");
    await paintChance();
  }
  return content;
}
