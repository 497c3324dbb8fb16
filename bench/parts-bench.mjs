// The parts panel on the 400-part sample: time from the click on "Parts"
// to the panel on screen (rows built the first time it opens), and from a
// keystroke in its filter to the frame that shows the filtered list, beside
// a plain list of the same 400 names built the simplest way (a div per
// name, filtered by style.display) in the same browser. Median of several
// page loads; keystrokes are a fixed typing and erasing sequence.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser, openPage, startPreview } from "../web/test/harness.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const LOAD_MS = 240_000;
const SAMPLE = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "samples", "many-parts.glb");
// Typed one character at a time, then erased: matches from all 401 rows down to one and back.
const TYPED = ["P", "P1", "P12", "P123", "P12", "P1", "P", "", "3", "35", "3", ""];

const PEER_PAGE = `<!DOCTYPE html><html><body><input id="filter"><div id="list"></div></body></html>`;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const ms = (value) => `${value.toFixed(2).padStart(8)} ms`;

// In the page: what `act` changes, timed to the frame that shows it.
const TIMING = `
  window.__timeToFrame = async (act) => {
    const start = performance.now();
    act();
    window.__script = performance.now() - start;
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    return performance.now() - start;
  };
`;

async function ours(browser, url) {
  const page = await openPage(browser, url, {
    waitUntil: "domcontentloaded",
    prepare: (p) => p.route("https://**", (route) => route.abort()),
  });
  try {
    // Timed on a settled page, as a user meets it: the view cube in (the last
    // step after the first picture) and the scene no longer drawing.
    await page.waitForFunction(() => {
      const engine = window.__vistel?.viewer?.getEngine?.();
      return Boolean(engine && !document.getElementById("babylonjsLoadingDiv") && engine.scenes.length === 2
        && engine.activeRenderLoops.length === 0);
    }, null, { timeout: LOAD_MS, polling: 100 });
    // The parts list is fetched at start; the panel is timed from the click, with it in hand.
    await page.waitForFunction(async () => (await fetch("api/parts")).ok, null, { timeout: LOAD_MS });
    await page.evaluate(TIMING);
    // What any frame of this page costs (the canvas and the panels composited), for scale.
    const idle = await page.evaluate(async () => {
      const times = [];
      for (let i = 0; i < 5; i++) times.push(await window.__timeToFrame(() => document.getElementById("badge").classList.toggle("bench")));
      return times.sort((a, b) => a - b)[2];
    });
    const open = await page.evaluate(() => window.__timeToFrame(() => document.getElementById("btn-parts").click()));
    const openScript = await page.evaluate(() => window.__script);
    const rows = await page.$$eval("#parts-tree .part-row", (r) => r.length);
    // Each keystroke as the browser delivers it: key down on the field, the
    // text in, key up. With the keys sent to the page's body instead, each
    // one also has the 3D scene drawn, as every keystroke in a field once did.
    const typing = (target) => page.evaluate(async ({ typed, target }) => {
      const filter = document.getElementById("parts-filter");
      const keysTo = target === "field" ? filter : document.body;
      const times = [];
      for (const text of typed) {
        const key = text.at(-1) ?? "Backspace";
        times.push(await window.__timeToFrame(() => {
          keysTo.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
          filter.value = text;
          filter.dispatchEvent(new Event("input"));
          keysTo.dispatchEvent(new KeyboardEvent("keyup", { key, bubbles: true }));
        }));
      }
      return times;
    }, { typed: TYPED, target });
    const keys = await typing("field");
    const keysDrawingScene = await typing("body");
    return { open, openScript, keys, keysDrawingScene, rows, idle };
  } finally {
    await page.context().close();
  }
}

async function peer(browser, url) {
  const page = await openPage(browser, `${url}peer.html`, {
    prepare: (p) => p.route("**/peer.html", (route) => route.fulfill({ contentType: "text/html", body: PEER_PAGE })),
  });
  try {
    await page.evaluate(TIMING);
    return await page.evaluate(async (typed) => {
      const names = (await (await fetch("api/parts")).json()).parts.map((p) => p.name);
      const list = document.getElementById("list");
      const open = await window.__timeToFrame(() => {
        for (const name of names) {
          const row = document.createElement("div");
          row.textContent = name;
          list.append(row);
        }
      });
      const openScript = window.__script;
      const keys = [];
      for (const text of typed) {
        keys.push(await window.__timeToFrame(() => {
          const query = text.toLowerCase();
          for (const row of list.children) row.style.display = row.textContent.toLowerCase().includes(query) ? "" : "none";
        }));
      }
      return { open, openScript, keys, rows: list.children.length };
    }, TYPED);
  } finally {
    await page.context().close();
  }
}

const browser = await launchBrowser();
const preview = await startPreview(SAMPLE);
const rows = { page: [], peer: [] };
try {
  for (let i = 0; i < RUNS; i++) {
    rows.peer.push(await peer(browser, preview.url));
    rows.page.push(await ours(browser, preview.url));
  }
  const figures = (runs) => ({
    open: median(runs.map((r) => r.open)),
    openScript: median(runs.map((r) => r.openScript)),
    key: median(runs.flatMap((r) => r.keys)),
    worstKey: median(runs.map((r) => Math.max(...r.keys))),
    rows: runs[0].rows,
  });
  const [page, plain] = [figures(rows.page), figures(rows.peer)];
  console.log(`parts panel on many-parts.glb (${page.rows} rows), median of ${RUNS} page loads, each to the frame that shows it:`);
  console.log(`                                   open (first time; of it script)   per filter keystroke   slowest keystroke`);
  console.log(`  model page's parts panel        ${ms(page.open)} (${ms(page.openScript)})       ${ms(page.key)}          ${ms(page.worstKey)}`);
  console.log(`  (a frame of the model page that changes one class: ${ms(median(rows.page.map((r) => r.idle)))})`);
  console.log(`  (per keystroke had each key also drawn the 3D scene: ${ms(median(rows.page.flatMap((r) => r.keysDrawingScene)))})`);
  console.log(`  plain list of ${String(plain.rows).padEnd(3)} divs           ${ms(plain.open)} (${ms(plain.openScript)})       ${ms(plain.key)}          ${ms(plain.worstKey)}`);
} finally {
  await browser.close();
  await preview.stop();
}
