// `qorin-vistel mcp` through the official TypeScript SDK's client, as an
// assistant's host runs it: the real program on standard input and output,
// Debian's Chromium drawing the pictures. Each server gets a TMPDIR of its
// own, so "nothing left behind" means that directory is empty again and no
// process names it.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { PNG } from "pngjs";
import { binary } from "./harness.mjs";
import { PICTURE_CALL, assertNothingLeft as nothingLeft, board, drawing, processesNaming, rawServer, runProgram, scratch, waitFor } from "./mcp-support.mjs";

const assertNothingLeft = (dirs) => nothingLeft(assert, dirs);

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
  assert.deepEqual(
    tools.map((tool) => tool.name),
    ["preview", "snapshot", "info", "toggle", "parts", "hide", "show", "isolate", "select", "section"],
  );
  for (const tool of tools) {
    assert.equal(tool.inputSchema.type, "object", tool.name);
    assert.ok(tool.description.length > 80, tool.name);
  }
  // The part tools act on a file's pictures or a running preview, and say how to see the result.
  const byName = Object.fromEntries(tools.map((tool) => [tool.name, tool]));
  for (const name of ["parts", "hide", "show", "isolate", "select", "section"]) {
    const { properties } = byName[name].inputSchema;
    assert.equal(properties.file.type, "string", name);
    assert.equal(properties.port.type, "integer", name);
    assert.match(byName[name].description + properties.file.description, /snapshot/, name);
  }
  assert.deepEqual(byName.hide.inputSchema.properties.names, { type: "array", items: { type: "string" }, description: "The parts to hide" });
  assert.deepEqual(byName.hide.inputSchema.required, ["names"]);
  assert.deepEqual(byName.section.inputSchema.properties.axis.enum, ["x", "y", "z", "off"]);
  assert.deepEqual([byName.section.inputSchema.properties.at.minimum, byName.section.inputSchema.properties.at.maximum], [0, 1]);
  assert.equal(byName.show.inputSchema.properties.all.type, "boolean");
  assert.equal(byName.select.inputSchema.properties.none.type, "boolean");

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
    const cached = path.join(dirs.root, "cache", "qorin-vistel", "snapshots");
    const [, written] = first.content[0].text.match(new RegExp(`^top: full picture 1024x640 written to (${cached}/board-top-[0-9a-f]{8}\\.png);`));
    assert.match(first.content[0].text, /; drawn by (gl \(.+\)|swiftshader)$/);
    assert.ok(fs.existsSync(written));

    // A bigger picture than the image: the file has it whole, the image is shrunk.
    const out = path.join(dirs.root, "big.png");
    const big = await client.callTool({ name: "snapshot", arguments: { file: board, width: 1600, height: 1000, out } }, undefined, PICTURE_CALL);
    assert.equal(big.isError, false, JSON.stringify(big.content));
    assert.deepEqual([PNG.sync.read(fs.readFileSync(out)).width, PNG.sync.read(fs.readFileSync(out)).height], [1600, 1000]);
    assert.deepEqual(pngSize(big.content.find((item) => item.type === "image").data), [1024, 640]);
  });

  await t.test("snapshot with sheet: one image of the four views, at the size of one picture", async () => {
    const result = await client.callTool({ name: "snapshot", arguments: { file: board, sheet: true } }, undefined, PICTURE_CALL);
    assert.equal(result.isError, false, JSON.stringify(result.content));
    assert.deepEqual(result.content.map((item) => item.type), ["text", "image"]);
    const cached = path.join(dirs.root, "cache", "qorin-vistel", "snapshots");
    assert.match(result.content[0].text, new RegExp(`^sheet of iso, top, front, right: full picture 1024x640 written to ${cached}/board-sheet-[0-9a-f]{8}\\.png`));
    assert.deepEqual(pngSize(result.content[1].data), [1024, 640]);
  });

  await t.test("parts of a file are listed; isolating one and cutting the model changes its next picture", async () => {
    const listed = await client.callTool({ name: "parts", arguments: { file: board } }, undefined, PICTURE_CALL);
    assert.equal(listed.isError, false, JSON.stringify(listed.content));
    assert.match(listed.content[0].text, /^board +60\.00 × 40\.00 × 11\.50 mm\n {2}PCB +60\.00 × 40\.00 × 1\.60 mm\n/);
    const c4 = listed.structuredContent.parts.find((part) => part.name === "C4");
    assert.deepEqual(c4.size.map((metres) => Math.round(metres * 1e4) / 10), [5, 5, 5.4]);

    const picture = async () => {
      const result = await client.callTool({ name: "snapshot", arguments: { file: board } }, undefined, PICTURE_CALL);
      assert.equal(result.isError, false, JSON.stringify(result.content));
      return PNG.sync.read(Buffer.from(result.content.find((item) => item.type === "image").data, "base64"));
    };
    const before = await picture();
    const isolated = await client.callTool({ name: "isolate", arguments: { file: board, names: ["C4", "U1"] } });
    assert.equal(isolated.isError, false, JSON.stringify(isolated.content));
    assert.match(isolated.content[0].text, /^isolated "C4", "U1": only these show \(.*board\.glb; `snapshot` with this `file` shows it\)$/);
    const cut = await client.callTool({ name: "section", arguments: { file: board, axis: "z", at: 0.3, flip: true } });
    assert.equal(cut.isError, false, JSON.stringify(cut.content));
    assert.deepEqual(cut.structuredContent.view, {
      hidden: [],
      isolated: ["C4", "U1"],
      section: { axis: "z", at: 0.3, flip: true },
      selected: null,
    });
    const after = await picture();
    assert.deepEqual([after.width, after.height], [before.width, before.height]);
    let changed = 0;
    for (let i = 0; i < before.data.length; i += 4) {
      if (Math.abs(before.data[i] - after.data[i]) + Math.abs(before.data[i + 1] - after.data[i + 1]) + Math.abs(before.data[i + 2] - after.data[i + 2]) > 48) changed++;
    }
    // The board fills much of the picture; only two small parts, cut, are left of it.
    assert.ok(changed > (before.width * before.height) / 20, `${changed} pixels changed`);
    // The same view set before a file's first picture draws the same: the
    // cut is drawn with its own shaders, never the ones of the picture before.
    const copy = path.join(dirs.root, "board-copy.glb");
    fs.copyFileSync(board, copy);
    for (const [name, args] of [["isolate", { names: ["C4", "U1"] }], ["section", { axis: "z", at: 0.3, flip: true }]]) {
      const result = await client.callTool({ name, arguments: { file: copy, ...args } });
      assert.equal(result.isError, false, JSON.stringify(result.content));
    }
    const fresh = await client.callTool({ name: "snapshot", arguments: { file: copy } }, undefined, PICTURE_CALL);
    assert.equal(fresh.isError, false, JSON.stringify(fresh.content));
    const first = PNG.sync.read(Buffer.from(fresh.content.find((item) => item.type === "image").data, "base64"));
    let unlike = 0;
    for (let i = 0; i < first.data.length; i += 4) {
      if (Math.abs(first.data[i] - after.data[i]) + Math.abs(first.data[i + 1] - after.data[i + 1]) + Math.abs(first.data[i + 2] - after.data[i + 2]) > 48) unlike++;
    }
    assert.ok(unlike < (first.width * first.height) / 1000, `${unlike} pixels differ from a first picture of the same view`);

    for (const [name, args, text] of [
      ["show", { all: true }, /^every part shown: nothing hidden, nothing isolated/],
      ["section", { axis: "off" }, /^section off/],
      ["select", { name: "R1" }, /^selected "R1"/],
      ["select", { none: true }, /^selection cleared/],
      ["hide", { names: ["J1"] }, /^hidden "J1"/],
      ["show", { names: ["J1"] }, /^shown "J1"/],
    ]) {
      const result = await client.callTool({ name, arguments: { file: board, ...args } });
      assert.equal(result.isError, false, JSON.stringify(result.content));
      assert.match(result.content[0].text, text, name);
    }
  });

  await t.test("snapshot of a drawing is drawn whole and shrunk to the image side", async () => {
    const result = await client.callTool({ name: "snapshot", arguments: { file: drawing, image_side: 500 } }, undefined, PICTURE_CALL);
    assert.equal(result.isError, false, JSON.stringify(result.content));
    const [width, height] = pngSize(result.content.find((item) => item.type === "image").data);
    assert.equal(Math.max(width, height), 500);
  });

  const soic8 = "/usr/share/kicad/3dmodels/Package_SO.3dshapes/SOIC-8_3.9x4.9mm_P1.27mm.step";
  await t.test("snapshot of a STEP part draws the model converted from it", { skip: !fs.existsSync(soic8) && "kicad-packages3d is not installed" }, async () => {
    const result = await client.callTool({ name: "snapshot", arguments: { file: soic8, width: 400, height: 250 } }, undefined, PICTURE_CALL);
    assert.equal(result.isError, false, JSON.stringify(result.content));
    assert.deepEqual(pngSize(result.content.find((item) => item.type === "image").data), [400, 250]);
    const parts = await client.callTool({ name: "parts", arguments: { file: soic8 } });
    assert.match(parts.content[0].text, /SOIC_8_39x49mm_P127mm/);
  });

  await t.test("failures are tool results with isError, and the server keeps serving", async () => {
    fs.writeFileSync(path.join(dirs.root, "notes.step"), "a shopping list\n");
    const cases = [
      [{ name: "snapshot", arguments: { file: board, port: 8780 } }, /bad arguments: give either `file` or `port`/],
      [{ name: "snapshot", arguments: { file: board, views: ["sideways"] } }, /bad arguments: each of `views` must be one of/],
      [{ name: "snapshot", arguments: { file: board, width: 0 } }, /bad arguments: `width` must be a whole number from 1 to 8192/],
      [{ name: "snapshot", arguments: { file: board, colour: "red" } }, /bad arguments: unknown argument `colour`/],
      [{ name: "snapshot", arguments: { file: board, sheet: true, views: ["top"] } }, /bad arguments: give `views` or `sheet`, not both/],
      [{ name: "info", arguments: {} }, /bad arguments: `file` is required/],
      [{ name: "info", arguments: { file: path.join(dirs.root, "missing.glb") } }, /info failed: read .*missing\.glb: No such file/],
      // What the page refuses by a member's type, with that cause.
      [{ name: "info", arguments: { file: path.join(dirs.root, "scene-hello.glb") } }, /^info failed: .*scene-hello\.glb: the glTF's JSON has a member of the wrong type: scene is "hello", not an unsigned integer$/],
      [{ name: "snapshot", arguments: { file: path.join(dirs.root, "missing.glb") } }, /snapshot failed: source not found/],
      [{ name: "snapshot", arguments: { file: path.join(dirs.root, "broken.glb") } }, /snapshot failed: the page could not draw it: Model failed to load/],
      [{ name: "toggle", arguments: { item: "lasers", on: true } }, /bad arguments: `item` must be one of/],
      [{ name: "preview", arguments: { file: path.join(dirs.root, "missing.glb") } }, /preview failed: source not found/],
      [{ name: "hide", arguments: { file: board, names: ["U9"] } }, /^hide failed: no part is named "U9"; did you mean "U1"\?$/],
      [{ name: "isolate", arguments: { file: board, names: ["c4"] } }, /^isolate failed: no part is named "c4"; did you mean "C4", "R4", "C1", "C2", "C3"\?$/],
      [{ name: "select", arguments: { file: drawing, name: "R1" } }, /select failed: .*sensor-board\.svg is a drawing, which has no parts/],
      [{ name: "parts", arguments: {} }, /bad arguments: give either `file` or `port`/],
      [{ name: "show", arguments: { file: board } }, /bad arguments: give `names`, or `all`: true/],
      [{ name: "section", arguments: { file: board, axis: "z", at: 2 } }, /bad arguments: "at" must be a number from 0 to 1/],
      [{ name: "select", arguments: { file: board, name: "R1", none: true } }, /bad arguments: give either `name` or `none`: true/],
      // What can never draw is refused before any browser starts, with the reason `info` gives.
      [{ name: "snapshot", arguments: { file: path.join(dirs.root, "notes.txt") } }, /^snapshot failed: .*notes\.txt is not a binary glTF \(\.glb\) file/],
      [{ name: "snapshot", arguments: { file: path.join(dirs.root, "empty.glb") } }, /^snapshot failed: .*empty\.glb is empty/],
      // A file that is converted is judged by its converter, not as a .glb.
      [{ name: "snapshot", arguments: { file: path.join(dirs.root, "notes.step") } }, /^snapshot failed: convert .*notes\.step: not a STEP file/],
      [{ name: "parts", arguments: { file: path.join(dirs.root, "notes.txt") } }, /^parts failed: .*notes\.txt is not a binary glTF/],
      [{ name: "preview", arguments: { file: dirs.root, open_tab: false } }, /^preview failed: .* is a directory, not a \.glb or \.svg file$/],
      // A NUL would cut the path short at the first system call.
      [{ name: "info", arguments: { file: `${board}\u0000.svg` } }, /^bad arguments: `file` contains a NUL character$/],
      [{ name: "snapshot", arguments: { file: `${board}\u0000x` } }, /^bad arguments: `file` contains a NUL character$/],
      // The command's own "snapshot failed: " is not said twice.
      [{ name: "snapshot", arguments: { port: 1 } }, /^snapshot failed: (?!snapshot failed)/],
    ];
    for (const [call, message] of cases) {
      const result = await client.callTool(call, undefined, PICTURE_CALL);
      assert.equal(result.isError, true, JSON.stringify(call));
      assert.match(result.content[0].text, message);
      assert.ok(!result.content[0].text.includes("\x1b"), `no terminal colours: ${JSON.stringify(result.content[0].text)}`);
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
    assert.match(toggled.content[0].text, new RegExp(`^toggled axes=off on the preview on :${port}; its toolbar now: \\{`));
    assert.ok(!toggled.content[0].text.includes("\x1b"));
    const state = await (await fetch(`http://127.0.0.1:${port}/api/state`)).json();
    assert.equal(state.toggles.axes, false);

    // The part tools reach it over its HTTP API, as the shell's commands do.
    const listed = await client.callTool({ name: "parts", arguments: { port } });
    assert.equal(listed.isError, false, JSON.stringify(listed.content));
    assert.match(listed.content[0].text, /^ {2}J1 +15\.24 × 2\.54 × 11\.50 mm$/m);
    const hidden = await client.callTool({ name: "hide", arguments: { port, names: ["J1"] } });
    assert.equal(hidden.content[0].text, `hidden "J1" (the preview on :${port})`);
    const view = (await (await fetch(`http://127.0.0.1:${port}/api/state`)).json()).view;
    assert.deepEqual(view.hidden, ["J1"]);
    const unknown = await client.callTool({ name: "hide", arguments: { port, names: ["J2"] } });
    assert.equal(unknown.isError, true);
    assert.match(unknown.content[0].text, /^hide failed: no part is named "J2"; did you mean "R2", "C2", "J1", "H2"\?$/);

    // Nobody has the page open: the server opens a headless one of its own on it to draw with.
    const health = await (await fetch(`http://127.0.0.1:${port}/api/health`)).json();
    assert.equal(health.pageOpen, false);
    // Its pid is the server's own: `stop` refuses it rather than end the server with it.
    assert.equal(health.servedBy, "mcp");
    const stopped = await runProgram(["stop", "--port", String(port)], dirs.env);
    assert.equal(stopped.code, 2, stopped.stderr);
    assert.match(stopped.stderr, new RegExp(`the preview on :${port} is served by an MCP server \\(pid ${transport.pid}\\) and ends with it`));
    const drawn = await client.callTool({ name: "snapshot", arguments: { port, width: 320, height: 200 } }, undefined, PICTURE_CALL);
    assert.equal(drawn.isError, false, JSON.stringify(drawn.content));
    assert.deepEqual(pngSize(drawn.content.find((item) => item.type === "image").data), [320, 200]);
    assert.match(drawn.content[0].text, new RegExp(`preview-${port}-iso-[0-9a-f]{8}\\.png`));
  });

  const pid = transport.pid;
  await client.close();
  await waitFor(() => !fs.existsSync(`/proc/${pid}`), "the server to end");
  await assertNothingLeft(dirs);
  assert.match(stderr, /\[mcp\] snapshot done/);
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
