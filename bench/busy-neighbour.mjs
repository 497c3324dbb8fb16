// A second browser that keeps drawing a model page, for running something
// else beside it (the test command under load):
//   node bench/busy-neighbour.mjs [MODEL.glb]     (stops on Ctrl-C or SIGTERM)
// The page turns its camera a little every animation frame, so it draws
// for as long as this runs, as a page being looked around in would.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser } from "../viewer/test/renderer.mjs";
import { startServer } from "./page-servers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const model = path.resolve(process.argv[2] ?? path.join(here, "..", "samples", "board.glb"));
const server = await startServer("ours", model);
const browser = await launchBrowser();
const page = await (await browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
await page.goto(server.url);
await page.waitForFunction(() => window.__vistel?.viewer?.getCamera?.(), null, { timeout: 300_000 });
await page.evaluate(() => {
  const turn = () => {
    window.__vistel.viewer.getCamera().alpha += 0.01;
    requestAnimationFrame(turn);
  };
  turn();
});
console.log(`drawing ${model} at ${server.url} with ${browser.renderer} until stopped`);
const stop = async () => {
  await browser.close();
  await server.stop();
  process.exit(0);
};
process.on("SIGINT", stop);
process.on("SIGTERM", stop);
