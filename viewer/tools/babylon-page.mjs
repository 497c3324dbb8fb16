// Opens a headless Chromium page with the whole Babylon.js engine (and its
// glTF loader) on `window.BABYLON`, for the asset generators and their tests.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";

const viewerDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

const ENTRY = `
import * as BABYLON from "@babylonjs/core";
import "@babylonjs/loaders/glTF";
window.BABYLON = BABYLON;
`;

let bundled = null;

async function babylonBundle() {
  bundled ??= build({
    stdin: { contents: ENTRY, resolveDir: viewerDir, loader: "js" },
    bundle: true,
    write: false,
    format: "iife",
    target: "es2020",
    logLevel: "error",
  }).then((r) => r.outputFiles[0].text);
  return bundled;
}

// `url` (optional) is loaded first so that relative fetches resolve against it.
export async function openBabylonPage(browser, { url, width = 256, height = 256 } = {}) {
  const page = await browser.newPage({ viewport: { width, height } });
  const errors = [];
  page.on("pageerror", (e) => errors.push(e));
  if (url) await page.goto(url);
  await page.setContent(`<!doctype html><body style="margin:0"><canvas id="c" width="${width}" height="${height}"></canvas></body>`);
  await page.addScriptTag({ content: await babylonBundle() });
  page.errors = errors;
  return page;
}
