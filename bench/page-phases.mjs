// Where our time goes in one page load, from the library's "qorin:" marks and
// the browser's navigation and resource timing (all in ms).

const first = (t, name) => t.marks.find((m) => m.name === name)?.start ?? NaN;

function spans(t, name, until) {
  const list = t.marks.filter((m) => m.name === name && m.start < until);
  return { count: list.length, total: list.reduce((sum, m) => sum + m.duration, 0), sizes: list.map((m) => m.detail) };
}

export function ourPhases(t) {
  const drawn = t.drawn - t.origin;
  const mount = first(t, "qorin:mount");
  const built = first(t, "qorin:scene-built");
  const ready = first(t, "qorin:scene-ready");
  const importStart = first(t, "qorin:model-import-start");
  const imported = first(t, "qorin:model-imported");
  const shadows = spans(t, "qorin:shadow-map", drawn);
  const loadingFrames = spans(t, "qorin:frame", imported);
  const laterFrames = spans(t, "qorin:frame", drawn);
  return {
    "page + manifest": t.script.startTime,
    "script fetch": t.script.responseEnd - t.script.startTime,
    "parse, compile, run": mount - t.script.responseEnd,
    "engine + scene set-up": built - mount,
    "until the scene is ready": ready - built,
    "import (environment too)": imported - importStart,
    "import -> drawn": drawn - imported,
    "from navigation": drawn,
    "frames before import end": loadingFrames.count,
    "their render time": loadingFrames.total,
    "frames import -> drawn": laterFrames.count - loadingFrames.count,
    "their render time ": laterFrames.total - loadingFrames.total,
    "shadow map draws": shadows.count,
    "shadow map time": shadows.total,
    "largest map drawn": Math.max(0, ...shadows.sizes),
    "script from cache": t.script.transferSize === 0 ? 1 : 0,
  };
}

export function printPhases(label, models, results, kind, phases, median) {
  console.log(`\nWhere ${label}'s time goes (medians, ms; counts where named; rendering is main-thread time only)`);
  const cols = models.flatMap((m) => ["cold", "warm"].map((load) => [m, load]));
  const header = cols.map(([m, load]) => `${m.replace(".glb", "")} ${load}`.padStart(18)).join("");
  console.log("".padEnd(26) + header);
  const names = Object.keys(phases(results[models[0]][kind][0].cold.timeline));
  for (const name of names) {
    const cells = cols.map(([m, load]) => {
      const values = results[m][kind].map((r) => phases(r[load].timeline)[name]);
      return median(values).toFixed(0).padStart(18);
    });
    console.log(name.padEnd(26) + cells.join(""));
  }
}

// CPU seconds the browser's processes spent in each stretch of our page load,
// by process kind: the renderer runs the page's script, the GPU process does
// the drawing and, with a software renderer, compiles every shader.
export function phaseCpu(samples, t, between) {
  const at = (ms) => t.origin + ms;
  const cuts = [
    ["to script end", 0, t.script.responseEnd],
    ["parse, compile, run", t.script.responseEnd, first(t, "qorin:mount")],
    ["engine + scene set-up", first(t, "qorin:mount"), first(t, "qorin:scene-built")],
    ["until the scene is ready", first(t, "qorin:scene-built"), first(t, "qorin:scene-ready")],
    ["ready -> imported", first(t, "qorin:scene-ready"), first(t, "qorin:model-imported")],
    ["import -> drawn", first(t, "qorin:model-imported"), t.drawn - t.origin],
  ];
  return Object.fromEntries(cuts.map(([name, from, to]) => [name, between(samples, at(from), at(to))]));
}

const seconds = (cpu) => `${cpu.renderer.toFixed(1)}/${cpu.gpu.toFixed(1)}/${(cpu.browser + cpu.other).toFixed(1)}`;

export function printCpu(models, results, kinds, median) {
  console.log("\nCPU seconds of the browser's processes during each load, renderer/gpu/rest (medians)");
  console.log("".padEnd(26) + models.flatMap((m) => ["cold", "warm"].map((l) => `${m.replace(".glb", "")} ${l}`.padStart(18))).join(""));
  for (const kind of kinds) {
    const cells = models.flatMap((m) => ["cold", "warm"].map((load) => {
      const runs = results[m][kind].map((r) => r[load].cpu);
      const med = (k) => median(runs.map((c) => c[k]));
      return seconds({ renderer: med("renderer"), gpu: med("gpu"), browser: med("browser"), other: med("other") }).padStart(18);
    }));
    console.log((kind === "mv" ? "model-viewer" : kind === "ours" ? "qorin-vistel" : "baseline").padEnd(26) + cells.join(""));
  }
  console.log("\nqorin-vistel's CPU seconds by stretch, renderer/gpu/rest (medians)");
  const names = Object.keys(results[models[0]].ours[0].cold.phaseCpu);
  for (const name of names) {
    const cells = models.flatMap((m) => ["cold", "warm"].map((load) => {
      const runs = results[m].ours.map((r) => r[load].phaseCpu[name]);
      const med = (k) => median(runs.map((c) => c[k]));
      return seconds({ renderer: med("renderer"), gpu: med("gpu"), browser: med("browser"), other: med("other") }).padStart(18);
    }));
    console.log(name.padEnd(26) + cells.join(""));
  }
}
