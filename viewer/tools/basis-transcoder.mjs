// Writes the KTX2 (Basis Universal) transcoder script that the program
// carries: node basis-transcoder.mjs OUTFILE
//
// The script comes from the pinned `three` package. Its Emscripten glue
// makes its call wrappers by compiling generated source with the Function
// constructor, which the model page's Content-Security-Policy refuses (no
// 'unsafe-eval'). Those statements are replaced here by closures doing the
// same steps, as Emscripten's own no-eval builds do.
// Any other form of the glue stops the build, so an upgrade of the package
// is looked at, not shipped blind.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const viewerDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const PACKAGE_DIR = path.join(viewerDir, "node_modules", "three");
export const SOURCE = path.join(PACKAGE_DIR, "examples", "jsm", "libs", "basis", "basis_transcoder.js");

// Each statement that builds a function from generated source, and a closure
// that does the same steps. The glue builds two kinds: the wrappers through
// which JS calls into wasm (check the argument count, convert `this` and
// each argument to its wire form, call, free what the conversions
// allocated, convert the result back), and the callers through which wasm
// calls a JS method (read each argument from the wasm stack, call, hand the
// result back).
const REPLACEMENTS = [
  {
    generated: "var invokerFn=newFunc(Function,args)(...closureArgs);",
    closure: `var invokerFn=function(...callArgs){
if(callArgs.length!==argCount-2){throwBindingError("function "+humanName+" called with "+callArgs.length+" arguments, expected "+(argCount-2))}
var destructors=needsDestructorStack?[]:null;
var wired=[];
if(isClassMethodFunc){wired.push(argTypes[1]["toWireType"](destructors,this))}
for(var i=0;i<argCount-2;++i){wired.push(argTypes[i+2]["toWireType"](destructors,callArgs[i]))}
var rv=cppInvokerFunc(cppTargetFunc,...wired);
if(needsDestructorStack){runDestructors(destructors)}else{var first=isClassMethodFunc?1:2;for(var i=first;i<argCount;++i){if(argTypes[i].destructorFunction!==null){argTypes[i].destructorFunction(wired[i-first])}}}
return returns?argTypes[0]["fromWireType"](rv):undefined};`,
  },
  {
    generated: "var invokerFunction=newFunc(Function,params)(...args);",
    closure: `var invokerFunction=function(){
var offsets=[];var at=0;for(var i=0;i<argCount;++i){offsets.push(at);at+=types[i]["argPackAdvance"]}
return function(obj,func,destructorsRef,argsAt){
var values=[];for(var i=0;i<argCount;++i){values.push(types[i].readValueFromPointer(argsAt+offsets[i]))}
var rv=kind===1?new func(...values):func.call(...(kind===0?[obj]:[]),...values);
if(!retType.isVoid){return emval_returnValue(retType,destructorsRef,rv)}}}();`,
  },
];

export function withoutEval(source) {
  let patched = source;
  for (const { generated, closure } of REPLACEMENTS) {
    const uses = patched.split(generated).length - 1;
    if (uses !== 1) throw new Error(`basis_transcoder.js: expected ${generated} once, found it ${uses} times`);
    patched = patched.replace(generated, () => closure);
  }
  if (/newFunc\(\s*Function\b|\beval\(|new Function\b/.test(patched)) {
    throw new Error("basis_transcoder.js: code generation from strings is still there");
  }
  return patched;
}

function header() {
  const { version } = JSON.parse(fs.readFileSync(path.join(PACKAGE_DIR, "package.json"), "utf8"));
  return `/* Basis Universal transcoder (Binomial LLC, Apache-2.0) as the three ${version} package ships it,
   with its wasm call wrappers made by closures instead of the Function constructor. */\n`;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const outfile = process.argv[2];
  if (!outfile) throw new Error("usage: node basis-transcoder.mjs OUTFILE");
  fs.mkdirSync(path.dirname(outfile), { recursive: true });
  fs.writeFileSync(outfile, header() + withoutEval(fs.readFileSync(SOURCE, "utf8")));
}
