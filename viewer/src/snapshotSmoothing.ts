// Smooths a picture drawn with one sample per pixel, in one full-screen pass
// from the drawn target into a second one. On llvmpipe four samples tripled
// a picture's drawing; this pass costs about 12 ms at 1280 x 800. A GPU keeps
// drawing with four samples and never comes here.
//
// It is the sub-pixel part of FXAA on five plain texel reads: where the
// pixel's luma stands out from its four neighbours', it is blended towards
// the neighbour across the edge, by how much it stands out. Babylon's own
// FXAA pass took 9 s on llvmpipe (its early return) and 165 ms without it
// (a dozen filtered reads a pixel).
import type { AbstractEngine, RenderTargetTexture } from "@babylonjs/core";
import { EffectRenderer, EffectWrapper, ShaderStore } from "./babylon";

const SHADER = "snapshotSmoothing";

ShaderStore.ShadersStore[`${SHADER}PixelShader`] = `
precision highp float;
uniform sampler2D textureSampler;
const vec3 LUMA = vec3(0.299, 0.587, 0.114);
void main(void) {
  ivec2 last = textureSize(textureSampler, 0) - 1;
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec4 m = texelFetch(textureSampler, p, 0);
  vec4 n = texelFetch(textureSampler, min(p + ivec2(0, 1), last), 0);
  vec4 s = texelFetch(textureSampler, max(p - ivec2(0, 1), ivec2(0)), 0);
  vec4 e = texelFetch(textureSampler, min(p + ivec2(1, 0), last), 0);
  vec4 w = texelFetch(textureSampler, max(p - ivec2(1, 0), ivec2(0)), 0);
  float lm = dot(m.rgb, LUMA);
  float ln = dot(n.rgb, LUMA);
  float ls = dot(s.rgb, LUMA);
  float le = dot(e.rgb, LUMA);
  float lw = dot(w.rgb, LUMA);
  float high = max(lm, max(max(ln, ls), max(le, lw)));
  float low = min(lm, min(min(ln, ls), min(le, lw)));
  float range = high - low;
  // FXAA's thresholds: flat areas and faint shading are left alone.
  float edge = step(max(0.0312, high * 0.125), range);
  float blend = clamp(abs((ln + ls + le + lw) * 0.25 - lm) / max(range, 1e-4), 0.0, 1.0);
  blend = blend * blend * (3.0 - 2.0 * blend);
  blend = blend * blend * 0.375 * edge;
  bool horizontal = abs(ln + ls - 2.0 * lm) >= abs(le + lw - 2.0 * lm);
  vec4 across = horizontal ? (abs(ln - lm) >= abs(ls - lm) ? n : s) : (abs(le - lm) >= abs(lw - lm) ? e : w);
  gl_FragColor = mix(m, across, blend);
}`;

interface Smoother {
  engine: AbstractEngine;
  renderer: EffectRenderer;
  effect: EffectWrapper;
  source: RenderTargetTexture | null;
}

// One per engine: the effect compiles once for the page's life.
let kept: Smoother | null = null;

function smoother(engine: AbstractEngine): Smoother {
  if (kept?.engine === engine && !engine.isDisposed) return kept;
  const renderer = new EffectRenderer(engine);
  const effect = new EffectWrapper({
    engine, name: SHADER, useShaderStore: true, fragmentShader: SHADER, samplerNames: ["textureSampler"],
  });
  const made: Smoother = { engine, renderer, effect, source: null };
  effect.onApplyObservable.add(() => {
    if (made.source) effect.effect.setTexture("textureSampler", made.source);
  });
  kept = made;
  return made;
}

/** Whether the pass can run here: it reads texels by index, which WebGL 1 cannot. */
export function canSmooth(engine: AbstractEngine): boolean {
  return ((engine as { webGLVersion?: number }).webGLVersion ?? 1) >= 2;
}

/** Whether the pass is ready to run: its shader is compiled (asked for on the first call). */
export function smoothingReady(engine: AbstractEngine): boolean {
  return smoother(engine).effect.isReady();
}

/** Draws `source`, smoothed, into `output`, a target of the same size. */
export function smoothInto(source: RenderTargetTexture, output: RenderTargetTexture): void {
  const pass = smoother(source.getScene()!.getEngine());
  pass.source = source;
  try {
    pass.renderer.render(pass.effect, output);
  } finally {
    pass.source = null;
  }
}
