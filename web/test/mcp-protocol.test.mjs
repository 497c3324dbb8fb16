// `qorin-vistel mcp` spoken to line by line, as a host without the SDK would:
// versions and errors on the wire, bounded lines, the order the protocol
// asks for, and cancellation. No browser is started here.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { INITIALIZE, board, rawServer, scratch, waitFor } from "./mcp-support.mjs";

function rssMegabytes(pid) {
  const line = fs.readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find((l) => l.startsWith("VmRSS:"));
  return Number(line.split(/\s+/)[1]) / 1024;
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

test("a line nested too deep or too long gets a JSON-RPC error, and the server goes on", async (t) => {
  const dirs = scratch();
  t.after(() => fs.rmSync(dirs.root, { recursive: true, force: true }));
  const server = rawServer(dirs);
  server.send({ ...INITIALIZE, id: 1 });
  await server.reply(1);

  // Once, this took the server down with its stack (SIGSEGV).
  server.child.stdin.write(`{"jsonrpc":"2.0","id":${"[".repeat(100000)}${"]".repeat(100000)},"method":"ping"}\n`);
  server.send({ jsonrpc: "2.0", id: 2, method: "ping" });
  await server.reply(2);
  const deep = server.replies.find((reply) => reply.error && /nests deeper than 64 levels/.test(reply.error.message));
  assert.deepEqual(deep && [deep.id, deep.error.code], [null, -32600]);

  // 48 MB with no end of line in sight is skipped as it comes, not kept.
  const block = "x".repeat(1 << 20);
  for (let i = 0; i < 48; i++) {
    if (!server.child.stdin.write(block)) await new Promise((resolve) => server.child.stdin.once("drain", resolve));
  }
  server.child.stdin.write("\n");
  server.send({ jsonrpc: "2.0", id: 3, method: "ping" });
  await server.reply(3);
  const long = server.replies.find((reply) => reply.error && /longer than 4 MB is not read/.test(reply.error.message));
  assert.deepEqual(long && [long.id, long.error.code], [null, -32600]);
  assert.ok(rssMegabytes(server.child.pid) < 40, `${rssMegabytes(server.child.pid)} MB resident after a 48 MB line`);

  // Requests nested as deep as real ones are served as ever.
  server.send({ jsonrpc: "2.0", id: 4, method: "tools/call", params: { name: "info", arguments: { file: board } } });
  assert.equal((await server.reply(4)).result.isError, false);
  server.child.stdin.end();
  assert.deepEqual(await server.ended, { code: 0, signal: null });
});

test("before initialize only ping is answered; every other request is refused", async (t) => {
  const dirs = scratch();
  t.after(() => fs.rmSync(dirs.root, { recursive: true, force: true }));
  const server = rawServer(dirs);
  server.send({ jsonrpc: "2.0", id: 1, method: "tools/call", params: { name: "info", arguments: { file: board } } });
  server.send({ jsonrpc: "2.0", id: 2, method: "tools/list" });
  server.send({ jsonrpc: "2.0", id: 3, method: "ping" });
  for (const id of [1, 2]) {
    const reply = await server.reply(id);
    assert.equal(reply.error.code, -32600, JSON.stringify(reply));
    assert.match(reply.error.message, /before initialize; initialize first/);
  }
  assert.deepEqual((await server.reply(3)).result, {});
  server.send({ ...INITIALIZE, id: 4 });
  await server.reply(4);
  server.send({ jsonrpc: "2.0", id: 5, method: "tools/list" });
  assert.ok((await server.reply(5)).result.tools.length > 0);
  server.child.stdin.end();
  await server.ended;
});

test("a cancelled call is never answered, and the call after it is served at once", async (t) => {
  const dirs = scratch();
  t.after(() => fs.rmSync(dirs.root, { recursive: true, force: true }));
  // A host that takes the connection and never says a word.
  const sockets = [];
  const silent = net.createServer((socket) => sockets.push(socket));
  await new Promise((resolve) => silent.listen(0, "127.0.0.1", resolve));
  t.after(() => {
    for (const socket of sockets) socket.destroy();
    silent.close();
  });
  const url = `http://127.0.0.1:${silent.address().port}/model.glb`;
  const server = rawServer(dirs);
  server.send({ ...INITIALIZE, id: 1 });
  await server.reply(1);

  server.send({ jsonrpc: "2.0", id: 2, method: "tools/call", params: { name: "snapshot", arguments: { file: url } } });
  server.send({ jsonrpc: "2.0", id: 3, method: "tools/call", params: { name: "snapshot", arguments: { file: url } } });
  await waitFor(() => sockets.length > 0, "the download to start");
  // The queued one is dropped, the running one stopped.
  server.send({ jsonrpc: "2.0", method: "notifications/cancelled", params: { requestId: 3, reason: "not needed" } });
  server.send({ jsonrpc: "2.0", method: "notifications/cancelled", params: { requestId: 2, reason: "taking too long" } });
  server.send({ jsonrpc: "2.0", id: 4, method: "tools/call", params: { name: "info", arguments: { file: board } } });
  // Well inside the download's own 30 s stall limit.
  assert.equal((await server.reply(4, 15000)).result.isError, false);
  server.send({ jsonrpc: "2.0", id: 5, method: "ping" });
  await server.reply(5);
  assert.deepEqual(server.replies.filter((reply) => reply.id === 2 || reply.id === 3), []);
  server.child.stdin.end();
  assert.deepEqual(await server.ended, { code: 0, signal: null });
});
