// Frame time while the user orbits: qorin-vistel's model page beside
// @google/model-viewer, same models, same headless Chromium at 1280 x 800,
// taken in turns in one run. Each step drags the pointer 6 px and waits
// until the page has drawn the frame that shows it (two animation frames);
// a step's time is that wait, so a renderer that cannot keep up shows it.
//   node bench/orbit-bench.mjs   (env: QV_BINARY, BENCH_RUNS=3, BENCH_MODELS=a.glb,b.glb, ORBIT_STEPS=40, BENCH_SIDES=ours,mv)
// Pin it to two cores as users have them: taskset -c 2,3 node bench/orbit-bench.mjs
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser } from "../viewer/test/renderer.mjs";
import { startServer } from "./page-servers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "..");
const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const STEPS = Number(process.env.ORBIT_STEPS ?? 40);
const MODELS = (process.env.BENCH_MODELS ?? `${path.join(root, "samples", "board.glb")},/tmp/engine.glb`).split(",");
const VIEWPORT = { width: 1280, height: 800 };
const LOAD_TIMEOUT = 300_000;
const OFFLINE_ARGS = ["--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"];

// Our page has settled (view cube in, nothing drawing); model-viewer has shown its model.
async function waitShown(page, kind) {
  if (kind === "mv") {
    await page.waitForFunction(() => document.querySelector("model-viewer")?.loaded, null, { timeout: LOAD_TIMEOUT });
    await page.waitForTimeout(3000); // its shadow and environment come in after "load"
    return;
  }
  await page.waitForFunction(() => {
    const viewer = window.__vistel?.viewer;
    return performance.getEntriesByName("qorin:view-cube-built").length > 0 && viewer.getScene().isReady()
      && viewer.getEngine().activeRenderLoops.length === 0;
  }, null, { timeout: LOAD_TIMEOUT, polling: 100 });
}

const nextFrames = (page) => page.evaluate(() => new Promise((resolve) => {
  const start = performance.now();
  requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - start)));
}));

async function orbit(page) {
  const x0 = VIEWPORT.width / 2 - 120;
  const y = VIEWPORT.height / 2;
  await page.mouse.move(x0, y);
  await page.mouse.down();
  const times = [];
  for (let i = 1; i <= STEPS; i++) {
    const start = Date.now();
    await page.mouse.move(x0 + 6 * i, y);
    await nextFrames(page);
    times.push(Date.now() - start);
  }
  await page.mouse.up();
  return times;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

async function measure(browser, kind, model, setup) {
  const server = await startServer(kind === "mv" ? "mv" : "ours", model);
  const context = await browser.newContext({ viewport: VIEWPORT });
  try {
    const page = await context.newPage();
    await page.goto(server.url);
    await waitShown(page, kind);
    if (setup) await setup(page);
    await orbit(page); // the first drag compiles what moving needs
    await page.waitForTimeout(500);
    return median(await orbit(page));
  } finally {
    await context.close();
    await server.stop();
  }
}

const groundOff = async (page) => {
  await page.evaluate(() => window.__vistel.applyToggle("ground", false));
  await page.waitForFunction(() => window.__vistel.viewer.getEngine().activeRenderLoops.length === 0, null, { timeout: LOAD_TIMEOUT });
};

const SIDES = [
  ["qorin-vistel", "ours"],
  ["qorin-vistel, ground off", "ours", groundOff],
  ["model-viewer", "mv"],
];

// BENCH_SIDES=ours,mv picks sides by kind (all by default).
const kinds = (process.env.BENCH_SIDES ?? "ours,mv").split(",");
const sides = SIDES.filter(([, kind]) => kinds.includes(kind));

const browser = await launchBrowser({ extraArgs: OFFLINE_ARGS });
const renderer = await browser.newPage().then(async (page) => {
  const name = await page.evaluate(() => {
    const gl = document.createElement("canvas").getContext("webgl2");
    const info = gl?.getExtension("WEBGL_debug_renderer_info");
    return gl ? String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER)) : "no WebGL2";
  });
  await page.close();
  return name;
});
console.log(`orbit frame time, median ms a step over ${STEPS} steps, best of ${RUNS} runs; renderer: ${renderer}`);
try {
  for (const model of MODELS) {
    const best = new Map();
    for (let run = 0; run < RUNS; run++) {
      for (const [label, kind, setup] of sides) {
        const ms = await measure(browser, kind, model, setup);
        best.set(label, Math.min(best.get(label) ?? Infinity, ms));
      }
    }
    const row = [...best].map(([label, ms]) => `${label} ${ms} ms`).join(" | ");
    console.log(`${path.basename(model)}: ${row}`);
  }
} finally {
  await browser.close();
}
