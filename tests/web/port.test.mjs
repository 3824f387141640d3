// Porting a model folder to one engine, in Chromium: the target, what the
// page says each file is (counted over the whole file), what porting does
// with each file, and the whole folder given back, every file once. The
// figures the page shows are checked against counts made here, independently
// of the converter: lines that differ between input and the console tool's
// output, and weights worked out by hand.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { unzipSync } from "fflate";
import {
  start, stop, openPage, closePage, chooseTarget, pickFiles, clickConvert, settle, convertAll, item, download,
  downloadItem, nativeOutput, portedOutput, changedLines, writeFile, examples, kHl1Lines, fileUrl, serverUrl,
  modelFolder, kFolder, portedOutcome,
} from "./harness.mjs";
import { noise } from "./stand_ins.mjs";

before(start);
after(stop);

const stateOf = async (page, index) => item(page, index).locator(".state").textContent();
const data = async (page, index) => item(page, index).evaluate((li) => ({ ...li.dataset, className: li.className }));
// Each listed file's data attributes, by its path.
const byPath = async (page) => Object.fromEntries(await page.locator("#list li[data-path]").evaluateAll((lis) =>
  lis.map((li) => [li.dataset.path, { ...li.dataset, className: li.className }])));
const checkedTarget = (page) => page.evaluate(() => document.querySelector('input[name="target"]:checked')?.value ?? null);

// Run in the page before its own script: notes every file handed to a
// conversion worker to be converted (window.passes), so that a test can
// tell which files went through the pass.
function notePasses() {
  window.passes = [];
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function postMessage(message, ...rest) {
    if (message?.direction) window.passes.push(message.file.name);
    return post.call(this, message, ...rest);
  };
}

test("a model folder ported to each target comes back whole: every file once, converted or as it was", async () => {
  const folder = modelFolder();
  const opened = await openPage(fileUrl, { init: notePasses });
  const { page } = opened;
  assert.equal(await checkedTarget(page), null, "no target before one is chosen");
  await page.getByLabel("Folder to convert").setInputFiles(folder);
  await settle(page);
  let listed = await byPath(page);
  assert.deepEqual(Object.keys(listed), kFolder.map(([name]) => name), "every file of the folder, each once");
  for (const [name, flavour] of kFolder) assert.equal(listed[name].flavour, flavour, `what ${name} is`);
  // Both flavours: the page leaves the target to the user, and asks for one.
  assert.equal(await checkedTarget(page), null);
  assert.match(await page.locator("#target-note").textContent(), /HL1 and Source models/);
  await clickConvert(page);
  assert.match(await page.locator("#target-note").textContent(), /^Choose the engine to port to first/);
  assert.equal(await page.evaluate(() => window.passes.length), 0);

  // The mixed file's counts, against the lines that each switch changes.
  const mixed = path.join(folder, "meshes/mixed.SMD");
  const mixedInput = fs.readFileSync(mixed);
  const hl1Lines = changedLines(mixedInput, nativeOutput(mixed, "-hl").bytes);
  const sourceLines = changedLines(mixedInput, nativeOutput(mixed, "-source").bytes);
  assert.ok(hl1Lines > 0 && sourceLines > 0);
  assert.deepEqual([Number(listed["meshes/mixed.SMD"].hl1Lines), Number(listed["meshes/mixed.SMD"].sourceLines)],
    [hl1Lines, sourceLines]);
  const count = (n) => n.toLocaleString("en-US");
  assert.equal(await item(page, 3).locator(".flavour").textContent(),
    `Mixed: ${count(hl1Lines)} HL1 vertex lines, ${count(sourceLines)} Source vertex lines`);

  for (const [round, target] of ["source", "hl1"].entries()) {
    await chooseTarget(page, target);
    if (round > 0) {
      // A new target queues again the models whose result is not of it, and
      // says so; every other result stays.
      listed = await byPath(page);
      for (const [name, flavour] of kFolder) {
        const models = flavour === "hl1" || flavour === "source" || flavour === "mixed";
        assert.equal(listed[name].outcome, models ? undefined : "copied", `${name} after the change of target`);
      }
      assert.match(await item(page, 2).locator(".plan").textContent(), /^Its result was not HL1: queued again/);
    }
    await page.evaluate(() => { window.passes.length = 0; });
    await clickConvert(page);
    await settle(page);
    listed = await byPath(page);
    for (const [name, flavour] of kFolder) assert.equal(listed[name].outcome, portedOutcome(flavour, target), `${name} to ${target}`);
    // Only the models of the other flavour, and the mixed one, went through
    // the pass: the empty file and the one that is no text never did.
    const converted = kFolder.filter(([, flavour]) => portedOutcome(flavour, target) === "converted").map(([name]) => path.basename(name));
    assert.deepEqual((await page.evaluate(() => window.passes)).sort(), converted.sort(), `the files converted to ${target}`);
    assert.match(await page.locator("#status").textContent(),
      new RegExp(`^Port to ${target === "source" ? "Source" : "HL1"}: 2 converted \\(1 from ${target === "source" ? "HL1" : "Source"}, 1 from mixed files; [\\d,]+ vertex lines rewritten.*\\), 1 kept, 6 copied, 0 failed, 0 cancelled; 0 to convert\\.$`));

    const zip = await download(page, page.getByRole("button", { name: "Download all", exact: true }));
    assert.equal(zip.name, `soldier-${target}.zip`);
    const entries = unzipSync(new Uint8Array(zip.bytes));
    assert.deepEqual(Object.keys(entries).sort(), kFolder.map(([name]) => name).sort(), "every file in the zip, once");
    for (const [name] of kFolder) {
      assert.ok(Buffer.from(entries[name]).equals(portedOutput(path.join(folder, name), target)), `${name} to ${target}`);
    }
  }
  await closePage(opened);
});

test("the page chooses the target only where the models are of one flavour, and keeps a choice made by hand", async () => {
  const hl1 = [examples[0], writeFile("one-flavour/second.smd", `${kHl1Lines}0 1 2 3 0 0 1 0 0\nend\n`)];
  const source = examples[1];
  const opened = await openPage(serverUrl);
  const { page } = opened;
  // Chosen by hand: kept for the next time the page opens.
  assert.equal(await checkedTarget(page), null);
  await chooseTarget(page, "hl1");
  await page.reload();
  assert.equal(await checkedTarget(page), "hl1", "the hand's choice is kept");
  // HL1 models alone: ported to Source, whatever was chosen before.
  await pickFiles(page, hl1);
  await settle(page);
  assert.equal(await checkedTarget(page), "source");
  assert.equal(await page.locator("#target-note").textContent(), "HL1 models: ported to Source.");
  // With a Source model beside them, the choice stays.
  await pickFiles(page, [source]);
  await settle(page);
  assert.equal(await checkedTarget(page), "source");
  // The page's own choice is not kept: the hand's is.
  await page.reload();
  assert.equal(await checkedTarget(page), "hl1");
  await pickFiles(page, [source]);
  await settle(page);
  assert.equal(await checkedTarget(page), "hl1");
  assert.equal(await page.locator("#target-note").textContent(), "Source models: ported to HL1.");
  await closePage(opened);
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
  assert.match(await page.locator("#status").textContent(),
    /^Port to HL1: 7 converted \(7 from Source; 12 vertex lines rewritten; 8 vertices lost weight, at most 0\.6\)/);
  await closePage(opened);
});

// Bytes from a fixed seed: the same "random" file on every run.
const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.from(noise(84495, 3))]);

test("files with nothing to convert say what they are, are copied as they were, and none says converted", async () => {
  const files = [
    ["animation.smd", "version 1\nnodes\n0 \"root\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\nend\n", "none",
      /^No triangles/, "No triangles: copied as it is."],
    ["ten.smd", `${kHl1Lines}0 1 2 3 0 0 1 0.5 0.5 0\nend\n`, "neither", /ten numbers \(Source vertex lines without links; 1 line\)/,
      "Neither flavour: copied as it is."],
    ["empty.smd", "", "empty", /^Empty file$/, "Empty file: copied as it is."],
    ["random.smd", Buffer.from(noise(20000, 7)), "not-text", /^Not a text file$/, "Not a text file: copied as it is."],
    ["texture.smd", png, "not-text", /^Not a text file$/, "Not a text file: copied as it is."],
  ].map(([name, content, ...rest]) => [writeFile(`nothing/${name}`, content), ...rest]);
  const opened = await openPage(fileUrl, { init: notePasses });
  const { page } = opened;
  await pickFiles(page, files.map(([file]) => file));
  await convertAll(page, 60000, "source");
  for (const [index, [file, flavour, says, copied]] of files.entries()) {
    const name = path.basename(file);
    assert.equal((await data(page, index)).flavour, flavour, name);
    assert.match(await item(page, index).locator(".flavour").textContent(), says, name);
    assert.equal(await stateOf(page, index), copied, name);
    assert.equal((await data(page, index)).outcome, "copied", name);
    assert.ok((await downloadItem(page, index)).bytes.equals(fs.readFileSync(file)), `${name} is not as it was`);
  }
  assert.deepEqual(await page.evaluate(() => window.passes), [], "no file went through the pass");
  assert.equal(await page.locator("#status").textContent(),
    "Port to Source: 0 converted, 0 kept, 5 copied, 0 failed, 0 cancelled; 0 to convert.");
  await closePage(opened);
});

test("Remove leaves the focus on a control, and Clear list asks before results are lost", async () => {
  const files = [examples[0], writeFile("focus/b.smd", `${kHl1Lines}0 1 2 3 0 0 1 0 0\nend\n`),
    writeFile("focus/c.smd", `${kHl1Lines}0 4 5 6 0 0 1 0 0\nend\n`)];
  const opened = await openPage(fileUrl);
  const { page } = opened;
  const focused = () => page.evaluate(() => `${document.activeElement.tagName} ${document.activeElement.textContent}`);
  await pickFiles(page, files);
  await convertAll(page);
  // The first goes: the next file's first control, its download link.
  await page.getByRole("button", { name: `Remove ${path.basename(files[0])}` }).click();
  assert.match(await focused(), /^A Download b\.smd \(/);
  // The last goes: the previous one's.
  await page.getByRole("button", { name: "Remove c.smd" }).click();
  assert.match(await focused(), /^A Download b\.smd \(/);
  // The list is left empty: the file picker.
  await page.getByRole("button", { name: "Remove b.smd" }).click();
  assert.equal(await focused(), "BUTTON Choose files");

  await pickFiles(page, files);
  await convertAll(page);
  const clear = page.getByRole("button", { name: "Clear list", exact: true });
  await clear.click();
  const question = page.getByRole("dialog");
  assert.equal(await question.locator("p").textContent(),
    "3 results were neither downloaded nor saved. Clear the list all the same?");
  await question.getByRole("button", { name: "Keep the list" }).click();
  assert.equal(await page.locator("#list li[data-path]").count(), 3);
  assert.equal(await focused(), "BUTTON Clear list");
  // Downloaded, they are not lost: no question.
  await download(page, page.getByRole("button", { name: "Download all", exact: true }));
  await clear.click();
  assert.equal(await page.locator("#list li[data-path]").count(), 0);
  assert.equal(await page.locator("dialog[open]").count(), 0);
  assert.equal(await focused(), "BUTTON Choose files");
  await closePage(opened);
});

test("at 320 px no name makes the page scroll sideways", async () => {
  const opened = await openPage(fileUrl, { viewport: { width: 320, height: 640 } });
  const { page } = opened;
  const long = writeFile(`${"a_very_long_model_name_".repeat(6).slice(0, 136)}.smd`, `${kHl1Lines}0 1 2 3 0 0 1 0 0\nend\n`);
  assert.equal(path.basename(long).length, 140);
  await pickFiles(page, [long, ...examples]);
  await convertAll(page, 60000, "source");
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
  await page.locator("#list li[data-path]").last().scrollIntoViewIfNeeded();
  const inView = await page.evaluate(() => ["#convert", "#download-all", "#status"].map((selector) => {
    const box = document.querySelector(selector).getBoundingClientRect();
    return [selector, box.top >= 0 && box.bottom <= window.innerHeight && box.height > 0];
  }));
  assert.deepEqual(inView, [["#convert", true], ["#download-all", true], ["#status", true]]);
  assert.match(await page.locator("#status").textContent(), /^Port to Source: 300 converted/);
  await closePage(opened);
});

