// The page in a real browser: Debian's Chromium, driven by playwright-core
// through the page's own controls, opened from disk (file://) and from a
// local static server. Every result is compared byte for byte with what the
// console tool writes for the same file in the same run.
//
// Set from outside:
//   QUORVEL_PAGE        the built page (build-web/quorvel.html)
//   QUORVEL_COMMAND     the console tool, the reference for every byte
//   QUORVEL_MAKE_INPUT  the benchmark's input generator (quorvel_make_input)
//   QUORVEL_CORPUS      optional: a folder of further .smd files to convert
//   QUORVEL_SCREENSHOT  optional: where to save a picture of the page
//   QUORVEL_CHROMIUM    optional: the browser (default /usr/bin/chromium)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createServer } from "node:http";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";
import { unzipSync } from "fflate";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const fromEnv = (name, fallback) => {
  const value = process.env[name] ?? fallback;
  if (value === undefined) throw new Error(`${name} is not set`);
  return value;
};
const pagePath = path.resolve(fromEnv("QUORVEL_PAGE"));
const command = path.resolve(fromEnv("QUORVEL_COMMAND"));
const makeInput = path.resolve(fromEnv("QUORVEL_MAKE_INPUT"));
const corpus = process.env.QUORVEL_CORPUS;
const screenshot = process.env.QUORVEL_SCREENSHOT;
const work = fs.mkdtempSync(path.join(os.tmpdir(), "quorvel-web-"));

// How much the resident memory of the page's renderer process, which runs
// the page and its workers, may grow while it converts a 100 MB file. The
// output's bytes live in the browser's own process as Blob parts; what the
// renderer gains is the slices and parts in flight and the garbage that its
// collector has not yet taken, which does not follow the size of the file.
const kRendererGrowthBound = 256 * 1024 * 1024;

// Every file the tests convert: the examples, then the corpus if given.
const examples = ["hl1_reference.smd", "source_reference.smd"].map((name) => path.join(root, "examples", name));
const corpusFiles = corpus
  ? fs.readdirSync(corpus).filter((n) => n.endsWith(".smd")).sort().map((n) => path.join(corpus, n))
  : [];

// What the console tool writes for file with the switch, and how long it took.
function nativeOutput(file, direction) {
  const out = path.join(work, `native-${process.hrtime.bigint()}.smd`);
  const started = process.hrtime.bigint();
  const run = spawnSync(command, [direction, file, out], { stdio: ["ignore", "ignore", "inherit"] });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  assert.equal(run.status, 0, `${command} ${direction} ${file} failed`);
  const bytes = fs.readFileSync(out);
  fs.rmSync(out);
  return { bytes, seconds };
}

// A static server for the one page, which records every request it gets.
const served = [];
const server = createServer((request, response) => {
  served.push(request.url);
  if (request.url === "/quorvel.html") {
    response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
    response.end(fs.readFileSync(pagePath));
  } else {
    response.writeHead(404);
    response.end();
  }
});

let browser;
let serverUrl;
before(async () => {
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  serverUrl = `http://127.0.0.1:${server.address().port}/quorvel.html`;
  browser = await chromium.launch({
    executablePath: fromEnv("QUORVEL_CHROMIUM", "/usr/bin/chromium"),
    args: [
      "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-sync",
      "--disable-background-networking", "--disable-component-update",
    ],
  });
});
after(async () => {
  await browser?.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
});

const origins = () => [
  ["from disk", pathToFileURL(pagePath).href],
  ["from a static server", serverUrl],
];

// Opens the page in a fresh context and watches it: every request it makes
// and every console error (a refused Content-Security-Policy shows there).
async function openPage(url) {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  const watch = { requests: [], errors: [] };
  context.on("request", (request) => watch.requests.push(request.url()));
  page.on("console", (message) => {
    if (message.type() === "error") watch.errors.push(message.text());
  });
  page.on("pageerror", (error) => watch.errors.push(String(error)));
  await page.goto(url);
  return { context, page, watch, url };
}

// Nothing but the page itself was asked for; downloads of the page's own
// results are blob: URLs, which never leave the browser.
async function closePage({ context, watch, url }) {
  await context.close();
  const outside = watch.requests.filter((r) => r !== url && !r.startsWith("blob:") && !r.startsWith("data:"));
  assert.deepEqual(outside, [], "the page made network requests");
  assert.deepEqual(watch.errors, [], "the page reported errors");
}

async function chooseDirection(page, direction) {
  await page.locator(`input[name="direction"][value="${direction}"]`).check();
}

async function pickFiles(page, files) {
  await page.getByLabel("Files to convert").setInputFiles(files);
}

async function convertAll(page, timeout = 60000) {
  await page.getByRole("button", { name: "Convert", exact: true }).click();
  await page.getByRole("button", { name: "Cancel", exact: true }).waitFor({ state: "attached" });
  await page.waitForFunction(() => document.querySelector("#cancel").disabled, null, { timeout });
}

function item(page, index) {
  return page.locator("#list li").nth(index);
}

async function download(page, trigger) {
  const [done] = await Promise.all([page.waitForEvent("download"), trigger.click()]);
  const file = await done.path();
  return { name: done.suggestedFilename(), bytes: fs.readFileSync(file) };
}

async function downloadItem(page, index) {
  return download(page, item(page, index).locator("a[download]"));
}

function writeFile(name, text) {
  const file = path.join(work, name);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
  return file;
}

const kHl1Lines = "version 1\nnodes\n0 \"root\" -1\nend\ntriangles\nskin.bmp\n";

// Chrome lets one page start ten downloads before it asks the user whether
// the site may download several files; the files are taken in groups that
// stay below that, a page each.
const kDownloadsPerPage = 8;

test("every example and real file converts to the console tool's bytes, both ways", async (t) => {
  const files = [...examples, ...corpusFiles];
  for (const [where, url] of origins()) {
    for (const direction of ["-hl", "-source"]) {
      await t.test(`${direction}, ${where}`, async () => {
        for (let first = 0; first < files.length; first += kDownloadsPerPage) {
          const group = files.slice(first, first + kDownloadsPerPage);
          const opened = await openPage(url);
          const { page } = opened;
          await chooseDirection(page, direction);
          await pickFiles(page, group);
          await convertAll(page);
          for (const [index, file] of group.entries()) {
            const got = await downloadItem(page, index);
            assert.equal(got.name, path.basename(file), "the output keeps the input's name");
            assert.ok(got.bytes.equals(nativeOutput(file, direction).bytes), `${path.basename(file)} differs`);
          }
          await closePage(opened);
        }
      });
    }
  }
});

test("a picture of the page after a conversion", { skip: !screenshot && "QUORVEL_SCREENSHOT is not set" }, async () => {
  const opened = await openPage(pathToFileURL(pagePath).href);
  const { page } = opened;
  await page.setViewportSize({ width: 900, height: 700 });
  await pickFiles(page, [examples[0]]);
  await convertAll(page);
  await page.screenshot({ path: screenshot, fullPage: true });
  await closePage(opened);
});

test("Download all zips every output under distinct names", async () => {
  const opened = await openPage(serverUrl);
  const { page } = opened;
  // Two files of the same name from two folders, one more whose name differs
  // only in case, and an empty file.
  const first = writeFile("a/Body.smd", `${kHl1Lines}  1 1 2 3 0 0 1 0.5 0.5\nend\n`);
  const second = writeFile("b/Body.smd", `${kHl1Lines}  2 -1.25 0 7 0 1 0 0.25 0.75\r\nend\r\n`);
  const third = writeFile("c/body.smd", `${kHl1Lines}  3 0 0 0 1 0 0 0 0\nend\n`);
  const empty = writeFile("d/empty.smd", "");
  const files = [first, second, third, empty];
  await pickFiles(page, files);
  await convertAll(page);
  const zip = await download(page, page.getByRole("button", { name: "Download all", exact: true }));
  const entries = unzipSync(new Uint8Array(zip.bytes));
  assert.deepEqual(Object.keys(entries), ["Body.smd", "Body (2).smd", "body (3).smd", "empty.smd"]);
  for (const [index, name] of Object.keys(entries).entries()) {
    assert.ok(Buffer.from(entries[name]).equals(nativeOutput(files[index], "-hl").bytes), `${name} differs`);
  }
  await closePage(opened);
});

test("files dropped on the drop zone convert like picked ones", async () => {
  const opened = await openPage(pathToFileURL(pagePath).href);
  const { page } = opened;
  const file = examples[1];
  const dataTransfer = await page.evaluateHandle(([name, bytes]) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([Uint8Array.from(bytes)], name));
    return transfer;
  }, [path.basename(file), [...fs.readFileSync(file)]]);
  await chooseDirection(page, "-source");
  await page.dispatchEvent("#drop", "dragover", { dataTransfer });
  await page.dispatchEvent("#drop", "drop", { dataTransfer });
  await convertAll(page);
  const got = await downloadItem(page, 0);
  assert.equal(got.name, path.basename(file));
  assert.ok(got.bytes.equals(nativeOutput(file, "-source").bytes));
  await closePage(opened);
});

test("a file that cannot be read fails alone, and is never offered", async (t) => {
  // Each case spoils the middle file after it was picked and before the
  // conversion: the browser then refuses to read it.
  const cases = [
    ["removed", (file) => fs.rmSync(file)],
    ["changed", (file) => fs.writeFileSync(file, `${kHl1Lines}  0 0 0 0 0 0 1 0 0\nend\n`)],
  ];
  for (const [what, spoil] of cases) {
    await t.test(what, async () => {
      const opened = await openPage(pathToFileURL(pagePath).href);
      const { page } = opened;
      const good = writeFile(`${what}/good.smd`, `${kHl1Lines}  0 1 2 3 0 0 1 0 0\nend\n`);
      const bad = writeFile(`${what}/bad.smd`, `${kHl1Lines}  0 9 9 9 0 0 1 0 0\nend\n`);
      const last = writeFile(`${what}/last.smd`, `${kHl1Lines}  0 4 5 6 0 0 1 0 0\nend\n`);
      await pickFiles(page, [good, bad, last]);
      spoil(bad);
      await convertAll(page);
      await assert.doesNotReject(item(page, 1).getByText("Could not read input file.").waitFor());
      assert.equal(await item(page, 1).locator("a[download]").count(), 0);
      assert.ok((await downloadItem(page, 0)).bytes.equals(nativeOutput(good, "-hl").bytes));
      assert.ok((await downloadItem(page, 2)).bytes.equals(nativeOutput(last, "-hl").bytes));
      await closePage(opened);
    });
  }
});

test("the page works from the keyboard alone once files are picked", async () => {
  const opened = await openPage(pathToFileURL(pagePath).href);
  const { page } = opened;
  const file = path.join(root, "examples", "source_reference.smd");
  await pickFiles(page, [file]);
  // From the first radio button: the arrow key selects -source, then Tab
  // reaches the file input and the Convert button.
  await page.locator('input[name="direction"][value="-hl"]').focus();
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Tab");
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "convert");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.querySelector("#list a[download]"));
  await page.keyboard.press("Tab");
  await page.keyboard.press("Tab");
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.tagName), "A");
  const got = await downloadItem(page, 0);
  assert.ok(got.bytes.equals(nativeOutput(file, "-source").bytes));
  await closePage(opened);
});

// The resident memory of each renderer process, by process id, from the
// browser's own list of its processes. The page and its workers run in one
// renderer; the others are the browser's spares.
async function rendererMemory(cdp) {
  const { processInfo } = await cdp.send("SystemInfo.getProcessInfo");
  const sizes = new Map();
  for (const { type, id } of processInfo) {
    if (type !== "renderer") continue;
    try {
      const status = fs.readFileSync(`/proc/${id}/status`, "utf8");
      sizes.set(id, { current: Number(/VmRSS:\s+(\d+)/.exec(status)[1]) * 1024,
                      peak: Number(/VmHWM:\s+(\d+)/.exec(status)[1]) * 1024 });
    } catch {
      // A process that has just ended holds nothing.
    }
  }
  return sizes;
}

const MiB = (bytes) => (bytes / (1024 * 1024)).toFixed(1);

test("100 MB files: the progress moves, the bytes are exact, memory stays bounded", async (t) => {
  const inputs = [
    ["-hl", ["hl1", "370000", "5"]],
    ["-source", ["source", "300000", "2"]],
  ];
  const figures = [];
  for (const [direction, args] of inputs) {
    await t.test(direction, async () => {
      const file = path.join(work, `big-${args[0]}.smd`);
      const made = spawnSync(makeInput, [...args, file], { stdio: "inherit" });
      assert.equal(made.status, 0);
      const size = fs.statSync(file).size;
      const opened = await openPage(pathToFileURL(pagePath).href);
      const { page } = opened;
      const cdp = await browser.newBrowserCDPSession();
      await chooseDirection(page, direction);
      await pickFiles(page, [file]);
      const before = await rendererMemory(cdp);
      const highest = new Map();
      const progress = new Set();
      let sampling = true;
      const sample = async () => {
        for (const [id, { current, peak }] of await rendererMemory(cdp)) {
          highest.set(id, Math.max(highest.get(id) ?? 0, current, sampling ? 0 : peak));
        }
      };
      const sampler = (async () => {
        while (sampling) {
          progress.add(await item(page, 0).locator("progress").evaluate((p) => p.value));
          await sample();
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
      })();
      await convertAll(page, 300000);
      sampling = false;
      await sampler;
      await sample();
      // The page's renderer is the one that grew; its growth is measured
      // from where it stood with the page loaded and the file picked.
      let growth = 0;
      let peak = 0;
      for (const [id, high] of highest) {
        const grew = high - (before.get(id)?.current ?? 0);
        if (grew > growth) [growth, peak] = [grew, high];
      }
      const seconds = Number(await item(page, 0).getAttribute("data-seconds"));
      const got = await downloadItem(page, 0);
      await cdp.detach();
      await closePage(opened);

      const inBetween = [...progress].filter((v) => v > 0 && v < 1);
      assert.ok(inBetween.length >= 3, `the progress bar showed only ${[...progress].join(", ")}`);
      const native = [0, 1, 2].map(() => nativeOutput(file, direction));
      assert.ok(got.bytes.equals(native[0].bytes), "the page's output differs from the console tool's");
      assert.ok(growth < kRendererGrowthBound,
        `the renderer grew by ${MiB(growth)} MiB, more than ${MiB(kRendererGrowthBound)} MiB`);
      const nativeSeconds = native.map((n) => n.seconds).sort((a, b) => a - b)[1];
      figures.push({ direction, size, output: got.bytes.length, seconds, nativeSeconds, peak, growth });
      fs.rmSync(file);
    });
  }
  for (const f of figures) {
    const rate = (s) => `${(f.size / 1e6 / s).toFixed(0)} MB/s`;
    console.log(`${f.direction}: ${(f.size / 1e6).toFixed(1)} MB in, ${(f.output / 1e6).toFixed(1)} MB out; ` +
      `browser ${f.seconds.toFixed(3)} s (${rate(f.seconds)}), native ${f.nativeSeconds.toFixed(3)} s ` +
      `(${rate(f.nativeSeconds)}); browser/native speed ${(f.nativeSeconds / f.seconds).toFixed(2)}; ` +
      `renderer grew by ${MiB(f.growth)} MiB to ${MiB(f.peak)} MiB (bound on growth ${MiB(kRendererGrowthBound)} MiB)`);
  }
});

test("Cancel stops a conversion, and what it stopped is not offered", async () => {
  const file = path.join(work, "cancel.smd");
  assert.equal(spawnSync(makeInput, ["hl1", "200000", "7", file], { stdio: "inherit" }).status, 0);
  const opened = await openPage(serverUrl);
  const { page } = opened;
  await pickFiles(page, [file, path.join(root, "examples", "hl1_reference.smd")]);
  await page.getByRole("button", { name: "Convert", exact: true }).click();
  await page.waitForFunction(() => {
    const value = document.querySelector("#list progress").value;
    return value > 0 && value < 1;
  });
  await page.getByRole("button", { name: "Cancel", exact: true }).click();
  for (const index of [0, 1]) {
    assert.equal(await item(page, index).locator(".state").textContent(), "Cancelled");
    assert.equal(await item(page, index).locator("a[download]").count(), 0);
  }
  // Converting again takes up both where they stopped.
  await convertAll(page, 120000);
  assert.ok((await downloadItem(page, 1)).bytes.equals(
    nativeOutput(path.join(root, "examples", "hl1_reference.smd"), "-hl").bytes));
  assert.equal(await item(page, 0).locator("a[download]").count(), 1);
  await closePage(opened);
  fs.rmSync(file);
});

test("the static server was asked for the page alone", () => {
  assert.ok(served.length > 0);
  assert.deepEqual([...new Set(served)], ["/quorvel.html"]);
});
