// A run's course when the user acts in the middle of it, in Chromium: a
// retry after an examination that failed, a file removed or a run cancelled
// while files are being kept or copied, a change of target and back. The
// page is slowed where a test must act inside a window: its examinations
// start late, or its reads of a file's first byte come late.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import {
  start, stop, openPage, closePage, chooseTarget, pickFiles, clickConvert, settle, item, downloadItem, nativeOutput,
  writeFile, examples, kHl1Lines, fileUrl,
} from "./harness.mjs";

before(start);
after(stop);

const outcomes = (page) => page.locator("#list li[data-path]").evaluateAll((lis) => lis.map((li) => li.dataset.outcome ?? null));
const runOver = (page) => page.waitForFunction(() => document.querySelector("#cancel").disabled, null, { timeout: 20000 });

// Run in the page: asks to examine a file reach the examiner half a second
// late.
function slowExaminer() {
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function postMessage(message, ...rest) {
    if (message?.examine) setTimeout(() => post.call(this, message, ...rest), 500);
    else post.call(this, message, ...rest);
  };
}

// Run in the page: what the page reads of a file itself comes a second late.
function slowPageReads() {
  const read = Blob.prototype.arrayBuffer;
  Blob.prototype.arrayBuffer = function arrayBuffer() {
    return new Promise((resolve) => setTimeout(resolve, 1000)).then(() => read.call(this));
  };
}

test("Retry after an examination that failed examines the file again, and the run ends", async () => {
  const file = writeFile("run/gone.smd", `${kHl1Lines}0 1 2 3 0 0 1 0 0\nend\n`);
  const opened = await openPage(fileUrl, { init: slowExaminer });
  const { page } = opened;
  await pickFiles(page, [file]);
  fs.rmSync(file);
  await settle(page);
  assert.equal(await item(page, 0).locator(".state").textContent(), "Could not read input file.");
  await chooseTarget(page, "source");
  await page.getByRole("button", { name: "Retry gone.smd" }).click();
  await runOver(page);
  assert.equal(await item(page, 0).locator(".state").textContent(), "Could not read input file.");
  assert.deepEqual(await outcomes(page), ["failed"]);
  await closePage(opened);
});

test("a file removed while it is being copied: the run goes on with the rest and ends", async () => {
  const files = ["a.qc", "b.bmp"].map((name) => writeFile(`run/removed/${name}`, `${name}\n`));
  const opened = await openPage(fileUrl, { init: slowPageReads });
  const { page } = opened;
  await pickFiles(page, files);
  await chooseTarget(page, "source");
  await clickConvert(page);
  await page.getByRole("button", { name: "Remove a.qc" }).click();
  await runOver(page);
  assert.deepEqual(await outcomes(page), ["copied"]);
  assert.ok((await downloadItem(page, 0)).bytes.equals(fs.readFileSync(files[1])));
  await closePage(opened);
});

// Run in the page: the page's own reads of a file, and the files handed to
// the converters, are held till window.release() lets them all go.
function held() {
  const waiting = [];
  window.release = () => waiting.splice(0).forEach((go) => go());
  const read = Blob.prototype.arrayBuffer;
  Blob.prototype.arrayBuffer = function arrayBuffer() {
    return new Promise((resolve) => waiting.push(resolve)).then(() => read.call(this));
  };
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function postMessage(message, ...rest) {
    if (message?.direction) waiting.push(() => post.call(this, message, ...rest));
    else post.call(this, message, ...rest);
  };
}

test("Cancel while files are being kept, then another target: every one converted, none kept", async () => {
  // More files than any browser has converters: some wait for one.
  const source = fs.readFileSync(examples[1], "latin1");
  const files = [0, 1, 2, 3, 4, 5].map((i) => writeFile(`run/cancelled/s${i}.smd`, source.replace("0 0", `${i} 0`)));
  const opened = await openPage(fileUrl, { init: held });
  const { page } = opened;
  await pickFiles(page, files);
  await settle(page);
  await chooseTarget(page, "source");
  await clickConvert(page);
  await page.getByRole("button", { name: "Cancel", exact: true }).click();
  await runOver(page);
  assert.deepEqual(await outcomes(page), files.map(() => "cancelled"));
  // The new run's conversions are held too: its files convert or wait when
  // the cancelled run's checks of the kept files come in, and never count.
  await chooseTarget(page, "hl1");
  await clickConvert(page);
  await page.evaluate(() => window.release());
  await page.waitForFunction(() => {
    window.release();
    return document.querySelector("#cancel").disabled;
  }, null, { timeout: 20000, polling: 100 });
  assert.deepEqual(await outcomes(page), files.map(() => "converted"));
  for (const [index, file] of files.entries()) {
    assert.ok((await downloadItem(page, index)).bytes.equals(nativeOutput(file, "-source").bytes), file);
  }
  await closePage(opened);
});

test("a change of target and back: the results that fit again are offered as they were", async () => {
  const [hl1, source] = examples;
  const opened = await openPage(fileUrl);
  const { page } = opened;
  const downloadAll = page.getByRole("button", { name: "Download all", exact: true });
  await pickFiles(page, [hl1, source]);
  await settle(page);
  await chooseTarget(page, "source");
  await clickConvert(page);
  await settle(page);
  assert.deepEqual(await outcomes(page), ["converted", "kept"]);
  const before = await item(page, 0).locator(".state").textContent();
  // To HL1: both queued again, their results kept but flagged; the folder
  // is not whole, so it does not go out.
  await chooseTarget(page, "hl1");
  assert.deepEqual(await outcomes(page), [null, null]);
  assert.match(await item(page, 0).locator(".plan").textContent(), /^Its result was not HL1: queued again/);
  assert.equal(await downloadAll.isDisabled(), true);
  // Back to Source: as they were, with nothing to convert.
  await chooseTarget(page, "source");
  assert.deepEqual(await outcomes(page), ["converted", "kept"]);
  assert.equal(await item(page, 0).locator(".state").textContent(), before);
  assert.equal(await item(page, 0).locator(".plan").textContent(), "");
  assert.equal(await downloadAll.isDisabled(), false);
  assert.equal(await page.getByRole("button", { name: "Convert", exact: true }).isDisabled(), true);
  assert.ok((await downloadItem(page, 0)).bytes.equals(nativeOutput(hl1, "-hl").bytes));
  assert.ok((await downloadItem(page, 1)).bytes.equals(fs.readFileSync(source)));
  await closePage(opened);
});
