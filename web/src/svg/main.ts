// The SVG page: start-up, in order. Each step that can fail says which one
// did in the status overlay and stops there. The toolbar works from the start.
import { byId } from "../common/dom";
import { loadFonts } from "../common/fonts";
import { fetchManifest, type Manifest } from "../common/manifest";
import { SVG_PAGE_REVEAL, bindSourceLabel } from "../common/reveal";
import { hideStatus, showStartupError } from "../common/status";
import { bindTooltips } from "../common/tooltip";
import { bindButtons } from "./buttons";
import { bindDrag } from "./drag";
import { followSvgFile } from "./reload";
import { sanitizeSvg } from "./sanitize";
import { readSize, sizeInfo, writeSize } from "./size";
import { answerSvgSnapshots } from "./snapshot";
import { applyTransform, fit, setZoom, view } from "./view";
import { bindWheel } from "./wheel";

const NO_SVG = "Response did not contain a parseable <svg> element";

let shown: SVGSVGElement | null = null;

async function fetchDrawing(url: string): Promise<string> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return response.text();
}

/** Inserts the sanitised drawing; its svg element, or null when there is none. */
function insertDrawing(markup: string): SVGSVGElement | null {
  const inner = byId("stage-inner");
  inner.replaceChildren(sanitizeSvg(markup));
  return inner.querySelector("svg");
}

function show(svg: SVGSVGElement, manifest: Manifest): void {
  const size = readSize(svg);
  writeSize(svg, size);
  byId("info-line").textContent = sizeInfo(size);
  hideStatus();
  shown = svg;
  fit(size);
  Object.assign(window, {
    __vistel: { svgEl: svg, manifest, getZoom: () => view.zoom, setZoom: (z: number) => setZoom(Number(z)) },
  });
}

async function start(): Promise<void> {
  loadFonts(FONT_ORIGIN);
  bindButtons(() => shown);
  bindWheel();
  bindDrag();
  applyTransform();
  let manifest: Manifest;
  try {
    manifest = await fetchManifest();
  } catch (error) {
    showStartupError(`Manifest fetch failed: ${String(error)}`);
    return;
  }
  bindSourceLabel(byId("title-src"), String(manifest.source ?? ""), SVG_PAGE_REVEAL);
  bindTooltips();
  followSvgFile(manifest.contentUrl || "image.svg");
  answerSvgSnapshots();
  let markup: string;
  try {
    markup = await fetchDrawing(manifest.contentUrl || "image.svg");
  } catch (error) {
    showStartupError(`SVG load failed: ${String(error)}`);
    return;
  }
  const svg = insertDrawing(markup);
  if (!svg) {
    showStartupError(NO_SVG);
    return;
  }
  show(svg, manifest);
}

void start();
