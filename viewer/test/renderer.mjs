// Which renderer Chromium draws with, for the browser tests and the benches.
// ANGLE on the system's OpenGL through EGL (Mesa's llvmpipe without a GPU,
// the GPU where there is one) draws several times faster than SwiftShader,
// so it comes first; SwiftShader is the fallback where GL gives no WebGL2.
// QORIN_VISTEL_RENDERER=auto|gl|swiftshader chooses, as it does for the
// program's own headless pictures. A browser that cannot draw what was asked
// is an error, never a quiet fallback: only `auto` falls back.
// QV_BROWSER_RENDERER_LOG names a file each launch appends its renderer to
// (the test command reports it).
import fs from "node:fs";
import { chromium } from "playwright-core";

const COMMON_ARGS = [
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];
// Chromium refuses to start as root without it; nobody else needs it.
const SANDBOX_ARGS = process.getuid?.() === 0 ? ["--no-sandbox"] : [];

export const RENDERER_ARGS = {
  gl: ["--use-gl=angle", "--use-angle=gl-egl", "--ignore-gpu-blocklist"],
  swiftshader: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader"],
};

export const executablePath = process.env.CHROMIUM ?? "/usr/bin/chromium";

// llvmpipe starts a drawing thread per core for each browser; with a test
// file per core running at once that is cores x cores threads, and the
// pages starve each other's GPU processes. Two each are the two cores a
// user has; QV_LLVMPIPE_THREADS changes it.
const BROWSER_ENV = { ...process.env, LP_NUM_THREADS: process.env.QV_LLVMPIPE_THREADS ?? process.env.LP_NUM_THREADS ?? "2" };

/** The renderer setting: "auto" (unset), "gl" or "swiftshader". */
export function rendererSetting(env = process.env) {
  const value = (env.QORIN_VISTEL_RENDERER ?? "").trim().toLowerCase() || "auto";
  if (!["auto", "gl", "swiftshader"].includes(value)) {
    throw new Error(`QORIN_VISTEL_RENDERER=${env.QORIN_VISTEL_RENDERER}: expected auto, gl or swiftshader`);
  }
  return value;
}

/** Chromium's arguments for drawing with `kind` ("gl" or "swiftshader"). */
export function chromiumArgs(kind) {
  return [...SANDBOX_ARGS, ...COMMON_ARGS, ...RENDERER_ARGS[kind]];
}

/** The renderers to try in turn under the setting. */
function candidates(setting) {
  return setting === "auto" ? ["gl", "swiftshader"] : [setting];
}

/**
 * The WebGL2 renderer string a page of this browser gets (the unmasked one
 * where the browser tells it), or null when it gets no WebGL2 context.
 */
export async function webgl2Renderer(pageOwner) {
  const page = await pageOwner.newPage();
  try {
    return await page.evaluate(() => {
      const gl = document.createElement("canvas").getContext("webgl2");
      if (!gl) return null;
      const info = gl.getExtension("WEBGL_debug_renderer_info");
      return String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    });
  } finally {
    await page.close();
  }
}

function noteRenderer(renderer) {
  const log = process.env.QV_BROWSER_RENDERER_LOG;
  if (log) fs.appendFileSync(log, `${renderer}\n`);
}

// Starts a browser (or persistent context) with each candidate renderer in
// turn until one gives a page WebGL2. `start(args)` returns an object with
// newPage() and close().
async function launchDrawing(start, extraArgs) {
  const setting = rendererSetting();
  const refused = [];
  for (const kind of candidates(setting)) {
    const owner = await start([...chromiumArgs(kind), ...extraArgs]);
    const renderer = await webgl2Renderer(owner).catch(() => null);
    if (renderer) {
      noteRenderer(renderer);
      owner.renderer = renderer;
      owner.rendererKind = kind;
      return owner;
    }
    refused.push(kind);
    await owner.close();
  }
  throw new Error(`Chromium gave no WebGL2 context with ${refused.join(" or ")} (QORIN_VISTEL_RENDERER=${setting})`);
}

/**
 * A headless Chromium drawing with the chosen renderer; `renderer` on the
 * result is the string its WebGL2 context reported. `extraArgs` follow ours.
 */
export function launchBrowser({ extraArgs = [], ...options } = {}) {
  return launchDrawing(
    (args) => chromium.launch({ executablePath, headless: true, env: BROWSER_ENV, ...options, args }),
    extraArgs,
  );
}

/** The same for a persistent context on `profile` (a bench's own disk cache). */
export function launchPersistentContext(profile, { extraArgs = [], ...options } = {}) {
  return launchDrawing(
    (args) => chromium.launchPersistentContext(profile, { executablePath, headless: true, env: BROWSER_ENV, ...options, args }),
    extraArgs,
  );
}
