// The `preview` and `toggle` tools as two assistants use them at once, each
// with a server of its own: both previews start, each result says when the
// tab did not open and why, and a toggle without a port changes the
// previews of the server it was sent to, saying which.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { binary } from "./harness.mjs";
import { board, drawing, scratch } from "./mcp-support.mjs";

test("two clients start previews at once; the tab's failure and the preview acted on are told", async (t) => {
  const dirs = scratch();
  t.after(() => fs.rmSync(dirs.root, { recursive: true, force: true }));
  // A workspace tool that is there but refuses, as outside a workspace.
  const bin = path.join(dirs.root, "bin");
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(bin, "qorin-cli"), "#!/bin/sh\necho 'no workspace is running' >&2\nexit 3\n", { mode: 0o755 });
  const env = { ...dirs.env, PATH: `${bin}:${process.env.PATH}` };
  const clients = [];
  for (let i = 0; i < 2; i++) {
    const transport = new StdioClientTransport({ command: binary, args: ["mcp"], env, stderr: "pipe" });
    const client = new Client({ name: `assistant-${i}`, version: "1.0.0" });
    await client.connect(transport);
    clients.push(client);
  }
  t.after(() => Promise.all(clients.map((client) => client.close())));

  const started = await Promise.all(
    [board, drawing].map((file, i) => clients[i].callTool({ name: "preview", arguments: { file } })),
  );
  for (const result of started) assert.equal(result.isError, false, JSON.stringify(result.content));
  const ports = started.map((result) => result.structuredContent.port);
  assert.notEqual(ports[0], ports[1]);
  for (const result of started) {
    const { url, tabOpened, tabError } = result.structuredContent;
    assert.equal(tabOpened, false);
    assert.match(tabError, /qorin-cli tabs failed: no workspace is running/);
    assert.ok(result.content[0].text.endsWith(`; the tab did not open (${tabError}): open ${url} in a browser instead`), result.content[0].text);
  }
  // Both serve what they were asked to.
  for (const [i, file] of [board, drawing].entries()) {
    const health = await (await fetch(`http://127.0.0.1:${ports[i]}/api/health`)).json();
    assert.equal(health.file, file);
  }

  // The second client's toggle reaches its own preview, not the first's on a lower port.
  const toggled = await clients[1].callTool({ name: "toggle", arguments: { item: "ground", on: false } });
  assert.equal(toggled.isError, false, JSON.stringify(toggled.content));
  assert.match(toggled.content[0].text, new RegExp(`^toggled ground=off on the preview on :${ports[1]};`));
  const states = await Promise.all(ports.map(async (port) => (await fetch(`http://127.0.0.1:${port}/api/state`)).json()));
  assert.deepEqual(states.map((state) => state.toggles.ground), [true, false]);
});
