// Shared set-up of the browser tests: a static server on an ephemeral
// loopback port and Debian's Chromium driven by playwright-core, drawing
// with the renderer renderer.mjs chooses.
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const viewerDir = path.resolve(here, "..");
export const repoDir = path.resolve(viewerDir, "..");

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "application/javascript",
  ".css": "text/css",
  ".glb": "model/gltf-binary",
  ".svg": "image/svg+xml",
  ".env": "application/octet-stream",
};

// Serves files below `roots` (URL prefix -> directory). Returns { url, close }.
export async function serveStatic(roots) {
  const server = http.createServer((req, res) => {
    const urlPath = decodeURIComponent(new URL(req.url, "http://x").pathname);
    for (const [prefix, dir] of Object.entries(roots)) {
      if (!urlPath.startsWith(prefix)) continue;
      const file = path.join(dir, urlPath.slice(prefix.length));
      if (!file.startsWith(dir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) break;
      res.writeHead(200, { "Content-Type": TYPES[path.extname(file)] ?? "application/octet-stream" });
      fs.createReadStream(file).pipe(res);
      return;
    }
    res.writeHead(404).end("not found");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}

// Chromium and the renderer it draws with: renderer.mjs.
export { launchBrowser } from "./renderer.mjs";
