// Live reload of the SVG page: a new version of the drawing is put into the
// element already shown, so zoom, pan and everything holding the element
// (the buttons, window.__vistel) carry on with the new drawing.
import { byId, errorMessage } from "../common/dom";
import { latestOnly, onRevision, revisionUrl } from "../common/events";
import { showToast } from "../common/toast";
import { sanitizeSvg } from "./sanitize";
import { readSize, sizeInfo, writeSize } from "./size";

async function fetchSvg(url: string): Promise<SVGSVGElement> {
  const response = await fetch(url, { cache: "no-store" });
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  const svg = sanitizeSvg(await response.text()).querySelector("svg");
  if (!svg) throw new Error("no <svg> element in the new file");
  return svg;
}

/** Makes `target` carry the attributes and content of `source`. */
function adopt(target: SVGSVGElement, source: SVGSVGElement): void {
  for (const name of target.getAttributeNames()) target.removeAttribute(name);
  for (const attr of Array.from(source.attributes)) target.setAttributeNS(attr.namespaceURI, attr.name, attr.value);
  target.replaceChildren(...Array.from(source.childNodes));
}

export function followSvgFile(contentUrl: string): void {
  onRevision(
    latestOnly(async (revision) => {
      const shown = byId("stage-inner").querySelector("svg");
      // A page that never showed the drawing has no view to keep: start over.
      if (!shown) return location.reload();
      try {
        adopt(shown, await fetchSvg(revisionUrl(contentUrl, revision)));
        const size = readSize(shown);
        writeSize(shown, size);
        byId("info-line").textContent = sizeInfo(size);
        showToast("Drawing reloaded");
      } catch (error) {
        showToast(`Reload failed: ${errorMessage(error)}`, "error");
      }
    }),
  );
}
