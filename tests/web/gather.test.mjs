// The gatherer of output parts (src/web/workers/gather.js), which both the
// converter and the zip worker hand their output through, under Node.js.
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeGatherer } from "../../src/web/workers/gather.js";
import { noise } from "./stand_ins.mjs";

// Writes the pieces through a gatherer of parts of partSize bytes, then
// finishes; returns the parts handed over, copied as they were at hand-over.
function gather(partSize, pieces, { keep = false } = {}) {
  const parts = [];
  const gatherer = makeGatherer(partSize, (part, size) => {
    assert.equal(part.length, partSize, "every part is a whole buffer of partSize bytes");
    parts.push(part.slice(0, size));
    // Either gives up the buffer (a new one comes back) or keeps it.
    return keep ? part : new Uint8Array(partSize);
  });
  for (const piece of pieces) gatherer.write(piece);
  gatherer.finish();
  return parts;
}

const concat = (arrays) => Buffer.concat(arrays.map((a) => Buffer.from(a.buffer, a.byteOffset, a.length)));

test("the gatherer hands over every byte, the last part however short", () => {
  const bytes = noise(40, 7);
  // [total bytes, sizes of the pieces written, part size]
  const cases = [
    [0, [], 8],
    [0, [0, 0], 8],
    [1, [1], 8],
    [2, [2], 8],
    [7, [7], 8],
    [8, [8], 8],
    [9, [9], 8],
    [9, [8, 1], 8],
    [17, [3, 0, 5, 9], 8],
    [40, [40], 8],
    [33, [1, 1, 30, 1], 8],
    [1, [1], 1],
  ];
  for (const keep of [false, true]) {
    for (const [total, sizes, partSize] of cases) {
      let at = 0;
      const pieces = sizes.map((n) => bytes.subarray(at, (at += n)));
      const label = `${total} bytes as [${sizes}], parts of ${partSize}, buffer ${keep ? "kept" : "given up"}`;
      const parts = gather(partSize, pieces, { keep });
      assert.ok(concat(parts).equals(Buffer.from(bytes.subarray(0, total))), label);
      assert.deepEqual(parts.map((p) => p.length),
        Array.from({ length: Math.ceil(total / partSize) }, (_, i) => Math.min(partSize, total - i * partSize)),
        `${label}: full parts, then the rest`);
    }
  }
});

test("the gatherer takes each piece's bytes at once, so the writer may reuse its buffer", () => {
  const parts = [];
  const gatherer = makeGatherer(16, (part, size) => {
    parts.push(part.slice(0, size));
    return new Uint8Array(16);
  });
  const scratch = new Uint8Array(5);
  for (let i = 0; i < 7; i++) {
    scratch.fill(i);
    gatherer.write(scratch);
  }
  scratch.fill(0xff);
  gatherer.finish();
  assert.deepEqual([...concat(parts)], Array.from({ length: 35 }, (_, k) => Math.floor(k / 5)));
});
