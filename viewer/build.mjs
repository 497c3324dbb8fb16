// Bundles the viewer library and Babylon.js into the one script the
// program embeds: node build.mjs [outfile]
import { build } from "esbuild";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { readFileSync } from "node:fs";

const here = path.dirname(fileURLToPath(import.meta.url));
// The decoders the program carries are named in their URLs by version.
const versionOf = (name) =>
  JSON.parse(readFileSync(path.join(here, "node_modules", name, "package.json"), "utf8")).version;

const outfile = process.argv[2] ?? path.join(here, "dist", "qorin-3d-viewer.min.js");

await build({
  entryPoints: [path.join(here, "src", "index.ts")],
  outfile,
  bundle: true,
  minify: true,
  format: "iife",
  target: "es2020",
  legalComments: "none",
  logLevel: "warning",
  // Built-in environment and loading animation travel inside the script;
  // the viewer's style sheet comes in as text, the same file the server offers.
  loader: { ".env": "dataurl", ".gif": "dataurl", ".css": "text" },
  define: {
    DRACO_VERSION: JSON.stringify(versionOf("draco3dgltf")),
    MESHOPT_VERSION: JSON.stringify(versionOf("meshoptimizer")),
    // The Basis Universal transcoder travels in the three package.
    BASIS_TRANSCODER_VERSION: JSON.stringify(versionOf("three")),
  },
});
