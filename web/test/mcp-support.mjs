// What the MCP tests share: a scratch folder per server, the processes that
// name it, waits on conditions, and the server spoken to line by line.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { binary, repoDir } from "./harness.mjs";

export const board = path.join(repoDir, "samples", "board.glb");
export const drawing = path.join(repoDir, "samples", "sensor-board.svg");

// The server gives up on a picture after 90 s; the client must not give up
// first (its own default is a minute), so the server's answer is what a
// test sees.
export const PICTURE_CALL = { timeout: 150000 };

export const INITIALIZE = {
  jsonrpc: "2.0",
  method: "initialize",
  params: { protocolVersion: "2025-06-18", capabilities: {}, clientInfo: { name: "raw", version: "1" } },
};

/** A binary glTF of `gltf` alone: the header and one JSON chunk, padded with spaces. */
export function glb(gltf) {
  let text = JSON.stringify(gltf);
  while (text.length % 4 !== 0) text += " ";
  const header = Buffer.alloc(20);
  header.write("glTF", 0);
  header.writeUInt32LE(2, 4);
  header.writeUInt32LE(20 + text.length, 8);
  header.writeUInt32LE(text.length, 12);
  header.write("JSON", 16);
  return Buffer.concat([header, Buffer.from(text)]);
}

/** A folder of the test's own, with TMPDIR and the picture cache below it. */
export function scratch() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-mcp-test-"));
  const tmp = path.join(root, "tmp");
  fs.mkdirSync(tmp);
  fs.writeFileSync(path.join(root, "broken.glb"), "glTF, but not really");
  fs.writeFileSync(path.join(root, "notes.txt"), "a shopping list\n");
  fs.writeFileSync(path.join(root, "empty.glb"), "");
  fs.writeFileSync(path.join(root, "scene-hello.glb"), glb({ asset: { version: "2.0" }, scene: "hello", scenes: [{ nodes: [] }] }));
  return { root, tmp, env: { ...process.env, TMPDIR: tmp, XDG_CACHE_HOME: path.join(root, "cache") } };
}

/** Processes whose command line or environment names `text`. */
export function processesNaming(text) {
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

/** The headless browsers (each the leader of its process group) among the server's descendants. */
export function browsersUnder(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (fields[0] === "Z") continue;
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push({ pid: Number(entry), group: Number(fields[2]) });
    } catch {
      // ended while we looked
    }
  }
  return (children.get(pid) ?? []).filter((child) => child.group === child.pid).map((child) => child.pid);
}

/** The loopback ports process `pid` listens on: an MCP server's private previews, one per warm page. */
export function listeningPorts(pid) {
  const sockets = new Set();
  for (const fd of fs.readdirSync(`/proc/${pid}/fd`)) {
    try {
      const target = fs.readlinkSync(`/proc/${pid}/fd/${fd}`);
      const inode = target.match(/^socket:\[(\d+)\]$/)?.[1];
      if (inode) sockets.add(inode);
    } catch {
      // closed while we looked
    }
  }
  const ports = [];
  for (const line of fs.readFileSync("/proc/net/tcp", "utf8").split("\n").slice(1)) {
    const fields = line.trim().split(/\s+/);
    if (fields.length < 10 || fields[3] !== "0A" || !sockets.has(fields[9])) continue;
    ports.push(parseInt(fields[1].split(":")[1], 16));
  }
  return ports.sort((a, b) => a - b);
}

export async function waitFor(check, what, limitMs = 20000) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

export async function assertNothingLeft(assert, dirs) {
  assert.deepEqual(fs.readdirSync(dirs.tmp), []);
  await waitFor(() => processesNaming(dirs.tmp).length === 0, `no process naming ${dirs.tmp}: ${processesNaming(dirs.tmp)}`);
}

/** The server spoken to line by line, as a host without the SDK would. */
export function rawServer(dirs, { cwd } = {}) {
  const child = spawn(binary, ["mcp"], { env: dirs.env, cwd, stdio: ["pipe", "pipe", "pipe"] });
  const replies = [];
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  readline.createInterface({ input: child.stdout }).on("line", (line) => replies.push(JSON.parse(line)));
  const ended = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  return {
    child,
    ended,
    send: (message) => child.stdin.write(`${JSON.stringify(message)}\n`),
    reply: (id, limitMs) => waitFor(() => replies.find((reply) => reply.id === id), `reply ${id}`, limitMs),
    replies,
    stderr: () => stderr,
  };
}

/** The program run to its end, without blocking this process meanwhile. */
export function runProgram(args, env) {
  return new Promise((resolve) => {
    const child = spawn(binary, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    child.once("exit", (code) => resolve({ code, stderr }));
  });
}
