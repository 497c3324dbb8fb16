// A large drawing (490,000 elements, about 50 MB, as board and plot
// exporters write) on the SVG page, beside a plain DOMParser parse and
// insert of the same file in the same browser: from the text in hand to the
// drawing in the document, and to the first frame that shows it. The page
// sanitises the drawing and keeps it in a boundary of its own; the plain
// peers do neither. Debian's Chromium, one page at a time, runs alternating.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchBrowser, openPage, startPreview } from "../web/test/harness.mjs";
import { largeDrawing } from "./make-large-svg.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const ELEMENTS = Number(process.env.BENCH_ELEMENTS ?? 490_000);
const LONG_MS = 30 * 60_000;

// Served on the preview's own origin, so it fetches the same file the same way.
const PEER_PAGE = `<!DOCTYPE html><html><body style="margin:0"><div id="host" style="position:fixed;inset:0;overflow:hidden"></div></body></html>`;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const seconds = (ms) => `${(ms / 1000).toFixed(1).padStart(7)} s`;

async function ours(browser, url) {
  const page = await openPage(browser, url, {
    waitUntil: "domcontentloaded",
    prepare: (p) => p.route("https://**", (route) => route.abort()),
  });
  try {
    await page.waitForFunction(() => performance.getEntriesByName("qorin:svg-shown").length > 0, null,
      { timeout: LONG_MS, polling: 1000 });
    return await page.evaluate(() => {
      const took = (name) => performance.getEntriesByName(`qorin:svg-${name}`)[0].duration;
      return { inserted: took("inserted"), shown: took("shown"), parse: took("parse"), sanitise: took("sanitise"),
        insert: took("insert"), fit: took("fit") };
    });
  } finally {
    await page.context().close();
  }
}

async function peer(browser, url, type) {
  const page = await openPage(browser, `${url}peer.html`, {
    prepare: (p) => p.route("**/peer.html", (route) => route.fulfill({ contentType: "text/html", body: PEER_PAGE })),
  });
  try {
    return await page.evaluate(async (type) => {
      const text = await (await fetch("image.svg")).text();
      const start = performance.now();
      const parsed = new DOMParser().parseFromString(text, type);
      const svg = type === "text/html" ? parsed.querySelector("svg") : parsed.documentElement;
      document.getElementById("host").append(svg);
      const inserted = performance.now() - start;
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      return { inserted, shown: performance.now() - start };
    }, type);
  } finally {
    await page.context().close();
  }
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-svg-bench-"));
const file = path.join(dir, "large.svg");
fs.writeFileSync(file, largeDrawing(ELEMENTS));
const megabytes = (fs.statSync(file).size / 1e6).toFixed(1);
const browser = await launchBrowser();
const preview = await startPreview(file);
const rows = { page: [], xml: [], html: [] };
try {
  // Under load a parse of the same file takes twice as long in one page as
  // in the next: each round starts with a different one of the three.
  const kinds = [
    ["xml", () => peer(browser, preview.url, "image/svg+xml")],
    ["html", () => peer(browser, preview.url, "text/html")],
    ["page", () => ours(browser, preview.url)],
  ];
  for (let i = 0; i < RUNS; i++) {
    for (let k = 0; k < kinds.length; k++) {
      const [key, run] = kinds[(i + k) % kinds.length];
      rows[key].push(await run());
    }
  }
  console.log(`a drawing of ${ELEMENTS} elements, ${megabytes} MB; median of ${RUNS} runs from the text in hand:`);
  console.log(`                                         in the document   first frame   x plain (xml / html)`);
  const plain = { xml: median(rows.xml.map((r) => r.inserted)), html: median(rows.html.map((r) => r.inserted)) };
  for (const [name, key] of [["DOMParser image/svg+xml, insert", "xml"], ["DOMParser text/html, insert", "html"],
    ["qorin-vistel SVG page", "page"]]) {
    const inserted = median(rows[key].map((r) => r.inserted));
    const shown = median(rows[key].map((r) => r.shown));
    const ratio = `${(inserted / plain.xml).toFixed(2)} / ${(inserted / plain.html).toFixed(2)}`;
    console.log(`  ${name.padEnd(36)} ${seconds(inserted)}        ${seconds(shown)}   ${ratio}`);
  }
  const part = (name) => seconds(median(rows.page.map((r) => r[name]))).trim();
  console.log(`  where the page's time goes: parse ${part("parse")} and the sanitising walk, ${part("sanitise")} ` +
    `together; insertion ${part("insert")}, ` +
    `size and fit ${part("fit")}`);
  // The page's own parse is the same DOMParser call as the html peer's: what
  // sanitising adds, measured in one page load, is free of that noise.
  const added = median(rows.page.map((r) => (r.sanitise + r.insert) / (r.parse + r.insert)));
  console.log(`  in the page itself: parse, sanitise and insert ${added.toFixed(2)}x its parse and insert alone (goal: at most 1.5x)`);
  console.log(`load average now: ${os.loadavg().map((l) => l.toFixed(1)).join(" ")} on ${os.cpus().length} cores`);
} finally {
  await browser.close();
  await preview.stop();
  fs.rmSync(dir, { recursive: true, force: true });
}
