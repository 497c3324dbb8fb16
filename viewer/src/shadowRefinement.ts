// The first picture of a model must not wait for the full-size shadow map:
// allocating and first drawing an 8192-pixel map costs seconds on a software
// renderer, far more than drawing it again. So the map starts small and grows
// to full size once that first picture is on screen.
import { RenderTargetTexture, ShadowGenerator } from "./babylon";

export const FIRST_SHADOW_MAP_SIZE = 1024;
export const SHADOW_MAP_SIZE = 8192;

/** Recreates the map at full size; returns the new map, or null when it is full size already. */
export function growShadowMap(generator: ShadowGenerator): RenderTargetTexture | null {
  if (generator.mapSize >= SHADOW_MAP_SIZE) return null;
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
