// An assistant's task done alone, on a board generated here (Y up, R1, R2,
// C1 and U1 written in millimetre numbers): "what is on this board; show U1
// from the top, cut at half height" — once through the MCP server with the
// official SDK client, once through the shell with no page open, and the
// built-in SKILL.md's own recipe as it is written. The pictures are checked
// by their pixels: U1's side faces are red, its cut face orange.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { PNG } from "pngjs";
import { millimetreBoard } from "./board-fixture.mjs";
import { binary, launchBrowser, openPage, repoDir, startPreview } from "./harness.mjs";

const execFileAsync = promisify(execFile);
const PICTURE_CALL = { timeout: 150000 };

function workspace() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-board-task-"));
  const board = path.join(root, "board.glb");
  fs.writeFileSync(board, Buffer.from(millimetreBoard()));
  return { root, board, env: { ...process.env, XDG_CACHE_HOME: path.join(root, "cache"), QORIN_VISTEL_KEEP_RENDERER: "0" } };
}

const pixels = (bytes) => PNG.sync.read(bytes);
const isSide = ([r, g, b]) => r > 170 && g < 130 && b > 60 && b < 130 && r - g > 60;
const isU1 = ([r, g, b]) => r > 150 && r - g > 60 && r - b > 60;
const isCutFace = ([r, g, b]) => r > 220 && g > 70 && g < 130 && b < 70;

function colourAt(png, x, y) {
  const i = (y * png.width + x) * 4;
  return [png.data[i], png.data[i + 1], png.data[i + 2]];
}

/** How many rows of the middle column show U1's side face: its height in the picture. */
function sideRows(png) {
  let rows = 0;
  for (let y = 0; y < png.height; y++) if (isSide(colourAt(png, png.width >> 1, y))) rows++;
  return rows;
}

/** The share of the picture whose colour passes `is`. */
function share(png, is = isU1) {
  let hits = 0;
  for (let y = 0; y < png.height; y += 2) for (let x = 0; x < png.width; x += 2) if (is(colourAt(png, x, y))) hits++;
  return hits / ((png.width * png.height) / 4);
}

/** Seen from the front at the same framing, the cut U1 stands half as high as U1 alone. */
function assertCutInHalf(alone, cut) {
  const ratio = sideRows(cut) / sideRows(alone);
  assert.ok(sideRows(alone) > 100, `U1 alone shows: ${sideRows(alone)} rows`);
  assert.ok(Math.abs(ratio - 0.5) < 0.1, `cut U1 stands ${ratio.toFixed(2)} of U1's height`);
}

/** From the top, U1 alone shows its red top face; cut, its orange cut face instead, not nothing. */
function assertCutFromTop(alone, cut, what) {
  assert.ok(share(alone) > 0.1, `${what}: U1 fills the picture: ${share(alone)}`);
  assert.ok(share(alone, isCutFace) < 0.01, `${what}: U1 alone is not cut: ${share(alone, isCutFace)}`);
  assert.ok(share(cut, isCutFace) > 0.1, `${what}: the cut face shows: ${share(cut, isCutFace)}`);
  assert.ok(share(cut, isCutFace) > 0.9 * share(cut), `${what}: nothing of U1 stands above the cut`);
}

/** A client of a server of its own; the workspace goes once the server has ended, its browsers with it. */
async function mcpClient(t, w) {
  const transport = new StdioClientTransport({ command: binary, args: ["mcp"], env: w.env, stderr: "pipe" });
  const client = new Client({ name: "qorin-board-task", version: "1.0.0" });
  t.after(async () => {
    await client.close();
    await waitForEnd(transport.pid);
    fs.rmSync(w.root, { recursive: true, force: true });
  });
  await client.connect(transport);
  return client;
}

async function waitFor(check, what, limitMs = 20000) {
  for (const deadline = Date.now() + limitMs; !check();) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function waitForEnd(pid) {
  for (const deadline = Date.now() + 10000; pid && Date.now() < deadline;) {
    try {
      process.kill(pid, 0);
    } catch {
      return;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const imageOf = (result) => pixels(Buffer.from(result.content.find((item) => item.type === "image").data, "base64"));

test("through MCP alone an assistant lists the board's parts and sees U1 from the top, cut", async (t) => {
  const w = workspace();
  const client = await mcpClient(t, w);

  const listed = await client.callTool({ name: "parts", arguments: { file: w.board } }, undefined, PICTURE_CALL);
  const text = listed.content[0].text;
  for (const name of ["PCB", "R1", "R2", "C1", "U1"]) assert.match(text, new RegExp(`^${name} `, "m"));
  assert.match(text, /^U1 +10\.00 × 10\.00 × 4\.00 m$/m);
  assert.match(text, /^note: its numbers look like millimetres.*`unit: "mm"` reads them so$/m);
  const inMm = await client.callTool({ name: "parts", arguments: { file: w.board, unit: "mm" } }, undefined, PICTURE_CALL);
  assert.match(inMm.content[0].text, /^U1 +10\.00 × 10\.00 × 4\.00 mm$/m);
  assert.doesNotMatch(inMm.content[0].text, /note:/);

  const top = { file: w.board, views: ["top"], isolate: ["U1"] };
  const alone = await client.callTool({ name: "snapshot", arguments: top }, undefined, PICTURE_CALL);
  const cut = await client.callTool({ name: "snapshot", arguments: { ...top, section: "z:0.5" } }, undefined, PICTURE_CALL);
  assert.equal(cut.isError, false, cut.content[0].text);
  assert.match(cut.content[0].text, /; set for this file: only "U1" shown, section z at 0\.5$/);
  assertCutFromTop(imageOf(alone), imageOf(cut), "over MCP");

  // A name the board does not have is refused with the near one; nothing is drawn.
  const wrong = await client.callTool({ name: "snapshot", arguments: { file: w.board, isolate: ["U9"] } });
  assert.equal(wrong.isError, true);
  assert.match(wrong.content[0].text, /no part is named "U9"; did you mean "U1"/);
  // State goes with a file; a running preview is changed with the part tools.
  const byPort = await client.callTool({ name: "snapshot", arguments: { port: 1, hide: ["R1"] } });
  assert.equal(byPort.isError, true);
  assert.match(byPort.content[0].text, /go with `file`/);
});

test("through MCP the cut stands half as high as U1 alone", async (t) => {
  const w = workspace();
  const client = await mcpClient(t, w);
  const front = { file: w.board, views: ["front"], isolate: ["U1"], ground: false };
  const alone = await client.callTool({ name: "snapshot", arguments: front }, undefined, PICTURE_CALL);
  const cut = await client.callTool({ name: "snapshot", arguments: { ...front, section: "z:0.5" } }, undefined, PICTURE_CALL);
  assertCutInHalf(imageOf(alone), imageOf(cut));
});

test("over MCP a picture too large is refused naming the limit, the next is fine, and out replaces only a PNG", async (t) => {
  const w = workspace();
  const client = await mcpClient(t, w);

  const huge = await client.callTool({ name: "snapshot", arguments: { file: w.board, width: 8192, height: 8192 } });
  assert.equal(huge.isError, true);
  assert.match(huge.content[0].text, /8192x8192 is larger than the renderer is given to draw: at most 16,777,216 pixels/);
  const next = await client.callTool({ name: "snapshot", arguments: { file: w.board, width: 64, height: 40 } }, undefined, PICTURE_CALL);
  assert.equal(next.isError, false, next.content[0].text);
  assert.deepEqual([imageOf(next).width, imageOf(next).height], [64, 40]);

  const rc = path.join(w.root, "bashrc");
  fs.writeFileSync(rc, "export PATH\n");
  fs.symlinkSync(rc, path.join(w.root, "link.png"));
  const cases = [
    ["a text file", rc, /not a PNG/],
    ["a link to a text file", path.join(w.root, "link.png"), /not a PNG/],
    ["a folder that does not exist", path.join(w.root, "new", "shot.png"), /No such file or directory/],
    ["the pictured file", w.board, /the file being pictured/],
  ];
  for (const [what, out, says] of cases) {
    const refused = await client.callTool({ name: "snapshot", arguments: { file: w.board, out } });
    assert.equal(refused.isError, true, what);
    assert.match(refused.content[0].text, says, what);
  }
  assert.equal(fs.readFileSync(rc, "utf8"), "export PATH\n");
  assert.equal(fs.existsSync(path.join(w.root, "new")), false);
  const shot = path.join(w.root, "shot.png");
  for (let i = 0; i < 2; i++) {  // new, then over the PNG it wrote
    const written = await client.callTool({ name: "snapshot", arguments: { file: w.board, out: shot, width: 32, height: 20 } }, undefined, PICTURE_CALL);
    assert.equal(written.isError, false, written.content[0].text);
  }
  assert.equal(pixels(fs.readFileSync(shot)).width, 32);
});

/** The lines of SKILL.md's recipe for U1 alone from above, as written there. */
function skillRecipe() {
  const skill = fs.readFileSync(path.join(repoDir, "src", "skill", "SKILL.md"), "utf8");
  const after = skill.slice(skill.indexOf("To look at U1 alone from above"));
  const block = after.slice(after.indexOf("```sh\n") + 6, after.indexOf("```", after.indexOf("```sh\n") + 6));
  return block.split("\n").filter(Boolean).map((line) => line.replace(/\s+#.*$/, ""));
}

/** "qorin-vistel isolate U1" -> its arguments, with the preview named by its file: other previews may run on 8780-8800. */
function argumentsOf(line, board) {
  const words = line.split(/\s+/);
  assert.equal(words[0], "qorin-vistel", line);
  return [...words.slice(1), "--file", board];
}

test("through the shell with no page open: parts, SKILL.md's recipe as written, and the same state as options", async (t) => {
  const w = workspace();
  const shell = (args) => execFileAsync(binary, args, { cwd: w.root, env: w.env, timeout: 120000 });
  const started = JSON.parse((await shell(["view", w.board, "--detach", "--no-tab", "--json"])).stdout);
  t.after(async () => {
    await execFileAsync(binary, ["stop", "--port", String(started.port)], { env: w.env });
    // The kept renderer below ends a second after its last picture, its socket with it.
    await waitFor(() => !fs.existsSync(path.join(w.root, "run", "qorin-vistel", "renderer.sock")), "the kept renderer to end");
    fs.rmSync(w.root, { recursive: true, force: true });
  });

  const info = (await shell(["info", w.board])).stdout;
  assert.match(info, /^units: +its numbers look like millimetres/m);
  assert.match((await shell(["info", w.board, "--unit", "mm"])).stdout, /^size: +60 × 5\.6 × 40 mm/m);
  const parts = (await shell(["parts", "--file", w.board, "--unit", "mm"])).stdout;
  assert.match(parts, /^U1 +10\.00 × 10\.00 × 4\.00 mm$/m);

  const recipe = skillRecipe();
  assert.deepEqual(recipe.map((line) => line.split(/\s+/)[1]), ["parts", "isolate", "section", "snapshot", "section"]);
  const [list, isolate, section, snapshot] = recipe;
  assert.match((await shell(argumentsOf(list, w.board))).stdout, /^U1 /m);
  await shell(argumentsOf(isolate, w.board));
  await shell(argumentsOf(section, w.board));
  await shell(argumentsOf(snapshot, w.board));
  const recipePicture = pixels(fs.readFileSync(path.join(w.root, "u1.png")));

  // The same picture of the file itself, the state given as options, drawn
  // by one kept renderer, whose session of the file outlives each call.
  const run = path.join(w.root, "run");
  fs.mkdirSync(run, { mode: 0o700 });
  const kept = { ...w.env, XDG_RUNTIME_DIR: run, QORIN_VISTEL_KEEP_RENDERER: "1" };
  const keptShell = (args) => execFileAsync(binary, args, { env: kept, timeout: 120000 });
  const alone = path.join(w.root, "alone.png");
  const cut = path.join(w.root, "cut.png");
  await keptShell(["snapshot", alone, w.board, "--view", "top", "--isolate", "U1"]);
  await keptShell(["snapshot", cut, w.board, "--view", "top", "--isolate", "U1", "--section", "z:0.5"]);
  assertCutFromTop(pixels(fs.readFileSync(alone)), pixels(fs.readFileSync(cut)), "the file with options");
  assertCutFromTop(pixels(fs.readFileSync(alone)), recipePicture, "the recipe");
  // A later picture of the file shows none of an earlier one's state.
  const whole = path.join(w.root, "whole.png");
  await keptShell(["snapshot", whole, w.board, "--view", "top"]);
  assert.ok(share(pixels(fs.readFileSync(whole))) < 0.5 * share(pixels(fs.readFileSync(alone))), "the whole board shows");
});

test("through the shell the cut stands half as high as U1 alone", async (t) => {
  const w = workspace();
  t.after(() => fs.rmSync(w.root, { recursive: true, force: true }));
  const alone = path.join(w.root, "alone.png");
  const cut = path.join(w.root, "cut.png");
  const options = ["--view", "front", "--isolate", "U1", "--ground", "off"];
  await execFileAsync(binary, ["snapshot", alone, w.board, ...options], { env: w.env });
  await execFileAsync(binary, ["snapshot", cut, w.board, ...options, "--section", "z:0.5"], { env: w.env });
  assertCutInHalf(pixels(fs.readFileSync(alone)), pixels(fs.readFileSync(cut)));
});

test("the page's size line offers the reading in millimetres beside the metres", async (t) => {
  const w = workspace();
  const preview = await startPreview(w.board);
  const browser = await launchBrowser();
  t.after(async () => {
    await browser.close();
    preview.stop();
    fs.rmSync(w.root, { recursive: true, force: true });
  });
  const page = await openPage(browser, preview.url);
  await page.waitForFunction(() => document.querySelector("#dims")?.textContent.includes("mm"), null, { timeout: 60000 });
  assert.equal(await page.textContent("#dims"), "60.00 × 40.00 × 5.60 m (numbers in mm? 60.00 × 40.00 × 5.60 mm)");
});
