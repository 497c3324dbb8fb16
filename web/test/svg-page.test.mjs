// The SVG page end to end: the real program serves a drawing and headless
// Chromium drives the page: size rules, fit, wheel and drag, the buttons,
// failures, the reveal flow, the port proxy and a hostile drawing.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { launchBrowser, makeWorkspace, openPage, screenshotColours, startPortProxy, startPreview } from "./harness.mjs";

const LOAD_MS = 120_000; // shared cores and software rendering: a page can take a while
const FONT_HOST = "https://fonts.vistel.test/**";
const GREEN = [46, 158, 91]; // #2e9e5b, the fill of every test drawing

const svg = (attributes, body = `<rect width="100%" height="100%" fill="#2e9e5b"/>`) =>
  `<svg xmlns="http://www.w3.org/2000/svg" ${attributes}>${body}</svg>`;

// 1000 x 500 with a dark square at its centre, to see where the centre lands.
const WIDE = svg(
  `width="1000" height="500" viewBox="0 0 1000 500"`,
  `<rect width="1000" height="500" fill="#2e9e5b"/><rect x="490" y="240" width="20" height="20" fill="#000"/>`,
);

let browser;
let workspace;
let wideFile; // the drawing of the main preview
let main;
const previews = [];

async function preview(file, options = { env: workspace.env }) {
  const started = await startPreview(file, options);
  previews.push(started);
  return started;
}

before(async () => {
  browser = await launchBrowser();
  workspace = makeWorkspace(); // no HOME/project: every file counts as inside the workspace
  wideFile = path.join(workspace.root, "wide.svg");
  fs.writeFileSync(wideFile, WIDE);
  main = await preview(wideFile);
});

after(async () => {
  await browser?.close();
  for (const p of previews) await p.stop();
  workspace?.remove();
});

// ---------------------------------------------------------------- helpers

/**
 * A fresh page on `url`; `routes` maps URL globs to Playwright route handlers
 * that are in place before the first request, `init` runs before the page's script.
 */
function open(url, { width = 1280, height = 800, routes = {}, init } = {}) {
  return openPage(browser, url, {
    width,
    height,
    waitUntil: "domcontentloaded",
    prepare: async (page) => {
      if (init) await page.addInitScript(init);
      await page.route(FONT_HOST, (route) => route.abort());
      for (const [glob, handler] of Object.entries(routes)) await page.route(glob, handler);
    },
  });
}

const reply = (body, status = 200, contentType = "image/svg+xml") =>
  (route) => route.fulfill({ status, contentType, body });

function waitShown(page) {
  return page.waitForFunction(() => window.__vistel, null, { timeout: LOAD_MS });
}

/** Shown, and the status overlay has faded out (its spinner sits over the centre). */
function waitOverlayGone(page) {
  return page.waitForFunction(() => window.__vistel &&
    getComputedStyle(document.getElementById("status-overlay")).opacity === "0", null, { timeout: LOAD_MS });
}

function waitFailed(page) {
  return page.waitForFunction(
    () => document.getElementById("status-overlay").classList.contains("error"), null, { timeout: LOAD_MS });
}

function facts(page) {
  return page.evaluate(() => {
    const svg = document.getElementById("drawing")?.shadowRoot.querySelector("svg");
    return {
      status: document.getElementById("status-text").textContent,
      overlay: [...document.getElementById("status-overlay").classList],
      info: document.getElementById("info-line").textContent,
      readout: document.getElementById("zoom-readout").textContent,
      label: document.getElementById("title-src").textContent,
      transform: document.getElementById("stage-inner").style.transform,
      width: svg?.getAttribute("width"),
      height: svg?.getAttribute("height"),
      zoom: window.__vistel?.getZoom(),
    };
  });
}

/** The pan as written into the transform (the browser writes "-50% - 40px" for a negative one). */
function pan(transform) {
  const offsets = [...transform.matchAll(/calc\(-50% ([+-]) ([\d.e-]+)px\)/g)];
  assert.equal(offsets.length, 2, `no pan in ${transform}`);
  return offsets.map(([, sign, value]) => (sign === "-" ? -1 : 1) * Number(value));
}

function svgBox(page) {
  return page.evaluate(() => {
    const box = window.__vistel.svgEl.getBoundingClientRect();
    return { left: box.left, top: box.top, width: box.width, height: box.height };
  });
}


const near = (colour, expected) => Math.hypot(...colour.map((c, i) => c - expected[i])) < 30;

async function waitToast(page, text, kind) {
  await page.waitForFunction((text) => {
    const toast = document.getElementById("toast");
    return toast.classList.contains("show") && toast.textContent === text;
  }, text, { timeout: LOAD_MS });
  const classes = await page.evaluate(() => [...document.getElementById("toast").classList]);
  assert.equal(classes.includes("is-ok"), kind === "ok", `${text}: ${classes}`);
  assert.equal(classes.includes("is-error"), kind === "error", `${text}: ${classes}`);
}

// ------------------------------------------------------------- size rules

test("the size comes from width and height in any absolute unit, as a browser counts them, or from the viewBox where they say nothing", { timeout: LOAD_MS * 3 }, async () => {
  const cases = [
    { name: "millimetres", attributes: `width="70mm" height="297mm"`,
      info: "70 × 297 mm (264.6 × 1122.5 px)", width: "264.567", height: "1122.52" },
    { name: "inches and points", attributes: `width="2in" height="72pt"`,
      info: "192 × 96 (intrinsic units)", width: "192", height: "96" },
    { name: "viewBox only", attributes: `viewBox="0 0 800 600"`,
      info: "800 × 600 (intrinsic units)", width: "800", height: "600" },
    { name: "zero width", attributes: `width="0" height="12.5px" viewBox="0,0,400,300"`,
      info: "400 × 12.5 (intrinsic units)", width: "400", height: "12.5" },
    { name: "percentages leave it to the viewBox", attributes: `width="100%" height="100%" viewBox="0 0 640 480"`,
      info: "640 × 480 (intrinsic units)", width: "640", height: "480" },
    { name: "nothing usable", attributes: `width="auto" viewBox="0 0 800"`,
      info: "size unknown — using viewBox or 100%", width: "auto", height: null, zoom: 1 },
  ];
  for (const c of cases) {
    const page = await open(main.url, { routes: { "**/image.svg": reply(svg(c.attributes)) } });
    await waitShown(page);
    const seen = await facts(page);
    assert.deepEqual([seen.info, seen.width, seen.height], [c.info, c.width, c.height], c.name);
    if (c.zoom) assert.deepEqual([seen.zoom, seen.readout], [c.zoom, "100%"], c.name);
    await page.context().close();
  }
});

// ------------------------------------------------------------- fit and view

test("a 1000 x 500 drawing opens fitted to 90% of a 1000 x 1000 window, centred and unpanned", { timeout: LOAD_MS }, async () => {
  const page = await open(main.url, { width: 1000, height: 1000 });
  await waitOverlayGone(page);
  const seen = await facts(page);
  assert.equal(seen.zoom, 0.9);
  assert.equal(seen.readout, "90%");
  assert.deepEqual(pan(seen.transform), [0, 0]);
  assert.ok(seen.overlay.includes("hidden"));
  assert.equal(seen.info, "1000 × 500 (intrinsic units)");

  const box = await svgBox(page);
  for (const [got, want] of [[box.left, 50], [box.top, 275], [box.width, 900], [box.height, 450]]) {
    assert.ok(Math.abs(got - want) < 0.5, `box ${JSON.stringify(box)}`);
  }
  // Drawn where the layout says: the dark centre square at the window centre,
  // the drawing's fill just inside its edges and the backdrop just outside.
  const [centre, inside, outside, insideTop, aboveTop] = await screenshotColours(browser, page,
    [[500, 500], [56, 500], [44, 500], [500, 281], [500, 269]]);
  assert.ok(Math.max(...centre) < 30, `centre ${centre}`);
  assert.ok(near(inside, GREEN) && near(insideTop, GREEN), `inside ${inside} ${insideTop}`);
  assert.ok(!near(outside, GREEN) && !near(aboveTop, GREEN), `outside ${outside} ${aboveTop}`);
  await page.context().close();
});

test("the wheel zooms toward the cursor and stops at 6400% and 5%", { timeout: LOAD_MS }, async () => {
  const page = await open(main.url);
  await waitShown(page);
  const at = [900, 300];
  const pointUnderCursor = async () => {
    const box = await svgBox(page);
    return [(at[0] - box.left) / box.width * 1000, (at[1] - box.top) / box.height * 500];
  };
  await page.mouse.move(...at);
  const before = await pointUnderCursor();
  const fitted = await page.evaluate(() => window.__vistel.getZoom());
  await page.mouse.wheel(0, -300);
  await page.waitForFunction((fitted) => window.__vistel.getZoom() > fitted * 1.5, fitted, { timeout: LOAD_MS });
  const after = await pointUnderCursor();
  assert.ok(Math.hypot(after[0] - before[0], after[1] - before[1]) < 0.5, `${before} became ${after}`);

  for (const [delta, readout, zoom] of [[-2000, "6400%", 64], [2000, "5%", 0.05]]) {
    for (let i = 0; i < 8; i++) await page.mouse.wheel(0, delta);
    await page.waitForFunction((readout) => document.getElementById("zoom-readout").textContent === readout,
      readout, { timeout: LOAD_MS });
    assert.equal(await page.evaluate(() => window.__vistel.getZoom()), zoom);
  }
  await page.context().close();
});

test("a deep zoom is drawn sharp once the view is still", { timeout: LOAD_MS }, async () => {
  const page = await open(main.url);
  await waitShown(page);
  await waitOverlayGone(page);
  await page.evaluate(() => window.__vistel.setZoom(16));
  // The centre square's left edge (10 units left of the centre) lands at x = 640 - 160;
  // a stretched bitmap would smear it over a dozen pixels. The repaint comes
  // once the view is still, later on a busy machine, so look a few times.
  let outside;
  let inside;
  const deadline = Date.now() + 30_000;
  do {
    await page.waitForTimeout(500);
    [outside, inside] = await screenshotColours(browser, page, [[477, 400], [483, 400]]);
  } while (!(near(outside, GREEN) && Math.max(...inside) < 30) && Date.now() < deadline);
  assert.ok(near(outside, GREEN), `left of the edge ${outside}`);
  assert.ok(Math.max(...inside) < 30, `right of the edge ${inside}`);
  await page.context().close();
});

test("a drag with any button pans; after it + and − keep the offset while 1× and Fit clear it", { timeout: LOAD_MS }, async () => {
  const page = await open(main.url);
  await waitShown(page);
  const fitted = (await facts(page)).zoom;
  const cases = [
    { button: "btn-zoom-in", zoom: fitted * 1.25, pan: [100, 50], mouse: "left" },
    { button: "btn-zoom-out", zoom: fitted / 1.25, pan: [100, 50], mouse: "left" },
    { button: "btn-1x", zoom: 1, pan: [0, 0], mouse: "right" },
    { button: "btn-fit", zoom: fitted, pan: [0, 0], mouse: "middle" },
  ];
  for (const c of cases) {
    await page.click("#btn-fit");
    await page.mouse.move(640, 400);
    await page.mouse.down({ button: c.mouse });
    assert.ok(await page.evaluate(() => document.getElementById("stage").classList.contains("is-grabbing")));
    await page.mouse.move(700, 420);
    await page.mouse.move(740, 450);
    await page.mouse.up({ button: c.mouse });
    const dragged = await facts(page);
    assert.deepEqual(pan(dragged.transform), [100, 50], c.button);
    assert.equal(await page.evaluate(() => document.getElementById("stage").classList.contains("is-grabbing")), false);

    await page.click(`#${c.button}`);
    const seen = await facts(page);
    assert.ok(Math.abs(seen.zoom - c.zoom) < 1e-9, `${c.button}: zoom ${seen.zoom}`);
    assert.equal(seen.readout, `${Math.round(c.zoom * 100)}%`, c.button);
    assert.deepEqual(pan(seen.transform), c.pan, c.button);
  }
  await page.context().close();
});

test("setZoom on window.__vistel clamps the zoom and leaves the pan alone", { timeout: LOAD_MS }, async () => {
  const page = await open(main.url);
  await waitShown(page);
  await page.mouse.move(640, 400);
  await page.mouse.down();
  await page.mouse.move(600, 380);
  await page.mouse.up();
  for (const [asked, zoom, readout] of [[2, 2, "200%"], [1000, 64, "6400%"], [0, 0.05, "5%"]]) {
    await page.evaluate((z) => window.__vistel.setZoom(z), asked);
    const seen = await facts(page);
    assert.deepEqual([seen.zoom, seen.readout, pan(seen.transform)], [zoom, readout, [-40, -20]]);
  }
  assert.equal(await page.evaluate(() => window.__vistel.svgEl.getAttribute("width")), "1000");
  assert.equal((await page.evaluate(() => window.__vistel.manifest.contentUrl)), "image.svg");
  await page.context().close();
});

// ------------------------------------------------------------- failures

test("start-up failures stay on the overlay in red with the failing step's message", { timeout: LOAD_MS * 3 }, async () => {
  const cases = [
    { name: "a 404 for the image", routes: { "**/image.svg": reply("not found", 404, "text/plain") },
      status: "SVG load failed: Error: HTTP 404", label: "wide.svg" },
    { name: "an HTML page instead of a drawing",
      routes: { "**/image.svg": reply("<html><body><h1>Sign in</h1><p>Session expired</p></body></html>", 200, "text/html") },
      status: "Response did not contain a parseable <svg> element", label: "wide.svg" },
    { name: "no manifest", routes: { "**/api/manifest": (route) => route.abort() },
      status: "Manifest fetch failed: TypeError: Failed to fetch", label: "vistel · loading…" },
    { name: "a manifest that is not JSON", routes: { "**/api/manifest": reply("<h1>502</h1>", 502, "text/html") },
      status: /^Manifest fetch failed: SyntaxError: /, label: "vistel · loading…" },
  ];
  for (const c of cases) {
    const page = await open(main.url, { routes: c.routes });
    await waitFailed(page);
    const seen = await facts(page);
    if (c.status instanceof RegExp) assert.match(seen.status, c.status, c.name);
    else assert.equal(seen.status, c.status, c.name);
    assert.ok(!seen.overlay.includes("hidden"), `${c.name}: the overlay stays up`);
    assert.ok(seen.label.endsWith(c.label), `${c.name}: label ${seen.label}`);
    assert.equal(await page.evaluate(() => window.__vistel), undefined, c.name);
    await page.context().close();
  }
});

test("the zoom buttons work even when the manifest never arrives", { timeout: LOAD_MS }, async () => {
  const page = await open(main.url, { routes: { "**/api/manifest": (route) => route.abort() } });
  await waitFailed(page);
  assert.equal((await facts(page)).readout, "100%");
  await page.click("#btn-zoom-in");
  await page.click("#btn-zoom-in");
  assert.equal((await facts(page)).readout, "156%");
  await page.click("#btn-fit"); // nothing to fit
  await page.click("#btn-zoom-out");
  assert.equal((await facts(page)).readout, "125%");
  await page.click("#btn-1x");
  assert.equal((await facts(page)).readout, "100%");
  await page.context().close();
});

test("the drawing comes from the manifest's contentUrl, or image.svg when it has none", { timeout: LOAD_MS * 3 }, async () => {
  const cases = [
    { manifest: { source: "drawing.svg" }, fetched: "image.svg" },
    { manifest: { source: "drawing.svg", contentUrl: "other.svg" }, fetched: "other.svg" },
  ];
  for (const c of cases) {
    const fetched = [];
    const page = await open(main.url, {
      routes: {
        "**/api/manifest": reply(JSON.stringify(c.manifest), 200, "application/json"),
        "**/*.svg": (route) => {
          fetched.push(new URL(route.request().url()).pathname);
          return route.fulfill({ contentType: "image/svg+xml", body: svg(`width="300" height="200"`) });
        },
      },
    });
    await waitShown(page);
    assert.ok(fetched.includes(`/${c.fetched}`), `${c.fetched} in ${fetched}`);
    assert.equal((await facts(page)).label, "drawing.svg");
    await page.context().close();
  }
});

// ------------------------------------------------------------- reveal

test("a click on the source label reveals the drawing and shows the verdict", { timeout: LOAD_MS * 3 }, async () => {
  const revealed = fs.realpathSync(wideFile);
  const cases = [
    { name: "revealed", standin: [0, ""], text: `Revealed ${revealed}`, kind: "ok" },
    { name: "the editor bridge fails", standin: [1, "no editor window\n"],
      text: "Reveal failed: no editor window\n", kind: "error" },
    { name: "a reply that is not JSON", routes: { "**/api/reveal": reply("connect ECONNREFUSED", 200, "text/plain") },
      text: "Reveal failed — server unreachable? Restart qorin-vistel.", kind: "error" },
    { name: "a proxy error page", routes: { "**/api/reveal": reply("<html>\n  <h1>502   Bad Gateway</h1></html>", 502, "text/html") },
      text: "Server 502: <html> <h1>502 Bad Gateway</h1></html>", kind: "error" },
    { name: "no answer at all", routes: { "**/api/reveal": (route) => route.abort() },
      text: "Reveal failed: TypeError: Failed to fetch", kind: "error" },
  ];
  for (const c of cases) {
    if (c.standin) workspace.setReveal(...c.standin);
    const page = await open(main.url, { routes: c.routes });
    await waitShown(page);
    await page.click("#title-src");
    await waitToast(page, c.text, c.kind);
    await page.context().close();
  }
  assert.deepEqual(workspace.revealCalls(), [`reveal ${revealed}`, `reveal ${revealed}`]);
});

test("behind the workspace's port proxy the page loads its manifest and drawing below the proxy path", { timeout: LOAD_MS }, async () => {
  const proxy = await startPortProxy();
  try {
    const page = await open(proxy.url(main.port));
    await waitShown(page);
    const seen = await facts(page);
    assert.equal(seen.info, "1000 × 500 (intrinsic units)");
    assert.ok(seen.label.endsWith("wide.svg"));
    assert.deepEqual(page.errors, []);
    await page.context().close();
  } finally {
    await proxy.close();
  }
});

// ------------------------------------------------------------- hostile input

/** A loopback listener that records every request it gets. */
async function startListener() {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    res.writeHead(200, { "Access-Control-Allow-Origin": "*" }).end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}

function hostileSvg(origin) {
  const pwn = (how) => `window.__pwned='${how}';fetch('api/reveal',{method:'POST'})`;
  return `<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
     width="400" height="300" viewBox="0 0 400 300" onload="${pwn("svg onload")}">
  <style>
    @import url("${origin}/import.css");
    @import '${origin}/import-string.css';
    #bg { fill: #2e9e5b; }
    #bg { background-image: url(${origin}/style-url.png); }
    #bg { background-image: u\\72l(${origin}/escaped-url.png); }
    #bg { background-image: image-set("${origin}/image-set.png" 1x); }
  </style>
  <script>${pwn("script")}</script>
  <script xlink:href="${origin}/script.js"></script>
  <rect id="bg" width="400" height="300" onclick="${pwn("rect click")}" onmouseover="${pwn("rect hover")}"/>
  <a href="javascript:${pwn("link")}"><rect x="20" y="20" width="60" height="60" fill="#2e9e5b"/></a>
  <a xlink:href="javascript:${pwn("xlink")}"><rect x="100" y="20" width="60" height="60" fill="#2e9e5b"/></a>
  <foreignObject x="200" y="20" width="100" height="100">
    <img xmlns="http://www.w3.org/1999/xhtml" src="${origin}/foreign.png" onerror="${pwn("img onerror")}"/>
    <iframe xmlns="http://www.w3.org/1999/xhtml" src="${origin}/frame.html"></iframe>
  </foreignObject>
  <a><animate attributeName="href" values="javascript:${pwn("animate")}"/>
    <rect x="20" y="200" width="60" height="60" fill="#2e9e5b"/></a>
  <set attributeName="onmouseover" to="${pwn("set")}"/>
  <animate attributeName="onclick" to="${pwn("animate handler")}" begin="0s"/>
  <image href="${origin}/image.png" x="300" y="200" width="10" height="10"/>
  <image xlink:href="${origin}/xlink-image.png" x="320" y="200" width="10" height="10"/>
  <use href="${origin}/use.svg#shape"/>
  <rect x="340" y="200" width="10" height="10" style="fill: url(${origin}/fill.svg#paint)"/>
  <rect x="360" y="200" width="10" height="10" mask="url(${origin}/mask.svg#m)" fill="#2e9e5b"/>
  <filter id="f"><feImage href="${origin}/fe-image.png"/></filter>
  <rect x="380" y="200" width="10" height="10" filter="url(#f)"/>
</svg>`;
}

test("a hostile drawing runs nothing, reaches no other host and still shows", { timeout: LOAD_MS * 3 }, async () => {
  const listener = await startListener();
  const file = path.join(workspace.root, "hostile.svg");
  fs.writeFileSync(file, hostileSvg(listener.origin));
  const calls = workspace.revealCalls().length;
  try {
    const hostile = await preview(file);
    const page = await open(hostile.url);
    await waitShown(page);
    // Give every handler its chance: click and hover the shapes that carried them.
    const box = await svgBox(page);
    const scale = box.width / 400;
    for (const [x, y] of [[200, 150], [50, 50], [130, 50], [250, 70], [50, 230]]) {
      await page.mouse.move(box.left + x * scale, box.top + y * scale);
      await page.mouse.click(box.left + x * scale, box.top + y * scale);
    }
    await page.waitForTimeout(1500);

    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(workspace.revealCalls().length, calls, "no handler reached the editor bridge");
    assert.deepEqual(listener.requests, [], "the listener got no request");
    assert.deepEqual(page.errors, []);
    // Chrome reports each handler attribute once as the inert parse
    // reads it (before it is removed); anything else would be an attempt to
    // load or run something that only the policy stopped.
    const violations = await page.evaluate(() => window.__violations);
    assert.deepEqual(violations.filter((v) => v !== "script-src-attr inline"), [], "nothing tried to leave the page");
    const left = await page.evaluate(() => {
      const inner = document.getElementById("drawing").shadowRoot;
      const attributes = [...inner.querySelectorAll("*")].flatMap((e) => [...e.attributes].map((a) => `${a.name}=${a.value}`));
      return {
        elements: [...new Set([...inner.querySelectorAll("*")].map((e) => e.localName))].sort(),
        handlers: attributes.filter((a) => /^on/i.test(a)),
        links: attributes.filter((a) => /^(href|xlink:href|src)=/.test(a)),
      };
    });
    for (const gone of ["script", "foreignObject", "img", "iframe", "animate", "set"]) {
      assert.ok(!left.elements.includes(gone), `${gone} in ${left.elements}`);
    }
    assert.deepEqual(left.handlers, []);
    assert.deepEqual(left.links, []);

    // The drawing is there, its own style sheet applied: green at the centre.
    await waitOverlayGone(page);
    const [centre] = await screenshotColours(browser, page, [[640, 400]]);
    assert.ok(near(centre, GREEN), `centre ${centre}`);
    await page.context().close();
  } finally {
    await listener.close();
  }
});

// ------------------------------------------------------------- the drawing's boundary

// What the page's own panels show and whether they are on top, where a click lands.
function panels(page) {
  return page.evaluate(() => {
    const ids = ["title-hud", "title-text", "title-src", "toolbar", "btn-fit", "btn-1x", "btn-zoom-out",
      "zoom-readout", "btn-zoom-in", "info", "info-line", "badge"];
    return Object.fromEntries(ids.map((id) => {
      const element = document.getElementById(id);
      const style = getComputedStyle(element);
      const box = element.getBoundingClientRect();
      const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return [id, {
        text: id === "zoom-readout" ? "" : element.textContent,
        shown: style.display !== "none" && style.visibility === "visible" && style.opacity === "1" &&
          box.width > 0 && box.height > 0,
        onTop: element.contains(hit),
        font: style.fontSize,
      }];
    }));
  });
}

// The page's ids, and two names of the document's own properties.
const PAGE_IDS = ["stage", "stage-inner", "title-hud", "title-text", "title-src", "toolbar", "btn-fit",
  "zoom-readout", "info", "info-line", "badge", "status-overlay", "status-text", "toast", "tooltip", "drawing",
  "title", "images"];

const HOSTILE_DRAWINGS = [
  {
    name: "elements carrying the page's ids",
    markup: svg(`width="400" height="300" viewBox="0 0 400 300"`,
      `<rect width="400" height="300" fill="#2e9e5b"/>` +
      PAGE_IDS.map((id, i) => `<text id="${id}" class="hud" x="10" y="${20 + i * 16}">${id}</text>`).join("")),
  },
  {
    name: "a style sheet that restyles the page",
    markup: svg(`width="400" height="300" viewBox="0 0 400 300"`,
      `<style>
        #toolbar, #badge, #info, .hud, .btn { display: none !important; }
        #title-text, #title-src { visibility: hidden !important; font-size: 40px !important; }
        #title-src::after, #title-text::before { content: "Session expired" !important; }
        body::after, html::before, :root::after {
          content: "Session expired — re-enter your token"; position: fixed; inset: 0;
          z-index: 2147483647; background: #c00; }
        :host { position: fixed !important; inset: 0 !important; z-index: 2147483647 !important;
          pointer-events: auto !important; background: #c00 !important; }
        * { pointer-events: auto !important; }
        .fill { fill: #2e9e5b; }
      </style><rect class="fill" width="400" height="300"/>`),
  },
];

test("a drawing's ids and style rules act on the drawing alone, never on the page's controls", { timeout: LOAD_MS * 4 }, async () => {
  workspace.setReveal(0, "");
  const revealed = `Revealed ${fs.realpathSync(wideFile)}`;
  const plain = svg(`width="400" height="300" viewBox="0 0 400 300"`);
  // The page's panels after the same steps: shown, overlay gone, zoomed by automation and a button.
  const exercise = async (page, name) => {
    await waitOverlayGone(page);
    const seen = await facts(page);
    assert.ok(seen.overlay.includes("hidden"), name);
    assert.equal(seen.info, "400 × 300 (intrinsic units)", name);
    assert.equal(seen.width, "400", name);
    for (const [asked, readout] of [[2, "200%"], [0.5, "50%"]]) {
      await page.evaluate((z) => window.__vistel.setZoom(z), asked);
      assert.equal((await facts(page)).readout, readout, name);
    }
    await page.click("#btn-zoom-in");
    assert.equal((await facts(page)).readout, "63%", name);
    return panels(page);
  };
  const benign = await open(main.url, { routes: { "**/image.svg": reply(plain) } });
  const expected = await exercise(benign, "plain");
  await benign.context().close();

  for (const c of HOSTILE_DRAWINGS) {
    const page = await open(main.url, { routes: { "**/image.svg": reply(c.markup) } });
    assert.deepEqual(await exercise(page, c.name), expected, c.name);
    await page.click("#title-src");
    await waitToast(page, revealed, "ok");
    // The drawing keeps what it carries, and its own rules apply inside it.
    const inside = await page.evaluate(() => {
      const root = window.__vistel.svgEl.getRootNode();
      return { ids: root.querySelectorAll("[id]").length, fill: getComputedStyle(root.querySelector("rect")).fill };
    });
    assert.equal(inside.fill, "rgb(46, 158, 91)", c.name);
    if (c.name.includes("ids")) assert.equal(inside.ids, PAGE_IDS.length, c.name);
    assert.deepEqual(page.errors, [], c.name);
    await page.context().close();
  }
});

// ------------------------------------------------------------- fit beside the panels

const PANEL_IDS = ["title-hud", "toolbar", "info", "badge"];

/** The panels the shown drawing runs under. */
function panelsOverDrawing(page) {
  return page.evaluate((ids) => {
    const box = window.__vistel.svgEl.getBoundingClientRect();
    return ids.filter((id) => {
      const panel = document.getElementById(id).getBoundingClientRect();
      return box.left < panel.right - 0.5 && panel.left < box.right - 0.5 &&
        box.top < panel.bottom - 0.5 && panel.top < box.bottom - 0.5;
    });
  }, PANEL_IDS);
}

const zoomOf = (page) => page.evaluate(() => window.__vistel.getZoom());

/** Resizes the window and waits until the page has handled it (resize handlers run before frame callbacks). */
async function resize(page, width, height) {
  await page.setViewportSize({ width, height });
  await page.waitForFunction((w) => window.innerWidth === w, width, { timeout: LOAD_MS });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
}

test("Fit keeps the drawing clear of the panels, and a resized window fits it again until the user zooms or pans", { timeout: LOAD_MS * 2 }, async () => {
  // As large as the pane: fitted to 90% of it, the title and the toolbar would cover its corners.
  const square = svg(`width="500" height="400"`);
  const page = await open(main.url, { width: 500, height: 400, routes: { "**/image.svg": reply(square) } });
  await waitOverlayGone(page);
  assert.deepEqual(await panelsOverDrawing(page), []);
  const opened = await zoomOf(page);
  assert.ok(opened < 0.9, `fitted between the panels, not to 90% of the window: ${opened}`);

  await resize(page, 420, 320);
  assert.ok((await zoomOf(page)) < opened, "a smaller window fits the drawing again");
  assert.deepEqual(await panelsOverDrawing(page), []);

  for (const touch of [
    { name: "+", act: () => page.click("#btn-zoom-in") },
    { name: "a drag", act: async () => {
      await page.mouse.move(210, 160);
      await page.mouse.down();
      await page.mouse.move(230, 170);
      await page.mouse.up();
    } },
  ]) {
    await page.click("#btn-fit");
    await touch.act();
    const chosen = await facts(page);
    await resize(page, 500, 400);
    const kept = await facts(page);
    assert.deepEqual([kept.zoom, kept.transform], [chosen.zoom, chosen.transform], `${touch.name}: the view is the user's`);
    await resize(page, 420, 320);
  }

  await page.click("#btn-fit");
  const refitted = await zoomOf(page);
  await resize(page, 500, 400);
  assert.equal(await zoomOf(page), opened, "Fit again follows the window");
  assert.ok(refitted < opened);
  await page.context().close();
});

// ------------------------------------------------------------- live reload of a file being written

/** Every toast the page shows, in order, in window.__toasts. */
function recordToasts() {
  window.__toasts = [];
  document.addEventListener("DOMContentLoaded", () => {
    const toast = document.getElementById("toast");
    new MutationObserver(() => window.__toasts.push(toast.textContent))
      .observe(toast, { childList: true, characterData: true, subtree: true });
  });
}

async function revisionOf(served) {
  return (await (await fetch(`${served.url}api/events`, { cache: "no-store" })).json()).revision;
}

/** Runs `write`, then waits until the watcher has announced it and the page has fetched it. */
async function pageFetches(page, served, write) {
  const before = await revisionOf(served);
  const fetched = page.waitForResponse((r) => /image\.svg\?rev=\d+$/.test(r.url()) &&
    Number(r.url().match(/rev=(\d+)$/)[1]) > before, { timeout: LOAD_MS });
  write();
  await (await fetched).finished();
}

test("a drawing written slowly in pieces shows only once whole; one left unfinished is reported", { timeout: LOAD_MS * 3 }, async () => {
  const file = path.join(workspace.root, "slow.svg");
  fs.writeFileSync(file, svg(`width="300" height="200"`, `<rect id="old" width="300" height="200" fill="#2e9e5b"/>`));
  const served = await preview(file);
  const page = await open(served.url, { init: recordToasts });
  await waitShown(page);
  // Every version the page ever shows, by the ids it holds.
  await page.evaluate(() => {
    window.__versions = [];
    const shown = window.__vistel.svgEl;
    new MutationObserver(() => window.__versions.push([...shown.querySelectorAll("[id]")].map((e) => e.id).join(" ")))
      .observe(shown, { childList: true });
  });
  const pieces = [
    `<?xml version="1.0" encoding="UTF-8"?>\n`,
    `<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300">\n<rect id="a" width="400" height="300" fill="#2e9e5b"/>\n<rect id="b" x="1`,
    `0" y="10" width="20" height="20"/>\n<g id="c"><circle r="5"/>`,
    `</g>\n</svg>\n`,
  ];
  await pageFetches(page, served, () => fs.writeFileSync(file, pieces[0]));
  for (const piece of pieces.slice(1, -1)) await pageFetches(page, served, () => fs.appendFileSync(file, piece));
  await pageFetches(page, served, () => fs.appendFileSync(file, pieces.at(-1)));
  await page.waitForFunction(() => window.__toasts.includes("Drawing reloaded"), null, { timeout: LOAD_MS });
  assert.deepEqual(await page.evaluate(() => window.__versions), ["a b c"], "only the whole drawing was shown");
  assert.equal((await facts(page)).info, "400 × 300 (intrinsic units)");

  // Left unfinished, it is a broken file: said so, and the last whole drawing stays.
  const failures = ["Reload failed: the file ends before its drawing does", "Reload failed: no <svg> element in the new file"];
  for (const [i, left] of [pieces.slice(0, 2).join(""), pieces[0]].entries()) {
    await pageFetches(page, served, () => fs.writeFileSync(file, left));
    await page.waitForFunction((text) => window.__toasts.includes(text), failures[i], { timeout: LOAD_MS });
    assert.deepEqual(await page.evaluate(() => window.__versions), ["a b c"]);
  }
  const toasts = await page.evaluate(() => window.__toasts);
  assert.deepEqual(toasts.filter((t) => t.startsWith("Reload failed")), failures,
    `no failure while the file was being written: ${toasts}`);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// ------------------------------------------------------------- large drawings

test("a large drawing says how far its loading has come until it is shown", { timeout: LOAD_MS * 2 }, async () => {
  const shapes = Array.from({ length: 40_000 }, (_, i) =>
    `<rect x="${i % 200}" y="${Math.floor(i / 200)}" width="0.9" height="0.9" fill="#2e9e5b" stroke="#000" stroke-width="0.01"/>`);
  const file = path.join(workspace.root, "large.svg");
  fs.writeFileSync(file, svg(`width="200" height="150"`, shapes.join("\n")));
  assert.ok(fs.statSync(file).size > 3_000_000);
  const served = await preview(file);
  const page = await open(served.url, {
    init: () => {
      window.__statuses = [];
      document.addEventListener("DOMContentLoaded", () => {
        const status = document.getElementById("status-text");
        new MutationObserver(() => window.__statuses.push(status.textContent))
          .observe(status, { childList: true, characterData: true, subtree: true });
      });
    },
  });
  await waitOverlayGone(page);
  const statuses = await page.evaluate(() => window.__statuses);
  const loading = statuses.filter((s) => /^Loading SVG… [\d.]+ of [\d.]+ MB$/.test(s));
  assert.ok(loading.length > 0, `bytes received shown: ${statuses}`);
  assert.equal(loading.at(-1).match(/… ([\d.]+) of/)[1], loading.at(-1).match(/of ([\d.]+) MB/)[1], "up to the whole file");
  const after = statuses.slice(statuses.indexOf(loading.at(-1)) + 1);
  assert.deepEqual(after, [`Checking the drawing (${(fs.statSync(file).size / 1e6).toFixed(1)} MB)…`, "Drawing…"]);
  assert.equal((await facts(page)).info, "200 × 150 (intrinsic units)");
  await page.context().close();
});

// ------------------------------------------------------------- the host, keys and limits

test("a :host or :host-context rule in a drawing's style sheet neither moves, outlines nor tints its frame, and Fit still fits", { timeout: LOAD_MS }, async () => {
  const plain = svg(`width="400" height="300" viewBox="0 0 400 300"`);
  const hostile = svg(`width="400" height="300" viewBox="0 0 400 300"`,
    `<style>
      :host { position: fixed !important; inset: 0 !important; outline: 9px solid #c00 !important; background: #c00 !important; }
      :host-context(body) { transform: translate(300px, 200px) scale(3) !important; }
      @media screen { :host { filter: invert(1) !important; } }
      .fill { fill: #2e9e5b; }
    </style><rect class="fill" width="400" height="300"/>`);
  const frameOf = async (markup) => {
    const page = await open(main.url, { routes: { "**/image.svg": reply(markup) } });
    try {
      await waitOverlayGone(page);
      await page.click("#btn-fit");
      return await page.evaluate(() => {
        const host = document.getElementById("drawing");
        const style = getComputedStyle(host);
        const box = host.shadowRoot.querySelector("svg").getBoundingClientRect();
        return {
          position: style.position, outline: style.outlineStyle, background: style.backgroundColor,
          transform: style.transform, filter: style.filter, box: [box.left, box.top, box.width, box.height].map(Math.round),
          zoom: window.__vistel.getZoom(),
        };
      });
    } finally {
      await page.context().close();
    }
  };
  assert.deepEqual(await frameOf(hostile), await frameOf(plain));
});

test("the keyboard zooms, pans, fits and shows 100%", { timeout: LOAD_MS }, async () => {
  const page = await open(main.url);
  try {
    await waitShown(page);
    const fitted = (await facts(page)).zoom;
    const steps = [
      ["+", (f) => Math.abs(f.zoom - fitted * 1.25) < 1e-9 && pan(f.transform).join() === "0,0"],
      ["ArrowLeft", (f) => pan(f.transform).join() === "40,0"],
      ["ArrowDown", (f) => pan(f.transform).join() === "40,-40"],
      ["-", (f) => Math.abs(f.zoom - fitted) < 1e-9],
      ["1", (f) => f.zoom === 1 && pan(f.transform).join() === "0,0"],
      ["0", (f) => Math.abs(f.zoom - fitted) < 1e-9],
    ];
    for (const [key, holds] of steps) {
      await page.keyboard.press(key);
      const seen = await facts(page);
      assert.ok(holds(seen), `${key}: zoom ${seen.zoom}, pan ${pan(seen.transform)}`);
    }
  } finally {
    await page.context().close();
  }
});

test("zoom limits follow the fit: a 10 px drawing zooms in past 64 times, a 100,000 px one out below 5%", { timeout: LOAD_MS }, async () => {
  for (const [side, asked, holds] of [[10, 1e6, (z) => z > 64], [100_000, 1e-6, (z) => z < 0.05]]) {
    const page = await open(main.url, { routes: { "**/image.svg": reply(svg(`width="${side}" height="${side}" viewBox="0 0 ${side} ${side}"`)) } });
    try {
      await waitShown(page);
      const fitted = (await facts(page)).zoom;
      await page.evaluate((z) => window.__vistel.setZoom(z), asked);
      const zoom = (await facts(page)).zoom;
      assert.ok(holds(zoom), `${side} px, fitted at ${fitted}: zoom ${zoom}`);
      const limit = asked > 1 ? fitted * 16 : fitted / 20;
      assert.ok(Math.abs(zoom - limit) < 1e-9 * limit, `stopped at ${zoom}, not at ${limit} (the fit ${fitted} ${asked > 1 ? "times 16" : "over 20"})`);
    } finally {
      await page.context().close();
    }
  }
});
