// The page in a real browser: Debian's Chromium, driven by playwright-core
// through the page's own controls, opened from disk (file://) and from a
// local static server (harness.mjs). Every result is compared byte for byte
// with what the console tool writes for the same file in the same run.
//
// Set from outside, beside what harness.mjs reads:
//   QUORVEL_SCREENSHOT  optional: where to save a picture of the page
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { unzipSync } from "fflate";
import {
  start, stop, openPage, closePage, chooseTarget, pickFiles, clickConvert, convertAll, item, download, downloadItem,
  settle, nativeOutput, portedOutput, generated, writeFile, examples, corpusFiles, kHl1Lines, kDownloadsPerPage,
  fileUrl, served, root, serverUrl, tryToReach, modelFolder,
} from "./harness.mjs";

const screenshot = process.env.QUORVEL_SCREENSHOT;
let browser;
before(async () => {
  browser = await start();
});
after(stop);

const origins = () => [
  ["from disk", fileUrl],
  ["from a static server", serverUrl],
];

// How much the resident memory of the page's renderer process, which runs
// the page and its workers, may grow while it converts a 100 MB file. The
// output's bytes live in the browser's own process as Blob parts; what the
// renderer gains is the slices and parts in flight and the garbage that its
// collector has not yet taken, which does not follow the size of the file.
const kRendererGrowthBound = 256 * 1024 * 1024;
// How much more it may grow for a file three times as large: far less than
// the 220 MiB more of output that it would take to hold the output there.
const kRendererGrowthSlack = 96 * 1024 * 1024;

// Records, in the page, every value that the first file's progress bar takes
// (window.progressSeen); with cancel set, clicks Cancel at the first value
// between 0 and 1, so that the conversion is stopped midway however fast it
// runs.
async function watchProgress(page, { cancel = false } = {}) {
  await page.evaluate((cancelMidway) => {
    window.progressSeen = [];
    const observer = new MutationObserver(() => {
      const value = document.querySelector("#list progress").value;
      window.progressSeen.push(value);
      if (cancelMidway && value > 0 && value < 1) {
        cancelMidway = false;
        document.querySelector("#cancel").click();
      }
    });
    observer.observe(document.querySelector("#list"), { attributes: true, subtree: true, attributeFilter: ["value"] });
  }, cancel);
}

// The name and general-purpose flags of every entry in a zip's central
// directory, read from its bytes.
function zipDirectory(bytes) {
  const entries = [];
  for (let at = 0; at + 46 <= bytes.length; at++) {
    if (bytes.readUInt32LE(at) !== 0x02014b50) continue;
    const nameLength = bytes.readUInt16LE(at + 28);
    entries.push({ flags: bytes.readUInt16LE(at + 8), name: bytes.subarray(at + 46, at + 46 + nameLength).toString("utf8") });
    at += 45 + nameLength;
  }
  return entries;
}

test("every example and real file ported to each target: the console tool's bytes, or the file as it was", async (t) => {
  const files = [...examples, ...corpusFiles];
  for (const [where, url] of origins()) {
    for (const target of ["source", "hl1"]) {
      await t.test(`to ${target}, ${where}`, async () => {
        for (let first = 0; first < files.length; first += kDownloadsPerPage) {
          const group = files.slice(first, first + kDownloadsPerPage);
          const opened = await openPage(url);
          const { page } = opened;
          await pickFiles(page, group);
          await convertAll(page, 60000, target);
          for (const [index, file] of group.entries()) {
            const got = await downloadItem(page, index);
            assert.equal(got.name, path.basename(file), "the output keeps the input's name");
            assert.ok(got.bytes.equals(portedOutput(file, target)), `${path.basename(file)} differs`);
          }
          await closePage(opened);
        }
      });
    }
  }
});

test("a picture of the page after a model folder was ported", { skip: !screenshot && "QUORVEL_SCREENSHOT is not set" }, async () => {
  const opened = await openPage(fileUrl);
  const { page } = opened;
  await page.setViewportSize({ width: 900, height: 700 });
  // A model folder with both flavours, a mixed file, an animation, a .qc
  // and a texture, ported to HL1.
  await page.getByLabel("Folder to convert").setInputFiles(modelFolder());
  await convertAll(page, 60000, "hl1");
  await page.screenshot({ path: screenshot, fullPage: true });
  await closePage(opened);
});

test("Download all zips every output under names that unpack as distinct files", async () => {
  const opened = await openPage(serverUrl);
  const { page } = opened;
  // Two files of one name from two folders; one more whose name differs only
  // in case; one name in two Unicode forms, and its capital; a name that
  // Windows would take as a path; an empty file.
  const text = (bone) => `${kHl1Lines}  ${bone} 1 2 3 0 0 1 0.5 0.5\nend\n`;
  const cases = [
    ["a/Body.smd", text(1), "Body.smd"],
    ["b/Body.smd", text(2).replace(/\n/g, "\r\n"), "Body (2).smd"],
    ["c/body.smd", text(3), "body (3).smd"],
    ["d/Mod\u00e8le.smd", text(4), "Mod\u00e8le.smd"],
    ["e/Mode\u0300le.smd", text(5), "Mode\u0300le (2).smd"],
    ["f/MOD\u00c8LE.smd", text(6), "MOD\u00c8LE (3).smd"],
    ["g/back\\slash.smd", text(7), "back_slash.smd"],
    ["h/empty.smd", "", "empty.smd"],
  ];
  const files = cases.map(([name, content]) => writeFile(name, content));
  await pickFiles(page, files);
  await convertAll(page, 60000, "source");
  const zip = await download(page, page.getByRole("button", { name: "Download all", exact: true }));
  assert.equal(zip.name, "quorvel-source.zip", "loose files: the zip is named after the target");
  const entries = unzipSync(new Uint8Array(zip.bytes));
  assert.deepEqual(Object.keys(entries), cases.map(([, , name]) => name));
  for (const [index, [, , name]] of cases.entries()) {
    assert.ok(Buffer.from(entries[name]).equals(portedOutput(files[index], "source")), `${name} differs`);
  }
  // Names beyond ASCII are marked as UTF-8, so that every unzip reads them so.
  for (const { name, flags } of zipDirectory(zip.bytes)) {
    assert.equal(Boolean(flags & 0x800), /[^\x00-\x7f]/.test(name), `the UTF-8 flag of ${name}`);
  }
  await closePage(opened);
});

test("while a file converts, Download all and Clear list are off", async () => {
  const opened = await openPage(fileUrl);
  const { page } = opened;
  await pickFiles(page, [examples[0]]);
  await convertAll(page);
  // With one file converted, a second run: the state of the buttons at
  // every change while Cancel is on, that is while the run goes on.
  await page.evaluate(() => {
    window.buttonsSeen = [];
    const buttons = [...document.querySelectorAll(".actions button")];
    new MutationObserver(() => {
      if (document.querySelector("#cancel").disabled) return;
      window.buttonsSeen.push(buttons.map((b) => `${b.textContent} ${b.disabled ? "off" : "on"}`).join(", "));
    }).observe(document.body, { attributes: true, childList: true, subtree: true });
  });
  await pickFiles(page, [generated("hl1", 3000, 3)]);
  await convertAll(page);
  const seen = await page.evaluate(() => window.buttonsSeen);
  assert.ok(seen.length > 0, "the run was seen");
  assert.deepEqual([...new Set(seen)], ["Convert off, Cancel on, Download all off, Save to folder... off, Clear list off"]);
  assert.equal(await page.getByRole("button", { name: "Download all", exact: true }).isDisabled(), false);
  await closePage(opened);
});

test("when the zip worker fails, the page says so, and Download all works again", async () => {
  // From when the test says so, each worker that the page starts fails at
  // its first message, as one that runs out of memory would.
  const opened = await openPage(fileUrl, {
    init: () => {
      const RealWorker = window.Worker;
      window.Worker = function Worker(url, options) {
        if (window.workersFail) {
          const failing = "onmessage = () => { throw new Error('a worker that fails'); };";
          url = URL.createObjectURL(new Blob([failing], { type: "text/javascript" }));
        }
        return new RealWorker(url, options);
      };
    },
  });
  const { page } = opened;
  await pickFiles(page, [examples[0]]);
  await convertAll(page);
  const downloadAll = page.getByRole("button", { name: "Download all", exact: true });
  await page.evaluate(() => { window.workersFail = true; });
  await downloadAll.click();
  await page.waitForFunction(() => !document.querySelector("#status").textContent.startsWith("Packing"), null,
    { timeout: 15000 });
  assert.equal(await page.locator("#status").textContent(), "Could not make the zip.");
  assert.equal(await downloadAll.isDisabled(), false);
  await page.evaluate(() => { window.workersFail = false; });
  const zip = await download(page, downloadAll);
  const entries = unzipSync(new Uint8Array(zip.bytes));
  assert.ok(Buffer.from(entries["hl1_reference.smd"]).equals(nativeOutput(examples[0], "-hl").bytes));
  await closePage(opened);
});

test("files dropped on the drop zone convert like picked ones", async () => {
  const opened = await openPage(fileUrl);
  const { page } = opened;
  const file = examples[1];
  const dataTransfer = await page.evaluateHandle(([name, bytes]) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([Uint8Array.from(bytes)], name));
    return transfer;
  }, [path.basename(file), [...fs.readFileSync(file)]]);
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
  // conversion: the browser then refuses to read it. A removed file may show
  // a size of 0, as an empty one does. (A folder dropped on the page fails
  // the same way; a test cannot drop one, nor can it take away permission
  // while it runs as root.)
  const cases = [
    ["removed", `${kHl1Lines}  0 9 9 9 0 0 1 0 0\nend\n`, (file) => fs.rmSync(file)],
    ["removed while empty", "", (file) => fs.rmSync(file)],
    ["changed", `${kHl1Lines}  0 9 9 9 0 0 1 0 0\nend\n`, (file) => fs.appendFileSync(file, "  0 1 1 1 0 0 1 0 0\n")],
  ];
  for (const [what, content, spoil] of cases) {
    await t.test(what, async () => {
      const opened = await openPage(fileUrl);
      const { page } = opened;
      const folder = what.replace(/ /g, "_");
      const good = writeFile(`${folder}/good.smd`, `${kHl1Lines}  0 1 2 3 0 0 1 0 0\nend\n`);
      const bad = writeFile(`${folder}/bad.smd`, content);
      const last = writeFile(`${folder}/last.smd`, `${kHl1Lines}  0 4 5 6 0 0 1 0 0\nend\n`);
      await pickFiles(page, [good, bad, last]);
      spoil(bad);
      await convertAll(page);
      assert.equal(await item(page, 1).locator(".state").textContent(), "Could not read input file.");
      assert.equal(await item(page, 1).locator("a[download]").count(), 0);
      assert.match(await page.locator("#status").textContent(), /1 failed \(bad\.smd\)/);
      assert.ok((await downloadItem(page, 0)).bytes.equals(nativeOutput(good, "-hl").bytes));
      assert.ok((await downloadItem(page, 2)).bytes.equals(nativeOutput(last, "-hl").bytes));
      await closePage(opened);
    });
  }
});

test("files added while a run goes on join it, toward its target", async () => {
  const big = generated("hl1", 370000, 5);
  const [hl1, source] = examples;
  const opened = await openPage(fileUrl);
  const { page } = opened;
  await pickFiles(page, [big]);
  await settle(page);
  await clickConvert(page);
  // The target stays as it is while the run goes on.
  assert.equal(await page.locator('input[name="target"][value="hl1"]').isDisabled(), true);
  await pickFiles(page, [hl1, source]);
  await page.waitForFunction(() => document.querySelector("#cancel").disabled, null, { timeout: 120000 });
  assert.deepEqual(await page.locator("#list li[data-path]").evaluateAll((lis) => lis.map((li) => li.dataset.outcome)),
    ["converted", "converted", "kept"]);
  assert.ok((await downloadItem(page, 1)).bytes.equals(nativeOutput(hl1, "-hl").bytes));
  assert.ok((await downloadItem(page, 2)).bytes.equals(fs.readFileSync(source)));
  assert.ok((await downloadItem(page, 0)).bytes.equals(nativeOutput(big, "-hl").bytes));
  await closePage(opened);
});

test("the page works from the keyboard alone once files are picked", async () => {
  const opened = await openPage(fileUrl);
  const { page } = opened;
  const file = path.join(root, "examples", "source_reference.smd");
  await pickFiles(page, [file]);
  await settle(page);
  // From the first target: the arrow key selects the next, Port to HL1 (the
  // page chose it too: a Source file), then Tab reaches the two pickers and
  // the Convert button.
  await page.locator('input[name="target"][value="source"]').focus();
  await page.keyboard.press("ArrowDown");
  assert.equal(await page.locator('input[name="target"]:checked').getAttribute("value"), "hl1");
  for (let i = 0; i < 3; i++) await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "convert");
  // Enter converts; the focus, which the Convert button loses as it turns
  // off, ends on the summary line, and Tab goes on to the result's link,
  // which Enter downloads.
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.querySelector("#list a[download]"));
  await page.waitForFunction(() => document.activeElement.id === "status");
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.tagName), "A");
  const [saved] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("Enter")]);
  const got = { bytes: fs.readFileSync(await saved.path()) };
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

// Converts file in a fresh page and measures, from the browser's own list
// of its processes, how much the page's renderer grew: it is the renderer
// that grew, from where it stood with the page loaded and the file picked.
async function convertMeasured(file, direction, { keep = true } = {}) {
  const opened = await openPage(fileUrl);
  const { page } = opened;
  const cdp = await browser.newBrowserCDPSession();
  // How long the page takes to examine the file, from the pick to what the
  // file is shown: it reads the whole file.
  const picked = performance.now();
  await pickFiles(page, [file]);
  await settle(page, 300000);
  const examineSeconds = (performance.now() - picked) / 1000;
  await chooseTarget(page, direction === "-hl" ? "source" : "hl1");
  await watchProgress(page);
  const before = await rendererMemory(cdp);
  const highest = new Map();
  const sample = async (final) => {
    for (const [id, { current, peak }] of await rendererMemory(cdp)) {
      highest.set(id, Math.max(highest.get(id) ?? 0, final ? peak : current));
    }
  };
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      await sample(false);
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
  })();
  try {
    await convertAll(page, 300000);
  } finally {
    // A sampler left running would keep this process alive for good.
    sampling = false;
    await sampler;
  }
  await sample(true);
  let growth = 0;
  let peak = 0;
  for (const [id, high] of highest) {
    const grew = high - (before.get(id)?.current ?? 0);
    if (grew > growth) [growth, peak] = [grew, high];
  }
  const progress = await page.evaluate(() => window.progressSeen);
  const seconds = Number(await item(page, 0).getAttribute("data-seconds"));
  const bytes = keep ? (await downloadItem(page, 0)).bytes : null;
  await cdp.detach();
  await closePage(opened);
  return { growth, peak, progress, seconds, examineSeconds, bytes };
}

test("100 MB files: the progress moves, the bytes are exact, memory stays bounded", async (t) => {
  const inputs = [
    ["-hl", generated("hl1", 370000, 5)],
    ["-source", generated("source", 300000, 2)],
  ];
  const figures = [];
  for (const [direction, file] of inputs) {
    await t.test(direction, async () => {
      const size = fs.statSync(file).size;
      const got = await convertMeasured(file, direction);
      const inBetween = got.progress.filter((v) => v > 0 && v < 1);
      assert.ok(inBetween.length >= 3, `the progress bar showed only ${got.progress.join(", ")}`);
      const native = [0, 1, 2].map(() => nativeOutput(file, direction));
      assert.ok(got.bytes.equals(native[0].bytes), "the page's output differs from the console tool's");
      assert.ok(got.growth < kRendererGrowthBound,
        `the renderer grew by ${MiB(got.growth)} MiB, more than ${MiB(kRendererGrowthBound)} MiB`);
      const nativeSeconds = native.map((n) => n.seconds).sort((a, b) => a - b)[1];
      figures.push({ direction, size, output: got.bytes.length, nativeSeconds, ...got });
    });
  }
  for (const f of figures) {
    const rate = (s) => `${(f.size / 1e6 / s).toFixed(0)} MB/s`;
    console.log(`${f.direction}: ${(f.size / 1e6).toFixed(1)} MB in, ${(f.output / 1e6).toFixed(1)} MB out; ` +
      `examined in ${f.examineSeconds.toFixed(3)} s (${rate(f.examineSeconds)}); ` +
      `browser ${f.seconds.toFixed(3)} s (${rate(f.seconds)}), native ${f.nativeSeconds.toFixed(3)} s ` +
      `(${rate(f.nativeSeconds)}); browser/native speed ${(f.nativeSeconds / f.seconds).toFixed(2)}; ` +
      `renderer grew by ${MiB(f.growth)} MiB to ${MiB(f.peak)} MiB (bound on growth ${MiB(kRendererGrowthBound)} MiB)`);
  }
});

test("the renderer's memory does not follow the size of the file", async () => {
  // Three times the input, three times the output: a page that held its
  // output, or its input, would grow by hundreds of MiB more.
  const small = await convertMeasured(generated("hl1", 370000, 5), "-hl", { keep: false });
  const large = await convertMeasured(generated("hl1", 1110000, 9), "-hl", { keep: false });
  console.log(`renderer growth: ${MiB(small.growth)} MiB for 100 MB, ${MiB(large.growth)} MiB for 300 MB`);
  assert.ok(large.growth - small.growth < kRendererGrowthSlack,
    `the renderer grew by ${MiB(large.growth)} MiB for 300 MB against ${MiB(small.growth)} MiB for 100 MB`);
});

test("Cancel stops a conversion, and what it stopped is not offered", async () => {
  // Two large files: the pieces of the first keep every worker busy, so
  // that the second is still waiting when Cancel comes.
  const file = generated("hl1", 370000, 5);
  const example = generated("hl1", 100000, 11);
  const opened = await openPage(serverUrl);
  const { page } = opened;
  await pickFiles(page, [file, example]);
  await settle(page);
  await watchProgress(page, { cancel: true });
  await page.getByRole("button", { name: "Convert", exact: true }).click();
  await page.waitForFunction(() => document.querySelector("#cancel").disabled);
  for (const index of [0, 1]) {
    assert.equal(await item(page, index).locator(".state").textContent(), "Cancelled");
    assert.equal(await item(page, index).locator("a[download]").count(), 0);
  }
  // Both are counted, as cancelled and as left to convert.
  assert.equal(await page.locator("#status").textContent(),
    "Port to Source: 0 converted, 0 kept, 0 copied, 0 failed, 2 cancelled; 2 to convert.");
  // Retry converts the one file, from the start, with new workers: nothing
  // of the stopped run reaches the results; then Convert takes the other.
  await page.getByRole("button", { name: `Retry ${path.basename(example)}` }).click();
  await settle(page);
  assert.equal(await item(page, 0).locator(".state").textContent(), "Cancelled");
  assert.ok((await downloadItem(page, 1)).bytes.equals(nativeOutput(example, "-hl").bytes));
  await convertAll(page, 120000);
  assert.ok((await downloadItem(page, 0)).bytes.equals(nativeOutput(file, "-hl").bytes));
  assert.ok((await downloadItem(page, 1)).bytes.equals(nativeOutput(example, "-hl").bytes));
  await closePage(opened);
});

test("the page can reach no server: its policy refuses every connection and image", async () => {
  const opened = await openPage(serverUrl);
  const { page } = opened;
  const probe = new URL("/probe", serverUrl).href;
  const outcome = await page.evaluate(tryToReach, probe);
  assert.deepEqual(outcome, { fetched: "refused", image: "refused" });
  // The refusals are reported as errors, and may be listed as requests that
  // never left: this page is closed without the usual checks.
  await opened.context.close();
  assert.ok(!served.includes("/probe"), "the server was reached");
});

test("the static server was asked for the page alone", () => {
  assert.deepEqual(served.filter((url) => url !== "/quorvel.html"), []);
});
