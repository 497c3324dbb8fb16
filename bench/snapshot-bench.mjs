// A snapshot of an open, settled page, `qorin-vistel snapshot OUT.png` from
// command start to file, beside f3d's whole process rendering the same model
// to a PNG (`xvfb-run -a f3d MODEL --output OUT --resolution 1280,800`), on
// the board sample and on a made-up engine of about 400,000 triangles. One
// page at 1280 x 800 in Debian's Chromium (SwiftShader, no GPU). Where the
// page's time goes comes from its own performance measures.
//   SNAPSHOT_BENCH_KEEP=DIR keeps each model's last picture as DIR/NAME.png
import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { binary, launchBrowser, openPage, repoDir, startPreview } from "../web/test/harness.mjs";
import { engineModel } from "./make-engine-model.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const KEEP = process.env.SNAPSHOT_BENCH_KEEP;
const WIDTH = 1280;
const HEIGHT = 800;
const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(0).padStart(6)} ms`;
const spread = (values) => `${ms(median(values))}  (min ${Math.min(...values).toFixed(0)}, max ${Math.max(...values).toFixed(0)})`;

// Records when the page polls api/events, to show how long it went without.
function recordPolls(page) {
  return page.addInitScript(() => {
    window.__polls = [];
    const original = window.fetch;
    window.fetch = (input, init) => {
      if (String(input).includes("api/events")) window.__polls.push(performance.timeOrigin + performance.now());
      return original(input, init);
    };
  });
}

// Settled: the model is drawn, the shadow map has grown and the page has
// had a moment with nothing new to do.
async function settledPage(browser, url) {
  const page = await openPage(browser, url, {
    waitUntil: "domcontentloaded",
    // No routes: with one, every request of the page would pass through this process.
    prepare: (p) => recordPolls(p),
  });
  await page.waitForFunction(() => window.__vistel && !document.getElementById("babylonjsLoadingDiv") &&
    window.__vistel.viewer.getShadowGenerator()?.mapSize === 8192, null, { timeout: 300_000 });
  await sleep(3000);
  return page;
}

// The page's own measures of one snapshot, named qorin:snapshot-*, and
// when (wall clock) the page began on it and sent it.
function pageMeasures(page) {
  return page.evaluate(() => {
    const out = {};
    let heard = NaN;
    let sent = NaN;
    for (const entry of performance.getEntriesByType("measure")) {
      if (!entry.name.startsWith("qorin:snapshot-")) continue;
      out[entry.name.slice(15)] = entry.duration;
      if (entry.name === "qorin:snapshot-wait") heard = performance.timeOrigin + entry.startTime;
      if (entry.name === "qorin:snapshot-send") sent = performance.timeOrigin + entry.startTime + entry.duration;
    }
    performance.clearMeasures();
    return { stages: out, heard, sent };
  });
}

async function longestPollGap(page, from, to) {
  const polls = await page.evaluate(() => window.__polls);
  const times = [from, ...polls.filter((t) => t > from && t < to), to];
  return Math.max(...times.slice(1).map((t, i) => t - times[i]));
}

// The page's render loop stopped, as a page that draws on demand has it once settled.
function stopFrames(page) {
  return page.evaluate(() => {
    const engine = window.__vistel.viewer.getEngine();
    window.__loops = [...engine.activeRenderLoops];
    engine.stopRenderLoop();
  });
}

function restartFrames(page) {
  return page.evaluate(() => {
    const engine = window.__vistel.viewer.getEngine();
    for (const loop of window.__loops) engine.runRenderLoop(loop);
  });
}

async function snapshotRuns(page, preview, out) {
  const rows = { total: [], gap: [], heard: [], written: [], failures: [] };
  const stages = {};
  for (let i = 0; i < RUNS; i++) {
    await pageMeasures(page);
    const start = Date.now();
    // A failure (at the command's minute) counts with its time, and is told.
    await run(binary, ["snapshot", out, "--port", String(preview.port), "--width", String(WIDTH),
      "--height", String(HEIGHT)]).catch((error) => rows.failures.push(error.stderr.trim()));
    const end = Date.now();
    rows.total.push(end - start);
    rows.gap.push(await longestPollGap(page, start, end));
    const measured = await pageMeasures(page);
    rows.heard.push(measured.heard - start);
    rows.written.push(end - measured.sent);
    for (const [stage, duration] of Object.entries(measured.stages)) (stages[stage] ??= []).push(duration);
  }
  return { ...rows, stages };
}

async function ourSnapshots(browser, model, name, dir) {
  const preview = await startPreview(model);
  try {
    const page = await settledPage(browser, preview.url);
    const out = path.join(dir, `${name}.png`);
    const drawing = await snapshotRuns(page, preview, out);
    if (KEEP) fs.copyFileSync(out, path.join(KEEP, `${name}.png`));
    await stopFrames(page);
    const quiet = await snapshotRuns(page, preview, out);
    await restartFrames(page);
    await page.context().close();
    return { drawing, quiet };
  } finally {
    await preview.stop();
  }
}

function printRuns(title, runs, peer) {
  console.log(`    qorin-vistel snapshot, ${title}`);
  console.log(`      command start to file        ${spread(runs.total)}   ${(median(runs.total) / median(peer)).toFixed(2)}x f3d (goal: at most 0.25x)`);
  console.log(`      longest gap between polls    ${ms(median(runs.gap))}`);
  for (const failure of runs.failures) console.log(`      failed: ${failure}`);
  console.log(`      command start to page begins     ${spread(runs.heard)}   (process, ask, held poll answered)`);
  for (const [stage, values] of Object.entries(runs.stages)) console.log(`      page: ${stage.padEnd(22)} ${spread(values)}`);
  console.log(`      page sent to file written      ${spread(runs.written)}   (collect answered, file, process end)`);
}

async function f3dRuns(model, dir) {
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    const start = Date.now();
    await run("xvfb-run", ["-a", "f3d", model, "--output", path.join(dir, "f3d.png"), "--resolution", `${WIDTH},${HEIGHT}`]);
    times.push(Date.now() - start);
  }
  return times;
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-snapshot-bench-"));
const engine = engineModel();
const models = [
  { name: "board", file: path.join(repoDir, "samples", "board.glb"), about: "samples/board.glb" },
  { name: "engine", file: path.join(dir, "engine.glb"), about: `made-up engine, ${engine.triangles} triangles` },
];
fs.writeFileSync(models[1].file, engine.glb);
if (KEEP) fs.mkdirSync(KEEP, { recursive: true });
const browser = await launchBrowser();
try {
  console.log(`snapshot, ${WIDTH} x ${HEIGHT}, median of ${RUNS}, command start to file written:`);
  for (const model of models) {
    const ours = await ourSnapshots(browser, model.file, model.name, dir);
    const peer = await f3dRuns(model.file, dir);
    console.log(`  ${model.about}`);
    console.log(`    f3d (xvfb-run, whole process)  ${spread(peer)}`);
    printRuns("page drawing its own frames all along", ours.drawing, peer);
    printRuns("page drawing no frames of its own (settled, drawn on demand)", ours.quiet, peer);
  }
  console.log(`load average now: ${os.loadavg().map((l) => l.toFixed(1)).join(" ")} on ${os.cpus().length} cores`);
} finally {
  await browser.close();
  fs.rmSync(dir, { recursive: true, force: true });
}
