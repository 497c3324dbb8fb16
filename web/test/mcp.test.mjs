// `qorin-vistel mcp` through the official TypeScript SDK's client, as an
// assistant's host runs it: the real program on standard input and output,
// Debian's Chromium drawing the pictures. Each server gets a TMPDIR of its
// own, so "nothing left behind" means that directory is empty again and no
// process names it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { PNG } from "pngjs";
import { binary, repoDir } from "./harness.mjs";

const board = path.join(repoDir, "samples", "board.glb");
const drawing = path.join(repoDir, "samples", "sensor-board.svg");

function scratch() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-mcp-test-"));
  const tmp = path.join(root, "tmp");
  fs.mkdirSync(tmp);
  fs.writeFileSync(path.join(root, "broken.glb"), "glTF, but not really");
  return { root, tmp, env: { ...process.env, TMPDIR: tmp, XDG_CACHE_HOME: path.join(root, "cache") } };
}

/** Processes whose command line or environment names `text`. */
function processesNaming(text) {
  const found = [];
  for (const pid of fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8");
      const environ = fs.readFileSync(`/proc/${pid}/environ`, "utf8");
      if (cmdline.includes(text) || environ.includes(text)) found.push(`${pid}: ${cmdline.replaceAll("\0", " ").slice(0, 120)}`);
    } catch {
      // ended while we looked
    }
  }
  return found;
}

async function waitFor(check, what, limitMs = 20000) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setImmediate(resolve));
  }
}

async function assertNothingLeft(dirs) {
  assert.deepEqual(fs.readdirSync(dirs.tmp), []);
  await waitFor(() => processesNaming(dirs.tmp).length === 0, `no process naming ${dirs.tmp}: ${processesNaming(dirs.tmp)}`);
}

// The server gives up on a picture after 90 s; the client must not give up
// first (its own default is a minute), so the server's answer is what a
// test sees.
const PICTURE_CALL = { timeout: 150000 };

function pngSize(base64) {
  const png = PNG.sync.read(Buffer.from(base64, "base64"));
  return [png.width, png.height];
}

test("an assistant's client initializes, lists the tools and calls each; errors come back as results", async (t) => {
  const dirs = scratch();
  const transport = new StdioClientTransport({ command: binary, args: ["mcp"], env: dirs.env, stderr: "pipe" });
  let stderr = "";
  transport.stderr?.on("data", (chunk) => (stderr += chunk));
  const client = new Client({ name: "qorin-test", version: "1.0.0" });
  t.after(() => fs.rmSync(dirs.root, { recursive: true, force: true }));

  await client.connect(transport);
  assert.equal(client.getServerVersion().name, "qorin-vistel");
  assert.ok(client.getServerCapabilities().tools);

  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((tool) => tool.name), ["preview", "snapshot", "info", "toggle"]);
  for (const tool of tools) {
    assert.equal(tool.inputSchema.type, "object", tool.name);
    assert.ok(tool.description.length > 80, tool.name);
  }

  await t.test("info: the info --json object, structured and as text", async () => {
    const result = await client.callTool({ name: "info", arguments: { file: board } });
    assert.equal(result.isError, false);
    assert.equal(result.structuredContent.kind, "glb");
    assert.ok(result.structuredContent.triangles > 0);
    assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent);
  });

  await t.test("snapshot of a file: images at most 1024 on the long side, full pictures written", async () => {
    const first = await client.callTool({ name: "snapshot", arguments: { file: board, views: ["top", "front"] } }, undefined, PICTURE_CALL);
    assert.equal(first.isError, false, JSON.stringify(first.content));
    const images = first.content.filter((item) => item.type === "image");
    assert.equal(images.length, 2);
    for (const image of images) {
      assert.equal(image.mimeType, "image/png");
      assert.deepEqual(pngSize(image.data), [1024, 640]);
    }
    const written = path.join(dirs.root, "cache", "qorin-vistel", "snapshots", "board-top.png");
    assert.match(first.content[0].text, new RegExp(`^top: full picture 1024x640 written to ${written}`));
    assert.match(first.content[0].text, /; drawn by (gl \(.+\)|swiftshader)$/);
    assert.ok(fs.existsSync(written));

    // A bigger picture than the image: the file has it whole, the image is shrunk.
    const out = path.join(dirs.root, "big.png");
    const big = await client.callTool({ name: "snapshot", arguments: { file: board, width: 1600, height: 1000, out } }, undefined, PICTURE_CALL);
    assert.equal(big.isError, false, JSON.stringify(big.content));
    assert.deepEqual([PNG.sync.read(fs.readFileSync(out)).width, PNG.sync.read(fs.readFileSync(out)).height], [1600, 1000]);
    assert.deepEqual(pngSize(big.content.find((item) => item.type === "image").data), [1024, 640]);
  });

  await t.test("snapshot of a drawing is drawn whole and shrunk to the image side", async () => {
    const result = await client.callTool({ name: "snapshot", arguments: { file: drawing, image_side: 500 } }, undefined, PICTURE_CALL);
    assert.equal(result.isError, false, JSON.stringify(result.content));
    const [width, height] = pngSize(result.content.find((item) => item.type === "image").data);
    assert.equal(Math.max(width, height), 500);
  });

  await t.test("failures are tool results with isError, and the server keeps serving", async () => {
    const cases = [
      [{ name: "snapshot", arguments: { file: board, port: 8780 } }, /bad arguments: give either `file` or `port`/],
      [{ name: "snapshot", arguments: { file: board, views: ["sideways"] } }, /bad arguments: each of `views` must be one of/],
      [{ name: "snapshot", arguments: { file: board, width: 0 } }, /bad arguments: `width` must be a whole number from 1 to 8192/],
      [{ name: "snapshot", arguments: { file: board, colour: "red" } }, /bad arguments: unknown argument `colour`/],
      [{ name: "info", arguments: {} }, /bad arguments: `file` is required/],
      [{ name: "info", arguments: { file: path.join(dirs.root, "missing.glb") } }, /info failed: read .*missing\.glb: No such file/],
      [{ name: "snapshot", arguments: { file: path.join(dirs.root, "missing.glb") } }, /snapshot failed: source not found/],
      [{ name: "snapshot", arguments: { file: path.join(dirs.root, "broken.glb") } }, /snapshot failed: the page could not draw it: Model failed to load/],
      [{ name: "toggle", arguments: { item: "lasers", on: true } }, /bad arguments: `item` must be one of/],
      [{ name: "preview", arguments: { file: path.join(dirs.root, "missing.glb") } }, /preview failed: source not found/],
    ];
    for (const [call, message] of cases) {
      const result = await client.callTool(call, undefined, PICTURE_CALL);
      assert.equal(result.isError, true, JSON.stringify(call));
      assert.match(result.content[0].text, message);
    }
    await client.ping();
  });

  await t.test("preview starts a preview once; toggle and snapshot reach it by its port", async () => {
    const started = await client.callTool({ name: "preview", arguments: { file: board, open_tab: false } });
    assert.equal(started.isError, false, JSON.stringify(started.content));
    const { port, url, reused } = started.structuredContent;
    assert.equal(reused, false);
    assert.ok(port >= 8780 && port <= 8800, `port ${port}`);
    const again = await client.callTool({ name: "preview", arguments: { file: board, open_tab: false } });
    assert.deepEqual(again.structuredContent, { port, url, reused: true });

    const toggled = await client.callTool({ name: "toggle", arguments: { item: "axes", on: false, port } });
    assert.equal(toggled.isError, false, JSON.stringify(toggled.content));
    const state = await (await fetch(`http://127.0.0.1:${port}/api/state`)).json();
    assert.equal(state.toggles.axes, false);

    // Nobody has the page open: the preview's own answer, as a result.
    const noPage = await client.callTool({ name: "snapshot", arguments: { port } });
    assert.equal(noPage.isError, true);
    assert.match(noPage.content[0].text, /no page is showing this preview/);
  });

  const pid = transport.pid;
  await client.close();
  await waitFor(() => !fs.existsSync(`/proc/${pid}`), "the server to end");
  await assertNothingLeft(dirs);
  assert.match(stderr, /\[mcp\] snapshot done/);
});

/** The server spoken to line by line, as a host without the SDK would. */
function rawServer(dirs) {
  const child = spawn(binary, ["mcp"], { env: dirs.env, stdio: ["pipe", "pipe", "pipe"] });
  const replies = [];
  readline.createInterface({ input: child.stdout }).on("line", (line) => replies.push(JSON.parse(line)));
  const ended = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  return {
    child,
    ended,
    send: (message) => child.stdin.write(`${JSON.stringify(message)}\n`),
    reply: (id) => waitFor(() => replies.find((reply) => reply.id === id), `reply ${id}`),
    replies,
  };
}

test("protocol: versions agreed at initialize, ping, JSON-RPC errors on the wire", async (t) => {
  const dirs = scratch();
  t.after(() => fs.rmSync(dirs.root, { recursive: true, force: true }));
  const server = rawServer(dirs);
  const init = (id, protocolVersion) =>
    server.send({ jsonrpc: "2.0", id, method: "initialize", params: { protocolVersion, capabilities: {}, clientInfo: { name: "raw", version: "1" } } });
  init(1, "2025-03-26");
  assert.equal((await server.reply(1)).result.protocolVersion, "2025-03-26");
  init(2, "2024-01-01");
  assert.equal((await server.reply(2)).result.protocolVersion, "2025-06-18");
  server.send({ jsonrpc: "2.0", method: "notifications/initialized" });
  server.send({ jsonrpc: "2.0", id: "p", method: "ping" });
  assert.deepEqual((await server.reply("p")).result, {});
  server.send({ jsonrpc: "2.0", id: 3, method: "resources/list" });
  assert.equal((await server.reply(3)).error.code, -32601);
  server.send({ jsonrpc: "2.0", id: 4, method: "tools/call", params: { name: "teleport", arguments: {} } });
  assert.equal((await server.reply(4)).error.code, -32602);
  server.child.stdin.write("{not json\n");
  await waitFor(() => server.replies.find((reply) => reply.error?.code === -32700), "a parse error");
  // Notifications get no answer: every reply so far answers a request.
  assert.equal(server.replies.length, 6);
  server.child.stdin.end();
  assert.deepEqual(await server.ended, { code: 0, signal: null });
});

test("standard input closed in the middle of a call stops the browser and removes its files", async (t) => {
  const dirs = scratch();
  t.after(() => fs.rmSync(dirs.root, { recursive: true, force: true }));
  const server = rawServer(dirs);
  server.send({ jsonrpc: "2.0", id: 1, method: "initialize", params: { protocolVersion: "2025-06-18", capabilities: {}, clientInfo: { name: "raw", version: "1" } } });
  await server.reply(1);
  server.send({ jsonrpc: "2.0", id: 2, method: "tools/call", params: { name: "snapshot", arguments: { file: board } } });
  // The browser is up on its private preview: the call is under way.
  await waitFor(() => processesNaming(dirs.tmp).length > 1, "the browser to start");
  server.child.stdin.end();
  assert.deepEqual(await server.ended, { code: 0, signal: null });
  assert.equal(server.replies.find((reply) => reply.id === 2), undefined);
  await assertNothingLeft(dirs);
});
