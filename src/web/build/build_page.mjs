// Assembles quorvel.html: the page's markup and style (page/), and the
// bundles of its entry points (bundle.mjs): the page's script, its three
// workers (the converter, in its two builds with their WebAssembly modules
// inlined; the keeper of the output; the zip worker with fflate), and the
// view's 3D scene with three.js, packed until the first view starts it; one
// file that needs nothing else. Its Content-Security-Policy admits the
// page's own style and script by their hashes, WebAssembly, and workers
// made from the page's own blobs; nothing else, no connection of any kind.
//
// The converter comes in two builds, with WebAssembly SIMD and without; the
// worker takes the first that the browser accepts.
//
//   node build_page.mjs --modules <build>/npm/node_modules \
//     --converter quorvel_web.js --module quorvel_web.wasm \
//     --plain-converter quorvel_web_plain.js --plain-module quorvel_web_plain.wasm \
//     --version 0.1 --out quorvel.html
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { bundleAll } from "./bundle.mjs";

const pageDir = join(dirname(fileURLToPath(import.meta.url)), "..", "page");
const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
for (const name of ["modules", "converter", "module", "plain-converter", "plain-module", "version", "out"]) {
  if (!args[name]) fail(`--${name} is missing`);
}

const own = (name) => readFileSync(join(pageDir, name), "utf8");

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
const bundles = await bundleAll(resolve(args.modules), {
  loader: args.converter, module: args.module, plainLoader: args["plain-converter"], plainModule: args["plain-module"],
});
const script = inline("the page's script", bundles.page);
const convertWorker = inline("the conversion worker", bundles["convert-worker"]);
const keeperWorker = inline("the keeper worker", bundles["keeper-worker"]);
const zipWorker = inline("the zip worker", bundles["zip-worker"]);
// Kept packed (gzip, then base64), a third of its size, which the page
// loads and parses at once; the page's script unpacks it and puts its text
// in a script element when the first view opens, and the policy admits that
// text by its hash, as it does the page's own.
// fflate packs it, the pinned one that the page's zip worker has, so that
// the bytes do not depend on the zlib that Node.js was built with.
const view3d = inline("the view's 3D scene", bundles["view-3d"]);
const { gzipSync } = createRequire(join(resolve(args.modules), "fflate", "package.json"))("fflate");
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
