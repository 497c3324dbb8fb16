// Starts the server of one side of the page benchmark as a child process and
// resolves once its ready line names the URL: { url, stop() }.
import { spawn } from "node:child_process";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const binary = () => process.env.QV_BINARY ?? path.join(here, "..", "build", "qorin-vistel");

function commandFor(kind, model) {
  if (kind === "ours") return [binary(), ["view", model, "--no-tab", "--port", "0"]];
  if (kind === "base") return [process.env.QV_BASELINE, ["view", model, "--no-tab", "--port", "0"]];
  return [process.execPath, [path.join(here, "mv-server.mjs"), model]];
}

export function startServer(kind, model) {
  const [program, args] = commandFor(kind, model);
  const env = { ...process.env };
  delete env.VSCODE_PROXY_URI; // the plain loopback URL
  const child = spawn(program, args, { env, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  return new Promise((resolve, reject) => {
    child.once("exit", (code) => reject(new Error(`${program} exited with ${code}: ${stderr}`)));
    readline.createInterface({ input: child.stdout }).on("line", (line) => {
      const match = line.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (!match) return;
      resolve({
        url: match[0],
        stop: () => new Promise((done) => {
          // One ended by a signal has no exit code, only a signal code.
          if (child.exitCode !== null || child.signalCode !== null) return done();
          child.once("exit", done);
          child.kill("SIGINT");
        }),
      });
    });
  });
}
