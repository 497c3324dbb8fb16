// A page that cannot reach its server applies a view change itself: it
// must come to the view the server would keep, case for case of the table
// the server's own test runs (protocol/view_changes.json).
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import * as esbuild from "esbuild";

const here = path.dirname(fileURLToPath(import.meta.url));
const cases = JSON.parse(fs.readFileSync(path.join(here, "../../protocol/view_changes.json"), "utf8"));

async function viewStateModule() {
  const built = await esbuild.build({
    entryPoints: [path.join(here, "../src/model/parts/viewState.ts")],
    bundle: true,
    format: "esm",
    write: false,
  });
  const url = `data:text/javascript;base64,${Buffer.from(built.outputFiles[0].text).toString("base64")}`;
  return import(url);
}

test("every view change comes to the view the server keeps", async () => {
  const { changedView, emptyView, readView } = await viewStateModule();
  assert.ok(cases.length > 0);
  for (const c of cases) {
    const view = c.changes.reduce(changedView, emptyView());
    assert.deepEqual(view, readView(c.view), c.what);
  }
});
