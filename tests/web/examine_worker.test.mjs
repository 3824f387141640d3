// What the page's examiner says a file is (src/web/workers/convert.js with
// the page's converter built for Node.js, QUORVEL_WEB_NODE_CONVERTER): its
// vertex lines of each flavour counted over the whole file, a file that
// holds both "mixed", and files that are empty or no text told as such, by
// the first block of their bytes as they are (src/web/workers/text_check.js).
import { test, before } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { makeConvertWorker } from "../../src/web/workers/convert.js";
import { makeSliceReads } from "../../src/web/workers/slices.js";
import { mostlyNotText } from "../../src/web/workers/text_check.js";
import { SyncBlob, FakeFileReaderSync, noise, root } from "./stand_ins.mjs";

const converterPath = process.env.QUORVEL_WEB_NODE_CONVERTER;
if (!converterPath) throw new Error("QUORVEL_WEB_NODE_CONVERTER is not set");

let createModule;
before(() => {
  createModule = createRequire(import.meta.url)(path.resolve(converterPath));
});

// The worker with the real converter; examine(bytes) answers with what it
// told the page of that file, progress aside.
function startExaminer() {
  const toPage = [];
  const scope = { Blob, FileReaderSync: FakeFileReaderSync, performance, postMessage: (message) => toPage.push(message) };
  const worker = makeConvertWorker(scope, makeSliceReads(scope), () => createModule());
  let nextId = 1;
  return async (bytes, options = {}) => {
    const id = nextId++;
    worker.onmessage({ data: { id, file: new SyncBlob(new Uint8Array(bytes), options), examine: true } });
    await worker.idle();
    const answers = toPage.filter((m) => m.id === id && m.type !== "progress");
    assert.equal(answers.length, 1, "one answer");
    const { type, message, ...found } = answers[0];
    return type === "flavour" ? (({ id: _, ...rest }) => rest)(found) : { failed: message };
  };
}

const hl1Line = "0 1.5 -0.25 12 0 0 1 0.125 0.75\n";
const sourceLine = "0 1.5 -0.25 12 0 0 1 0.125 0.75 2 4 0.25 7 0.75\n";
const tenLine = "0 1.5 -0.25 12 0 0 1 0.125 0.75 0\n";
const head = "version 1\nnodes\n0 \"root\" -1\nend\ntriangles\nskin.bmp\n";
const text = (s) => Buffer.from(s, "latin1");
const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.from(noise(84495, 3))]);

test("the examiner counts each flavour's vertex lines over the whole file, and tells empty and binary files", async () => {
  const examine = startExaminer();
  const example = (name) => fs.readFileSync(path.join(root, "examples", name));
  // [what, bytes, what it says]
  const cases = [
    ["an HL1 file", example("hl1_reference.smd"), { flavour: "hl1", hl1Lines: 6, sourceLines: 0, tenNumberLines: 0 }],
    ["a Source file", example("source_reference.smd"), { flavour: "source", hl1Lines: 0, sourceLines: 6, tenNumberLines: 0 }],
    ["Source lines after a thousand HL1 ones: decided by the whole file, not the first line",
      text(head + hl1Line.repeat(1000) + sourceLine.repeat(3) + "end\n"),
      { flavour: "mixed", hl1Lines: 1000, sourceLines: 3, tenNumberLines: 0 }],
    ["ten-number lines", text(head + tenLine.repeat(4)), { flavour: "neither", hl1Lines: 0, sourceLines: 0, tenNumberLines: 4 }],
    ["an animation", text("version 1\nnodes\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\nend\n"),
      { flavour: "none", hl1Lines: 0, sourceLines: 0, tenNumberLines: 0 }],
    ["a text file with Windows-1252 names and no triangles", text("version 1\nnodes\n0 \"t\xeate\" -1\n1 \"\xe9paule\" 0\nend\n"),
      { flavour: "none", hl1Lines: 0, sourceLines: 0, tenNumberLines: 0 }],
    ["an empty file", Buffer.alloc(0), { flavour: "empty", hl1Lines: 0, sourceLines: 0, tenNumberLines: 0 }],
    ["random bytes", Buffer.from(noise(20000, 1)), { flavour: "not-text", hl1Lines: 0, sourceLines: 0, tenNumberLines: 0 }],
    // Its 0x1A ends the text at the seventh byte: the bytes as they are tell.
    ["a PNG", png, { flavour: "not-text", hl1Lines: 0, sourceLines: 0, tenNumberLines: 0 }],
    ["a model whose bytes are mostly no text still is a model",
      Buffer.concat([text(head + hl1Line), Buffer.from(noise(20000, 2).map((b) => (b === 0x1a ? 0 : b)))]),
      { flavour: "hl1", hl1Lines: 1, sourceLines: 0, tenNumberLines: 0 }],
  ];
  for (const [what, bytes, says] of cases) assert.deepEqual(await examine(bytes), says, what);
  // A file that cannot be read to its end is no file of known flavour.
  assert.deepEqual(await examine(text(head + hl1Line.repeat(100000)), { unreadableFrom: 2 << 20 }),
    { failed: "Could not read input file." });
});

test("mostly no text: more than half of the bytes are control bytes or no UTF-8", () => {
  const bytes = (...parts) => Uint8Array.from(parts.flat());
  const ascii = (s) => [...Buffer.from(s, "latin1")];
  // [what, bytes, mostly no text]
  const cases = [
    ["plain text with every line end", bytes(ascii("a b\tc\r\nd\ve\ff\n\x1a")), false],
    ["UTF-8 letters", bytes([...Buffer.from("\u30ad\u30e3\u30ed\u30eb \u00e9\u00e8 \ud83d\ude42")]), false],
    ["half NULs: not more than half", bytes(ascii("ab"), [0, 0]), false],
    ["more than half NULs", bytes(ascii("ab"), [0, 0, 0]), true],
    ["control bytes", bytes([1, 2, 3, 4, 5, 6, 7, 8, 14, 31, 127], ascii("abc")), true],
    ["bytes that are no UTF-8", bytes([0xff, 0xfe, 0xc0, 0x80, 0xe0, 0x41], ascii("a")), true],
    ["nothing", bytes(), false],
  ];
  for (const [what, given, notText] of cases) assert.equal(mostlyNotText(given), notText, what);
});
