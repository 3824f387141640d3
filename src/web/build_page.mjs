// Assembles quorvel.html: the page's markup, style and script and its
// workers' sources (the converter with its WebAssembly module inlined, the
// keeper of the output, and the zip worker with fflate) in one file that
// needs nothing else. Its
// Content-Security-Policy admits the page's own style and script by their
// hashes, WebAssembly, and workers made from the page's own blobs; nothing
// else, no connection of any kind.
//
//   node build_page.mjs --converter quorvel_web.js --zip fflate.js \
//     --version 0.1 --out quorvel.html
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
for (const name of ["converter", "zip", "version", "out"]) {
  if (!args[name]) {
    console.error(`build_page.mjs: --${name} is missing`);
    process.exit(2);
  }
}

const own = (name) => readFileSync(join(here, name), "utf8");
const read = (path) => readFileSync(path, "utf8");

// Text inside a script or style element must not close it early.
function inline(label, text) {
  if (/<\/(script|style)/i.test(text)) {
    console.error(`build_page.mjs: ${label} holds a closing tag and cannot be inlined`);
    process.exit(1);
  }
  return text;
}

const hash = (text) => `'sha256-${createHash("sha256").update(text, "utf8").digest("base64")}'`;

const style = inline("page.css", own("page.css"));
const script = inline("page.js", own("page.js"));
const convertWorker = inline("the converter", [read(args.converter), own("gather.js"), own("worker.js")].join("\n"));
const keeperWorker = inline("keeper.js", own("keeper.js"));
const zipWorker = inline("the zip worker", [read(args.zip), own("gather.js"), own("zip_worker.js")].join("\n"));

const csp = [
  "default-src 'none'",
  `script-src ${hash(script)} 'wasm-unsafe-eval'`,
  `style-src ${hash(style)}`,
  "worker-src blob:",
  // The empty icon, so that the browser asks no server for one.
  "img-src data:",
  "base-uri 'none'",
  "form-action 'none'",
].join("; ");

const parts = {
  "@CSP@": csp,
  "@VERSION@": args.version,
  "@STYLE@": style,
  "@SCRIPT@": script,
  "@CONVERT_WORKER@": convertWorker,
  "@KEEPER_WORKER@": keeperWorker,
  "@ZIP_WORKER@": zipWorker,
};
// One pass over the template, so that text put in is never searched again.
const page = own("page.html").replace(/@[A-Z_]+@/g, (key) => {
  if (!(key in parts)) {
    console.error(`build_page.mjs: page.html has an unknown placeholder ${key}`);
    process.exit(1);
  }
  return parts[key];
});
writeFileSync(args.out, page);
