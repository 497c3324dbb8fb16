// Cold `qorin-vistel snapshot OUT samples/board.glb` (whole process: private
// preview, headless Chromium, page, model, picture, stop) and a second
// picture in one `qorin-vistel mcp` session, and one more once its page has
// settled, beside f3d's whole process
// (`xvfb-run -a f3d MODEL --output OUT --resolution 1280,800`), all at
// 1280x800 and in the same run. Goals: cold at most f3d's time, the warm MCP
// picture at most 0.25x. Where the cold time goes: the browser alone
// (Chromium started headless on a blank page until it ends), then from the
// command's start to the page's first poll (browser start, page and viewer
// script), to the picture (model and drawing), to the end (stopping).
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Client } from "../web/node_modules/@modelcontextprotocol/sdk/dist/esm/client/index.js";
import { StdioClientTransport } from "../web/node_modules/@modelcontextprotocol/sdk/dist/esm/client/stdio.js";
import { chromiumArgs, rendererSetting } from "../viewer/test/renderer.mjs";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const binary = process.env.QV_BINARY ?? path.join(repo, "build", "qorin-vistel");
const model = path.join(repo, "samples", "board.glb");
const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const WIDTH = 1280;
const HEIGHT = 800;
const SETTLE_MS = 5000;

function run(command, args, env = process.env) {
  return new Promise((resolve, reject) => {
    const start = performance.now();
    const child = spawn(command, args, { env, stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    child.once("exit", (code) => {
      const ms = performance.now() - start;
      if (code !== 0) reject(new Error(`${command} ${args.join(" ")}: status ${code}\n${stderr}`));
      else resolve({ ms, stderr, startedAt: Date.now() - ms });
    });
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fmt = (ms) => `${(ms / 1000).toFixed(2)} s`;
const spread = (values) => `${fmt(median(values)).padStart(8)} (${values.map((v) => (v / 1000).toFixed(2)).join(", ")})`;

function timing(stderr, name) {
  const match = stderr.match(new RegExp(`\\[timing\\] ${name} (\\d+)`));
  return match ? Number(match[1]) : NaN;
}

async function browserAlone(dir) {
  const profile = fs.mkdtempSync(path.join(dir, "p-"));
  // The renderer the tests and benches draw with (a blank page needs no WebGL to tell).
  const kind = rendererSetting() === "swiftshader" ? "swiftshader" : "gl";
  const { ms } = await run("chromium", ["--headless", `--user-data-dir=${profile}`, ...chromiumArgs(kind), "--dump-dom", "about:blank"]);
  fs.rmSync(profile, { recursive: true, force: true });
  return ms;
}

async function coldSnapshot(dir) {
  // KEEP_RENDERER=0: the one run, browser and all, in the process timed.
  const env = { ...process.env, QORIN_VISTEL_TIMING: "1", TMPDIR: dir, QORIN_VISTEL_KEEP_RENDERER: "0" };
  const { ms, stderr, startedAt } = await run(binary, ["snapshot", path.join(dir, "cold.png"), model, "--width", String(WIDTH), "--height", String(HEIGHT)], env);
  const poll = timing(stderr, "page-polling") - startedAt;
  const picture = timing(stderr, "picture") - startedAt;
  return { ms, poll, picture };
}

async function mcpPictures(dir) {
  const transport = new StdioClientTransport({ command: binary, args: ["mcp"], env: { ...process.env, TMPDIR: dir, XDG_CACHE_HOME: dir }, stderr: "ignore" });
  const client = new Client({ name: "headless-bench", version: "1" });
  await client.connect(transport);
  const call = async (view) => {
    const start = performance.now();
    const result = await client.callTool({ name: "snapshot", arguments: { file: model, views: [view], width: WIDTH, height: HEIGHT, image_side: WIDTH } }, undefined, { timeout: 180000 });
    if (result.isError) throw new Error(result.content[0].text);
    return performance.now() - start;
  };
  const first = await call("iso");
  const second = await call("top");
  // An assistant looks at a picture before it asks for the next: by then
  // the page has settled (its full-size shadow map drawn, its view cube built).
  await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
  const later = await call("iso");
  await client.close();
  return { first, second, later };
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "qv-headless-bench-"));
try {
  const f3d = [], cold = [], browser = [], first = [], warm = [], settled = [];
  for (let i = 0; i < RUNS; i++) {
    f3d.push((await run("xvfb-run", ["-a", "f3d", model, "--output", path.join(dir, "f3d.png"), "--resolution", `${WIDTH},${HEIGHT}`])).ms);
    browser.push(await browserAlone(dir));
    cold.push(await coldSnapshot(dir));
    const mcp = await mcpPictures(dir);
    first.push(mcp.first);
    warm.push(mcp.second);
    settled.push(mcp.later);
  }
  const peer = median(f3d);
  const total = cold.map((c) => c.ms);
  console.log(`samples/board.glb at ${WIDTH}x${HEIGHT}, ${RUNS} runs (median, then each), load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} cores`);
  console.log(`  f3d --output (xvfb-run, whole process)      ${spread(f3d)}`);
  console.log(`  snapshot OUT FILE, cold (whole process)     ${spread(total)}   ${(median(total) / peer).toFixed(2)}x f3d (goal: at most 1x)`);
  console.log(`    where it goes: Chromium alone, start to end    ${spread(browser)}`);
  console.log(`                   command start to page's 1st poll ${spread(cold.map((c) => c.poll))}   (browser start, page, viewer script)`);
  console.log(`                   first poll to picture          ${spread(cold.map((c) => c.picture - c.poll))}   (model load, drawing, PNG)`);
  console.log(`                   picture to process end         ${spread(cold.map((c) => c.ms - c.picture))}   (browser stopped, files removed, PNG written)`);
  console.log(`  mcp: first picture of the file (cold)       ${spread(first)}`);
  console.log(`  mcp: second picture, same session (warm)    ${spread(warm)}   ${(median(warm) / peer).toFixed(2)}x f3d (goal: at most 0.25x)`);
  console.log(`  mcp: a picture ${SETTLE_MS / 1000} s later, page settled    ${spread(settled)}   ${(median(settled) / peer).toFixed(2)}x f3d`);
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
