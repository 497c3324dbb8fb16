// The SVG page: start-up, in order. Each step that can fail says which one
// did in the status overlay and stops there. The toolbar works from the start.
import { byId } from "../common/dom";
import { loadFonts } from "../common/fonts";
import { fetchManifest, type Manifest } from "../common/manifest";
import { SVG_PAGE_REVEAL, bindSourceLabel } from "../common/reveal";
import { hideStatus, setStatus, showStartupError, startupEnded } from "../common/status";
import { bindTooltips } from "../common/tooltip";
import { bindButtons } from "./buttons";
import { bindDrag } from "./drag";
import { showContent, shownSvg } from "./drawing";
import { fitDrawing, freeBand, keepFittedOnResize } from "./fitting";
import { bindKeys } from "./keys";
import { fetchText, prepareDrawing } from "./prepare";
import { followSvgFile } from "./reload";
import { readSize, sizeInfo, writeSize } from "./size";
import { answerSvgSnapshots } from "./snapshot";
import { applyTransform, setZoom, view, type FreeBand } from "./view";
import { bindWheel } from "./wheel";

const NO_SVG = "Response did not contain a parseable <svg> element";

function show(svg: SVGSVGElement, manifest: Manifest, band: FreeBand): void {
  const size = readSize(svg);
  writeSize(svg, size);
  byId("info-line").textContent = sizeInfo(size);
  hideStatus();
  fitDrawing(svg, band);
  Object.assign(window, {
    __vistel: { svgEl: svg, manifest, getZoom: () => view.zoom, setZoom: (z: number) => setZoom(Number(z)) },
  });
}

/** Marks when the drawing was in the page and first on screen, counted from when its text was in. */
function measureShown(textIn: number): void {
  performance.measure("qorin:svg-inserted", { start: textIn, end: performance.now() });
  requestAnimationFrame(() =>
    window.setTimeout(() => performance.measure("qorin:svg-shown", { start: textIn, end: performance.now() }), 0),
  );
}

async function start(): Promise<void> {
  loadFonts(FONT_ORIGIN);
  bindButtons(shownSvg);
  bindWheel();
  bindDrag();
  bindKeys(shownSvg);
  keepFittedOnResize(shownSvg);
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
    markup = await fetchText(manifest.contentUrl || "image.svg", {}, setStatus);
  } catch (error) {
    showStartupError(`SVG load failed: ${String(error)}`);
    return;
  }
  const textIn = performance.now();
  const content = await prepareDrawing(markup, setStatus);
  const band = freeBand(); // the panels as they are, before the drawing is laid out
  const insertStart = performance.now();
  const svg = showContent(content);
  performance.measure("qorin:svg-insert", { start: insertStart, end: performance.now() });
  if (!svg) {
    showStartupError(NO_SVG);
    return;
  }
  const showStart = performance.now();
  show(svg, manifest, band);
  performance.measure("qorin:svg-fit", { start: showStart, end: performance.now() });
  measureShown(textIn);
}

void start().finally(startupEnded);
