// Zoom and pan of the drawing. They are style transforms of the stage inner
// only: the browser redraws the SVG itself at every scale, so it stays crisp.
import { byId } from "../common/dom";
import type { Size } from "./size";

export const MIN_ZOOM = 0.05;
export const MAX_ZOOM = 64;
const FIT_MARGIN = 0.9;
const SHARPEN_AFTER_MS = 150;

let sharpenTimer: number | undefined;

export const view = { zoom: 1, panX: 0, panY: 0 };

// True from a fit until the user zooms or pans: a window resized meanwhile fits again.
let fitted = false;

export function isFitted(): boolean {
  return fitted;
}

// The zoom of the last fit: the limits reach at least a twentieth of it and
// 16 times it, so a drawing of 100,000 px or of 10 px can still be zoomed
// out and in.
let fitZoom = 1;

export function zoomLimits(): { min: number; max: number } {
  return { min: Math.min(MIN_ZOOM, fitZoom / 20), max: Math.max(MAX_ZOOM, fitZoom * 16) };
}

export function clampZoom(zoom: number): number {
  const { min, max } = zoomLimits();
  return Math.min(max, Math.max(min, zoom));
}

/**
 * The will-change hint makes zooming and panning cheap, but Chrome then keeps
 * the layer at the scale it was first drawn at and stretches that bitmap, so
 * a deep zoom turns blurry. Dropping the hint once the view has been still
 * for a moment has the drawing painted anew at the current scale.
 */
function sharpenWhenStill(inner: HTMLElement): void {
  inner.style.willChange = "transform";
  window.clearTimeout(sharpenTimer);
  sharpenTimer = window.setTimeout(() => (inner.style.willChange = "auto"), SHARPEN_AFTER_MS);
}

/** Scales about the image centre, which sits at the stage centre moved by the pan. */
export function applyTransform(): void {
  const inner = byId("stage-inner");
  inner.style.transform = `translate(calc(-50% + ${view.panX}px), calc(-50% + ${view.panY}px)) scale(${view.zoom})`;
  byId("zoom-readout").textContent = `${Math.round(view.zoom * 100)}%`;
  sharpenWhenStill(inner);
}

export function setZoom(zoom: number): void {
  if (Number.isNaN(zoom)) return; // from automation: no number, no change
  view.zoom = clampZoom(zoom);
  fitted = false;
  applyTransform();
}

export function setPan(x: number, y: number): void {
  view.panX = x;
  view.panY = y;
  fitted = false;
  applyTransform();
}

export function resetView(): void {
  view.zoom = 1;
  setPan(0, 0);
}

/** The band of the window between the panels at its top and those at its bottom. */
export interface FreeBand {
  top: number;
  bottom: number;
}

/**
 * 90% of the window along the tighter axis, centred. When the panels would
 * then cover an edge of the drawing (a small pane, a tall drawing), it is
 * fitted into the free band between them instead, centred there.
 */
export function fitView(
  size: { width: number; height: number },
  pane: { width: number; height: number },
  free: FreeBand,
): { zoom: number; panY: number } {
  const widthZoom = (pane.width * FIT_MARGIN) / size.width;
  const zoom = Math.min(widthZoom, (pane.height * FIT_MARGIN) / size.height);
  const half = (size.height * zoom) / 2;
  const clear = pane.height / 2 - half >= free.top && pane.height / 2 + half <= free.bottom;
  const band = free.bottom - free.top;
  if (clear || band <= 0) return { zoom, panY: 0 };
  return {
    zoom: Math.min(widthZoom, band / size.height),
    panY: (free.top + free.bottom) / 2 - pane.height / 2,
  };
}

/** An image of unknown size is shown at 1:1. */
export function fit(size: Size, free: FreeBand): void {
  if (size.width === null || size.height === null) {
    setZoom(1);
  } else {
    const at = fitView(
      { width: size.width, height: size.height },
      { width: window.innerWidth, height: window.innerHeight },
      free,
    );
    fitZoom = at.zoom;
    view.zoom = at.zoom;
    setPan(0, at.panY);
  }
  fitted = true;
}
