// The page build: every inline script is allowed by its hash and nothing
// else, and the viewer script's URL changes exactly when its bytes do.
import { test } from "node:test";
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { buildPages } from "../build.mjs";
import { startPreview } from "./harness.mjs";

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "qorin-pages-build-"));
test.after(() => fs.rmSync(dir, { recursive: true, force: true }));

function bundleFile(name, text) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, text);
  return file;
}

function inlineScripts(html) {
  return [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
}

function policyOf(html) {
  const content = html.match(/<meta http-equiv="Content-Security-Policy" content="([^"]*)">/)[1];
  return Object.fromEntries(content.split("; ").map((d) => { const [k, ...v] = d.split(" "); return [k, v]; }));
}

const hashOf = (text) => `'sha256-${crypto.createHash("sha256").update(text).digest("base64")}'`;

test("each page's policy allows exactly its own inline scripts, with either value of APPLY_ZUP", async () => {
  const pages = await buildPages({ viewerBundle: bundleFile("a.js", "one") });
  for (const [name, html] of Object.entries(pages)) {
    const scripts = inlineScripts(html).map((s) => s.replace("__APPLY_ZUP__", "true"));
    const allowed = policyOf(html)["script-src"].filter((s) => s.startsWith("'sha256-"));
    const expected = scripts.map(hashOf);
    if (name === "model.html") expected.push(hashOf("const APPLY_ZUP = false;"));
    assert.deepEqual(allowed.sort(), expected.sort(), name);
    assert.equal(policyOf(html)["default-src"][0], "'none'");
    assert.ok(!policyOf(html)["script-src"].includes("'unsafe-inline'"));
  }
});

test("the viewer script URL carries the bundle's content hash", async () => {
  const urlIn = (html) => html.match(/viewer\/qorin-3d-viewer\.min\.js\?v=[0-9a-f]+/)[0];
  const one = await buildPages({ viewerBundle: bundleFile("one.js", "one") });
  const same = await buildPages({ viewerBundle: bundleFile("same.js", "one") });
  const two = await buildPages({ viewerBundle: bundleFile("two.js", "two") });
  assert.equal(urlIn(one["model.html"]), urlIn(same["model.html"]));
  assert.notEqual(urlIn(one["model.html"]), urlIn(two["model.html"]));
});

test("a font origin is allowed for styles and fonts only, and a path or query is refused", async () => {
  const viewerBundle = bundleFile("f.js", "f");
  const pages = await buildPages({ viewerBundle, fontOrigin: "https://fonts.example.org" });
  const policy = policyOf(pages["model.html"]);
  assert.ok(policy["style-src"].includes("https://fonts.example.org"));
  assert.ok(policy["font-src"].includes("https://fonts.example.org"));
  assert.ok(!policy["connect-src"].includes("https://fonts.example.org"));
  for (const bad of ["https://fonts.example.org/", "https://fonts.example.org/x", "ftp://fonts.example.org"]) {
    await assert.rejects(buildPages({ viewerBundle, fontOrigin: bad }), /bare origin/, bad);
  }
});

test("the running program's page asks for the script it serves, by content hash", async () => {
  const preview = await startPreview(path.join(import.meta.dirname, "..", "..", "samples", "board.glb"));
  try {
    const page = await (await fetch(preview.url)).text();
    const url = page.match(/viewer\/qorin-3d-viewer\.min\.js\?v=([0-9a-f]+)/);
    assert.ok(url, "the page names the viewer script");
    const reply = await fetch(new URL(url[0], preview.url));
    assert.equal(reply.status, 200);
    const bytes = Buffer.from(await reply.arrayBuffer());
    const digest = crypto.createHash("sha256").update(bytes).digest("hex");
    assert.ok(digest.startsWith(url[1]), `${url[1]} is not the start of ${digest}`);
  } finally {
    await preview.stop();
  }
});
