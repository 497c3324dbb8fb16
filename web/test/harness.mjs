// End-to-end set-up of the page tests: the real program serving a file on
// an ephemeral port, a stand-in qorin-vscode whose answer a test chooses,
// a small reverse proxy that serves a preview below /proxy/PORT/, and
// Debian's Chromium (shared with the viewer's browser tests).
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";
import { launchBrowser } from "../../viewer/test/harness.mjs";

export { launchBrowser };
export const webDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
export const repoDir = path.resolve(webDir, "..");
export const binary = process.env.QV_BINARY ?? path.join(repoDir, "build", "qorin-vistel");

const STANDIN = `#!/bin/sh
# Stand-in for the editor bridge: answers as the file beside it says.
dir=$(dirname "$0")
echo "$@" >> "$dir/calls"
[ -f "$dir/stderr" ] && cat "$dir/stderr" >&2
exit "$(cat "$dir/status" 2>/dev/null || echo 0)"
`;

/** A scratch HOME with a stand-in qorin-vscode first on PATH. */
export function makeWorkspace() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-pages-"));
  const bin = path.join(root, "bin");
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(bin, "qorin-vscode"), STANDIN, { mode: 0o755 });
  return {
    root,
    home: path.join(root, "home"),
    /** The stand-in exits with `status`, writing `stderr`. */
    setReveal(status, stderr = "") {
      fs.writeFileSync(path.join(bin, "status"), String(status));
      fs.writeFileSync(path.join(bin, "stderr"), stderr);
    },
    revealCalls() {
      const file = path.join(bin, "calls");
      return fs.existsSync(file) ? fs.readFileSync(file, "utf8").split("\n").filter(Boolean) : [];
    },
    env: { ...process.env, HOME: path.join(root, "home"), PATH: `${bin}:${process.env.PATH}` },
    remove: () => fs.rmSync(root, { recursive: true, force: true }),
  };
}

/**
 * Runs `qorin-vistel view FILE --no-tab --port PORT ...args` (PORT 0 unless
 * given: one the system picks) and resolves once its ready line names the
 * URL. Returns { url, port, pid, stderr(), stop() }.
 */
export function startPreview(file, { args = [], env = process.env, port = 0 } = {}) {
  const childEnv = { ...env };
  delete childEnv.VSCODE_PROXY_URI; // the plain loopback URL, whatever the workspace says
  const child = spawn(binary, ["view", file, "--no-tab", "--port", String(port), ...args], {
    env: childEnv,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  return new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: child.stdout });
    child.once("exit", (code) => reject(new Error(`qorin-vistel exited with ${code}: ${stderr}`)));
    lines.on("line", (line) => {
      const match = line.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (!match) return;
      resolve({
        url: match[0],
        port: Number(match[1]),
        pid: child.pid,
        stderr: () => stderr,
        stop: () => new Promise((done) => {
          // A preview a test stopped already has ended, by its exit code or by the signal.
          if (child.exitCode !== null || child.signalCode !== null) return done();
          child.once("exit", done);
          child.kill("SIGINT");
        }),
      });
    });
  });
}

/** A reverse proxy that serves 127.0.0.1:PORT/x at /proxy/PORT/x, as the workspace's port proxy does. */
export async function startPortProxy() {
  const server = http.createServer((req, res) => {
    const match = req.url.match(/^\/proxy\/(\d+)(\/.*)$/);
    if (!match) return void res.writeHead(404).end("no such proxy path");
    const upstream = http.request(
      { host: "127.0.0.1", port: Number(match[1]), method: req.method, path: match[2], headers: req.headers },
      (reply) => {
        res.writeHead(reply.statusCode, reply.headers);
        reply.pipe(res);
      },
    );
    upstream.on("error", () => res.writeHead(502).end("<html><body><h1>502 Bad Gateway</h1></body></html>"));
    req.pipe(upstream);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: (port) => `http://127.0.0.1:${server.address().port}/proxy/${port}/`,
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}

/**
 * A page that records uncaught errors and Content-Security-Policy violations.
 * `prepare(page)` runs before the page is loaded, for routes that must be in
 * place from the first request; `waitUntil` is Playwright's load state to
 * wait for (a request that never ends holds up "load").
 */
export async function openPage(browser, url, { width = 1280, height = 800, prepare, waitUntil = "load" } = {}) {
  const context = await browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", (error) => page.errors.push(error.message));
  await page.addInitScript(() => {
    window.__violations = [];
    document.addEventListener("securitypolicyviolation", (e) =>
      window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  if (prepare) await prepare(page);
  await page.goto(url, { waitUntil });
  return page;
}

/**
 * Waits for a model page to settle after its first picture (the full-size
 * shadow map and the orbit marker's shader come in, the view cube last) and to rest:
 * everything is ready and drawn, and no frame is being drawn. Until then a
 * settling step may draw a frame of its own in the middle of a test.
 */
export function pageSettled(page, timeout) {
  return page.waitForFunction(() => {
    const viewer = window.__vistel?.viewer;
    const engine = viewer?.getEngine();
    return performance.getEntriesByName("qorin:view-cube-built").length > 0 && viewer.getScene().isReady()
      && engine.activeRenderLoops.length === 0;
  }, null, { timeout, polling: 50 });
}

/** A preview's JSON API: GET `route`, or POST `body` as JSON when one is given. */
export async function api(preview, route, body) {
  const response = await fetch(`${preview.url}${route}`, body === undefined ? {} : { method: "POST", body: JSON.stringify(body) });
  return response.json();
}

/**
 * Window pixels (CSS pixels, as the pointer moves) of world points in metres,
 * the page's frame. A point the canvas does not show there (a panel over it)
 * is refused unless `allowCovered`.
 */
export function windowPoints(page, points, { allowCovered = false } = {}) {
  return page.evaluate(({ points, allowCovered }) => {
    const viewer = window.__vistel.viewer;
    const scene = viewer.getScene();
    const engine = viewer.getEngine();
    const { Vector3 } = window.__vistel.BABYLON;
    const camera = scene.activeCamera;
    const viewport = camera.viewport.toGlobal(engine.getRenderWidth(), engine.getRenderHeight());
    // Frames drawn while the view moves on a software renderer are at a lower resolution.
    const scale = engine.getHardwareScalingLevel();
    // The re-export has no Matrix: an identity made from the one at hand.
    const identity = scene.getTransformMatrix().clone().invert().multiply(scene.getTransformMatrix());
    return points.map((p) => {
      const s = Vector3.Project(new Vector3(...p), identity, camera.getTransformationMatrix(), viewport);
      const [x, y] = [Math.round(s.x * scale), Math.round(s.y * scale)];
      if (!allowCovered && document.elementFromPoint(x, y)?.tagName !== "CANVAS") throw new Error(`(${p}) at ${x},${y} is covered`);
      return [x, y];
    });
  }, { points, allowCovered });
}

/** RGB of window points, read from a screenshot of the page (decoded in a page of its own). */
export async function screenshotColours(browser, page, points) {
  const png = (await page.screenshot()).toString("base64");
  const reader = await browser.newPage();
  try {
    return await reader.evaluate(async ({ png, points }) => {
      const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${png}`)).blob());
      const context = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d");
      context.drawImage(bitmap, 0, 0);
      return points.map(([x, y]) => Array.from(context.getImageData(x, y, 1, 1).data.slice(0, 3)));
    }, { png, points });
  } finally {
    await reader.close();
  }
}
