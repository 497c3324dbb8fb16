// Live reload of the SVG page: a new version of the drawing is put into the
// element already shown, so zoom, pan and everything holding the element
// (the buttons, window.__vistel) carry on with the new drawing.
//
// A drawing written slowly, in pieces, can settle on disk half written. Such
// a version ends before its svg element does, so it is not shown: the old
// drawing stays and the next revision brings the rest. Only a file left
// unfinished for a while counts as broken and is reported. (A version that is
// whole but holds no drawing is reported at once.)
import { byId, errorMessage } from "../common/dom";
import { latestOnly, onRevision, revisionUrl } from "../common/events";
import { showToast } from "../common/toast";
import { unreadReason } from "../common/unreadReason";
import { shownSvg } from "./drawing";
import { endsWhole, fetchText, prepareDrawing } from "./prepare";
import { readSize, sizeInfo, writeSize } from "./size";

const UNFINISHED_FOR_MS = 5000;

let unfinishedTimer: number | undefined;

type Version = { svg: SVGSVGElement } | { unfinished: string };

/** The new version's svg element, or why the file is not whole yet. */
async function fetchVersion(url: string): Promise<Version> {
  const markup = await fetchText(url, { cache: "no-store" }, (text) => showToast(text));
  if (!endsWhole(markup)) {
    const begun = /<(?:[\w.-]+:)?svg[\s/>]/i.test(markup);
    return { unfinished: begun ? "the file ends before its drawing does" : "no <svg> element in the new file" };
  }
  const svg = (await prepareDrawing(markup, (text) => showToast(text))).querySelector("svg");
  if (!svg) throw new Error("no <svg> element in the new file");
  return { svg };
}

/** Makes `target` carry the attributes and content of `source`. */
function adopt(target: SVGSVGElement, source: SVGSVGElement): void {
  for (const name of target.getAttributeNames()) target.removeAttribute(name);
  for (const attr of Array.from(source.attributes)) target.setAttributeNS(attr.namespaceURI, attr.name, attr.value);
  target.replaceChildren(...Array.from(source.childNodes));
}

// Plain words for a version that could not be had: the server's answer is
// read again for them only once the fetch failed.
async function failureReason(url: string, error: unknown): Promise<string> {
  if (!/^HTTP \d+$/.test(errorMessage(error))) return errorMessage(error);
  try {
    const response = await fetch(url, { cache: "no-store" });
    if (response.ok) return errorMessage(error);
    return unreadReason(response.status, await response.text().catch(() => ""));
  } catch {
    return "the preview server did not answer";
  }
}

export function followSvgFile(contentUrl: string): void {
  onRevision(
    latestOnly(async (revision) => {
      window.clearTimeout(unfinishedTimer);
      const shown = shownSvg();
      // A page that never showed the drawing has no view to keep: start over.
      if (!shown) return location.reload();
      const url = revisionUrl(contentUrl, revision);
      try {
        const version = await fetchVersion(url);
        if ("unfinished" in version) {
          const text = `Reload failed: ${version.unfinished}`;
          unfinishedTimer = window.setTimeout(() => showToast(text, "error"), UNFINISHED_FOR_MS);
          return;
        }
        adopt(shown, version.svg);
        const size = readSize(shown);
        writeSize(shown, size);
        byId("info-line").textContent = sizeInfo(size);
        showToast("Drawing reloaded");
      } catch (error) {
        showToast(`Reload failed: ${await failureReason(url, error)}`, "error");
      }
    }),
  );
}
