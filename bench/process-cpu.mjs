// CPU time of a browser's processes, read from /proc. Wall-clock figures on a
// shared two-core machine swing with whatever else runs; the CPU seconds that
// a page load costs, and which process spent them, hardly move.
import fs from "node:fs";

const TICKS_PER_SECOND = 100; // USER_HZ on Linux

function readStat(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    // The command name may hold spaces and brackets: fields start after the last ")".
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return { ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) };
  } catch {
    return null; // gone meanwhile
  }
}

function kindOf(pid) {
  let cmdline = "";
  try { cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8"); } catch { return "gone"; }
  const type = cmdline.match(/--type=([a-z-]+)/)?.[1];
  if (!type) return "browser";
  if (type === "gpu-process") return "gpu";
  if (type === "renderer") return "renderer";
  return "other";
}

// The process whose command line names this profile directory, and all its descendants.
function treeOf(profileDir) {
  const pids = fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name)).map(Number);
  const stats = new Map(pids.map((pid) => [pid, readStat(pid)]).filter(([, s]) => s));
  const root = pids.find((pid) => {
    try { return fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").includes(`--user-data-dir=${profileDir}`) && kindOf(pid) === "browser"; } catch { return false; }
  });
  const members = new Set(root ? [root] : []);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, s] of stats) if (!members.has(pid) && members.has(s.ppid)) { members.add(pid); grew = true; }
  }
  return [...members].map((pid) => ({ pid, kind: kindOf(pid), ticks: stats.get(pid).ticks }));
}

// Seconds of CPU by process kind (browser, renderer, gpu, other) at this moment.
export function cpuSeconds(profileDir) {
  const byKind = { browser: 0, renderer: 0, gpu: 0, other: 0 };
  for (const p of treeOf(profileDir)) if (p.kind in byKind) byKind[p.kind] += p.ticks / TICKS_PER_SECOND;
  return byKind;
}

// Samples cpuSeconds every interval until stopped: [{ at: epoch ms, cpu }].
export function sampleCpu(profileDir, intervalMs = 100) {
  const samples = [];
  const take = () => samples.push({ at: performance.timeOrigin + performance.now(), cpu: cpuSeconds(profileDir) });
  take();
  const timer = setInterval(take, intervalMs);
  return { samples, stop: () => { clearInterval(timer); take(); return samples; } };
}

// CPU seconds by kind spent between two epoch times, from the nearest samples.
export function cpuBetween(samples, from, to) {
  const at = (t) => samples.reduce((best, s) => (Math.abs(s.at - t) < Math.abs(best.at - t) ? s : best), samples[0]).cpu;
  const a = at(from);
  const b = at(to);
  return Object.fromEntries(Object.keys(b).map((k) => [k, b[k] - a[k]]));
}
