// See renderer-bench.sh. Runs alternate between the two renderers, so a
// busy moment of the machine falls on both alike.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { PNG } from "../web/node_modules/pngjs/lib/png.js";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const binary = process.env.QV_BINARY ?? path.join(repo, "build", "qorin-vistel");
const model = path.join(repo, "samples", "board.glb");
const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const CPUS = process.env.BENCH_CPUS ?? "0,1";
const RENDERERS = ["gl", "swiftshader"];

function snapshot(renderer, out) {
  return new Promise((resolve, reject) => {
    const start = performance.now();
    const startedAt = Date.now();
    const child = spawn("taskset", ["-c", CPUS, binary, "snapshot", out, model, "--json"], {
      env: { ...process.env, QORIN_VISTEL_RENDERER: renderer, QORIN_VISTEL_TIMING: "1" },
      stdio: ["ignore", "pipe", "pipe"],
    });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (chunk) => (stdout += chunk));
    child.stderr.on("data", (chunk) => (stderr += chunk));
    child.once("exit", (code) => {
      const ms = performance.now() - start;
      if (code !== 0) reject(new Error(`snapshot on ${renderer}: status ${code}\n${stderr}`));
      else resolve({ ms, drawing: timing(stderr, "picture") - timing(stderr, "page-polling"), drawnBy: JSON.parse(stdout).renderer });
    });
  });
}

// A wall-clock note of the command's (QORIN_VISTEL_TIMING).
function timing(stderr, name) {
  const match = stderr.match(new RegExp(`\\[timing\\] ${name} (\\d+)`));
  return match ? Number(match[1]) : NaN;
}

// Pixels where any channel is more than `tolerance` (0-255) apart.
function differing(a, b, tolerance) {
  let count = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    for (let c = 0; c < 4; c++) {
      if (Math.abs(a.data[i + c] - b.data[i + c]) > tolerance) {
        count++;
        break;
      }
    }
  }
  return count;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fmt = (ms) => `${(ms / 1000).toFixed(2)} s`;
const spread = (values) => `${fmt(median(values)).padStart(8)} (${values.map((v) => (v / 1000).toFixed(2)).join(", ")})`;

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "qv-renderer-bench-"));
try {
  const times = { gl: [], swiftshader: [] };
  const drawing = { gl: [], swiftshader: [] };
  const drawnBy = {};
  for (let i = 0; i < RUNS; i++) {
    for (const renderer of RENDERERS) {
      const run = await snapshot(renderer, path.join(dir, `${renderer}.png`));
      times[renderer].push(run.ms);
      drawing[renderer].push(run.drawing);
      drawnBy[renderer] = run.drawnBy;
    }
  }
  const [gl, sw] = RENDERERS.map((r) => PNG.sync.read(fs.readFileSync(path.join(dir, `${r}.png`))));
  const pixels = gl.width * gl.height;
  const share = (n) => `${n} (${((100 * n) / pixels).toFixed(3)}%)`;
  console.log(`samples/board.glb at ${gl.width}x${gl.height}, cold, taskset -c ${CPUS}, ${RUNS} runs each (median, then each), load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} cores`);
  console.log(`  swiftshader  ${spread(times.swiftshader)}   ${drawnBy.swiftshader}`);
  console.log(`  gl           ${spread(times.gl)}   ${(median(times.swiftshader) / median(times.gl)).toFixed(2)}x faster   ${drawnBy.gl}`);
  console.log(`  of which the page's first poll to the picture (model load, drawing, PNG):`);
  console.log(`    swiftshader  ${spread(drawing.swiftshader)}`);
  console.log(`    gl           ${spread(drawing.gl)}   ${(median(drawing.swiftshader) / median(drawing.gl)).toFixed(2)}x faster`);
  console.log(`  pictures apart: pixels differing at all ${share(differing(gl, sw, 0))}, by more than 5% ${share(differing(gl, sw, 0.05 * 255))}`);
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
