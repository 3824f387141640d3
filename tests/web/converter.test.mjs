// The page's converter (src/web/converter/web_convert.cpp with its platform
// layer, src/web/converter/platform.js) built for Node.js, driven through the
// two functions by which the page's worker hands it input and takes its
// output (Module.readInput, Module.writeOutput), here made to fail where a
// test says. A conversion whose output could not all be kept must report it:
// otherwise the page would offer a truncated file as converted.
//
// Set from outside:
//   QUORVEL_WEB_NODE_CONVERTER  the converter built for Node.js
//                               (build-web-tests/quorvel_web_node.js, from
//                               cmake --workflow --preset web-tests)
import { test, before } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { root } from "./stand_ins.mjs";

const converterPath = process.env.QUORVEL_WEB_NODE_CONVERTER;
if (!converterPath) throw new Error("QUORVEL_WEB_NODE_CONVERTER is not set");

// The converter's results, as the worker reads them.
const kDone = 0;
const kReadFailed = 1;
const kWriteFailed = 2;

let module;
before(async () => {
  module = await createRequire(import.meta.url)(path.resolve(converterPath))();
});

// Converts input (a Buffer) with the switch; the write numbered failWrite
// (from 1) is refused, and so is every one after it. Returns the result, the
// bytes kept and the number of writes tried.
function convert(input, direction, { failWrite = Infinity, failReadAt = Infinity } = {}) {
  let position = 0;
  module.readInput = (heap, buffer, capacity) => {
    if (position >= failReadAt) return -1;
    // Uneven pieces, as slices of a file end anywhere.
    const n = Math.min(capacity, input.length - position, 7001);
    heap.set(input.subarray(position, position + n), buffer);
    position += n;
    return n;
  };
  const kept = [];
  let writes = 0;
  module.writeOutput = (bytes) => {
    writes++;
    if (writes >= failWrite) return false;
    kept.push(Buffer.from(bytes));
    return true;
  };
  const result = module._quorvel_convert(direction === "-source" ? 1 : 0);
  return { result, output: Buffer.concat(kept), writes };
}

// An HL1 file of many blocks of output, and the examples, of one block.
function largeHl1() {
  const lines = ["version 1", "nodes", "0 \"root\" -1", "end", "triangles"];
  for (let i = 0; i < 6000; i++) {
    lines.push("skin.bmp", ...[0, 1, 2].map((k) => `  0 ${i}.5 -${k}.25 3.000000 0 0 1 0.${k} 0.5`));
  }
  return Buffer.from(`${lines.join("\n")}\nend\n`);
}

const inputs = () => [
  ["the HL1 example", fs.readFileSync(path.join(root, "examples/hl1_reference.smd")), "-hl"],
  ["the Source example", fs.readFileSync(path.join(root, "examples/source_reference.smd")), "-source"],
  ["a large HL1 file", largeHl1(), "-hl"],
];

test("a write that fails, the final one or any other, is reported and ends the conversion", () => {
  for (const [what, input, direction] of inputs()) {
    const whole = convert(input, direction);
    assert.equal(whole.result, kDone, `${what}: converts`);
    assert.ok(whole.output.length > input.length / 2, `${what}: has output`);
    if (what.startsWith("a large")) assert.ok(whole.writes > 10, `${what}: ${whole.writes} blocks`);
    // The first block, one in the middle, and the last, which the final
    // flush writes (the examples have one block only).
    const blocks = whole.writes;
    const failing = [...new Set([1, Math.ceil(blocks / 2), blocks])];
    for (const failWrite of failing) {
      const got = convert(input, direction, { failWrite });
      const label = `${what}: write ${failWrite} of ${blocks} fails`;
      assert.equal(got.result, kWriteFailed, label);
      assert.equal(got.writes, failWrite, `${label}: nothing is written after it`);
      assert.ok(whole.output.subarray(0, got.output.length).equals(got.output), `${label}: what was kept is the start`);
    }
  }
});

test("a read that fails is reported, however much was converted before it", () => {
  for (const [what, input, direction] of inputs()) {
    for (const failReadAt of [0, Math.floor(input.length / 2), input.length]) {
      const got = convert(input, direction, { failReadAt });
      assert.equal(got.result, kReadFailed, `${what}: the read at ${failReadAt} of ${input.length} fails`);
    }
  }
});

// The same, where the bytes are not there at once, as where the page reads
// the file for its worker: every other read answers with a promise, and the
// converter waits for it (Asyncify) before it reads again. A read that the
// promise says failed, or a promise that rejects, ends it.
async function convertWaiting(input, direction, { failReadAt = Infinity, reject = false } = {}) {
  let position = 0;
  let ready = false;
  module.readInput = (heap, buffer, capacity) => {
    if (!ready) {
      ready = true;
      return new Promise((resolve, refuse) => setImmediate(() => (reject && position >= failReadAt ? refuse() : resolve())));
    }
    ready = false;
    if (position >= failReadAt) return -1;
    const n = Math.min(capacity, input.length - position, 7001);
    heap.set(input.subarray(position, position + n), buffer);
    position += n;
    return n;
  };
  const kept = [];
  module.writeOutput = (bytes) => kept.push(Buffer.from(bytes)) > 0;
  const result = await module.ccall("quorvel_convert", "number", ["number"], [direction === "-source" ? 1 : 0], { async: true });
  return { result, output: Buffer.concat(kept) };
}

test("reads that wait give the same bytes, and a failed one is reported", async () => {
  for (const [what, input, direction] of inputs()) {
    const got = await convertWaiting(input, direction);
    assert.equal(got.result, kDone, what);
    assert.ok(got.output.equals(convert(input, direction).output), `${what}: the bytes of reads at once`);
    for (const reject of [false, true]) {
      const failed = await convertWaiting(input, direction, { failReadAt: Math.floor(input.length / 2), reject });
      assert.equal(failed.result, kReadFailed, `${what}: a read that fails ${reject ? "by rejecting" : "after the wait"}`);
    }
  }
});
