// Only the preview's own pages and the shell drive a preview. Real Chromium
// opens a page of another loopback origin, a file:// page and a page whose
// name was made to point at 127.0.0.1 (as a rebinding DNS server does), and
// each tries what a page can send without asking: no-cors fetches, a form
// post, a beacon, fake answers to pictures. Chromium sends every one of them
// with an Origin (http://127.0.0.1:OTHER and "same-site" from the other
// port, "null" and "cross-site" from the file), and all reached a
// preview that checked none. The preview's own page, the shell and the
// snapshot command still work beside them.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { decodePng } from "../../tools/png.mjs";
import { binary, launchBrowser, repoDir, startPreview } from "./harness.mjs";

const run = promisify(execFile);
const DRAWING = fs.readFileSync(path.join(repoDir, "samples", "sensor-board.svg"), "utf8");
const REBOUND = "rebound.test";
// The workspace's port proxy, by a name of its own (VSCODE_PROXY_URI).
const PROXY = "proxy.test";

let browser;
let dir;
let preview;
let foreign; // a server of its own on another loopback port: another origin

// Everything a page of anyone's can send to `base` without the server's
// leave; what each attempt came to, for the failure message.
function attack(base) {
  const fakePng = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x66, 0x61, 0x6b, 0x65, 0x21, 0x21]);
  const attempts = {
    "no-cors toggle": () => fetch(`${base}api/toggle?name=axes&on=false`, { method: "POST", mode: "no-cors" }),
    "no-cors reveal": () => fetch(`${base}api/reveal`, { method: "POST", mode: "no-cors" }),
    "no-cors snapshot ask": () => fetch(`${base}api/snapshot?view=top`, { method: "POST", mode: "no-cors" }),
    "beacon view": async () => {
      if (!navigator.sendBeacon(`${base}api/view`, JSON.stringify({ action: "hide", names: ["x"] }))) {
        throw new Error("not queued");
      }
    },
    "form toggle": () => new Promise((resolve) => {
      const frame = document.createElement("iframe");
      frame.name = "sink";
      frame.onload = resolve;
      document.body.append(frame);
      const form = document.createElement("form");
      form.method = "POST";
      form.target = "sink";
      form.enctype = "text/plain";
      form.action = `${base}api/toggle?name=ground&on=false`;
      document.body.append(form);
      form.submit();
    }),
  };
  // Fake answers to the next pictures, over and over, while the test runs.
  window.__faking = setInterval(() => {
    for (let id = 1; id <= 8; id++) {
      fetch(`${base}api/snapshot/${id}?renderer=fake`, { method: "POST", mode: "no-cors", body: fakePng }).catch(() => {});
    }
  }, 100);
  return Promise.all(Object.entries(attempts).map(async ([name, send]) => {
    try {
      await send();
      return `${name}: sent`;
    } catch (error) {
      return `${name}: ${error.message}`;
    }
  }));
}

function get(port, target, host = `127.0.0.1:${port}`) {
  return new Promise((resolve, reject) => {
    http.get({ host: "127.0.0.1", port, path: target, headers: { host } }, (reply) => {
      let body = "";
      reply.on("data", (chunk) => (body += chunk));
      reply.on("end", () => resolve({ status: reply.statusCode, headers: reply.headers, body }));
    }).on("error", reject);
  });
}

async function assertUnchanged(sent) {
  const state = JSON.parse((await get(preview.port, "/api/state")).body);
  assert.equal(state.seq, 0, `the toolbar changed after: ${sent.join(", ")}`);
  assert.doesNotMatch(preview.stderr(), /\[(toggle|reveal|view)\]/);
}

before(async () => {
  browser = await launchBrowser({ extraArgs: [`--host-resolver-rules=MAP ${REBOUND} 127.0.0.1, MAP ${PROXY} 127.0.0.1`] });
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-other-pages-"));
  fs.writeFileSync(path.join(dir, "d.svg"), DRAWING);
  preview = await startPreview(path.join(dir, "d.svg"));
  foreign = http.createServer((_, res) => res.writeHead(200, { "Content-Type": "text/html" }).end("<!doctype html><body>elsewhere</body>"));
  await new Promise((resolve) => foreign.listen(0, "127.0.0.1", resolve));
});

after(async () => {
  await browser?.close();
  await preview?.stop();
  await new Promise((resolve) => (foreign ? foreign.close(resolve) : resolve()));
  fs.rmSync(dir, { recursive: true, force: true });
});

test("a page of another loopback origin and a file:// page change nothing, and the own page still does", async () => {
  const context = await browser.newContext();
  try {
    const other = await context.newPage();
    await other.goto(`http://127.0.0.1:${foreign.address().port}/`);
    await assertUnchanged(await other.evaluate(attack, preview.url));

    const file = path.join(dir, "attack.html");
    fs.writeFileSync(file, "<!doctype html><body>a page saved to disk</body>");
    const local = await context.newPage();
    await local.goto(`file://${file}`);
    await assertUnchanged(await local.evaluate(attack, preview.url));

    // The preview's own origin, as its toolbar posts.
    const own = await context.newPage();
    await own.goto(`${preview.url}favicon.svg`);
    const reply = await own.evaluate(async () =>
      (await fetch("api/toggle?name=axes&on=false", { method: "POST" })).json());
    assert.equal(reply.ok, true);
    assert.equal(JSON.parse((await get(preview.port, "/api/state")).body).toggles.axes, false);
  } finally {
    await context.close();
  }
});

test("a page under a name rebound to 127.0.0.1 gets neither the page, the file nor the api", async () => {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    const response = await page.goto(`http://${REBOUND}:${preview.port}/`);
    assert.equal(response.status(), 403);
    const reads = await page.evaluate(async () =>
      Promise.all(["image.svg", "api/manifest", "api/health", "api/events"].map(async (target) => (await fetch(target)).status)));
    assert.deepEqual(reads, [403, 403, 403, 403]);
    // The same requests with the preview's own name are answered.
    assert.equal((await get(preview.port, "/api/manifest")).status, 200);
    assert.equal((await get(preview.port, "/api/manifest", `${REBOUND}:${preview.port}`)).status, 403);
  } finally {
    await context.close();
  }
});

test("a picture comes from the page it was handed to while another page posts fake ones", async () => {
  const context = await browser.newContext();
  // A context of its own: the fakes' connections do not queue behind the page's in one pool.
  const elsewhere = await browser.newContext();
  try {
    const own = await context.newPage();
    await own.route("https://fonts.vistel.test/**", (route) => route.abort());
    await own.goto(preview.url);
    await own.waitForFunction(() => window.__vistel?.svgEl, null, { timeout: 120_000 });
    const other = await elsewhere.newPage();
    await other.goto(`http://127.0.0.1:${foreign.address().port}/`);
    await other.evaluate(attack, preview.url);
    const out = path.join(dir, "shot.png");
    // Asynchronous: the pages must go on meanwhile.
    await run(binary, ["snapshot", out, "--port", String(preview.port), "--width", "64", "--height", "48"],
      { timeout: 90_000 });
    const png = fs.readFileSync(out);
    assert.ok(png.length > 14, `the fake's ${png.length} bytes were written`);
    const picture = decodePng(png);
    assert.equal(picture.width, 64);
    assert.equal(picture.height, 48);
  } finally {
    await elsewhere.close();
    await context.close();
  }
});

/** A preview told that the workspace reaches it as http://proxy.test:PORT/. */
function startProxiedPreview(file) {
  const child = spawn(binary, ["view", file, "--no-tab", "--port", "0"], {
    env: { ...process.env, VSCODE_PROXY_URI: `http://${PROXY}:{{port}}/` },
    stdio: ["ignore", "pipe", "ignore"],
  });
  return new Promise((resolve, reject) => {
    child.once("exit", (code) => reject(new Error(`qorin-vistel exited with ${code}`)));
    child.stdout.on("data", (chunk) => {
      const match = String(chunk).match(new RegExp(`http://${PROXY.replace(".", "\\.")}:(\\d+)/`));
      if (match) resolve({ url: match[0], port: Number(match[1]), stop: () => child.kill("SIGINT") });
    });
  });
}

test("through the proxy's name the page loads and drives its preview", async () => {
  const proxied = await startProxiedPreview(path.join(dir, "d.svg"));
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.route("https://fonts.vistel.test/**", (route) => route.abort());
    await page.goto(proxied.url);
    await page.waitForFunction(() => window.__vistel?.svgEl, null, { timeout: 120_000 });
    const reply = await page.evaluate(async () => (await fetch("api/toggle?name=axes&on=false", { method: "POST" })).json());
    assert.equal(reply.ok, true);
    assert.equal(JSON.parse((await get(proxied.port, "/api/state", `${PROXY}:${proxied.port}`)).body).seq, 1);
  } finally {
    await context.close();
    proxied.stop();
  }
});
