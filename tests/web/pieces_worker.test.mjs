// A file converted in pieces by the page's conversion workers
// (src/web/workers/convert.js and pieces.js, with the page's converter built
// for Node.js, QUORVEL_WEB_NODE_CONVERTER): the plan's cuts, each piece
// converted on its own and the outputs joined as the page joins them, up to
// the piece that a 0x1A ended, are the whole conversion's bytes and counts,
// for the examples, the real files, and the places where a cut could go
// wrong: a 0x1A, a line longer than the held prefix, CR LF, a last line
// without LF, the triangles section opening late. Each case is also read
// the way a browser that lets no worker read does, through the page.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { makeConvertWorker } from "../../src/web/workers/convert.js";
import { makeKeeper } from "../../src/web/workers/keeper.js";
import { makeSliceReads } from "../../src/web/workers/slices.js";
import { SyncBlob, FakeFileReaderSync, RefusingFileReaderSync, readingPage, root } from "./stand_ins.mjs";

const converterPath = process.env.QUORVEL_WEB_NODE_CONVERTER;
if (!converterPath) throw new Error("QUORVEL_WEB_NODE_CONVERTER is not set");
const corpus = process.env.QUORVEL_CORPUS;

let createModule;
before(() => {
  createModule = createRequire(import.meta.url)(path.resolve(converterPath));
});

// A conversion worker and its keeper, joined as the page joins them;
// ask(message) resolves to what the page heard of that request.
function startWorker(readsInPage) {
  let worker = null;
  const page = readingPage((message) => worker.onmessage(message));
  const keeper = makeKeeper({ Blob, postMessage: (message) => page.posted.push(message) });
  const scope = {
    Blob, FileReaderSync: readsInPage ? RefusingFileReaderSync : FakeFileReaderSync, performance,
    postMessage(message, transfer = []) {
      if (message.forKeeper) keeper.onmessage({ data: structuredClone(message, { transfer }) });
      else page.postMessage(message);
    },
  };
  worker = makeConvertWorker(scope, makeSliceReads(scope), () => createModule());
  let nextId = 1;
  return async (message) => {
    const id = nextId++;
    worker.onmessage({ data: { id, ...message } });
    await worker.idle();
    // The keeper's answer comes a moment after the worker's last word.
    await new Promise((resolve) => setImmediate(resolve));
    return page.posted.filter((m) => m.id === id && m.type !== "progress");
  };
}

const bytesOf = async (blob) => Buffer.from(await blob.arrayBuffer());

// Converts bytes whole and in pieces of about pieceSize; returns both.
async function bothWays(ask, bytes, direction, pieceSize) {
  const file = new SyncBlob(new Uint8Array(bytes));
  const whole = await ask({ file, direction });
  const wholeCounts = whole.find((m) => m.type === "counts");
  const wholeOutput = await bytesOf(whole.find((m) => m.type === "done").blob);
  const [plan] = await ask({ file, plan: pieceSize });
  assert.equal(plan.type, "plan", plan.message);
  const outputs = [];
  const counts = { rewritten: 0, blended: 0, dropped: 0 };
  for (const piece of plan.pieces) {
    const answers = await ask({ file, direction, piece });
    const got = answers.find((m) => m.type === "counts");
    assert.ok(got, `piece ${JSON.stringify(piece)}: ${answers.map((m) => m.message).join()}`);
    outputs.push(await bytesOf(answers.find((m) => m.type === "done").blob));
    counts.rewritten += got.rewritten;
    counts.blended += got.blended;
    counts.dropped = Math.max(counts.dropped, got.dropped);
    if (got.endMark) break;
  }
  return { whole: { output: wholeOutput, counts: wholeCounts }, pieces: { output: Buffer.concat(outputs), counts }, plan };
}

const head = "version 1\nnodes\n0 \"root\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\nend\n";
const hl1 = (i) => `  0 ${i}.5 -0.25 12 0 0 1 0.125 0.75\n`;
const source = (i) => `0 ${i} 2 3 0 0 1 0.5 0.5 2 4 0.25 7 0.75\r\n`;
const lines = (make, count) => Array.from({ length: count }, (_, i) => make(i)).join("");

test("a file in pieces: the whole conversion's bytes and counts, wherever the cuts fall", async (t) => {
  const real = corpus ? fs.readdirSync(corpus).filter((n) => n.endsWith(".smd")).map((n) => path.join(corpus, n)) : [];
  // [what, bytes]
  const cases = [
    ...["hl1_reference.smd", "source_reference.smd"].map((n) => [n, fs.readFileSync(path.join(root, "examples", n))]),
    ...real.map((f) => [path.basename(f), fs.readFileSync(f)]),
    ["HL1 lines", Buffer.from(`${head}triangles\nskin\n${lines(hl1, 3000)}end\n`)],
    ["Source lines with CR LF", Buffer.from(`${head}triangles\r\nskin\r\n${lines(source, 3000)}end\r\n`)],
    ["a 0x1A in the middle", Buffer.from(`${head}triangles\nskin\n${lines(hl1, 1500)}\x1a${lines(hl1, 1500)}`)],
    ["a 0x1A before the triangles", Buffer.from(`${head}\x1atriangles\n${lines(hl1, 3000)}`)],
    ["lines longer than the held prefix", Buffer.from(`${head}triangles\n${hl1(1).trimEnd()}${" ".repeat(200000)}x\n` +
      `${lines(hl1, 2000)}${"w".repeat(150000)}\n${lines(hl1, 2000)}`)],
    ["the triangles late, and no LF at the end", Buffer.from(`${head}${lines(hl1, 3000)}triangles\n${lines(hl1, 3000).trimEnd()}`)],
    ["no triangles", Buffer.from(`${head}${lines(hl1, 5000)}`)],
  ];
  for (const readsInPage of [false, true]) {
    await t.test(readsInPage ? "the page reads for the worker" : "the worker reads", async () => {
      const ask = startWorker(readsInPage);
      for (const [what, bytes] of cases) {
        for (const direction of ["-hl", "-source"]) {
          for (const pieceSize of [4096, 65536 + 17]) {
            const got = await bothWays(ask, bytes, direction, pieceSize);
            const label = `${what}, ${direction}, pieces of ${pieceSize}`;
            assert.ok(got.pieces.output.equals(got.whole.output), `${label}: the bytes differ`);
            for (const key of ["rewritten", "blended", "dropped"]) {
              assert.equal(got.pieces.counts[key], got.whole.counts[key], `${label}: ${key}`);
            }
          }
        }
      }
    });
  }
});

test("a file cut into many pieces: cuts just past a line end, and never inside a line the pass streams", async () => {
  const ask = startWorker(false);
  const long = `${"x".repeat(200000)}\n`;
  const bytes = Buffer.from(`${head}triangles\n${lines(hl1, 1000)}${long}${lines(hl1, 1000)}`);
  const [plan] = await ask({ file: new SyncBlob(new Uint8Array(bytes)), plan: 4096 });
  assert.ok(plan.pieces.length > 10, `${plan.pieces.length} pieces`);
  const longAt = bytes.indexOf(long);
  for (const [i, { start, end }] of plan.pieces.entries()) {
    assert.ok(start === 0 || bytes[start - 1] === 0x0a, `piece ${i} begins just past a line end`);
    assert.ok(!(start > longAt && start < longAt + long.length), `piece ${i} begins inside the long line`);
    if (i > 0) assert.equal(start, plan.pieces[i - 1].end);
  }
  assert.equal(plan.pieces.at(-1).end, bytes.length);
  // The section opens in the first piece: every later one is inside it.
  assert.deepEqual(plan.pieces.map((p) => p.inTriangles), plan.pieces.map((_, i) => i > 0));
});
