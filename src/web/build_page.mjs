// Assembles quorvel.html: the page's markup, style and script, its workers'
// sources (the converter with its WebAssembly module inlined, the keeper of
// the output, and the zip worker with fflate), and the view's 3D scene with
// three.js (build_view.mjs), packed until the first view starts it, in one
// file that needs nothing else. Its
// Content-Security-Policy admits the page's own style and script by their
// hashes, WebAssembly, and workers made from the page's own blobs; nothing
// else, no connection of any kind.
//
// The converter comes in two builds, with WebAssembly SIMD and without, each
// with its loader (createQuorvelModule, createQuorvelModulePlain); the
// worker takes the first that the browser accepts.
//
//   node build_page.mjs --converter quorvel_web.js --module quorvel_web.wasm \
//     --plain-converter quorvel_web_plain.js --plain-module quorvel_web_plain.wasm --zip fflate.js \
//     --view3d view_3d.js --version 0.1 --out quorvel.html
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
for (const name of ["converter", "module", "plain-converter", "plain-module", "zip", "view3d", "version", "out"]) {
  if (!args[name]) fail(`--${name} is missing`);
}

const own = (name) => readFileSync(join(here, name), "utf8");
const read = (path) => readFileSync(path, "utf8");

// Text inside a script or style element must not close it early, nor open
// a comment, in which a closing tag no longer closes it. The whole page is
// ASCII with LF line ends: the hashes of the Content-Security-Policy are of
// the exact characters, which then do not depend on the charset that a web
// server announces, nor on how a checkout ends its lines.
function inline(label, text) {
  const lines = text.replace(/\r\n?/g, "\n");
  if (/<\/(script|style)|<!--/i.test(lines)) fail(`${label} holds a closing tag or a comment and cannot be inlined`);
  return lines;
}

function fail(message) {
  console.error(`build_page.mjs: ${message}`);
  process.exit(1);
}

const hash = (text) => `'sha256-${createHash("sha256").update(text, "utf8").digest("base64")}'`;

const style = inline("page.css", own("page.css"));
// The page's script, in the order its parts need one another at load. They
// share one scope: a function declared at the top of two parts would be
// the later one's in both, silently, so no name may be declared twice.
const scriptParts = ["reports.js", "list.js", "zip_names.js", "pickers.js", "reads.js", "page.js", "output.js",
  "view_colours.js", "view.js", "view_controls.js"];
const declared = new Map();
for (const part of scriptParts) {
  for (const [, name] of own(part).matchAll(/^(?:async +)?(?:function|const|let|var|class) +([\w$]+)/gm)) {
    if (declared.has(name)) fail(`${name} is declared at the top of both ${declared.get(name)} and ${part}`);
    declared.set(name, part);
  }
}
const script = inline("the page's script", scriptParts.map(own).join("\n"));
// The modules' bytes as base64, which the worker hands to the loader.
const base64 = (path) => readFileSync(path).toString("base64");
const moduleBytes = `const kConverterModule = "${base64(args.module)}";\n` +
  `const kConverterModulePlain = "${base64(args["plain-module"])}";`;
const convertWorker = inline("the converter",
  [moduleBytes, read(args.converter), read(args["plain-converter"]), own("slices.js"), own("gather.js"), own("worker.js")].join("\n"));
const keeperWorker = inline("keeper.js", own("keeper.js"));
const zipWorker = inline("the zip worker",
  [read(args.zip), own("slices.js"), own("gather.js"), own("zip_worker.js")].join("\n"));
// Kept packed (gzip, then base64), a third of its size, which the page
// loads and parses at once; the page's script unpacks it and puts its text
// in a script element when the first view opens, and the policy admits that
// text by its hash, as it does the page's own.
// fflate packs it, the pinned one that the page's zip worker has, so that
// the bytes do not depend on the zlib that Node.js was built with.
const view3d = inline("the view's 3D scene", read(args.view3d));
const { gzipSync } = createRequire(import.meta.url)(resolve(args.zip));
const packedView3d = Buffer.from(gzipSync(Buffer.from(view3d, "utf8"), { level: 9, mtime: 0 })).toString("base64");

const csp = [
  "default-src 'none'",
  `script-src ${hash(script)} ${hash(view3d)} 'wasm-unsafe-eval'`,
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
  "@VIEW_SCENE@": packedView3d,
};
// One pass over the template, so that text put in is never searched again.
const page = own("page.html").replace(/\r\n?/g, "\n").replace(/@[A-Z_]+@/g, (key) => {
  if (!(key in parts)) fail(`page.html has an unknown placeholder ${key}`);
  return parts[key];
});
if (/[^\x00-\x7f]/.test(page)) fail("the page must be ASCII: write other characters as escapes or entities");
writeFileSync(args.out, page);
