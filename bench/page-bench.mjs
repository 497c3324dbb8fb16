// Time to the first drawn model: qorin-vistel's model page beside
// @google/model-viewer on a plain page, same models, same machine, same
// headless Chromium at 1280 x 800. Prints the side-by-side table, then where
// our time goes.
//   node bench/page-bench.mjs        (env: QV_BINARY, BENCH_RUNS=3, BENCH_MODELS=a.glb,b.glb)
// QV_BASELINE=path/to/older/qorin-vistel adds its column, measured interleaved
// with the others, to show a change before and after under the same load.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchPersistentContext } from "../viewer/test/renderer.mjs";
import { ourPhases, phaseCpu as phaseCpuOf, printCpu, printPhases } from "./page-phases.mjs";
import { startServer } from "./page-servers.mjs";
import { cpuBetween, sampleCpu } from "./process-cpu.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "..");
const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const MODELS = (process.env.BENCH_MODELS ?? "board.glb,textured.glb,many-parts.glb").split(",");
const LOAD_TIMEOUT = 300_000;
const VIEWPORT = { width: 1280, height: 800 };
// No host name but 127.0.0.1 resolves, so neither viewer can reach outside;
// every request that leaves loopback, and every failed one, is listed at the end.
const OFFLINE_ARGS = ["--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"];
const LOCAL = /^(data:|blob:|http:\/\/127\.0\.0\.1[:/])/;

const now = () => performance.timeOrigin + performance.now();

// Runs in every page before its own scripts: notes the wall-clock time of
// the animation frame after the model is first shown.
function watchForDrawn(kind) {
  const seen = { load: false, visible: false };
  document.addEventListener("load", (e) => { if (e.target.tagName === "MODEL-VIEWER") seen.load = true; }, true);
  document.addEventListener("model-visibility", (e) => { if (e.detail?.visible) seen.visible = true; }, true);
  const ours = () => {
    const overlay = document.getElementById("status-overlay");
    const vistel = window.__vistel;
    if (!vistel || !overlay?.classList.contains("hidden") || document.getElementById("babylonjsLoadingDiv")) return false;
    // The engine skips a mesh until its shaders are compiled: drawn means ready.
    const scene = vistel.viewer?.getScene?.();
    return !scene || scene.isReady();
  };
  const shown = kind !== "mv" ? ours : () => seen.load && seen.visible;
  const poll = () => {
    if (!shown()) return requestAnimationFrame(poll);
    requestAnimationFrame(() => { window.__benchDrawn = performance.timeOrigin + performance.now(); });
  };
  requestAnimationFrame(poll);
}

async function waitDrawn(page) {
  await page.waitForFunction(() => window.__benchDrawn, null, { timeout: LOAD_TIMEOUT, polling: 50 });
  return page.evaluate(() => window.__benchDrawn);
}

// Our own timeline of one load, read before the page goes.
function readTimeline(page) {
  return page.evaluate(() => ({
    origin: performance.timeOrigin,
    drawn: window.__benchDrawn,
    nav: performance.getEntriesByType("navigation")[0]?.toJSON(),
    script: performance.getEntriesByType("resource").find((r) => r.name.includes("qorin-3d-viewer"))?.toJSON(),
    marks: performance.getEntries().filter((e) => e.name.startsWith("qorin:"))
      .map((e) => ({ name: e.name, start: e.startTime, duration: e.duration, detail: e.detail })),
  }));
}

async function openPage(context, kind, blocked) {
  const page = await context.newPage();
  await page.addInitScript(watchForDrawn, kind);
  page.on("request", (r) => { if (!LOCAL.test(r.url())) blocked.push(`${kind}: outside request ${r.url().slice(0, 100)}`); });
  page.on("requestfailed", (r) => blocked.push(`${kind}: ${r.url().slice(0, 100)} (${r.failure()?.errorText})`));
  page.on("pageerror", (e) => blocked.push(`${kind}: page error ${e.message}`));
  return page;
}

// One cold load (fresh browser and profile, the server started inside the
// timing) and one warm load (a second page in the same profile, whose disk
// cache holds the scripts: an in-memory cache would not keep a 12 MB script).
async function measure(kind, model, blocked) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "qv-page-bench-"));
  const context = await launchPersistentContext(profile, { extraArgs: OFFLINE_ARGS, viewport: VIEWPORT });
  const server = { stop: async () => undefined };
  const sampler = sampleCpu(profile);
  try {
    let page = await openPage(context, kind, blocked);
    const coldStart = now();
    Object.assign(server, await startServer(kind, model));
    const serverReady = now();
    await page.goto(server.url);
    const coldDrawn = await waitDrawn(page);
    const cold = { total: coldDrawn - coldStart, server: serverReady - coldStart, span: [coldStart, coldDrawn] };
    if (kind !== "mv") cold.timeline = await readTimeline(page);
    await page.close();
    page = await openPage(context, kind, blocked);
    const warmStart = now();
    await page.goto(server.url);
    const warmDrawn = await waitDrawn(page);
    const warm = { total: warmDrawn - warmStart, server: 0, span: [warmStart, warmDrawn] };
    if (kind !== "mv") warm.timeline = await readTimeline(page);
    const samples = sampler.stop();
    for (const load of [cold, warm]) {
      load.cpu = cpuBetween(samples, ...load.span);
      if (load.timeline) load.phaseCpu = phaseCpuOf(samples, load.timeline, cpuBetween);
    }
    return { cold, warm };
  } finally {
    sampler.stop();
    await server.stop();
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

const KINDS = process.env.QV_BASELINE ? ["ours", "base", "mv"] : ["ours", "mv"];

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

function loadAverage() {
  return fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
}

function printTable(results) {
  console.log(`\nTime to the first frame with the model drawn, 1280 x 800, median of ${RUNS} (ms)`);
  console.log("cold: fresh browser and profile, from starting the server; warm: a second load in the same profile, from navigation");
  const base = KINDS.includes("base");
  const row = (cells) => console.log(cells.map((c, i) => String(c)[i < 2 ? "padEnd" : "padStart"](i ? 6 : 16)).join("  "));
  row(["model", "load", "  qorin-vistel", ...(base ? ["     baseline"] : []), " model-viewer", "ratio"]);
  for (const model of MODELS) {
    for (const load of ["cold", "warm"]) {
      const med = (kind) => median(results[model][kind].map((r) => r[load].total));
      const ours = med("ours");
      const theirs = med("mv");
      row([model, load, ours.toFixed(0), ...(base ? [med("base").toFixed(0)] : []), theirs.toFixed(0), (ours / theirs).toFixed(2)]);
    }
  }
  console.log("ratio: qorin-vistel / model-viewer (below 1: ours is faster)");
}

async function main() {
  const binary = process.env.QV_BINARY ?? path.join(root, "build", "qorin-vistel");
  console.log(`binary ${binary}; Chromium ${process.env.CHROMIUM ?? "/usr/bin/chromium"}; load average at start ${loadAverage()}`);
  const results = Object.fromEntries(MODELS.map((m) => [m, Object.fromEntries(KINDS.map((k) => [k, []]))]));
  const blocked = [];
  for (let run = 0; run < RUNS; run++) {
    for (const model of MODELS) {
      const order = run % 2 ? [...KINDS].reverse() : KINDS;
      for (const kind of order) {
        const r = await measure(kind, path.join(root, "samples", model), blocked);
        results[model][kind].push(r);
        console.log(`run ${run + 1} ${model.padEnd(15)} ${kind.padEnd(4)} cold ${r.cold.total.toFixed(0).padStart(6)}  warm ${r.warm.total.toFixed(0).padStart(6)}  (load ${loadAverage()})`);
      }
    }
  }
  printTable(results);
  printPhases("qorin-vistel", MODELS, results, "ours", ourPhases, median);
  if (KINDS.includes("base")) printPhases("the baseline", MODELS, results, "base", ourPhases, median);
  printCpu(MODELS, results, KINDS, median);
  console.log(`\nload average at end ${loadAverage()}`);
  console.log(blocked.length ? `requests that failed or were blocked:\n  ${[...new Set(blocked)].join("\n  ")}` : "no request was blocked or failed");
}

await main();
