// Performance entries under the "qorin:" prefix, so a page benchmark (or the
// browser's profiler) can tell where the wait for the first picture goes.
// Only the start of a page's life is recorded: a viewer left open for hours
// must not fill the performance timeline.
import { Nullable, Observable, RenderTargetTexture, Scene } from "./babylon";

const FRAMES_RECORDED = 300;
const SHADOW_DRAWS_RECORDED = 20;

function recordSpans<T>(
  before: Observable<T>, after: Observable<T>, name: string, limit: number, detail: () => unknown,
): void {
  let start = 0;
  let left = limit;
  const onBefore = before.add(() => { start = performance.now(); });
  const onAfter = after.add(() => {
    performance.measure(name, { start, end: performance.now(), detail: detail() });
    if (--left > 0) return;
    before.remove(onBefore);
    after.remove(onAfter);
  });
}

/** One "qorin:frame" measure per rendered frame of the main scene. */
export function recordFrameTimings(scene: Scene): void {
  recordSpans(scene.onBeforeRenderObservable, scene.onAfterRenderObservable, "qorin:frame", FRAMES_RECORDED,
    () => null);
}

/** One "qorin:shadow-map" measure per draw of the map; the detail is its size. */
export function recordShadowMapTimings(map: Nullable<RenderTargetTexture>): void {
  if (!map) return;
  recordSpans(map.onBeforeRenderObservable, map.onAfterRenderObservable, "qorin:shadow-map",
    SHADOW_DRAWS_RECORDED, () => map.getSize().width);
}
