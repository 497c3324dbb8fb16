// Files pictured in turn by a warm renderer, the shell's kept renderer and
// the MCP server alike: each new file's page is a tab of one browser that
// is already running, and each picture shows its own file's model and state,
// never the one drawn before it. The two fixtures are the same two parts,
// named alike, in different colours: a part hidden on one file that
// leaked to the other, or a page still showing the other file, shows as
// the wrong colour.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { PNG } from "pngjs";
import { GlbBuilder } from "../../tools/glb.mjs";
import { box, untextured } from "../../tools/geometry.mjs";
import { binary } from "./harness.mjs";
import { PICTURE_CALL, browsersUnder } from "./mcp-support.mjs";

const RED = [0.8, 0.05, 0.05, 1];
const BLUE = [0.05, 0.1, 0.8, 1];
const GREEN = [0.05, 0.7, 0.1, 1];
const small = ["--width", "320", "--height", "200"];

/** A body of `colour` with a green mark on top: parts "Body" and "Mark". */
function bodyAndMark(colour) {
  const b = new GlbBuilder("qorin-vistel test");
  const parts = [
    ["Body", box([2, 0.5, 1], [0, 0.25, 0]), colour],
    ["Mark", box([0.6, 0.3, 0.6], [0, 0.65, 0]), GREEN],
  ];
  for (const [name, geometry, baseColorFactor] of parts) {
    const prim = b.addGeometry(untextured(geometry));
    const material = b.material(name, { baseColorFactor, metallicFactor: 0, roughnessFactor: 1 });
    b.addNode({ name, mesh: b.addMesh(name, [[prim, material]]) });
  }
  return b.toGlb();
}

/** The shares of a picture's pixels that are plainly red, blue and green. */
function colours(file) {
  const png = PNG.sync.read(fs.readFileSync(file));
  const counts = { red: 0, blue: 0, green: 0 };
  for (let i = 0; i < png.data.length; i += 4) {
    const [r, g, b] = [png.data[i], png.data[i + 1], png.data[i + 2]];
    if (r > g + 60 && r > b + 60) counts.red++;
    else if (b > r + 60 && b > g + 40) counts.blue++;
    else if (g > r + 60 && g > b + 60) counts.green++;
  }
  const pixels = png.width * png.height;
  return { red: counts.red / pixels, blue: counts.blue / pixels, green: counts.green / pixels };
}

// Axis lines are thin: a body shows as far more than this, a hidden one as less.
const SHOWN = 0.02;
const ABSENT = 0.005;

function assertShows(file, expected, what) {
  const share = colours(file);
  for (const colour of ["red", "blue", "green"]) {
    if (expected.includes(colour)) assert.ok(share[colour] > SHOWN, `${what}: ${colour} missing (${JSON.stringify(share)})`);
    else assert.ok(share[colour] < ABSENT, `${what}: ${colour} shown (${JSON.stringify(share)})`);
  }
}

function scratch(t) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-warm-files-"));
  // What runs in the folder (a server, its browser) ends before the folder goes.
  const first = [];
  t.after(async () => {
    for (const end of first) await end();
    // A browser that is ending may still write its cache for a moment.
    fs.rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  });
  fs.writeFileSync(path.join(root, "red.glb"), bodyAndMark(RED));
  fs.writeFileSync(path.join(root, "blue.glb"), bodyAndMark(BLUE));
  // Every browser start noted before Chromium runs.
  const wrapper = path.join(root, "browser");
  fs.writeFileSync(wrapper, `#!/bin/sh\necho $$ >> ${root}/browser-starts\nexec /usr/bin/chromium "$@"\n`, { mode: 0o755 });
  const runtime = path.join(root, "run");
  fs.mkdirSync(runtime, { mode: 0o700 });
  fs.mkdirSync(path.join(root, "tmp"));
  const env = {
    ...process.env,
    QORIN_VISTEL_BROWSER: wrapper,
    XDG_RUNTIME_DIR: runtime,
    TMPDIR: path.join(root, "tmp"),
    XDG_CACHE_HOME: path.join(root, "cache"),
    QORIN_VISTEL_KEEP_RENDERER: "60",
  };
  const starts = () => (fs.existsSync(`${root}/browser-starts`) ? fs.readFileSync(`${root}/browser-starts`, "utf8").trim().split("\n") : []);
  return { root, env, starts, endFirst: (end) => first.push(end), red: path.join(root, "red.glb"), blue: path.join(root, "blue.glb") };
}

function run(args, env) {
  return new Promise((resolve) => {
    const child = spawn(binary, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    let err = "";
    child.stdout.on("data", (chunk) => (out += chunk));
    child.stderr.on("data", (chunk) => (err += chunk));
    child.once("exit", (status) => resolve({ status, out, err }));
  });
}

test("the kept renderer draws each new file on its one browser with that file's own model and state", async (t) => {
  const dirs = scratch(t);
  dirs.endFirst(async () => {
    // This test's renderer only: its pid from `list`, under the test's own runtime folder.
    const listed = await run(["list", "--json"], dirs.env);
    const renderer = JSON.parse(listed.out || "[]").find((entry) => entry.kind === "renderer");
    if (renderer) process.kill(renderer.pid, "SIGTERM");
  });
  const snapshot = async (name, file, ...options) => {
    const out = path.join(dirs.root, name);
    const done = await run(["snapshot", out, file, ...small, ...options], dirs.env);
    assert.equal(done.status, 0, done.err);
    return out;
  };

  assertShows(await snapshot("red-hidden.png", dirs.red, "--hide", "Body"), ["green"], "red file, Body hidden");
  assertShows(await snapshot("blue.png", dirs.blue), ["blue", "green"], "blue file after the red one");
  assertShows(await snapshot("red.png", dirs.red), ["red", "green"], "red file again, nothing hidden");
  assertShows(await snapshot("blue-hidden.png", dirs.blue, "--hide", "Mark"), ["blue"], "blue file, Mark hidden");

  // Two files at once, each on its own connection's thread.
  const [red, blue] = await Promise.all([snapshot("red-at-once.png", dirs.red), snapshot("blue-at-once.png", dirs.blue, "--hide", "Body")]);
  assertShows(red, ["red", "green"], "red file beside the blue one");
  assertShows(blue, ["green"], "blue file beside the red one");

  // A changed file draws its new version, on the same browser.
  fs.writeFileSync(dirs.red, bodyAndMark(BLUE));
  assertShows(await snapshot("red-rewritten.png", dirs.red), ["blue", "green"], "red file rewritten blue");
  assert.equal(dirs.starts().length, 1, `browser starts: ${dirs.starts()}`);
});

test("the MCP server pictures each new file on its one browser with that file's own model and state", async (t) => {
  const dirs = scratch(t);
  const transport = new StdioClientTransport({ command: binary, args: ["mcp"], env: dirs.env, cwd: dirs.root, stderr: "pipe" });
  const client = new Client({ name: "qorin-warm-files-test", version: "1.0.0" });
  dirs.endFirst(() => client.close());
  await client.connect(transport);
  const call = async (name, args) => {
    const result = await client.callTool({ name, arguments: args }, undefined, PICTURE_CALL);
    assert.equal(result.isError, false, JSON.stringify(result.content));
    return result;
  };
  const snapshot = async (name, file) => {
    const out = path.join(dirs.root, name);
    await call("snapshot", { file, out, width: 320, height: 200 });
    return out;
  };

  await call("hide", { file: dirs.red, names: ["Body"] });
  assertShows(await snapshot("red-hidden.png", dirs.red), ["green"], "red file, Body hidden");
  assertShows(await snapshot("blue.png", dirs.blue), ["blue", "green"], "blue file after the red one");
  // The red file's page keeps what was set on it.
  assertShows(await snapshot("red-again.png", dirs.red), ["green"], "red file again, Body still hidden");
  await call("isolate", { file: dirs.blue, names: ["Body"] });
  assertShows(await snapshot("blue-isolated.png", dirs.blue), ["blue"], "blue file, Body isolated");
  assertShows(await snapshot("red-last.png", dirs.red), ["green"], "red file after the blue one's isolate");
  assert.equal(dirs.starts().length, 1, `browser starts: ${dirs.starts()}`);
  assert.equal(browsersUnder(transport.pid).length, 1);
});
