// Where results go, in Chromium: "Download all", whose zip shows progress and
// can be cancelled, and "Save to folder...", which writes into a folder the
// user picks. The picker cannot be answered by a test, so a folder of the
// origin-private file system stands in for the one picked (over the local
// server, since that file system needs a secure origin).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { unzipSync } from "fflate";
import {
  start, stop, openPage, closePage, pickFiles, convertAll, download, nativeOutput, generated, writeFile, kHl1Lines,
  fileUrl, serverUrl,
} from "./harness.mjs";

before(start);
after(stop);

test("Download all shows its progress, Cancel stops it with nothing downloaded, and focus stays on a control", async () => {
  const opened = await openPage(fileUrl);
  const { page } = opened;
  // About 27 MB of output: packing it takes long enough to be seen.
  const big = generated("hl1", 100000, 21);
  await pickFiles(page, [big]);
  await convertAll(page, 120000);
  let downloads = 0;
  page.on("download", () => ++downloads);
  const downloadAll = page.getByRole("button", { name: "Download all", exact: true });
  // Cancel at the zip's first progress, as a user who changed their mind.
  await page.evaluate(() => {
    window.zipProgressSeen = [];
    const bar = document.querySelector("#zip-progress");
    const observer = new MutationObserver(() => {
      window.zipProgressSeen.push(bar.value);
      if (bar.value > 0 && bar.value < 1) {
        observer.disconnect();
        document.activeElement.click();
      }
    });
    observer.observe(bar, { attributes: true, attributeFilter: ["value"] });
  });
  await downloadAll.click();
  await page.waitForFunction(() => document.querySelector("#zip-progress").hidden, null, { timeout: 60000 });
  // The click went to the focused control while packing: Cancel.
  assert.equal(await page.locator("#status").textContent(), "The zip was cancelled.");
  const seen = await page.evaluate(() => window.zipProgressSeen);
  assert.ok(seen.some((value) => value > 0 && value < 1), `the zip's progress: ${seen.join(", ")}`);
  assert.equal(await page.evaluate(() => document.activeElement.id), "download-all");
  assert.equal(await downloadAll.isDisabled(), false);
  assert.equal(await page.getByRole("button", { name: "Cancel", exact: true }).isDisabled(), true);
  // Nothing came of the cancelled zip; the next one is whole.
  const zip = await download(page, downloadAll);
  assert.equal(downloads, 1);
  const entries = unzipSync(new Uint8Array(zip.bytes));
  assert.ok(Buffer.from(entries[path.basename(big)]).equals(nativeOutput(big, "-hl").bytes));
  await page.waitForFunction(() => document.querySelector("#zip-progress").hidden);
  assert.equal(await page.evaluate(() => document.activeElement.id), "download-all");
  await closePage(opened);
});

// The bytes of a file below the origin-private folder, or null.
async function opfsFile(page, name) {
  return page.evaluate(async (name) => {
    let folder = await navigator.storage.getDirectory();
    const parts = name.split("/");
    const last = parts.pop();
    try {
      for (const part of parts) folder = await folder.getDirectoryHandle(part);
      const file = await (await folder.getFileHandle(last)).getFile();
      return [...new Uint8Array(await file.arrayBuffer())];
    } catch (error) {
      return null;
    }
  }, name).then((bytes) => bytes && Buffer.from(bytes));
}

test("Save to folder writes each file under its path, asks once before replacing, and never writes over an input", async () => {
  const body = `${kHl1Lines}0 1 2 3 0 0 1 0 0\nend\n`;
  const folder = path.dirname(writeFile("to-save/models/body.smd", body));
  writeFile("to-save/models/arms/body.smd", `${kHl1Lines}0 4 5 6 0 0 1 0 0\nend\n`);
  const opened = await openPage(serverUrl, {
    // The picker gives the folder "saved" of the origin-private file system.
    init: () => {
      window.showDirectoryPicker = async () =>
        (await navigator.storage.getDirectory()).getDirectoryHandle("saved", { create: true });
    },
  });
  const { page } = opened;
  // In the folder before: a body.smd of its own, and two inputs of this
  // batch: one listed with the browser's handle of it, as a dropped file
  // is where the browser gives handles, and one dropped as a plain file.
  await page.evaluate(async (body) => {
    const saved = await (await navigator.storage.getDirectory()).getDirectoryHandle("saved", { create: true });
    const write = async (name, text) => {
      const handle = await saved.getFileHandle(name, { create: true });
      const writable = await handle.createWritable();
      await writable.write(text);
      await writable.close();
      return handle;
    };
    await write("body.smd", "a body.smd of the user's own\n");
    const handle = await write("input.smd", body);
    await write("dropped.smd", body.replace("0 1 2 3", "0 7 8 9"));
    // Dropped as a browser that gives handles drops it: an item with its
    // file and its handle, through the drop zone's own handler.
    const file = await handle.getFile();
    const item = { kind: "file", getAsFile: () => file, webkitGetAsEntry: () => null, getAsFileSystemHandle: async () => handle };
    const drop = new Event("drop", { bubbles: true, cancelable: true });
    Object.defineProperty(drop, "dataTransfer", { value: { items: [item], files: [file] } });
    document.querySelector("#drop").dispatchEvent(drop);
  }, body);
  await page.waitForFunction(() => document.querySelectorAll("#list li").length === 1);
  await page.getByLabel("Folder to convert").setInputFiles(folder);
  const transfer = await page.evaluateHandle(async () => {
    const saved = await (await navigator.storage.getDirectory()).getDirectoryHandle("saved");
    const dropped = new DataTransfer();
    dropped.items.add(await (await saved.getFileHandle("dropped.smd")).getFile());
    return dropped;
  });
  await page.dispatchEvent("#drop", "drop", { dataTransfer: transfer });
  await page.waitForFunction(() => document.querySelectorAll("#list li").length === 4);
  const before = { input: await opfsFile(page, "saved/input.smd"), dropped: await opfsFile(page, "saved/dropped.smd") };
  await convertAll(page);

  const save = page.getByRole("button", { name: "Save to folder...", exact: true });
  // Saves, answering the page's one question (when it asks) with answer;
  // returns the question asked, or null, and what the page said after.
  const saveAnswering = async (answer) => {
    const was = await page.locator("#status").textContent();
    await save.click();
    const question = page.getByRole("dialog");
    const asked = await Promise.race([
      question.waitFor({ timeout: 10000 }).then(() => true),
      page.waitForFunction((was) => {
        const now = document.querySelector("#status").textContent;
        return now !== was && now.startsWith("Saved");
      }, was, { timeout: 10000 }).then(() => false),
    ]);
    const text = asked ? await question.locator("p").textContent() : null;
    if (asked) await question.getByRole("button", { name: answer, exact: true }).click();
    await page.waitForFunction((was) => {
      const now = document.querySelector("#status").textContent;
      return now !== was && /^(Saved|Nothing saved)/.test(now);
    }, was);
    return { asked: text, status: await page.locator("#status").textContent() };
  };
  const notOver = "Not written over the files they were made from: input.smd, dropped.smd.";
  const files = async () => Object.fromEntries(await Promise.all(["body.smd", "arms/body.smd", "input.smd", "dropped.smd"]
    .map(async (name) => [name, await opfsFile(page, `saved/${name}`)])));
  const converted = (name) => nativeOutput(path.join(folder, name), "-hl").bytes;
  const own = "a body.smd of the user's own\n";

  // First the user skips their own body.smd: the new file under arms/ is
  // written, the two inputs are left as they were, whatever the answer.
  const first = await saveAnswering("Skip them");
  assert.equal(first.asked, "1 file exists in that folder: Replace them, Skip them, or Cancel.");
  assert.equal(first.status, `Saved 1 file to saved. ${notOver} Kept as they were: body.smd.`);
  let now = await files();
  assert.equal(now["body.smd"].toString(), own);
  assert.ok(now["arms/body.smd"].equals(converted("arms/body.smd")));
  assert.ok(now["input.smd"].equals(before.input), "the input was written over");
  assert.ok(now["dropped.smd"].equals(before.dropped), "the dropped input was written over");
  assert.equal(await page.evaluate(() => document.activeElement.id), "save-folder");

  // Two files exist now: one question for both. Cancel writes nothing.
  const second = await saveAnswering("Cancel");
  assert.equal(second.asked, "2 files exist in that folder: Replace them, Skip them, or Cancel.");
  assert.equal(second.status, "Nothing saved to saved.");
  assert.deepEqual(await files(), now);

  // Replace them: both are written, the inputs still are not.
  const third = await saveAnswering("Replace them");
  assert.equal(third.asked, "2 files exist in that folder: Replace them, Skip them, or Cancel.");
  assert.equal(third.status, `Saved 2 files to saved. ${notOver}`);
  now = await files();
  assert.ok(now["body.smd"].equals(converted("body.smd")));
  assert.ok(now["input.smd"].equals(before.input), "the input was written over");
  assert.ok(now["dropped.smd"].equals(before.dropped), "the dropped input was written over");
  await closePage(opened);
});
