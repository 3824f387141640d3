// What the page's browser tests share: the built page and the console tool
// named from outside, a local static server that records every request,
// Debian's Chromium driven by playwright-core, and pages opened in fresh
// contexts that fail a test on any console error or warning, page error or
// request beyond the page itself.
//
// Set from outside:
//   QUORVEL_PAGE        the built page (build-web/quorvel.html)
//   QUORVEL_COMMAND     the console tool, the reference for every byte
//   QUORVEL_MAKE_INPUT  the benchmark's input generator (quorvel_make_input)
//   QUORVEL_CORPUS      optional: a folder of further .smd files to convert
//   QUORVEL_CHROMIUM    optional: the browser (default /usr/bin/chromium)
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createServer } from "node:http";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";
import { noise } from "./stand_ins.mjs";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const fromEnv = (name, fallback) => {
  const value = process.env[name] ?? fallback;
  if (value === undefined) throw new Error(`${name} is not set`);
  return value;
};
export const pagePath = path.resolve(fromEnv("QUORVEL_PAGE"));
const command = path.resolve(fromEnv("QUORVEL_COMMAND"));
const makeInput = path.resolve(fromEnv("QUORVEL_MAKE_INPUT"));
const corpus = process.env.QUORVEL_CORPUS;
export const work = fs.mkdtempSync(path.join(os.tmpdir(), "quorvel-web-"));

export const examples = ["hl1_reference.smd", "source_reference.smd"].map((name) => path.join(root, "examples", name));
export const corpusFiles = corpus
  ? fs.readdirSync(corpus).filter((n) => n.endsWith(".smd")).sort().map((n) => path.join(corpus, n))
  : [];

// What the console tool writes for file with the switch, and how long it took.
export function nativeOutput(file, direction) {
  const out = path.join(work, `native-${process.hrtime.bigint()}.smd`);
  const started = process.hrtime.bigint();
  const run = spawnSync(command, [direction, file, out], { stdio: ["ignore", "ignore", "inherit"] });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  assert.equal(run.status, 0, `${command} ${direction} ${file} failed`);
  const bytes = fs.readFileSync(out);
  fs.rmSync(out);
  return { bytes, seconds };
}

// A file made by the benchmark's generator, once for the whole run.
const madeFiles = new Set();
export function generated(kind, triangles, seed) {
  const file = path.join(work, `generated-${kind}-${triangles}-${seed}.smd`);
  if (!madeFiles.has(file)) {
    const made = spawnSync(makeInput, [kind, String(triangles), String(seed), file], { stdio: "inherit" });
    assert.equal(made.status, 0);
    madeFiles.add(file);
  }
  return file;
}

export function writeFile(name, content) {
  const file = path.join(work, name);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, content);
  return file;
}

// A static server for the one page, which records every request it gets. It
// announces a charset other than the page's own, as careless hosts do.
export const served = [];
const server = createServer((request, response) => {
  served.push(request.url);
  if (request.url === "/quorvel.html") {
    response.writeHead(200, { "content-type": "text/html; charset=iso-8859-1" });
    response.end(fs.readFileSync(pagePath));
  } else {
    response.writeHead(404);
    response.end();
  }
});

let browser;
export let serverUrl;
export const fileUrl = pathToFileURL(pagePath).href;

// The static server alone, for tests that drive another browser.
export async function startServer() {
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  serverUrl = `http://127.0.0.1:${server.address().port}/quorvel.html`;
}

export function stopServer() {
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}

// With webgl, the browser draws WebGL, for the view, through SwiftShader,
// its own renderer in software, asked for by name: so it warns of nothing
// (its fallback to it under --disable-gpu logs a warning at every read of
// the picture). Without, it has no GPU process, which costs the other tests
// nothing.
export async function start({ webgl = false } = {}) {
  await startServer();
  browser = await chromium.launch({
    executablePath: fromEnv("QUORVEL_CHROMIUM", "/usr/bin/chromium"),
    args: [
      "--no-sandbox", ...(webgl ? ["--use-angle=swiftshader", "--enable-unsafe-swiftshader"] : ["--disable-gpu"]),
      "--disable-quic", "--no-first-run", "--disable-sync", "--disable-background-networking",
      "--disable-component-update",
    ],
  });
  return browser;
}

export async function stop() {
  await browser?.close();
  stopServer();
}

// Opens the page in a fresh context and watches it: every request, and every
// console error or warning and page error (a refused Content-Security-Policy
// shows there). init, if given, runs in the page before its own script;
// bypassCSP lets a test put a script of its own in the page.
export async function openPage(url, { viewport, init, bypassCSP = false } = {}) {
  const context = await browser.newContext({ acceptDownloads: true, bypassCSP, ...(viewport ? { viewport } : {}) });
  const page = await context.newPage();
  if (init) await page.addInitScript(init);
  const watch = { requests: [], errors: [] };
  context.on("request", (request) => watch.requests.push(request.url()));
  page.on("console", (message) => {
    if (message.type() === "error" || message.type() === "warning") watch.errors.push(`${message.type()}: ${message.text()}`);
  });
  page.on("pageerror", (error) => watch.errors.push(String(error)));
  await watchWorkers(context, page, watch.errors);
  await page.goto(url);
  return { context, page, watch, url };
}

// What the page's workers log is not reported as the page's console: the
// browser's own log of each worker (a refused Content-Security-Policy shows
// there) and its console are read through the DevTools protocol, attached to
// each worker as it starts and before it runs.
async function watchWorkers(context, page, errors) {
  const cdp = await context.newCDPSession(page);
  const send = (sessionId, id, method) =>
    cdp.send("Target.sendMessageToTarget", { sessionId, message: JSON.stringify({ id, method }) }).catch(() => {});
  cdp.on("Target.attachedToTarget", ({ sessionId }) => {
    send(sessionId, 1, "Log.enable");
    send(sessionId, 2, "Runtime.enable");
    send(sessionId, 3, "Runtime.runIfWaitingForDebugger");
  });
  cdp.on("Target.receivedMessageFromTarget", ({ message }) => {
    const { method, params } = JSON.parse(message);
    if (method === "Log.entryAdded" && (params.entry.level === "error" || params.entry.level === "warning")) {
      errors.push(`worker ${params.entry.level}: ${params.entry.text}`);
    } else if (method === "Runtime.consoleAPICalled" && (params.type === "error" || params.type === "warning")) {
      errors.push(`worker console.${params.type}: ${params.args.map((a) => a.value ?? a.description).join(" ")}`);
    }
  });
  await cdp.send("Target.setAutoAttach", { autoAttach: true, waitForDebuggerOnStart: true, flatten: false });
}

// Nothing but the page itself was asked for, and the console stayed clean.
export async function closePage({ context, watch, url }) {
  await context.close();
  const outside = watch.requests.filter((r) => r !== url && !r.startsWith("blob:") && !r.startsWith("data:"));
  assert.deepEqual(outside, [], "the page made network requests");
  assert.deepEqual(watch.errors, [], "the page reported errors or warnings");
}

// The console switch that ports a file to each target.
export const kSwitch = { source: "-hl", hl1: "-source" };

export async function chooseTarget(page, target) {
  await page.locator(`input[name="target"][value="${target}"]`).check();
}

// The lines of a text, without their line ends.
export const lines = (bytes) => bytes.toString("latin1").split(/\r?\n/);

// How many lines the conversion changed, line ends set aside; a last line
// of the output that the input's goes on from is one cut at a 0x1A, where
// the tool stops reading, not one it changed.
export function changedLines(input, output) {
  const a = lines(input);
  const b = lines(output);
  return b.filter((line, i) => line !== a[i] && !(i === b.length - 1 && a[i]?.startsWith(line))).length;
}

// What the page gives for file ported to target: the console tool's output
// where the tool rewrites a line of it, else the file as it is (a model
// already of the target's flavour, a file with nothing to convert, any
// other file).
export function portedOutput(file, target) {
  const input = fs.readFileSync(file);
  if (!/\.smd$/i.test(file)) return input;
  const native = nativeOutput(file, kSwitch[target]).bytes;
  return changedLines(input, native) > 0 ? native : input;
}

export async function pickFiles(page, files) {
  await page.getByLabel("Files to convert").setInputFiles(files);
}

export async function clickConvert(page) {
  await page.getByRole("button", { name: "Convert", exact: true }).click();
}

// Waits until every listed model file has been examined and the run, if
// any, is over.
export async function settle(page, timeout = 60000) {
  await page.waitForFunction(() => document.querySelector("#cancel").disabled &&
    [...document.querySelectorAll("#list li[data-path]")].every((li) =>
      li.dataset.flavour || li.classList.contains("other") || li.classList.contains("failed")),
  null, { timeout });
}

// Converts what is listed, toward target where one is given (else the one
// the page chose), once every file has been examined.
export async function convertAll(page, timeout = 60000, target = null) {
  await settle(page, timeout);
  if (target) await chooseTarget(page, target);
  await clickConvert(page);
  await settle(page, timeout);
}

// The listed file at index: the model files in the order they were listed,
// then the other files.
export function item(page, index) {
  return page.locator("#list li[data-path]").nth(index);
}

export async function download(page, trigger) {
  const [done] = await Promise.all([page.waitForEvent("download"), trigger.click()]);
  const file = await done.path();
  return { name: done.suggestedFilename(), bytes: fs.readFileSync(file) };
}

export async function downloadItem(page, index) {
  return download(page, item(page, index).locator("a[download]"));
}

// Run in the page: clicks Cancel at the first value of the first file's
// progress bar between 0 and 1, that is in the middle of its conversion.
export function cancelAtFirstProgress() {
  const observer = new MutationObserver(() => {
    const value = document.querySelector("#list progress").value;
    if (value > 0 && value < 1) {
      observer.disconnect();
      document.querySelector("#cancel").click();
    }
  });
  observer.observe(document.querySelector("#list"), { attributes: true, subtree: true, attributeFilter: ["value"] });
}

// Run in the page: whether a fetch of url and an image from it were made or
// refused.
export async function tryToReach(url) {
  const fetched = await fetch(url).then(() => "made", () => "refused");
  const image = await new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve("made");
    img.onerror = () => resolve("refused");
    img.src = url;
  });
  return { fetched, image };
}

export const kHl1Lines = "version 1\nnodes\n0 \"root\" -1\nend\ntriangles\nskin.bmp\n";

// Chrome lets one page start ten downloads before it asks whether the site
// may download several files: files are taken in groups that stay below it.
export const kDownloadsPerPage = 8;

// A real file of the folder, or where no folder of real files was given,
// the example of the same flavour.
const real = (name, flavour) => corpusFiles.find((f) => path.basename(f) === name) ??
  examples[flavour === "hl1" ? 0 : 1];

// A model folder as a modeller has one: HL1 and Source references in
// subfolders, a file that holds both (an HL1 triangles section and a
// Source one joined), an animation, a .qc, a texture, and stray files.
export function modelFolder() {
  const root = path.join(work, "soldier");
  fs.rmSync(root, { recursive: true, force: true });
  const put = (name, bytes) => {
    fs.mkdirSync(path.dirname(path.join(root, name)), { recursive: true });
    fs.writeFileSync(path.join(root, name), bytes);
  };
  const body = fs.readFileSync(real("hl1_loader_body.smd", "hl1"));
  const grail = fs.readFileSync(real("src_holy_grail_1link.smd", "source"));
  const sourceTriangles = grail.toString("latin1").split(/\ntriangles\r?\n/)[1];
  put("soldier.qc", '$modelname "soldier.mdl"\n$body "body" "meshes/hl1/body"\n$sequence idle "anims/idle"\n');
  put("meshes/hl1/body.smd", body);
  put("meshes/source/grail.smd", grail);
  put("meshes/mixed.SMD", Buffer.concat([body, Buffer.from(sourceTriangles, "latin1")]));
  put("anims/idle.smd", "version 1\nnodes\n0 \"root\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\nend\n");
  put("meshes/empty.smd", "");
  put("meshes/stray.smd", Buffer.from(noise(20000, 5)));
  put("textures/skin.bmp", Buffer.from(noise(5000, 6)));
  put("notes.txt", "to do: the arms\n");
  return root;
}

// [path, flavour (none for other files)] of the model folder, as the page
// lists them: the models in the order of their paths, then the rest.
export const kFolder = [
  ["anims/idle.smd", "none"], ["meshes/empty.smd", "empty"], ["meshes/hl1/body.smd", "hl1"],
  ["meshes/mixed.SMD", "mixed"], ["meshes/source/grail.smd", "source"], ["meshes/stray.smd", "not-text"],
  ["notes.txt", undefined], ["soldier.qc", undefined], ["textures/skin.bmp", undefined],
];

// What porting a file of flavour to target gives: its outcome.
export function portedOutcome(flavour, target) {
  if (flavour === "mixed" || (flavour === "hl1" && target === "source") || (flavour === "source" && target === "hl1")) {
    return "converted";
  }
  return flavour === target ? "kept" : "copied";
}
