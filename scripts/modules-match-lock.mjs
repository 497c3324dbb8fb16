// Exits 0 when node_modules in the working directory holds every package of
// package-lock.json at its locked version (npm's own record of what it
// installed, node_modules/.package-lock.json, says so), 1 otherwise: then
// `npm ci` has something to do. Optional packages of other platforms are
// never installed and may be absent.
import fs from "node:fs";

const read = (file) => JSON.parse(fs.readFileSync(file, "utf8")).packages ?? {};
let installed;
try {
  installed = read("node_modules/.package-lock.json");
} catch {
  process.exit(1);
}
for (const [path, locked] of Object.entries(read("package-lock.json"))) {
  if (path === "") continue;
  const found = installed[path];
  if (found ? found.version !== locked.version : !locked.optional) process.exit(1);
}
