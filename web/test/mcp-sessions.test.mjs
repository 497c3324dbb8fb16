// The MCP server's warm pages through the official SDK client: one browser
// and a bounded number of warm pages (tabs) however many files are pictured, none kept for a file
// that failed, a dead renderer replaced before the next picture, answers
// that say when the file on disk is not what the picture shows, and a
// close that ends everything within the client's grace.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { binary } from "./harness.mjs";
import { INITIALIZE, PICTURE_CALL, assertNothingLeft, board, browsersUnder, listeningPorts, processesNaming, rawServer, scratch, waitFor } from "./mcp-support.mjs";

const MAX_WARM = 4;
const small = { width: 160, height: 100 };

function textOf(result) {
  return result.content.filter((item) => item.type === "text").map((item) => item.text).join("\n");
}

/** The renderer processes of web pages in the browser group `group`. */
function pageRenderers(group) {
  const found = [];
  for (const pid of fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
      if (Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[2]) !== group) continue;
      const cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8");
      if (cmdline.includes("--type=renderer") && !cmdline.includes("--top-chrome-webui")) found.push(Number(pid));
    } catch {
      // ended while we looked
    }
  }
  return found;
}

test("eleven files pictured in one session keep one browser and at most four warm pages, and a closed client ends them all at once", async (t) => {
  const dirs = scratch();
  t.after(() => fs.rmSync(dirs.root, { recursive: true, force: true }));
  // A picture left from a session two days ago, and one from today.
  const cache = path.join(dirs.root, "cache", "qorin-vistel", "snapshots");
  fs.mkdirSync(cache, { recursive: true });
  const stale = path.join(cache, "old-iso-0123abcd.png");
  const recent = path.join(cache, "new-iso-4567cdef.png");
  for (const file of [stale, recent]) fs.writeFileSync(file, "png");
  fs.utimesSync(stale, new Date(Date.now() - 2 * 86400e3), new Date(Date.now() - 2 * 86400e3));
  // Relative names resolve against the server's folder, which is not the test's.
  const transport = new StdioClientTransport({ command: binary, args: ["mcp"], env: dirs.env, cwd: dirs.root, stderr: "pipe" });
  let stderr = "";
  transport.stderr?.on("data", (chunk) => (stderr += chunk));
  const client = new Client({ name: "qorin-test", version: "1.0.0" });
  await client.connect(transport);
  const server = transport.pid;
  const snapshot = async (args) => client.callTool({ name: "snapshot", arguments: { ...small, ...args } }, undefined, PICTURE_CALL);

  await t.test("one browser and at most four warm pages, the least recently used ended first", async () => {
    const files = [];
    for (let i = 0; i < 11; i++) {
      const file = path.join(dirs.root, `part-${i}.glb`);
      fs.copyFileSync(board, file);
      files.push(file);
    }
    // What the assistant set up on the first file outlives its page.
    const isolated = await client.callTool({ name: "isolate", arguments: { file: files[0], names: ["U1"] } });
    assert.equal(isolated.isError, false, textOf(isolated));
    // The first file's private preview, which its tab shows.
    const [firstPort] = listeningPorts(server);
    assert.deepEqual(listeningPorts(server), [firstPort]);
    const privateUrl = `http://127.0.0.1:${firstPort}/`;
    assert.equal((await fetch(`${privateUrl}api/health`)).status, 200);
    for (const file of files) {
      const result = await snapshot({ file });
      assert.equal(result.isError, false, textOf(result));
      assert.equal(browsersUnder(server).length, 1, `browsers after ${path.basename(file)}`);
      assert.ok(listeningPorts(server).length <= MAX_WARM, `${listeningPorts(server).length} warm pages after ${path.basename(file)}`);
    }
    assert.equal(listeningPorts(server).length, MAX_WARM);
    assert.match(stderr, /ended the warm page of .*part-0\.glb \(least recently used\)/);
    // Its preview went with it: no port and threads kept for every file ever pictured.
    await assert.rejects(fetch(`${privateUrl}api/health`));
    // The latest one is still warm: its next picture starts no browser.
    const before = browsersUnder(server);
    assert.equal((await snapshot({ file: files[10] })).isError, false);
    assert.deepEqual(browsersUnder(server), before);

    // The first file's page was ended to make room; its next one shows the same view.
    const again = await client.callTool({ name: "select", arguments: { file: files[0], none: true } }, undefined, PICTURE_CALL);
    assert.equal(again.isError, false, textOf(again));
    assert.deepEqual(again.structuredContent.view.isolated, ["U1"]);
  });

  await t.test("a file whose picture failed keeps no page", async () => {
    const result = await snapshot({ file: path.join(dirs.root, "broken.glb") });
    assert.equal(result.isError, true);
    assert.match(textOf(result), /^snapshot failed: the page could not draw it/);
    // One ended to make room for it, and it went with its failure.
    await waitFor(() => listeningPorts(server).length === MAX_WARM - 1, "the failed file's page to end");
    assert.equal(browsersUnder(server).length, 1);
  });

  await t.test("a killed page renderer or a stopped browser process is replaced before the next picture", async () => {
    const file = path.join(dirs.root, "part-10.glb");
    assert.equal((await snapshot({ file })).isError, false);
    // Every warm page's tab dies; the browsers live on.
    for (const browser of browsersUnder(server)) {
      for (const renderer of pageRenderers(browser)) process.kill(renderer, "SIGKILL");
    }
    const again = await snapshot({ file });
    assert.equal(again.isError, false, textOf(again));
    assert.match(stderr, /starting the browser again: its page's renderer process \d+ is gone/);

    const stopped = browsersUnder(server);
    for (const browser of stopped) process.kill(browser, "SIGSTOP");
    t.after(() => {
      for (const browser of stopped) {
        try {
          process.kill(browser, "SIGCONT");
        } catch {
          // already gone
        }
      }
    });
    const later = await snapshot({ file });
    assert.equal(later.isError, false, textOf(later));
    assert.match(stderr, /starting the browser again: its process \d+ is stopped/);
  });

  await t.test("pictures are told apart by name; a relative out is reported where it was written", async () => {
    for (const dir of ["a", "b"]) {
      fs.mkdirSync(path.join(dirs.root, dir));
      fs.copyFileSync(board, path.join(dirs.root, dir, "model.glb"));
    }
    const written = [];
    for (const dir of ["a", "b"]) {
      const result = await snapshot({ file: path.join(dirs.root, dir, "model.glb") });
      written.push(textOf(result).match(/written to (\S+\.png);/)[1]);
    }
    assert.notEqual(written[0], written[1]);
    assert.ok(written.every((file) => fs.existsSync(file)));
    // Unique names pile up: those a day old are removed.
    assert.deepEqual([fs.existsSync(stale), fs.existsSync(recent)], [false, true]);

    const result = await snapshot({ file: path.join(dirs.root, "a", "model.glb"), out: "relative.png" });
    assert.equal(result.isError, false, textOf(result));
    assert.match(textOf(result), new RegExp(`written to ${path.join(dirs.root, "relative.png")};`));
    assert.ok(fs.existsSync(path.join(dirs.root, "relative.png")));
  });

  await t.test("a picture of a file that is gone or half written says so", async () => {
    const file = path.join(dirs.root, "a", "model.glb");
    const fresh = await snapshot({ file });
    assert.doesNotMatch(textOf(fresh), /warning/);
    fs.unlinkSync(file);
    const gone = await snapshot({ file });
    assert.equal(gone.isError, false, textOf(gone));
    assert.match(textOf(gone), /warning: .*model\.glb cannot be read now \(read .*No such file.*\): the picture shows the version read before/);
    const bytes = fs.readFileSync(board);
    fs.writeFileSync(file, bytes.subarray(0, bytes.length / 2));
    const half = await snapshot({ file });
    assert.match(textOf(half), new RegExp(`warning: .*model\\.glb is still being written \\(${Math.floor(bytes.length / 2)} of ${bytes.length} bytes\\)`));
  });

  // The client gives a server 2 s after closing its input before SIGTERM.
  const child = transport._process;
  const ended = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  assert.equal(browsersUnder(server).length, 1);
  await client.close();
  assert.deepEqual(await ended, { code: 0, signal: null });
  await assertNothingLeft(assert, dirs);
});

test("a server killed outright leaves no browser behind, even one that is stopped", async (t) => {
  const dirs = scratch();
  t.after(() => fs.rmSync(dirs.root, { recursive: true, force: true }));
  const server = rawServer(dirs);
  server.send({ ...INITIALIZE, id: 1 });
  await server.reply(1);
  server.send({ jsonrpc: "2.0", id: 2, method: "tools/call", params: { name: "snapshot", arguments: { file: board, ...small } } });
  assert.equal((await server.reply(2, 120000)).result.isError, false);
  // A stopped browser reads nothing, so only the kernel can end it with its parent.
  const [browser] = browsersUnder(server.child.pid);
  process.kill(browser, "SIGSTOP");
  server.child.kill("SIGKILL");
  assert.deepEqual(await server.ended, { code: null, signal: "SIGKILL" });
  await waitFor(() => processesNaming(dirs.tmp).length === 0, `no process naming ${dirs.tmp}: ${processesNaming(dirs.tmp)}`);
});

test("a warm page unused for QORIN_VISTEL_KEEP_RENDERER seconds ends, and the file's next picture starts another", async (t) => {
  const dirs = scratch();
  t.after(() => fs.rmSync(dirs.root, { recursive: true, force: true }));
  const transport = new StdioClientTransport({ command: binary, args: ["mcp"], env: { ...dirs.env, QORIN_VISTEL_KEEP_RENDERER: "2" }, stderr: "pipe" });
  let stderr = "";
  transport.stderr?.on("data", (chunk) => (stderr += chunk));
  const client = new Client({ name: "qorin-test", version: "1.0.0" });
  await client.connect(transport);
  t.after(() => client.close());
  for (let round = 0; round < 2; round++) {
    const result = await client.callTool({ name: "snapshot", arguments: { file: board, ...small } }, undefined, PICTURE_CALL);
    assert.equal(result.isError, false, textOf(result));
    await waitFor(() => browsersUnder(transport.pid).length === 0, "the idle page to end", 30000);
  }
  assert.equal(stderr.match(/ended the warm page of .*board\.glb \(idle\)/g)?.length, 2, stderr);
});
