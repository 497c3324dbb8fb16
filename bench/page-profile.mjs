// One cold load of our model page under the CPU profiler: prints the functions
// with the most main-thread self time, to find what the first frame waits on.
//   node bench/page-profile.mjs [MODEL]      (env: QV_BINARY)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchPersistentContext } from "../viewer/test/renderer.mjs";
import { startServer } from "./page-servers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const model = path.resolve(process.argv[2] ?? path.join(here, "..", "samples", "board.glb"));
const TOP = 30;

function selfTimes(profile) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const totals = new Map();
  profile.samples.forEach((id, i) => {
    const f = byId.get(id).callFrame;
    const key = `${f.functionName || "(anonymous)"} ${f.url.split("/").pop().slice(0, 30)}:${f.lineNumber}:${f.columnNumber}`;
    totals.set(key, (totals.get(key) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000);
  });
  return [...totals].sort((a, b) => b[1] - a[1]).slice(0, TOP);
}

const profileDir = fs.mkdtempSync(path.join(os.tmpdir(), "qv-page-profile-"));
const context = await launchPersistentContext(profileDir, { viewport: { width: 1280, height: 800 } });
const server = await startServer("ours", model);
try {
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 1000 });
  await cdp.send("Profiler.start");
  await page.goto(server.url);
  await page.waitForFunction(() => window.__vistel && !document.getElementById("babylonjsLoadingDiv"), null,
    { timeout: 600_000, polling: 200 });
  const { profile } = await cdp.send("Profiler.stop");
  for (const [name, ms] of selfTimes(profile)) console.log(`${ms.toFixed(0).padStart(8)} ms  ${name}`);
} finally {
  await server.stop();
  await context.close();
  fs.rmSync(profileDir, { recursive: true, force: true });
}
