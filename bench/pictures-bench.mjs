// How soon an assistant sees a model, beside f3d's whole process rendering
// the same file to a PNG (`xvfb-run -a f3d MODEL --output OUT --resolution
// 1280,800`), on the board sample and a made-up engine of 415,000
// triangles, all at 1280x800 and in the same run:
//   - the first shell `snapshot OUT FILE`, no renderer running (cold; goal at most 3x f3d),
//   - a later shell call, drawn by the kept renderer (goal at most 0.5x),
//   - a second and later MCP `snapshot` of the file in one session (goal at most 0.25x),
//   - `snapshot OUT --port` of a page open in a browser (goal at most 0.5x).
// Then where the cold call's time goes: Chromium alone, the one-run road's
// stages, and a fresh page's own marks (script, engine, model, first
// frame, shadow map) with a picture's stages (ready, draw, read, encode).
// Run it pinned to the cores users have: bench/pictures-bench.sh does.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Client } from "../web/node_modules/@modelcontextprotocol/sdk/dist/esm/client/index.js";
import { StdioClientTransport } from "../web/node_modules/@modelcontextprotocol/sdk/dist/esm/client/stdio.js";
import { binary, launchBrowser, openPage, pageSettled, repoDir, startPreview } from "../web/test/harness.mjs";
import { engineModel } from "./make-engine-model.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const WIDTH = 1280;
const HEIGHT = 800;
const SIZE = ["--width", String(WIDTH), "--height", String(HEIGHT)];

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${Math.round(value)} ms`.padStart(8);
const spread = (values) => `${ms(median(values))} (${values.map((v) => Math.round(v)).join(", ")})`;

function run(command, args, env = process.env) {
  return new Promise((resolve, reject) => {
    const start = performance.now();
    const startedAt = Date.now();
    const child = spawn(command, args, { env, stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    child.once("exit", (code) => {
      const took = performance.now() - start;
      if (code !== 0) reject(new Error(`${command} ${args.join(" ")}: status ${code}\n${stderr}`));
      else resolve({ ms: took, stderr, startedAt });
    });
  });
}

/** A private runtime folder (the kept renderer's socket) and TMPDIR. */
function privateDirs(root, name) {
  const dir = fs.mkdtempSync(path.join(root, `${name}-`));
  fs.mkdirSync(path.join(dir, "run"), { mode: 0o700 });
  fs.mkdirSync(path.join(dir, "tmp"));
  return { ...process.env, XDG_RUNTIME_DIR: path.join(dir, "run"), TMPDIR: path.join(dir, "tmp") };
}

async function f3d(model, dir) {
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    times.push((await run("xvfb-run", ["-a", "f3d", model, "--output", path.join(dir, "f3d.png"), "--resolution", `${WIDTH},${HEIGHT}`])).ms);
  }
  return times;
}

// Each round starts a renderer of its own (a new runtime folder), then asks it again.
async function shellCalls(model, dir) {
  const cold = [];
  const kept = [];
  for (let i = 0; i < RUNS; i++) {
    const env = { ...privateDirs(dir, "shell"), QORIN_VISTEL_KEEP_RENDERER: "300" };
    const out = path.join(env.TMPDIR, "shot.png");
    cold.push((await run(binary, ["snapshot", out, model, ...SIZE], env)).ms);
    kept.push((await run(binary, ["snapshot", out, model, ...SIZE], env)).ms);
    kept.push((await run(binary, ["snapshot", out, model, ...SIZE], env)).ms);
    await run(binary, ["stop", "--all"], env).catch(() => undefined);
  }
  return { cold, kept };
}

async function mcpCalls(model, dir) {
  const env = privateDirs(dir, "mcp");
  const transport = new StdioClientTransport({ command: binary, args: ["mcp"], env, stderr: "ignore" });
  const client = new Client({ name: "pictures-bench", version: "1" });
  await client.connect(transport);
  const call = async () => {
    const start = performance.now();
    const result = await client.callTool({ name: "snapshot", arguments: { file: model, width: WIDTH, height: HEIGHT, image_side: WIDTH } },
      undefined, { timeout: 180000 });
    if (result.isError) throw new Error(result.content[0].text);
    return { ms: performance.now() - start, text: result.content[0].text };
  };
  const first = await call();
  const warm = [];
  for (let i = 0; i < RUNS; i++) warm.push((await call()).ms);
  await client.close();
  return { first: first.ms, warm, text: first.text };
}

// The page's own marks and measures, from navigation start.
function pageEntries(page) {
  return page.evaluate(() => {
    const out = {};
    for (const entry of performance.getEntries()) {
      if (!entry.name.startsWith("qorin:")) continue;
      const name = entry.name.slice(6);
      if (entry.entryType === "mark") out[name] ??= entry.startTime;
      if (entry.entryType === "measure") (out[name] ??= []).push(entry.duration);
    }
    return out;
  });
}

async function openPageCalls(browser, model) {
  const preview = await startPreview(model);
  try {
    const page = await openPage(browser, preview.url);
    await pageSettled(page, 300_000);
    const load = await pageEntries(page);
    const times = [];
    const stages = {};
    for (let i = 0; i < RUNS; i++) {
      await page.evaluate(() => performance.clearMeasures());
      times.push((await run(binary, ["snapshot", path.join(os.tmpdir(), `qv-bench-${process.pid}.png`), "--port", String(preview.port), ...SIZE])).ms);
      const measured = await pageEntries(page);
      for (const [name, values] of Object.entries(measured)) {
        if (name.startsWith("snapshot-") && Array.isArray(values)) (stages[name.slice(9)] ??= []).push(values.reduce((a, b) => a + b, 0));
      }
    }
    await page.context().close();
    return { times, stages, load };
  } finally {
    await preview.stop();
  }
}

async function oneRunStages(model, dir) {
  const rows = { total: [], poll: [], picture: [], end: [] };
  for (let i = 0; i < RUNS; i++) {
    const env = { ...privateDirs(dir, "one"), QORIN_VISTEL_KEEP_RENDERER: "0", QORIN_VISTEL_TIMING: "1" };
    const { ms: total, stderr, startedAt } = await run(binary, ["snapshot", path.join(env.TMPDIR, "one.png"), model, ...SIZE], env);
    const note = (name) => Number(stderr.match(new RegExp(`\\[timing\\] ${name} (\\d+)`))?.[1] ?? NaN) - startedAt;
    rows.total.push(total);
    rows.poll.push(note("page-polling"));
    rows.picture.push(note("picture") - note("page-polling"));
    rows.end.push(total - note("picture"));
  }
  return rows;
}

async function chromiumAlone(dir) {
  const times = [];
  const flags = ["--use-gl=angle", "--use-angle=gl-egl", "--ignore-gpu-blocklist"];
  for (let i = 0; i < RUNS; i++) {
    const profile = fs.mkdtempSync(path.join(dir, "profile-"));
    const args = ["--headless", `--user-data-dir=${profile}`, "--no-first-run", ...flags, "--dump-dom", "about:blank"];
    if (process.getuid?.() === 0) args.unshift("--no-sandbox");
    times.push((await run("chromium", args)).ms);
  }
  return times;
}

function goal(label, values, peer, limit) {
  const ratio = median(values) / peer;
  const verdict = ratio <= limit ? "met" : "not met";
  console.log(`    ${label.padEnd(44)} ${spread(values)}   ${ratio.toFixed(2)}x f3d (goal at most ${limit}x: ${verdict})`);
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "qv-pictures-bench-"));
const engine = engineModel();
const models = [
  { about: "samples/board.glb", file: path.join(repoDir, "samples", "board.glb") },
  { about: `made-up engine, ${engine.triangles} triangles`, file: path.join(dir, "engine.glb") },
];
fs.writeFileSync(models[1].file, engine.glb);
const affinity = await run("taskset", ["-cp", String(process.pid)]).then(() => "").catch(() => "");
const browser = await launchBrowser();
try {
  const renderer = await browser.newPage().then(async (page) => {
    const name = await page.evaluate(() => {
      const gl = document.createElement("canvas").getContext("webgl2");
      const info = gl?.getExtension("WEBGL_debug_renderer_info");
      return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : "no WebGL2";
    });
    await page.close();
    return name;
  });
  console.log(`pictures at ${WIDTH}x${HEIGHT}, median of ${RUNS} (then each), ${os.cpus().length} cores visible${affinity}, load ${os.loadavg()[0].toFixed(1)}`);
  console.log(`  the open page's browser draws with: ${renderer}`);
  for (const model of models) {
    const peerTimes = await f3d(model.file, dir);
    const peer = median(peerTimes);
    const shell = await shellCalls(model.file, dir);
    const mcp = await mcpCalls(model.file, dir);
    const open = await openPageCalls(browser, model.file);
    console.log(`  ${model.about}`);
    console.log(`    ${"f3d --output (xvfb-run, whole process)".padEnd(44)} ${spread(peerTimes)}`);
    goal("shell snapshot OUT FILE, first call (cold)", shell.cold, peer, 3);
    goal("shell snapshot OUT FILE, later call (kept)", shell.kept, peer, 0.5);
    goal("mcp snapshot, second and later calls", mcp.warm, peer, 0.25);
    goal("snapshot --port of an open page", open.times, peer, 0.5);
    console.log(`    mcp first call ${ms(mcp.first)}; it says: ${mcp.text.replace(/\n/g, " ").slice(0, 160)}`);
    const stages = Object.entries(open.stages).map(([name, values]) => `${name} ${Math.round(median(values))}`).join(", ");
    console.log(`    open page's picture, ms: ${stages}`);

    // Where the cold call's time goes.
    const one = await oneRunStages(model.file, dir);
    console.log(`    cold, where it goes (one-run road, QORIN_VISTEL_KEEP_RENDERER=0): whole ${ms(median(one.total))}`);
    console.log(`      command start to the page's first poll ${ms(median(one.poll))}   (browser start, page, viewer script)`);
    console.log(`      first poll to picture                  ${ms(median(one.picture))}   (model, shaders, shadow map, drawing, PNG)`);
    console.log(`      picture to process end                 ${ms(median(one.end))}   (browser stopped, files removed, PNG written)`);
    const load = open.load;
    const mark = (name) => (typeof load[name] === "number" ? `${Math.round(load[name])}` : "-");
    const shadow = (load["shadow-map"] ?? []).map((d) => Math.round(d)).join("+") || "-";
    console.log(`      a fresh page, ms from navigation: viewer mounted ${mark("mount")}, engine ${mark("engine-created")}, ` +
      `model imported ${mark("model-imported")}, scene ready ${mark("scene-ready")}, first picture ${mark("first-picture-shown")}; shadow map draws ${shadow} ms`);
  }
  console.log(`  Chromium alone, started headless on a blank page until it ends: ${spread(await chromiumAlone(dir))}`);
} finally {
  await browser.close();
  fs.rmSync(dir, { recursive: true, force: true });
}
