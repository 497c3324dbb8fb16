// Bundles the stand-alone view cube test page and the cube's pure math
// module into a temporary directory for the tests.
import { build } from "esbuild";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const src = path.resolve(here, "..", "..", "src");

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
  fs.copyFileSync(path.join(here, "index.html"), path.join(dir, "index.html"));
  return { dir, cleanup: () => fs.rmSync(dir, { recursive: true, force: true }) };
}
