// "Download all" under Node.js: the names given to the files in the zip
// (src/web/page/zip_names.js), and the zip worker (src/web/workers/zip.js)
// with a FileReaderSync that reads the stand-in blobs given to it, or, as in
// a browser that lets no worker read, with the page's reads.js reading for
// it. The zip it makes is unpacked with fflate and compared with what went
// in.
import { test } from "node:test";
import assert from "node:assert/strict";
import { unzipSync } from "fflate";
import { zipNames } from "../../src/web/page/zip_names.js";
import { kZipLimits, makeZipWorker, packZip, zipTooLarge } from "../../src/web/workers/zip.js";
import { makeSliceReads } from "../../src/web/workers/slices.js";
import { SyncBlob, FakeFileReaderSync, RefusingFileReaderSync, readingPage, noise } from "./stand_ins.mjs";

// The zip worker; with readsInPage, in a browser that lets no worker read,
// beside the page that reads for it.
function loadZipWorker({ readsInPage = false } = {}) {
  let worker = null;
  const page = readingPage((message) => worker.onmessage(message));
  const posted = page.posted;
  const scope = { Blob, FileReaderSync: readsInPage ? RefusingFileReaderSync : FakeFileReaderSync, postMessage: page.postMessage };
  const reads = makeSliceReads(scope);
  worker = makeZipWorker(scope, reads);
  assert.equal(reads.readsInPage, readsInPage, "the worker finds out whether it can read");
  // Sends one request as the page does and returns the worker's answer; the
  // progress it told on the way is kept in progress.
  const progress = [];
  const request = async (entries) => {
    posted.length = 0;
    await worker.onmessage({ data: { entries } });
    progress.splice(0, progress.length, ...posted.filter((m) => m.type === "progress"));
    const answers = posted.filter((m) => m.type !== "progress");
    assert.equal(answers.length, 1, "the zip worker answers once");
    assert.equal(posted.at(-1), answers[0], "the answer comes last");
    return answers[0];
  };
  return { request, progress, page };
}

async function unzip(blob) {
  return unzipSync(new Uint8Array(await blob.arrayBuffer()));
}

test("zip names: every character that Windows refuses or takes as a path becomes _, and paths keep their folders", () => {
  const cases = [
    ["left:right.smd", "left_right.smd"],
    ["a\\b.smd", "a_b.smd"],
    ["a:b/c\\d.smd", "a_b/c_d.smd"],
    ["star*.smd", "star_.smd"],
    ["what?.smd", "what_.smd"],
    ['"quoted".smd', "_quoted_.smd"],
    ["<angle>.smd", "_angle_.smd"],
    ["pipe|.smd", "pipe_.smd"],
    ["tab\there.smd", "tab_here.smd"],
    ["line\nend\r.smd", "line_end_.smd"],
    ["nul\x00.smd", "nul_.smd"],
    ["unit\x1f.smd", "unit_.smd"],
    ["del\x7f.smd", "del_.smd"],
    ["C:\\models\\body.smd", "C__models_body.smd"],
    ["plain name (1).smd", "plain name (1).smd"],
    ["Mod\u00e8le \u30ad\u30e3\u30ed\u30eb.smd", "Mod\u00e8le \u30ad\u30e3\u30ed\u30eb.smd"],
    // A path from a folder keeps its folders; a part that would climb out
    // of the zip's folder or stand for it is no name.
    ["arms/left/body.smd", "arms/left/body.smd"],
    ["../up.smd", "_/up.smd"],
    ["sub/./x.smd", "sub/_/x.smd"],
  ];
  for (const [name, expected] of cases) assert.equal(zipNames([name])[0], expected, JSON.stringify(name));
});

test("zip names: names taken already, in any letter case or Unicode form, are numbered", () => {
  assert.deepEqual(
    zipNames(["Body.smd", "body.SMD", "BODY.smd", "a:b.smd", "a_b.smd", "Mod\u00e8le.smd", "Mode\u0300le.smd", "noext", "NoExt", ".smd", ".SMD"]),
    ["Body.smd", "body (2).SMD", "BODY (3).smd", "a_b.smd", "a_b (2).smd", "Mod\u00e8le.smd", "Mode\u0300le (2).smd",
      "noext", "NoExt (2)", ".smd", ".SMD (2)"]);
});

test("the zip holds every output whole, over many slices and parts, read by the worker or by the page", async (t) => {
  // More than one part of the zip (4 MiB) of bytes that do not compress,
  // outputs of many slices (1 MiB) that end within one, and the smallest.
  const outputs = [
    ["empty.smd", new Uint8Array(0)],
    ["one.smd", Uint8Array.of(0x41)],
    ["large.smd", noise((6 << 20) + 3, 1)],
    ["exact.smd", noise(2 << 20, 2)],
    ["text.smd", new TextEncoder().encode(" 0 1.000000 2.000000 3.000000 0 0 1 0.5 0.5 1 0 1.000000 \r\n".repeat(40000))],
    ["small.smd", noise(1000, 3)],
  ];
  for (const readsInPage of [false, true]) {
    await t.test(readsInPage ? "read by the page" : "read by the worker", async () => {
      const { request, progress, page } = loadZipWorker({ readsInPage });
      const answer = await request(outputs.map(([name, bytes]) => ({ name, blob: new SyncBlob(bytes) })));
      assert.equal(answer.type, "done", answer.message);
      assert.equal(page.reads, readsInPage ? progress.length : 0, "the page read each slice, or none");
      await checkZip(answer, outputs, progress);
    });
  }
});

async function checkZip(answer, outputs, progress) {
  // Progress rises with every slice read, to the bytes of all outputs.
  const total = outputs.reduce((sum, [, bytes]) => sum + bytes.length, 0);
  assert.ok(progress.length >= 9, `${progress.length} progress messages for 9 slices and more`);
  for (const [i, { done, total: told }] of progress.entries()) {
    assert.equal(told, total);
    assert.ok(done > (i > 0 ? progress[i - 1].done : 0) && done <= total, `progress ${done} after ${progress[i - 1]?.done}`);
  }
  assert.equal(progress.at(-1).done, total);
  assert.ok(answer.blob.size > (8 << 20), `the zip is ${answer.blob.size} bytes: it should span three parts`);
  const files = await unzip(answer.blob);
  assert.deepEqual(Object.keys(files), outputs.map(([name]) => name));
  for (const [name, bytes] of outputs) {
    assert.equal(files[name].length, bytes.length, `${name}: length`);
    assert.ok(Buffer.from(files[name]).equals(Buffer.from(bytes)), `${name}: bytes`);
  }
}

test("a blob that the page cannot read for the zip worker: no zip, and the page is told", async () => {
  const { request } = loadZipWorker({ readsInPage: true });
  const answer = await request([
    { name: "first.smd", blob: new SyncBlob(noise(3 << 20, 4)) },
    { name: "gone.smd", blob: new SyncBlob(noise(3 << 20, 5), { unreadableFrom: 2 << 20 }) },
  ]);
  assert.deepEqual({ ...answer }, { type: "failed", message: "Could not make the zip." });
});

test("the zip refuses too many files or too large a file before any work", async () => {
  const { request } = loadZipWorker();
  const entries = (count, size = 0) => Array.from({ length: count }, (_, i) => ({ name: `${i}.smd`, blob: { size } }));
  // [what, entries, refused]
  const cases = [
    ["one file", entries(1), false],
    ["65,535 files, as many as a zip without zip64 holds", entries(65535), false],
    ["65,536 files", entries(65536), true],
    ["a file of 4 GiB less one byte", entries(1, 0xFFFFFFFF), false],
    ["a file of 4 GiB", entries(1, 0x100000000), true],
    ["a small file beside one of 4 GiB", [...entries(1, 10), ...entries(1, 2 ** 32 + 5)], true],
  ];
  for (const [what, list, refused] of cases) assert.equal(zipTooLarge(list), refused, what);
  // The worker answers a refusal at once: these blobs could not even be read.
  assert.deepEqual({ ...await request(entries(65536)) },
    { type: "failed", message: "Too much for one zip: download the files one by one." });
  assert.deepEqual({ ...await request(entries(2, 2 ** 33)) },
    { type: "failed", message: "Too much for one zip: download the files one by one." });
});

test("a zip that grows past the size limit as it is written is refused, not offered", async () => {
  const entries = [0, 1, 2].map((i) => ({ name: `${i}.smd`, blob: new SyncBlob(noise(100000, 10 + i)) }));
  const reader = new FakeFileReaderSync();
  const read = (blob, start, end) => reader.readAsArrayBuffer(blob.slice(start, end));
  const whole = await packZip(entries, read, { size: 2 ** 40, entries: 10 });
  assert.equal(whole.type, "done");
  const size = whole.blob.size;
  // Every file is below the limit, the zip as a whole is not: the test's
  // limit stands in for the 4 GiB of a zip without zip64 records.
  for (const [limit, expected] of [[size, "done"], [size - 1, "failed"], [150000, "failed"]]) {
    const answer = await packZip(entries, read, { size: limit, entries: 10 });
    assert.equal(answer.type, expected, `a zip of ${size} bytes against a limit of ${limit}`);
    if (expected === "failed") assert.equal(answer.message, "Too much for one zip: download the files one by one.");
    else assert.equal(Object.keys(await unzip(answer.blob)).length, 3);
  }
  // The worker's own limits are those of a zip without zip64 records.
  assert.deepEqual(kZipLimits, { size: 0xFFFFFFFF, entries: 0xFFFF });
});
