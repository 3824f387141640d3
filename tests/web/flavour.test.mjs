// The page knows each file: its flavour as soon as it is listed, the way to
// convert it, and what the conversion did, in Chromium. The figures the page
// shows are checked against counts made here, independently of the
// converter: lines that differ between input and output, and weights worked
// out by hand.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { unzipSync } from "fflate";
import {
  start, stop, openPage, closePage, chooseDirection, pickFiles, clickConvert, settle, convertAll, item, download,
  downloadItem, nativeOutput, generated, writeFile, examples, corpusFiles, kHl1Lines, kDownloadsPerPage, fileUrl,
  serverUrl, cancelAtFirstProgress,
} from "./harness.mjs";

before(start);
after(stop);

// The lines of a text, without their line ends.
const lines = (bytes) => bytes.toString("latin1").split(/\r?\n/);

// How many lines the conversion changed, line ends set aside.
function changedLines(input, output) {
  const a = lines(input);
  const b = lines(output);
  assert.equal(a.length, b.length, "a conversion keeps the number of lines");
  return a.filter((line, i) => line !== b[i]).length;
}

// What a file is, worked out from what the console tool does with it: the
// flavour whose switch rewrites lines; no triangles when no line begins with
// "tr"; else neither.
function expectedFlavour(file) {
  const input = fs.readFileSync(file);
  const hl = changedLines(input, nativeOutput(file, "-hl").bytes);
  const source = changedLines(input, nativeOutput(file, "-source").bytes);
  if (hl > 0) return "hl1";
  if (source > 0) return "source";
  return lines(input).some((line) => line.startsWith("tr")) ? "neither" : "none";
}

const stateOf = async (page, index) => item(page, index).locator(".state").textContent();
const data = async (page, index) => item(page, index).evaluate((li) => ({ ...li.dataset, className: li.className }));

test("a mixed batch converts each file by its flavour, to the console tool's bytes, and counts what it rewrote", async () => {
  const files = [...examples, ...corpusFiles];
  for (let first = 0; first < files.length; first += kDownloadsPerPage) {
    const group = files.slice(first, first + kDownloadsPerPage);
    const opened = await openPage(fileUrl);
    const { page } = opened;
    assert.equal(await page.locator('input[name="direction"]:checked').getAttribute("value"), "auto");
    await pickFiles(page, group);
    await convertAll(page);
    for (const [index, file] of group.entries()) {
      const name = path.basename(file);
      const flavour = expectedFlavour(file);
      const got = await data(page, index);
      assert.equal(got.flavour, flavour, `the flavour of ${name}`);
      if (flavour === "none" || flavour === "neither") {
        assert.match(await stateOf(page, index), /^Not converted/, name);
        assert.equal(await item(page, index).locator("a[download]").count(), 0, `${name} is offered`);
        continue;
      }
      const direction = flavour === "hl1" ? "-hl" : "-source";
      assert.equal(got.direction, direction, name);
      const output = await downloadItem(page, index);
      const native = nativeOutput(file, direction).bytes;
      assert.ok(output.bytes.equals(native), `${name} differs from the console tool's output`);
      assert.equal(Number(got.rewritten), changedLines(fs.readFileSync(file), native), `the vertex lines rewritten in ${name}`);
      assert.match(await stateOf(page, index), /^Converted from/, name);
    }
    await closePage(opened);
  }
});

// One Source vertex with the given links after its eight reals.
const sourceFile = (links) => `version 1\nnodes\n0 "a" -1\nend\ntriangles\nskin.bmp\n0 1 2 3 0 0 1 0.5 0.5 ${links}\nend\n`;

test("Source to HL1 reports the vertices that lost weight and the most weight dropped", async () => {
  // [links, vertices that lost weight, the most weight dropped], by hand:
  // the bone kept is the heaviest link, the larger bone on equal weights;
  // what is dropped is every positive weight on another bone.
  const cases = [
    ["two links", "2 4 0.25 7 0.75", 1, 0.25],
    ["five links, the heaviest past the second", "5 1 0.1 2 0.2 3 0.4 4 0.2 5 0.1", 1, 0.6],
    ["equal weights", "2 4 0.5 9 0.5", 1, 0.5],
    ["a zero and a negative weight", "3 1 0.9 2 0 3 -0.2", 0, 0],
    ["two links on the kept bone", "3 6 0.5 6 0.25 2 0.25", 1, 0.25],
    ["one link", "1 5 1", 0, 0],
  ];
  const files = cases.map(([name, links], i) => writeFile(`weights/${i}.smd`, sourceFile(links)));
  // And all of them in one file: the counts of a file are over its vertices.
  const all = writeFile("weights/all.smd", sourceFile(cases.map(([, links]) => links).join("\n0 1 2 3 0 0 1 0.5 0.5 ")));
  const opened = await openPage(fileUrl);
  const { page } = opened;
  await pickFiles(page, [...files, all]);
  await convertAll(page);
  for (const [index, [name, , blended, dropped]] of cases.entries()) {
    const got = await data(page, index);
    assert.equal(got.direction, "-source", name);
    assert.equal(Number(got.blended), blended, `vertices that lost weight: ${name}`);
    assert.equal(Number(got.dropped), dropped, `the weight dropped: ${name}`);
  }
  const got = await data(page, cases.length);
  assert.deepEqual([Number(got.rewritten), Number(got.blended), Number(got.dropped)], [6, 4, 0.6]);
  assert.match(await stateOf(page, cases.length), /4 vertices had weight on more than one bone; each now follows only its heaviest bone\. The most weight dropped from one vertex: 0\.6\./);
  // The batch: the six one-vertex files and the file of all six.
  assert.match(await page.locator("#status").textContent(), /^7 converted \(12 vertex lines rewritten; 8 vertices lost weight, at most 0\.6\)/);
  await closePage(opened);
});

// Bytes from a fixed seed: the same "random" file on every run.
function randomBytes(size, seed) {
  const bytes = Buffer.alloc(size);
  let x = seed;
  for (let i = 0; i < size; i++) {
    x = (x * 1103515245 + 12345) >>> 0;
    bytes[i] = x >>> 24;
  }
  return bytes;
}

test("files with nothing to rewrite say what they are, and none says converted", async (t) => {
  const source = examples[1];
  const hl1 = examples[0];
  const animation = writeFile("nothing/animation.smd", "version 1\nnodes\n0 \"root\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\nend\n");
  const tenNumbers = writeFile("nothing/ten.smd", `${kHl1Lines}0 1 2 3 0 0 1 0.5 0.5 0\nend\n`);
  const empty = writeFile("nothing/empty.smd", "");
  const random = writeFile("nothing/random.smd", randomBytes(64 * 1024, 7));
  assert.ok(!lines(fs.readFileSync(random)).some((line) => line.startsWith("tr")), "the random file has a tr line");
  await t.test("by flavour: listed with what they are and not converted", async () => {
    const opened = await openPage(fileUrl);
    const { page } = opened;
    await pickFiles(page, [animation, tenNumbers, empty, random]);
    await settle(page);
    const flavours = await page.locator("#list li").evaluateAll((lis) => lis.map((li) => li.dataset.flavour));
    assert.deepEqual(flavours, ["none", "neither", "none", "none"]);
    assert.match(await item(page, 1).locator(".flavour").textContent(), /ten numbers \(Source vertex lines without links/);
    await clickConvert(page);
    await settle(page);
    for (const index of [0, 1, 2, 3]) {
      assert.match(await stateOf(page, index), /^Not converted/);
      assert.equal(await item(page, index).locator("a[download]").count(), 0);
    }
    assert.match(await page.locator("#status").textContent(), /^0 converted, 4 not converted, 0 failed, 0 to convert\.$/);
    await closePage(opened);
  });
  await t.test("the wrong way: flagged when listed, offered only as line ends", async () => {
    const opened = await openPage(fileUrl);
    const { page } = opened;
    await chooseDirection(page, "-hl");
    await pickFiles(page, [source, hl1, animation, tenNumbers, empty, random]);
    await settle(page);
    assert.match(await item(page, 0).locator(".warning").textContent(), /This is a Source file: converting it from HL1 to Source rewrites none/);
    assert.equal(await item(page, 1).locator(".warning").textContent(), "");
    await clickConvert(page);
    await settle(page);
    for (const [index, file] of [source, hl1, animation, tenNumbers, empty, random].entries()) {
      const got = await data(page, index);
      if (file === hl1) {
        assert.match(got.className, /\bdone\b/);
        continue;
      }
      assert.equal(got.rewritten, "0", path.basename(file));
      assert.match(got.className, /\bunchanged\b/);
      assert.match(await stateOf(page, index), /^Nothing rewritten from HL1 to Source/);
      assert.match(await item(page, index).locator("a[download]").textContent(), /line ends only/);
      assert.ok((await downloadItem(page, index)).bytes.equals(nativeOutput(file, "-hl").bytes));
    }
    assert.match(await page.locator("#status").textContent(), /^1 converted \(\d+ vertex lines rewritten\), 5 with nothing rewritten/);
    await closePage(opened);
  });
});

test("after Cancel and a change of direction, each file goes the way it was queued", async () => {
  const big = generated("hl1", 100000, 11);
  const small = examples[1];
  const opened = await openPage(serverUrl);
  const { page } = opened;
  await chooseDirection(page, "-hl");
  await pickFiles(page, [big, small]);
  await settle(page);
  // Cancel at the first progress of the big file, then switch and convert.
  await page.evaluate(cancelAtFirstProgress);
  await clickConvert(page);
  await page.waitForFunction(() => document.querySelector("#list li").classList.contains("cancelled"));
  await chooseDirection(page, "-source");
  await clickConvert(page);
  await settle(page, 120000);
  for (const [index, file] of [big, small].entries()) {
    assert.equal((await data(page, index)).direction, "-hl", path.basename(file));
    assert.ok((await downloadItem(page, index)).bytes.equals(nativeOutput(file, "-hl").bytes));
  }
  await closePage(opened);
});

test("a file can be removed, and converted again the other way", async () => {
  const opened = await openPage(fileUrl);
  const { page } = opened;
  const [hl1, source] = examples;
  await pickFiles(page, [hl1, source]);
  await convertAll(page);
  await page.getByRole("button", { name: `Remove: ${path.basename(hl1)}` }).click();
  assert.equal(await page.locator("#list li").count(), 1);
  await page.getByRole("button", { name: `Convert ${path.basename(source)} again, HL1 to Source` }).click();
  await settle(page);
  assert.equal((await data(page, 0)).direction, "-hl");
  assert.ok((await downloadItem(page, 0)).bytes.equals(nativeOutput(source, "-hl").bytes));
  await closePage(opened);
});

test("at 320 px no name makes the page scroll sideways", async () => {
  const opened = await openPage(fileUrl, { viewport: { width: 320, height: 640 } });
  const { page } = opened;
  const long = writeFile(`${"a_very_long_model_name_".repeat(6).slice(0, 136)}.smd`, `${kHl1Lines}0 1 2 3 0 0 1 0 0\nend\n`);
  assert.equal(path.basename(long).length, 140);
  await pickFiles(page, [long, ...examples]);
  await convertAll(page);
  const widths = await page.evaluate(() => ({ scroll: document.documentElement.scrollWidth, client: document.documentElement.clientWidth }));
  assert.ok(widths.scroll <= widths.client, `the page is ${widths.scroll} px wide in a ${widths.client} px window`);
  await closePage(opened);
});

test("with hundreds of files listed, the controls and the summary stay in view", async () => {
  const opened = await openPage(fileUrl, { viewport: { width: 390, height: 700 } });
  const { page } = opened;
  const files = Array.from({ length: 300 }, (_, i) =>
    writeFile(`many/model_${i}.smd`, `${kHl1Lines}0 ${i} 2 3 0 0 1 0 0\nend\n`));
  await pickFiles(page, files);
  await convertAll(page, 120000);
  await page.locator("#list li").last().scrollIntoViewIfNeeded();
  const inView = await page.evaluate(() => ["#convert", "#download-all", "#status"].map((selector) => {
    const box = document.querySelector(selector).getBoundingClientRect();
    return [selector, box.top >= 0 && box.bottom <= window.innerHeight && box.height > 0];
  }));
  assert.deepEqual(inView, [["#convert", true], ["#download-all", true], ["#status", true]]);
  assert.match(await page.locator("#status").textContent(), /^300 converted/);
  await closePage(opened);
});

test("a folder is listed with the paths below it, and the zip keeps them", async () => {
  const folder = path.dirname(writeFile("picked/models/body.smd", `${kHl1Lines}0 1 2 3 0 0 1 0 0\nend\n`));
  writeFile("picked/models/arms/body.smd", `${kHl1Lines}0 4 5 6 0 0 1 0 0\nend\n`);
  writeFile("picked/models/notes.txt", "not a model\n");
  const opened = await openPage(fileUrl);
  const { page } = opened;
  await page.getByLabel("Folder to convert").setInputFiles(folder);
  await convertAll(page);
  const names = (await page.locator("#list .name").allTextContents()).sort();
  assert.deepEqual(names, ["arms/body.smd", "body.smd"]);
  const zip = await download(page, page.getByRole("button", { name: "Download all", exact: true }));
  const entries = unzipSync(new Uint8Array(zip.bytes));
  assert.deepEqual(Object.keys(entries).sort(), ["arms/body.smd", "body.smd"]);
  for (const name of names) {
    assert.ok(Buffer.from(entries[name]).equals(nativeOutput(path.join(folder, name), "-hl").bytes), name);
  }
  await closePage(opened);
});
