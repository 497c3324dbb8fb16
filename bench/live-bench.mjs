// Live reload: from the end of a file write to the new model drawn on an
// open page, split into the watcher's settle time (until api/events shows
// the new revision), the page's poll, and the model's own load and first
// frame. Snapshot: a 1280 x 800 PNG from the open page through the command.
// One page at 1280 x 800 in Debian's Chromium (SwiftShader, no GPU).
import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { binary, launchBrowser, openPage, repoDir, startPreview } from "../web/test/harness.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const MODELS = ["box.glb", "board.glb"].map((name) => fs.readFileSync(path.join(repoDir, "samples", name)));

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return `median ${median.toFixed(0).padStart(6)} ms   min ${sorted[0].toFixed(0).padStart(6)}   max ${sorted.at(-1).toFixed(0).padStart(6)}`;
}

// Records, in the page, when each reload started and when its first frame was drawn (epoch ms).
function instrument(page) {
  return page.evaluate(() => {
    window.__reloads = [];
    const viewer = window.__vistel.viewer;
    const scene = viewer.getScene();
    const reload = viewer.reloadModel;
    viewer.reloadModel = async (url) => {
      const start = performance.timeOrigin + performance.now();
      const info = await reload(url);
      const loaded = performance.timeOrigin + performance.now();
      scene.onAfterRenderObservable.addOnce(() =>
        window.__reloads.push({ start, loaded, drawn: performance.timeOrigin + performance.now() }));
      return info;
    };
  });
}

async function revisionAfter(url, revision) {
  for (;;) {
    const body = await (await fetch(`${url}api/events`, { cache: "no-store" })).json();
    if (body.revision > revision) return body.revision;
    await sleep(5);
  }
}

async function reloadRuns(file, preview, page) {
  const rows = { settle: [], poll: [], load: [], total: [] };
  let revision = (await (await fetch(`${preview.url}api/events`)).json()).revision;
  for (let i = 0; i < RUNS; i++) {
    const seen = await page.evaluate(() => window.__reloads.length);
    const tmp = `${file}.part`;
    fs.writeFileSync(tmp, MODELS[(i + 1) % 2]);
    fs.renameSync(tmp, file);
    const written = Date.now();
    revision = await revisionAfter(preview.url, revision);
    const settled = Date.now();
    await page.waitForFunction((n) => window.__reloads.length > n, seen, { timeout: 120_000 });
    const run = await page.evaluate(() => window.__reloads.at(-1));
    rows.settle.push(settled - written);
    rows.poll.push(run.start - settled);
    rows.load.push(run.drawn - run.start);
    rows.total.push(run.drawn - written);
    await sleep(1500); // let the page settle before the next write
  }
  return rows;
}

// Asynchronous on purpose: the page's requests pass through this process
// (Playwright's routes), so a blocked event loop would stall the page.
async function snapshotRuns(preview, dir) {
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    const start = process.hrtime.bigint();
    await promisify(execFile)(binary, ["snapshot", path.join(dir, "shot.png"), "--port", String(preview.port),
      "--width", "1280", "--height", "800", "--view", i % 2 ? "top" : "iso"]);
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return times;
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-live-bench-"));
const file = path.join(dir, "model.glb");
fs.writeFileSync(file, MODELS[0]);
const browser = await launchBrowser();
const preview = await startPreview(file);
try {
  const page = await openPage(browser, preview.url, {
    waitUntil: "domcontentloaded",
    prepare: (p) => p.route("https://**", (route) => route.abort()),
  });
  await page.waitForFunction(() => window.__vistel && !document.getElementById("babylonjsLoadingDiv"), null,
    { timeout: 240_000 });
  await sleep(3000);
  await instrument(page);
  console.log(`live reload, ${RUNS} writes alternating samples/box.glb and samples/board.glb (rename over):`);
  const rows = await reloadRuns(file, preview, page);
  console.log(`  write -> revision (watch, settle)   ${summary(rows.settle)}`);
  console.log(`  revision -> page starts reload      ${summary(rows.poll)}`);
  console.log(`  model load and first frame          ${summary(rows.load)}`);
  console.log(`  write -> new model drawn            ${summary(rows.total)}`);
  console.log(`snapshot, ${RUNS} runs of a 1280 x 800 PNG (iso and top alternating), command start to file:`);
  console.log(`  qorin-vistel snapshot               ${summary(await snapshotRuns(preview, dir))}`);
  console.log(`load average now: ${os.loadavg().map((l) => l.toFixed(1)).join(" ")} on ${os.cpus().length} cores`);
} finally {
  await browser.close();
  await preview.stop();
  fs.rmSync(dir, { recursive: true, force: true });
}
