// The conversion worker (src/web/workers/convert.js) and the keeper of its
// output (src/web/workers/keeper.js) under Node.js, joined as the page joins
// them, with a stand-in for the WebAssembly converter: it calls
// readInput and writeOutput as the real one does, copies its input to its
// output, and can fail or trap (stop, as WebAssembly does on a fault) where a
// test asks. A module that trapped stays broken, as a real one may. Each
// test runs as in a browser whose workers read files, and as in one whose
// workers cannot, where the page reads for them (src/web/page/reads.js).
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeConvertWorker } from "../../src/web/workers/convert.js";
import { makeKeeper } from "../../src/web/workers/keeper.js";
import { makeSliceReads } from "../../src/web/workers/slices.js";
import { SyncBlob, FakeFileReaderSync, RefusingFileReaderSync, readingPage, noise } from "./stand_ins.mjs";

const MiB = 1 << 20;
const kMessageStopped = "The converter stopped unexpectedly.";
const kMessageReadInput = "Could not read input file.";
const kMessageWriteOutput = "Could not write output file.";

// What the stand-in converter does with a file, by the file's name:
// "trap" traps, "write-fails" returns the write failure (2), each after the
// whole input went through; any other name converts.
function makeConverter(modules) {
  return () => {
    const module = {
      number: modules.length + 1,
      trapped: false,
      heap: new Uint8Array(MiB),
      conversions: 0,
      // What the last pass rewrote: the stand-in rewrites nothing.
      _quorvel_pass_count() {
        return 0;
      },
      // As the worker calls the real one: through ccall, which resolves to
      // the result.
      ccall(name, returnType, argumentTypes, [argument]) {
        return this[`_${name}`](argument);
      },
      async _quorvel_convert(sourceInput) {
        if (this.trapped) throw new Error("RuntimeError: memory access out of bounds");
        this.conversions++;
        const buffer = 4096;
        for (;;) {
          // As platform.js calls them: the module's memory, a place in it,
          // room; a promise means that the bytes are on their way, and the
          // read is made again once it settles.
          // (A promise from the worker's own context.)
          let n = this.readInput(this.heap, buffer, 65536);
          if (typeof n !== "number") {
            await n.catch(() => {});
            n = this.readInput(this.heap, buffer, 65536);
            if (typeof n !== "number") n = -1;
          }
          if (n < 0) return 1;
          if (n === 0) break;
          if (!this.writeOutput(this.heap.subarray(buffer, buffer + n))) return 2;
          // The heap is reused at once, as the converter's buffers are.
          this.heap.fill(0xee, buffer, buffer + n);
        }
        const name = this.currentName;
        if (name === "trap") {
          this.trapped = true;
          throw new Error("RuntimeError: unreachable");
        }
        return name === "write-fails" ? 2 : 0;
      },
    };
    modules.push(module);
    return Promise.resolve(module);
  };
}

// The two workers joined as the page joins them: what the converter marks
// for the keeper is handed to it, moving the buffers that are transferred.
function startWorkers({ readsInPage = false } = {}) {
  const modules = [];
  let converter = null;
  const page = readingPage((message) => converter.onmessage(message));
  const toPage = page.posted;
  const keeper = makeKeeper({ Blob, postMessage: (message) => toPage.push(message) });
  const toKeeper = [];
  const scope = {
    Blob, FileReaderSync: readsInPage ? RefusingFileReaderSync : FakeFileReaderSync, performance,
    postMessage(message, transfer = []) {
      if (!message.forKeeper) {
        page.postMessage(message);
        return;
      }
      toKeeper.push(message);
      keeper.onmessage({ data: structuredClone(message, { transfer }) });
    },
  };
  const reads = makeSliceReads(scope);
  converter = makeConvertWorker(scope, reads, makeConverter(modules));
  assert.equal(reads.readsInPage, readsInPage, "the worker finds out whether it can read");
  let nextId = 1;
  // Converts one file as the page asks for it; returns what reached the page
  // and the keeper for it.
  const convert = async (file) => {
    const id = nextId++;
    // The stand-in converter learns the file's name from here.
    for (const module of modules) module.currentName = file.name;
    converter.onmessage({ data: { id, file, direction: "-hl" } });
    await converter.idle();
    const page = toPage.filter((m) => m.id === id && m.type !== "progress" && m.type !== "counts");
    assert.equal(page.length, 1, `file ${id}: one answer to the page`);
    // A whole output comes with the counts of its pass, a failed one without.
    const counts = toPage.filter((m) => m.id === id && m.type === "counts").length;
    assert.equal(counts, page[0].type === "done" ? 1 : 0, `file ${id}: the counts of its pass`);
    return { id, answer: page[0], keeper: toKeeper.filter((m) => m.id === id) };
  };
  return { convert, modules, page, keeperHolds: keeper.held };
}

// Runs body({readsInPage}) as a subtest for a browser whose workers read,
// and for one whose workers cannot.
async function bothWays(t, body) {
  for (const readsInPage of [false, true]) {
    await t.test(readsInPage ? "the page reads for the worker" : "the worker reads", () => body({ readsInPage }));
  }
}

async function bytesOf(blob) {
  return Buffer.from(await blob.arrayBuffer());
}

test("every output reaches the page whole, whatever its size", (t) => bothWays(t, async (how) => {
  const { convert, page } = startWorkers(how);
  // The output leaves in parts of 8 MiB; the input is read in slices of 8 MiB.
  for (const size of [0, 1, 2, 65535, 65537, 8 * MiB - 1, 8 * MiB, 8 * MiB + 1, 17 * MiB + 5]) {
    const bytes = noise(size, size + 1);
    const { answer } = await convert(new SyncBlob(bytes, { name: "model.smd" }));
    assert.equal(answer.type, "done", `${size} bytes: ${answer.message}`);
    const got = await bytesOf(answer.blob);
    assert.equal(got.length, size, `${size} bytes: length`);
    assert.ok(got.equals(Buffer.from(bytes)), `${size} bytes: bytes`);
    // Each slice of the file asked of the page once; an empty file read once.
    const slices = Math.max(1, Math.ceil(size / (8 * MiB)));
    assert.equal(page.reads, how.readsInPage ? slices : 0, `${size} bytes: reads by the page`);
    page.reads = 0;
  }
}));

test("after the converter traps, the next files get a new one and convert", (t) => bothWays(t, async (how) => {
  const { convert, modules } = startWorkers(how);
  const good = noise(3 * MiB, 5);
  const results = [];
  for (const name of ["first.smd", "trap", "after.smd", "trap", "last.smd"]) {
    results.push((await convert(new SyncBlob(name === "trap" ? noise(9 * MiB, 6) : good, { name }))).answer);
  }
  assert.deepEqual(results.map((r) => r.type === "done" ? "done" : r.message),
    ["done", kMessageStopped, "done", kMessageStopped, "done"]);
  for (const index of [0, 2, 4]) assert.ok((await bytesOf(results[index].blob)).equals(Buffer.from(good)));
  assert.equal(modules.length, 3, "a new module after each trap, and none otherwise");
  assert.deepEqual(modules.map((m) => m.conversions), [2, 2, 1]);
}));

test("a file that fails midway is discarded: the keeper holds none of its parts", (t) => bothWays(t, async (how) => {
  const { convert, keeperHolds } = startWorkers(how);
  // Each fails after more than a part (8 MiB) of its output was handed over.
  const cases = [
    ["trap", new SyncBlob(noise(9 * MiB, 7), { name: "trap" }), kMessageStopped],
    ["a write failure", new SyncBlob(noise(9 * MiB, 8), { name: "write-fails" }), kMessageWriteOutput],
    ["a read failure", new SyncBlob(noise(20 * MiB, 9), { name: "vanishes.smd", unreadableFrom: 12 * MiB }), kMessageReadInput],
  ];
  for (const [what, file, message] of cases) {
    const { id, answer, keeper } = await convert(file);
    assert.equal(answer.type, "failed", what);
    assert.equal(answer.message, message, what);
    assert.ok(keeper.some((m) => m.part), `${what}: some of the output had reached the keeper`);
    assert.ok(!keeper.some((m) => m.finish), `${what}: the output is not finished`);
    assert.deepEqual(keeper.filter((m) => m.discard).map((m) => ({ ...m })), [{ id, discard: true, forKeeper: true }],
      `${what}: discarded`);
    assert.equal(keeperHolds(), 0, `${what}: the keeper let go of every part`);
  }
  // And the worker goes on.
  const after = await convert(new SyncBlob(noise(100, 10), { name: "after.smd" }));
  assert.equal(after.answer.type, "done");
  assert.equal(keeperHolds(), 0);
}));
