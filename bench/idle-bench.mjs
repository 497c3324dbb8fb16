// What a settled page costs while nobody touches it: the whole browser's CPU
// seconds over a quiet window, qorin-vistel's model page beside
// @google/model-viewer's page on the same model and a blank page, each in a
// fresh headless Chromium at 1280 x 800, interleaved over the rounds.
//   node bench/idle-bench.mjs [MODEL.glb]
//   (env: QV_BINARY, QV_BASELINE, BENCH_RUNS=3, BENCH_SETTLE_S=10, BENCH_WINDOW_S=15)
// QV_BASELINE=path/to/older/qorin-vistel adds that build's page, to show a
// change before and after under the same load.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import { launchPersistentContext } from "../viewer/test/renderer.mjs";
import { startServer } from "./page-servers.mjs";
import { cpuSeconds } from "./process-cpu.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "..");
const MODEL = path.resolve(process.argv[2] ?? path.join(root, "samples", "board.glb"));
const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const SETTLE_MS = Number(process.env.BENCH_SETTLE_S ?? 10) * 1000;
const WINDOW_MS = Number(process.env.BENCH_WINDOW_S ?? 15) * 1000;
const LOAD_TIMEOUT = 300_000;
const VIEWPORT = { width: 1280, height: 800 };
const IDLE_GOAL = 0.05; // CPU-s per second above the blank page

const KINDS = ["ours", ...(process.env.QV_BASELINE ? ["base"] : []), "mv", "blank"];
const LABELS = { ours: "qorin-vistel", base: "baseline", mv: "model-viewer", blank: "blank page" };
const PROCESS_KINDS = ["browser", "renderer", "gpu", "other"];
const drawsFrames = (kind) => kind === "ours" || kind === "base";

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

const total = (cpu) => PROCESS_KINDS.reduce((sum, k) => sum + cpu[k], 0);

function loadAverage() {
  return fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
}

// Runs in the model-viewer page before its own scripts: `load` does not
// bubble, so it is caught on the way down.
function watchModelViewerLoad() {
  document.addEventListener("load", (e) => {
    if (e.target.tagName === "MODEL-VIEWER") window.__benchLoaded = true;
  }, true);
}

// Our page has settled in shape once the model is shown and the view cube,
// which waits for the first picture, has its own scene.
function ourPageBuilt() {
  const overlay = document.getElementById("status-overlay");
  const engine = window.__vistel?.viewer?.getEngine?.();
  return Boolean(engine && overlay?.classList.contains("hidden") &&
    !document.getElementById("babylonjsLoadingDiv") && engine.scenes.length === 2);
}

async function waitBuilt(page, kind) {
  const until = kind === "mv" ? () => window.__benchLoaded === true : ourPageBuilt;
  try {
    await page.waitForFunction(until, null, { timeout: LOAD_TIMEOUT, polling: 100 });
  } catch (error) {
    const status = await page.evaluate(() => document.getElementById("status-text")?.textContent).catch(() => null);
    throw new Error(`${LABELS[kind]} never settled${status ? ` (status: ${status})` : ""}: ${error.message}`);
  }
}

function countFrames(page) {
  return page.evaluate(() => {
    window.__benchFrames = 0;
    window.__vistel.viewer.getScene().onAfterRenderObservable.add(() => { window.__benchFrames++; });
  });
}

// The quiet window itself: CPU by process kind over it, and the frames our
// viewer drew meanwhile.
async function measureWindow(page, kind, profile) {
  if (drawsFrames(kind)) await countFrames(page);
  const before = cpuSeconds(profile);
  // A browser that has opened a page has spent CPU: zero means its processes were not found.
  if (total(before) === 0) throw new Error(`no Chromium process found for the profile ${profile}`);
  const start = performance.now();
  await sleep(WINDOW_MS);
  const after = cpuSeconds(profile);
  const seconds = (performance.now() - start) / 1000;
  const frames = drawsFrames(kind) ? await page.evaluate(() => window.__benchFrames) : null;
  const cpu = Object.fromEntries(PROCESS_KINDS.map((k) => [k, after[k] - before[k]]));
  return { cpu, total: total(cpu), perSecond: total(cpu) / seconds, frames };
}

function watchProblems(page, kind, problems) {
  page.on("requestfailed", (r) => problems.push(`${LABELS[kind]}: ${r.url().slice(0, 100)} (${r.failure()?.errorText})`));
  page.on("pageerror", (e) => problems.push(`${LABELS[kind]}: page error ${e.message}`));
}

// One side: a fresh browser and profile, its page loaded and settled, then the window.
async function measureSide(kind, problems) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "qv-idle-bench-"));
  const context = await launchPersistentContext(profile, { viewport: VIEWPORT });
  let server = null;
  try {
    // The profile's own first tab, so every side has exactly one.
    const page = context.pages()[0] ?? await context.newPage();
    watchProblems(page, kind, problems);
    if (kind === "mv") await page.addInitScript(watchModelViewerLoad);
    if (kind !== "blank") {
      server = await startServer(kind, MODEL);
      await page.goto(server.url);
      await waitBuilt(page, kind);
    } else {
      await page.goto("about:blank");
    }
    await sleep(SETTLE_MS); // deferred work (shadow map growth, skybox, fonts) is over
    return await measureWindow(page, kind, profile);
  } finally {
    await context.close(); // first, so the page's polls do not fail against a stopped server
    await server?.stop();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

function printTable(results) {
  const blank = median(results.blank.map((r) => r.perSecond));
  console.log(`\nIdle, settled page: the whole browser's CPU over ${WINDOW_MS / 1000} s after ${SETTLE_MS / 1000} s of settling, 1280 x 800, median of ${RUNS}`);
  const row = (cells) => console.log(cells.map((c, i) => String(c)[i ? "padStart" : "padEnd"](i ? 12 : 14)).join(""));
  row(["side", "CPU-s", "per s", "above blank", ...PROCESS_KINDS, "frames"]);
  for (const kind of KINDS) {
    const runs = results[kind];
    const perSecond = median(runs.map((r) => r.perSecond));
    const byKind = PROCESS_KINDS.map((k) => median(runs.map((r) => r.cpu[k])).toFixed(2));
    const frames = drawsFrames(kind) ? median(runs.map((r) => r.frames)).toFixed(0) : "-";
    row([LABELS[kind], median(runs.map((r) => r.total)).toFixed(2), perSecond.toFixed(3),
      (perSecond - blank).toFixed(3), ...byKind, frames]);
  }
  console.log("CPU-s: all of the browser's processes; per s: over the measured window; frames: drawn by our viewer in the window");
}

function printGoals(results) {
  const perSecond = (kind) => median(results[kind].map((r) => r.perSecond));
  const above = perSecond("ours") - perSecond("blank");
  const verdict = (met) => (met ? "met" : "NOT met");
  console.log(`\ngoal: idle costs at most ${IDLE_GOAL} CPU-s per second above the blank page: ` +
    `${above.toFixed(3)} -> ${verdict(above <= IDLE_GOAL)}`);
  console.log(`goal: less than model-viewer's page: ${perSecond("ours").toFixed(3)} vs ` +
    `${perSecond("mv").toFixed(3)} CPU-s per second -> ${verdict(perSecond("ours") < perSecond("mv"))}`);
}

// The rounds take minutes and the program may be rebuilt meanwhile: every
// round runs a copy taken now, so one median never mixes two builds.
function pinBinaries(dir) {
  process.env.QV_BINARY ??= path.join(root, "build", "qorin-vistel");
  for (const name of ["QV_BINARY", "QV_BASELINE"].filter((n) => process.env[n])) {
    const original = path.resolve(process.env[name]);
    const copy = path.join(dir, name);
    fs.copyFileSync(original, copy);
    fs.chmodSync(copy, 0o755);
    process.env[name] = copy;
    console.log(`${name} ${original} (built ${fs.statSync(original).mtime.toISOString()})`);
  }
}

async function main() {
  console.log(`model ${MODEL}; Chromium ${process.env.CHROMIUM ?? "/usr/bin/chromium"}; load average at start ${loadAverage()}`);
  const results = Object.fromEntries(KINDS.map((k) => [k, []]));
  const problems = [];
  for (let run = 0; run < RUNS; run++) {
    const order = run % 2 ? [...KINDS].reverse() : KINDS;
    for (const kind of order) {
      const r = await measureSide(kind, problems);
      results[kind].push(r);
      const frames = r.frames === null ? "" : `  frames ${r.frames}`;
      console.log(`round ${run + 1} ${LABELS[kind].padEnd(13)} ${r.total.toFixed(2).padStart(6)} CPU-s` +
        `  (renderer ${r.cpu.renderer.toFixed(2)}, gpu ${r.cpu.gpu.toFixed(2)}, browser ${r.cpu.browser.toFixed(2)})` +
        `${frames}  (load ${loadAverage()})`);
    }
  }
  printTable(results);
  printGoals(results);
  console.log(`\nload average at end ${loadAverage()}`);
  console.log(problems.length ? `requests that failed and page errors:\n  ${[...new Set(problems)].join("\n  ")}` : "no request failed, no page error");
}

const pinned = fs.mkdtempSync(path.join(os.tmpdir(), "qv-idle-bench-bin-"));
try {
  pinBinaries(pinned);
  await main();
} finally {
  fs.rmSync(pinned, { recursive: true, force: true });
}
