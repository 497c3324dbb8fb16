// Smooths a picture drawn with one sample per pixel, in one full-screen pass
// from the drawn target into a second one. On llvmpipe four samples tripled
// a picture's drawing; this pass costs about 20 ms at 1280 x 800. A GPU keeps
// drawing with four samples and never comes here.
//
// It is FXAA done with plain texel reads: where a pixel's luma stands out
// from its neighbours', it is blended towards the neighbour across the edge,
// by how near it is to an end of its step of the staircase (a short walk
// along the edge) or by how much it stands out, whichever is more. Babylon's
// own FXAA pass took 9 s on llvmpipe (its early return) and 165 ms without
// it (filtered reads, each many times a plain one's cost there).
import type { AbstractEngine, RenderTargetTexture } from "@babylonjs/core";
import { EffectRenderer, EffectWrapper, ShaderStore } from "./babylon";

const SHADER = "snapshotSmoothing";

ShaderStore.ShadersStore[`${SHADER}PixelShader`] = `
precision highp float;
uniform sampler2D textureSampler;
const vec3 LUMA = vec3(0.299, 0.587, 0.114);
const int SEARCH = 5;
ivec2 last;
vec4 at(ivec2 p) {
  return texelFetch(textureSampler, clamp(p, ivec2(0), last), 0);
}
float luma(vec4 c) {
  return dot(c.rgb, LUMA);
}
void main(void) {
  last = textureSize(textureSampler, 0) - 1;
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec4 m = at(p);
  vec4 n = at(p + ivec2(0, 1));
  vec4 s = at(p - ivec2(0, 1));
  vec4 e = at(p + ivec2(1, 0));
  vec4 w = at(p - ivec2(1, 0));
  float lm = luma(m);
  float ln = luma(n);
  float ls = luma(s);
  float le = luma(e);
  float lw = luma(w);
  float high = max(lm, max(max(ln, ls), max(le, lw)));
  float low = min(lm, min(min(ln, ls), min(le, lw)));
  float range = high - low;
  // FXAA's thresholds: flat areas and faint shading are left alone.
  float edge = step(max(0.0312, high * 0.125), range);
  // The edge runs along the row or the column, between this pixel and the
  // neighbour across it that differs the most.
  bool horizontal = abs(ln + ls - 2.0 * lm) >= abs(le + lw - 2.0 * lm);
  ivec2 along = horizontal ? ivec2(1, 0) : ivec2(0, 1);
  float la = horizontal ? ln : le;
  float lb = horizontal ? ls : lw;
  bool first = abs(la - lm) >= abs(lb - lm);
  ivec2 step1 = (horizontal ? ivec2(0, 1) : ivec2(1, 0)) * (first ? 1 : -1);
  vec4 across = first ? (horizontal ? n : e) : (horizontal ? s : w);
  float lAcross = luma(across);
  float middle = (lm + lAcross) * 0.5;
  float gradient = abs(lAcross - lm) * 0.25;
  // Walks along the edge both ways to its ends, a few pixels at most: a
  // pixel near an end of a step of the staircase takes more of the other side.
  float toNeg = float(SEARCH);
  float toPos = float(SEARCH);
  float endNeg = 0.0;
  float endPos = 0.0;
  for (int i = 1; i <= SEARCH; i++) {
    ivec2 q = along * i;
    float neg = (luma(at(p - q)) + luma(at(p - q + step1))) * 0.5 - middle;
    float pos = (luma(at(p + q)) + luma(at(p + q + step1))) * 0.5 - middle;
    if (toNeg == float(SEARCH) && abs(neg) >= gradient) { toNeg = float(i); endNeg = neg; }
    if (toPos == float(SEARCH) && abs(pos) >= gradient) { toPos = float(i); endPos = pos; }
  }
  bool nearNeg = toNeg < toPos;
  float end = nearNeg ? endNeg : endPos;
  float span = toNeg + toPos;
  // Only the side of the step that the far side reaches over is blended.
  bool good = (end < 0.0) != (lm - middle < 0.0);
  float offset = good ? 0.5 - min(toNeg, toPos) / span : 0.0;
  float subpixel = clamp(abs((ln + ls + le + lw) * 0.25 - lm) / max(range, 1e-4), 0.0, 1.0);
  subpixel = subpixel * subpixel * (3.0 - 2.0 * subpixel);
  subpixel = subpixel * subpixel * 0.75;
  gl_FragColor = mix(m, across, max(offset, subpixel) * edge);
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
