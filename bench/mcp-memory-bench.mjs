// The MCP server's resident memory over a long session: 100 pictures of the
// board through `snapshot {file}` beside 100 `info` calls on it (the
// server's own floor, no browser), each through the official SDK client.
//   node bench/mcp-memory-bench.mjs   (QV_BINARY, BENCH_CALLS=100)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const require = createRequire(path.join(repo, "web", "package.json"));
const { Client } = await import(require.resolve("@modelcontextprotocol/sdk/client/index.js"));
const { StdioClientTransport } = await import(require.resolve("@modelcontextprotocol/sdk/client/stdio.js"));
const binary = process.env.QV_BINARY ?? path.join(repo, "build", "qorin-vistel");
const calls = Number(process.env.BENCH_CALLS ?? 100);
const board = path.join(repo, "samples", "board.glb");

function rssMegabytes(pid) {
  const line = fs.readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find((l) => l.startsWith("VmRSS:"));
  return Number(line.split(/\s+/)[1]) / 1024;
}

async function session(tool, args) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-mcp-bench-"));
  const env = { ...process.env, TMPDIR: root, XDG_CACHE_HOME: path.join(root, "cache") };
  const transport = new StdioClientTransport({ command: binary, args: ["mcp"], env, stderr: "ignore" });
  const client = new Client({ name: "bench", version: "1" });
  await client.connect(transport);
  const figures = {};
  for (let i = 1; i <= calls; i++) {
    const result = await client.callTool({ name: tool, arguments: args }, undefined, { timeout: 150000 });
    if (result.isError) throw new Error(JSON.stringify(result.content));
    if (i === 1 || i % 25 === 0) figures[i] = rssMegabytes(transport.pid);
  }
  await client.close();
  fs.rmSync(root, { recursive: true, force: true });
  return figures;
}

const snapshot = await session("snapshot", { file: board });
const info = await session("info", { file: board });
console.log(`MCP server resident memory (MB) after N calls on ${path.basename(board)}`);
console.log(["calls", ...Object.keys(snapshot)].join("\t"));
for (const [name, figures] of [["snapshot 1024x640", snapshot], ["info (no browser)", info]]) {
  console.log([name, ...Object.values(figures).map((mb) => mb.toFixed(1))].join("\t"));
}
const growth = (snapshot[calls] - snapshot[1]) / (calls - 1);
console.log(`snapshot: ${growth.toFixed(3)} MB a call after the first`);
