// The first picture of a model must not wait for the full-size shadow map:
// allocating and first drawing an 8192-pixel map costs seconds on a software
// renderer, far more than drawing it again. So the map starts small, and once
// a whole frame has had every shadow caster ready (and nothing is loading)
// and that frame is on screen, it grows to full size and is drawn again.
import { AbstractMesh, RenderTargetTexture, Scene, ShadowGenerator } from "@babylonjs/core";
import { afterNextFrame } from "./firstPicture";

export const FIRST_SHADOW_MAP_SIZE = 1024;
export const SHADOW_MAP_SIZE = 8192;

function castersReady(scene: Scene, map: RenderTargetTexture | null): boolean {
  if (!map || scene.isLoading) return false;
  const casters: AbstractMesh[] = map.renderList ?? [];
  return casters.every((mesh) => mesh.isReady(true));
}

/**
 * Grows the map after the first frame, once the scene is ready, that drew
 * every caster with nothing loading; `onGrown` gets the new map. Frames drawn
 * before the scene is ready (a resize, say) come before any model, so they
 * do not count. When nothing is loading just after the scene is ready (the
 * ready handlers start a model's import at once), no first picture is worth
 * waiting for and the map grows right away.
 */
export function growShadowMapAfterFirstPicture(
  scene: Scene, generator: ShadowGenerator, onGrown: (map: RenderTargetTexture | null) => void,
): void {
  scene.executeWhenReady(() => {
    let readyAtStart = false;
    const before = scene.onBeforeRenderObservable.add(() => {
      readyAtStart = castersReady(scene, generator.getShadowMap());
    });
    const after = scene.onAfterRenderObservable.add(() => {
      if (!readyAtStart || !castersReady(scene, generator.getShadowMap())) return;
      stopWatching();
      afterNextFrame(scene, () => onGrown(grow(generator)));
    });
    const stopWatching = () => {
      scene.onBeforeRenderObservable.remove(before);
      scene.onAfterRenderObservable.remove(after);
    };
    queueMicrotask(() => {
      if (scene.isLoading) return;
      stopWatching();
      onGrown(grow(generator));
    });
  });
}

function grow(generator: ShadowGenerator): RenderTargetTexture | null {
  const drawnOnce = generator.getShadowMap()?.refreshRate === RenderTargetTexture.REFRESHRATE_RENDER_ONCE;
  // Recreates the map with its casters; a new map redraws every frame.
  generator.mapSize = SHADOW_MAP_SIZE;
  const grown = generator.getShadowMap();
  if (grown && drawnOnce) {
    // A refresh had already settled on drawing once: draw the grown map once.
    grown.refreshRate = RenderTargetTexture.REFRESHRATE_RENDER_ONCE;
    grown.resetRefreshCounter();
  }
  return grown;
}
