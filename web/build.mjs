// Builds the two preview pages the program embeds: each page's script is
// bundled from src/ and inlined into its template together with the shared
// style sheet, and each page gets a Content-Security-Policy that allows
// exactly its own inline scripts (by hash) and nothing from other hosts.
//
//   node build.mjs --viewer BUNDLE --out DIR [--font-origin https://host]
import { build } from "esbuild";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { parseArgs } from "node:util";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));

// The server fills these at every request; a page script must not contain
// them, or its text (and so its hash) would change after the build.
const SERVER_PLACEHOLDERS = ["__TITLE__", "__APPLY_ZUP__", "__VERSION__"];

function sha256(data, encoding) {
  return crypto.createHash("sha256").update(data).digest(encoding);
}

export function scriptHash(text) {
  return `'sha256-${sha256(text, "base64")}'`;
}

/** The viewer script's URL: its content hash as a query, so a new build is never paired with a cached old one. */
export function viewerScriptUrl(bundleBytes) {
  return `viewer/qorin-3d-viewer.min.js?v=${sha256(bundleBytes, "hex").slice(0, 16)}`;
}

function validOrigin(origin) {
  if (origin === "") return origin;
  const url = new URL(origin);
  if (!/^https?:$/.test(url.protocol) || url.origin !== origin) {
    throw new Error(`--font-origin must be a bare origin such as https://fonts.example.org, not ${origin}`);
  }
  return origin;
}

function policy(directives) {
  return Object.entries(directives)
    .map(([name, sources]) => [name, ...sources].join(" "))
    .join("; ");
}

function modelPolicy(scriptHashes, fontOrigin) {
  const fonts = fontOrigin ? [fontOrigin] : [];
  return policy({
    "default-src": ["'none'"],
    // The page script adds the viewer script itself; 'strict-dynamic' trusts
    // what a trusted script loads, and nothing else. The Draco and meshopt
    // decoders of a compressed model compile WebAssembly.
    "script-src": ["'strict-dynamic'", "'wasm-unsafe-eval'", ...scriptHashes],
    "style-src": ["'unsafe-inline'", ...fonts],
    "font-src": fonts.length ? fonts : ["'none'"],
    // Textures inside a model and the built-in environment arrive as blob: and data: URLs.
    "img-src": ["'self'", "data:", "blob:"],
    "connect-src": ["'self'", "data:", "blob:"],
    // The meshopt decoder works in a worker made from a blob of its own code.
    "worker-src": ["blob:"],
    "object-src": ["'none'"],
    "base-uri": ["'none'"],
    "form-action": ["'none'"],
  });
}

function svgPolicy(scriptHashes, fontOrigin) {
  const fonts = fontOrigin ? [fontOrigin] : [];
  return policy({
    "default-src": ["'none'"],
    "script-src": scriptHashes,
    // Drawings carry style attributes and elements, and may embed images and fonts as data: URLs.
    "style-src": ["'unsafe-inline'", ...fonts],
    "font-src": [...fonts, "data:"],
    // blob: only for the snapshot, which rasterises the shown drawing through an image.
    "img-src": ["'self'", "data:", "blob:"],
    "connect-src": ["'self'"],
    "object-src": ["'none'"],
    "base-uri": ["'none'"],
    "form-action": ["'none'"],
  });
}

async function bundlePage(entry, define) {
  const result = await build({
    entryPoints: [path.join(here, "src", entry)],
    bundle: true,
    minify: true,
    format: "iife",
    target: "es2020",
    legalComments: "none",
    logLevel: "warning",
    write: false,
    define,
  });
  const text = result.outputFiles[0].text.trimEnd();
  // Build markers ({{...}}) inside a script are harmless: the template is
  // filled in one pass, and inserted text is not scanned again.
  for (const bad of [...SERVER_PLACEHOLDERS, "</script"]) {
    if (text.includes(bad)) throw new Error(`${entry}: the bundled script contains ${bad}`);
  }
  return text;
}

function fill(template, values) {
  return template.replace(/\{\{([\w.]+)\}\}/g, (marker, name) => {
    if (!(name in values)) throw new Error(`unknown template marker ${marker}`);
    return values[name];
  });
}

export async function buildPages({ viewerBundle, fontOrigin = "" }) {
  validOrigin(fontOrigin);
  const define = {
    VIEWER_SCRIPT_URL: JSON.stringify(viewerScriptUrl(fs.readFileSync(viewerBundle))),
    FONT_ORIGIN: JSON.stringify(fontOrigin),
  };
  const css = fs.readFileSync(path.join(here, "pages.css"), "utf8").trimEnd();
  const read = (name) => fs.readFileSync(path.join(here, name), "utf8");

  const modelScript = await bundlePage("model/main.ts", define);
  const zupHashes = ["true", "false"].map((v) => scriptHash(`const APPLY_ZUP = ${v};`));
  const model = fill(read("model.html"), {
    csp: modelPolicy([...zupHashes, scriptHash(modelScript)], fontOrigin),
    "pages.css": css,
    script: modelScript,
  });

  const svgScript = await bundlePage("svg/main.ts", define);
  const svg = fill(read("svg.html"), {
    csp: svgPolicy([scriptHash(svgScript)], fontOrigin),
    "pages.css": css,
    script: svgScript,
  });
  return { "model.html": model, "svg.html": svg };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const { values } = parseArgs({
    options: { viewer: { type: "string" }, out: { type: "string" }, "font-origin": { type: "string", default: "" } },
  });
  if (!values.viewer || !values.out) throw new Error("usage: node build.mjs --viewer BUNDLE --out DIR [--font-origin URL]");
  const pages = await buildPages({ viewerBundle: values.viewer, fontOrigin: values["font-origin"] });
  fs.mkdirSync(values.out, { recursive: true });
  for (const [name, text] of Object.entries(pages)) fs.writeFileSync(path.join(values.out, name), text);
}
