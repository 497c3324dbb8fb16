// The peer's side of the page benchmark: a plain page with <model-viewer>
// showing one model, its script from node_modules and the model itself,
// served on a free loopback port with the cache headers qorin-vistel uses
// (page and model never cached, the viewer script cacheable for a day).
//   node bench/mv-server.mjs MODEL   -> prints "ready at URL"
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const SCRIPT = path.join(here, "node_modules", "@google", "model-viewer", "dist", "model-viewer.min.js");
const PAGE = fs.readFileSync(path.join(here, "mv-page.html"));
const NO_STORE = "no-store";
const ONE_DAY = "public, max-age=86400";

const modelPath = process.argv[2];
const routes = {
  "/": () => [PAGE, "text/html; charset=utf-8", NO_STORE],
  "/model-viewer.min.js": () => [fs.readFileSync(SCRIPT), "application/javascript", ONE_DAY],
  "/model.glb": () => [fs.readFileSync(modelPath), "model/gltf-binary", NO_STORE],
};

const server = http.createServer((req, res) => {
  const route = routes[new URL(req.url, "http://x").pathname];
  if (!route) return res.writeHead(404).end("not found");
  const [body, type, cache] = route();
  res.writeHead(200, { "Content-Type": type, "Cache-Control": cache, "Content-Length": body.length }).end(body);
});
server.listen(0, "127.0.0.1", () => {
  console.log(`ready at http://127.0.0.1:${server.address().port}/`);
});
