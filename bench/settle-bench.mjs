// How a page answers while it settles after its first picture: every
// main-thread task of 50 ms or more in a window that starts at the first
// picture, qorin-vistel's model page beside @google/model-viewer's showing
// the same model, in one browser. On ours, a second run toggles the axes
// from the shell every 400 ms meanwhile and notes how long each took to show.
// QV_BASELINE names another build of the program (main's, say) measured in
// the same run, interleaved with this one.
//   node bench/settle-bench.mjs     (env: QV_BINARY, QV_BASELINE, BENCH_RUNS=3, BENCH_MODELS=board.glb, BENCH_WINDOW_S=20)
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser } from "../viewer/test/renderer.mjs";
import { startServer } from "./page-servers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const MODELS = (process.env.BENCH_MODELS ?? "board.glb").split(",");
const WINDOW_MS = Number(process.env.BENCH_WINDOW_S ?? 20) * 1000;
const LIMIT = 300_000;
const LONG = 500;

// Runs before the page's own scripts: keeps every long task and notes the
// first frame drawn with the model shown.
function observe(kind) {
  window.__longTasks = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__longTasks.push({ start: e.startTime, duration: e.duration });
  }).observe({ type: "longtask", buffered: true });
  const seen = { load: false, visible: false };
  document.addEventListener("load", (e) => { if (e.target.tagName === "MODEL-VIEWER") seen.load = true; }, true);
  document.addEventListener("model-visibility", (e) => { if (e.detail?.visible) seen.visible = true; }, true);
  const ours = () => {
    const overlay = document.getElementById("status-overlay");
    const scene = window.__vistel?.viewer?.getScene?.();
    return overlay?.classList.contains("hidden") && scene?.isReady();
  };
  const shown = kind === "mv" ? () => seen.load && seen.visible : ours;
  const poll = () => {
    if (!shown()) return requestAnimationFrame(poll);
    requestAnimationFrame(() => { window.__firstPicture = performance.now(); });
  };
  requestAnimationFrame(poll);
}

const resting = () => {
  const engine = window.__vistel.viewer.getEngine();
  return engine.scenes.length === 2 && engine.activeRenderLoops.length === 0;
};

// Toggles the axes from outside every 400 ms for the window, and notes how
// long each took to show in the toolbar.
async function toggleAnswers(page, url, until) {
  const answers = [];
  for (let on = false; Date.now() < until; ) {
    on = !on;
    const asked = Date.now();
    await fetch(`${url}api/toggle?name=axes&on=${on}`, { method: "POST" });
    await page.waitForFunction((want) => document.getElementById("btn-axes")?.getAttribute("aria-pressed") === String(want),
      on, { timeout: LIMIT, polling: 20 });
    answers.push(Date.now() - asked);
    await new Promise((r) => setTimeout(r, 400));
  }
  return answers;
}

async function run(browser, kind, model, toggling) {
  const server = await startServer(kind, path.join(here, "..", "samples", model));
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.addInitScript(observe, kind);
  try {
    await page.goto(server.url);
    await page.waitForFunction(() => window.__firstPicture, null, { timeout: LIMIT, polling: 50 });
    const until = Date.now() + WINDOW_MS;
    const toggles = toggling ? await toggleAnswers(page, server.url, until) : [];
    let rested = null;
    if (kind !== "mv") {
      await page.waitForFunction(resting, null, { timeout: LIMIT, polling: 100 });
      rested = await page.evaluate(() => performance.now() - window.__firstPicture);
    }
    await new Promise((r) => setTimeout(r, Math.max(0, until - Date.now())));
    const tasks = await page.evaluate((windowMs) => window.__longTasks
      .filter((t) => t.start + t.duration > window.__firstPicture && t.start < window.__firstPicture + windowMs)
      .map((t) => ({ at: t.start - window.__firstPicture, duration: t.duration })), WINDOW_MS);
    return { tasks, rested, toggles };
  } finally {
    await context.close();
    await server.stop();
  }
}

const fmt = (n) => (n === null ? "-" : Math.round(n).toLocaleString("en-US"));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)] ?? null;

const SIDES = [["qorin-vistel", "ours", false], ["qorin-vistel, toggled", "ours", true],
  ...(process.env.QV_BASELINE ? [["baseline", "base", false], ["baseline, toggled", "base", true]] : []),
  ["model-viewer", "mv", false]];
const browser = await launchBrowser();
try {
  console.log(`main-thread tasks in the ${WINDOW_MS / 1000} s after the first picture, 1280 x 800 (ms)`);
  console.log(`load average ${os.loadavg().map((l) => l.toFixed(1)).join(" ")}`);
  console.log("model        side                    run  longest  over 500 ms  settled after  toggle shown (median / worst)");
  for (const model of MODELS) {
    for (let i = 1; i <= RUNS; i++) {
      for (const [name, kind, toggling] of SIDES) {
        const r = await run(browser, kind, model, toggling);
        const longest = Math.max(0, ...r.tasks.map((t) => t.duration));
        const over = r.tasks.filter((t) => t.duration > LONG).length;
        const toggles = toggling ? `${fmt(median(r.toggles))} / ${fmt(Math.max(...r.toggles))}` : "-";
        console.log(`${model.padEnd(12)} ${name.padEnd(22)} ${String(i).padStart(4)}  ${fmt(longest).padStart(7)}  ${String(over).padStart(11)}`
          + `  ${fmt(r.rested).padStart(13)}  ${toggles}`);
        console.log(`${"".padEnd(36)}tasks (start+length): ${r.tasks.map((t) => `${fmt(t.at)}+${fmt(t.duration)}`).join(" ")}`);
      }
    }
  }
} finally {
  await browser.close();
}
