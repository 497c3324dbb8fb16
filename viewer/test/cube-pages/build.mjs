// Bundles the stand-alone view cube test page, the cube's pure math module
// and the whole viewer library into a temporary directory for the tests.
import { build } from "esbuild";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const viewerDir = path.resolve(here, "..", "..");
const src = path.join(viewerDir, "src");

export async function buildCubePages() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "viewcube-test-"));
  await build({
    entryPoints: [path.join(here, "cube-entry.ts")],
    outfile: path.join(dir, "cube.js"),
    bundle: true,
    format: "iife",
    target: "es2020",
    logLevel: "warning",
    loader: { ".env": "dataurl", ".gif": "dataurl" },
  });
  await build({
    entryPoints: [path.join(src, "viewCube", "math.ts")],
    outfile: path.join(dir, "math.mjs"),
    bundle: true,
    format: "esm",
    logLevel: "warning",
  });
  // VIEWER_BUNDLE names an already built viewer script to test instead of bundling anew.
  const bundle = path.join(dir, "qorin-3d-viewer.min.js");
  if (process.env.VIEWER_BUNDLE) fs.copyFileSync(process.env.VIEWER_BUNDLE, bundle);
  else execFileSync(process.execPath, [path.join(viewerDir, "build.mjs"), bundle], { stdio: "inherit" });
  for (const page of ["index.html", "viewer.html"]) fs.copyFileSync(path.join(here, page), path.join(dir, page));
  return { dir, cleanup: () => fs.rmSync(dir, { recursive: true, force: true }) };
}
