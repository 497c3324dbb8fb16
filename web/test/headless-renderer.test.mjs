// `qorin-vistel snapshot OUT FILE` on each of the browser's renderers, the
// real program and Debian's Chromium: ANGLE on the system's OpenGL through
// EGL (gl) and SwiftShader draw the same picture, auto falls back to
// SwiftShader where EGL is missing or crashes and says so once, a forced gl
// without EGL fails plainly, and a setting that names no renderer starts no
// browser.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { PNG } from "pngjs";
import { binary, repoDir } from "./harness.mjs";

const board = path.join(repoDir, "samples", "board.glb");
// EGL's loader finds no vendor library: Chromium's GPU process cannot
// start on the system's OpenGL, as on a machine without Mesa.
const NO_EGL = { __EGL_VENDOR_LIBRARY_FILENAMES: "/nonexistent" };
// Far beyond a failure's own time, well within the program's 90 s limit
// for a page that never answers.
const FAILURE_BOUND_MS = 45000;
// A pixel differs when a channel is more than 5% apart. Measured on the
// board at 640x400: 0.18% of pixels (edges and shadow borders, where the two
// rasterise a little differently); a real fault (missing shadow, wrong
// light, no model) changes far more.
const CHANNEL_TOLERANCE = 0.05 * 255;
const DIFFERING_BOUND = 0.01;

function scratch(t) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-renderer-test-"));
  t.after(() => fs.rmSync(root, { recursive: true, force: true }));
  return root;
}

/** The program run to its end; its status, output and error text. */
function snapshot(args, env, limitMs = 120000) {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, ["snapshot", ...args], {
      // Each run starts a browser of its own under its own environment (a
      // broken EGL is in the browser's environment, which a kept renderer
      // started by another case would not share).
      env: { ...process.env, QORIN_VISTEL_RENDERER: "", QORIN_VISTEL_KEEP_RENDERER: "0", ...env },
      stdio: ["ignore", "pipe", "pipe"],
    });
    let out = "";
    let err = "";
    child.stdout.on("data", (chunk) => (out += chunk));
    child.stderr.on("data", (chunk) => (err += chunk));
    const timer = setTimeout(() => {
      child.kill("SIGTERM");
      reject(new Error(`snapshot ${args.join(" ")} still running after ${limitMs} ms\n${err}`));
    }, limitMs);
    child.once("exit", (status) => {
      clearTimeout(timer);
      resolve({ status, out, err });
    });
  });
}

function readPng(file) {
  return PNG.sync.read(fs.readFileSync(file));
}

/** Whether pixel `i` of `a` and pixel `j` of `b` are apart by more than the tolerance in a channel. */
function apart(a, i, b, j) {
  for (let c = 0; c < 4; c++) if (Math.abs(a[i + c] - b[j + c]) > CHANNEL_TOLERANCE) return true;
  return false;
}

/** The share of pixels that differ between two pictures of one size. */
function differingShare(a, b) {
  assert.deepEqual([a.width, a.height], [b.width, b.height]);
  let differing = 0;
  for (let i = 0; i < a.data.length; i += 4) if (apart(a.data, i, b.data, i)) differing++;
  return differing / (a.width * a.height);
}

/** The share of pixels unlike the corner's: the model and its shadow, not an empty picture. */
function drawnShare(png) {
  let drawn = 0;
  for (let i = 0; i < png.data.length; i += 4) if (apart(png.data, i, png.data, 0)) drawn++;
  return drawn / (png.width * png.height);
}

test("gl and swiftshader draw the board nearly pixel for pixel, and --json names which drew", async (t) => {
  const root = scratch(t);
  const pictures = {};
  for (const renderer of ["gl", "swiftshader"]) {
    const out = path.join(root, `${renderer}.png`);
    const run = await snapshot([out, board, "--width", "640", "--height", "400", "--json"], { QORIN_VISTEL_RENDERER: renderer });
    assert.equal(run.status, 0, run.err);
    assert.equal(run.err, "", "no notice for a renderer asked by name");
    const reply = JSON.parse(run.out);
    assert.deepEqual(reply.pictures, [{ bytes: fs.statSync(out).size, height: 400, path: out, view: "iso", width: 640 }]);
    assert.match(reply.renderer, renderer === "gl" ? /^gl \(ANGLE \(.+\)\)$/ : /^swiftshader$/);
    assert.equal(run.out, `${JSON.stringify(reply)}\n`, "one compact line");
    pictures[renderer] = readPng(out);
  }
  assert.ok(drawnShare(pictures.gl) > 0.2, "the model is in the picture");
  const share = differingShare(pictures.gl, pictures.swiftshader);
  assert.ok(share < DIFFERING_BOUND, `${(share * 100).toFixed(3)}% of pixels differ by more than 5%`);
});

// EGL's vendor library kills the process that loads it: Chromium's GPU
// process crashes at its start, and the browser gives pages no WebGL at all.
async function crashingEgl(root) {
  const source = path.join(root, "crash.c");
  const library = path.join(root, "crash.so");
  fs.writeFileSync(source, "#include <signal.h>\n__attribute__((constructor)) static void crash(void) { raise(SIGSEGV); }\n");
  await promisify(execFile)("cc", ["-shared", "-fPIC", "-o", library, source]);
  const vendor = path.join(root, "crash.json");
  fs.writeFileSync(vendor, JSON.stringify({ file_format_version: "1.0.0", ICD: { library_path: library } }));
  return { __EGL_VENDOR_LIBRARY_FILENAMES: vendor };
}

test("auto without a working EGL draws on SwiftShader and says so once for all its pictures", async (t) => {
  const root = scratch(t);
  const cases = [
    { name: "no EGL vendor library", env: NO_EGL },
    { name: "a GPU process that crashes at its start", env: await crashingEgl(root) },
  ];
  for (const { name, env } of cases) {
    const out = path.join(root, "pic.png");
    const run = await snapshot([out, board, "--view", "top,iso", "--width", "320", "--height", "200", "--json"], env);
    assert.equal(run.status, 0, `${name}: ${run.err}`);
    const lines = run.err.trimEnd().split("\n");
    assert.equal(lines.length, 1, `${name}: ${run.err}`);
    assert.match(lines[0], /^Hint: drawn with SwiftShader, the slow software renderer: .*libegl-mesa0/, name);
    const reply = JSON.parse(run.out);
    assert.equal(reply.renderer, "swiftshader", name);
    assert.deepEqual(reply.pictures.map((p) => [p.view, p.width, p.height]), [["top", 320, 200], ["iso", 320, 200]], name);
    for (const picture of reply.pictures) assert.ok(drawnShare(readPng(picture.path)) > 0.1, `${name}: ${picture.path}`);
  }
});

test("the MCP server names the renderer in each picture's text and logs a fallback once", async (t) => {
  const root = scratch(t);
  const env = { ...process.env, ...NO_EGL, QORIN_VISTEL_RENDERER: "", TMPDIR: root, XDG_CACHE_HOME: path.join(root, "cache") };
  const transport = new StdioClientTransport({ command: binary, args: ["mcp"], env, stderr: "pipe" });
  let stderr = "";
  transport.stderr?.on("data", (chunk) => (stderr += chunk));
  const client = new Client({ name: "qorin-renderer-test", version: "1.0.0" });
  await client.connect(transport);
  try {
    for (const view of ["top", "iso"]) {
      const result = await client.callTool(
        { name: "snapshot", arguments: { file: board, views: [view], width: 320, height: 200 } },
        undefined,
        { timeout: 150000 },
      );
      assert.equal(result.isError, false, JSON.stringify(result.content));
      assert.match(result.content[0].text, /; drawn by swiftshader$/);
    }
  } finally {
    await client.close();
  }
  assert.equal(stderr.match(/drawn with SwiftShader/g)?.length, 1, stderr);
});

test("a forced gl without a working EGL fails with one plain line, soon, and writes nothing", async (t) => {
  const root = scratch(t);
  const out = path.join(root, "out");
  fs.mkdirSync(out);
  for (const env of [NO_EGL, await crashingEgl(root)]) {
    const run = await snapshot([path.join(out, "pic.png"), board], { ...env, QORIN_VISTEL_RENDERER: "gl" }, FAILURE_BOUND_MS);
    assert.equal(run.status, 2, env.__EGL_VENDOR_LIBRARY_FILENAMES);
    assert.equal(
      run.err,
      "ERROR: snapshot failed: QORIN_VISTEL_RENDERER=gl, but the browser's OpenGL through EGL gave the page no WebGL2 " +
        "context (install libegl1 libegl-mesa0 libgl1-mesa-dri, or set auto to fall back to SwiftShader)\n",
    );
    assert.deepEqual(fs.readdirSync(out), []);
  }
});

test("a setting that names no renderer is refused before any browser starts", async (t) => {
  const root = scratch(t);
  const started = path.join(root, "browser-started");
  const browser = path.join(root, "browser");
  fs.writeFileSync(browser, `#!/bin/sh\ntouch '${started}'\n`, { mode: 0o755 });
  for (const setting of ["GL", "vulkan", "gl "]) {
    const run = await snapshot([path.join(root, "pic.png"), board], { QORIN_VISTEL_RENDERER: setting, QORIN_VISTEL_BROWSER: browser });
    assert.equal(run.status, 2, setting);
    assert.equal(
      run.err,
      `ERROR: QORIN_VISTEL_RENDERER is "${setting}"; set it to auto, gl or swiftshader (or leave it unset for auto)\n`,
    );
    assert.equal(fs.existsSync(started), false, `${setting}: a browser was started`);
  }
});
