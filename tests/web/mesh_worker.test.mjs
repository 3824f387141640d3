// The mesh that the page's view shows, as the conversion worker reads it
// (src/web/workers/convert.js) with the page's converter built for
// Node.js (QUORVEL_WEB_NODE_CONVERTER): the triangles, each vertex's bone
// once converted and the weight it loses, the nodes' names, the bound on a
// view and a file that cannot be read. Weights and bones here are worked out
// by hand.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { makeConvertWorker } from "../../src/web/workers/convert.js";
import { makeSliceReads } from "../../src/web/workers/slices.js";
import { SyncBlob, FakeFileReaderSync, root } from "./stand_ins.mjs";

const converterPath = process.env.QUORVEL_WEB_NODE_CONVERTER;
if (!converterPath) throw new Error("QUORVEL_WEB_NODE_CONVERTER is not set");

let createModule;
before(() => {
  createModule = createRequire(import.meta.url)(path.resolve(converterPath));
});

// The worker with the real converter; view(bytes, bound) answers with the
// message that reached the page for that file and what it gave up.
function startWorker() {
  const toPage = [];
  const scope = {
    Blob, FileReaderSync: FakeFileReaderSync, performance,
    postMessage: (message, transfer = []) => toPage.push({ message, transfer }),
  };
  // The Node.js build carries its module itself.
  const worker = makeConvertWorker(scope, makeSliceReads(scope), () => createModule());
  let nextId = 1;
  return async (bytes, bound = 1e6, options = {}) => {
    const id = nextId++;
    worker.onmessage({ data: { id, file: new SyncBlob(new Uint8Array(Buffer.from(bytes)), options), view: bound } });
    await worker.idle();
    const answers = toPage.filter(({ message }) => message.id === id && message.type !== "progress");
    assert.equal(answers.length, 1, "one answer");
    return answers[0];
  };
}

// The vertices of a mesh message, one record each, in file order.
function vertices(mesh) {
  return Array.from(mesh.blocks).flatMap((block) => Array.from(block.bones, (bone, v) => ({
    position: Array.from(block.positions.subarray(3 * v, 3 * v + 3)),
    normal: Array.from(block.normals.subarray(3 * v, 3 * v + 3)),
    bone,
    dropped: Number(block.dropped[v].toFixed(6)),
    links: Array.from({ length: block.linkEnds[v] - (v === 0 ? 0 : block.linkEnds[v - 1]) }, (_, k) => {
      const at = (v === 0 ? 0 : block.linkEnds[v - 1]) + k;
      return [block.linkBones[at], Number(block.linkWeights[at].toFixed(6))];
    }),
  })));
}

test("the Source example: each vertex on its heaviest bone, with the weight it loses, and the bones named", async () => {
  const view = startWorker();
  const { message, transfer } = await view(fs.readFileSync(path.join(root, "examples/source_reference.smd")));
  assert.equal(message.type, "mesh", message.message);
  assert.equal(message.flavour, "source");
  assert.deepEqual([message.vertexLines, message.triangles, message.blended], [6, 2, 4]);
  assert.equal(Number(message.dropped.toFixed(6)), 0.6);
  assert.deepEqual(Array.from(message.nodes, ([bone, name]) => [bone, name]), [[0, "root"], [1, "upper_arm"], [2, "forearm"]]);
  const got = vertices(message);
  // The links of the six vertex lines, by hand: the bone kept, the weight lost.
  assert.deepEqual(got.map((v) => [v.bone, v.dropped]), [[1, 0], [1, 0.4], [2, 0.4], [2, 0.3], [2, 0], [0, 0.6]]);
  assert.deepEqual(got[1].position, [-2, 0, 10]);
  // And each vertex's links as its line gives them.
  const lines = fs.readFileSync(path.join(root, "examples/source_reference.smd"), "latin1").split(/\r?\n/)
    .map((line) => line.trim().split(/\s+/)).filter((fields) => fields.length >= 12);
  assert.deepEqual(got.map((v) => v.links), lines.map((fields) => {
    const pairs = [];
    for (let k = 10; k + 1 < fields.length; k += 2) pairs.push([Number(fields[k]), Number(fields[k + 1])]);
    return pairs;
  }));
  assert.deepEqual(got[3].normal.map((n) => Number(n.toFixed(6))), [-0.707107, 0.707107, 0]);
  // Every buffer is given up to the page, none copied.
  const buffers = message.blocks.flatMap((b) => [b.positions, b.normals, b.bones, b.dropped, b.linkEnds, b.linkBones, b.linkWeights]
    .map((array) => array.buffer));
  assert.equal(new Set(buffers).size, 7 * message.blocks.length);
  assert.deepEqual(new Set(transfer), new Set(buffers));
});

test("an HL1 file: each vertex on its own bone, losing nothing; names in UTF-8 or Windows-1252", async () => {
  const view = startWorker();
  const text = (name) => Buffer.concat([
    Buffer.from('version 1\nnodes\n0 "root" -1\n1 "'), name, Buffer.from('" 0\nend\ntriangles\nmat\n'),
    Buffer.from("1 0 0 0 0 0 1 0 0\n0 1 0 0 0 0 1 0 0\n1 0 1 0 0 0 1 0 0\n"),
  ]);
  for (const [what, name, expected] of [
    ["UTF-8", Buffer.from("\u00e9paule", "utf8"), "\u00e9paule"],
    ["Windows-1252", Buffer.from([0xe9, 0x70, 0x61, 0x75, 0x6c, 0x65]), "\u00e9paule"],
  ]) {
    const { message } = await view(text(name));
    assert.equal(message.flavour, "hl1", what);
    assert.deepEqual(Array.from(message.nodes, ([bone, name]) => [bone, name]), [[0, "root"], [1, expected]], what);
    assert.deepEqual(vertices(message).map((v) => [v.bone, v.dropped]), [[1, 0], [0, 0], [1, 0]], what);
  }
});

test("ten-number lines: each vertex on its parent bone, no weights; dropped when a Source line decides after a block of them", async () => {
  const view = startWorker();
  const ten = (bone, x) => `${bone} ${x} 0 0 0 0 1 0 0 0\n`;
  const body = (n) => Array.from({ length: n }, (_, t) => `mat\n${ten(t % 7, t)}${ten(t % 7, t)}${ten(t % 7 + 1, t)}`).join("");
  const { message } = await view(`version 1\ntriangles\n${body(9000)}end\n`);
  assert.equal(message.type, "mesh");
  assert.deepEqual([message.flavour, message.triangles, message.tenNumberLines, message.vertexLines, message.blended], ["neither", 9000, 27000, 0, 0]);
  const got = vertices(message);
  assert.deepEqual(got.slice(3, 6).map((v) => [v.bone, v.dropped, v.links.length, v.position[0]]), [[1, 0, 0, 1], [1, 0, 0, 1], [2, 0, 0, 1]]);
  // 9,000 triangles are more than a block: those handed over are dropped too.
  const decided = await view(`version 1\ntriangles\n${body(9000)}mat\n${"0 5 0 0 0 0 1 0 0 1 3 1\n".repeat(3)}end\n`);
  assert.deepEqual([decided.message.flavour, decided.message.triangles, decided.message.tenNumberLines], ["source", 1, 0]);
  assert.deepEqual(vertices(decided.message).map((v) => [v.bone, v.links]), [[3, [[3, 1]]], [3, [[3, 1]]], [3, [[3, 1]]]]);
});

// An HL1 file of n triangles.
function triangles(n) {
  const lines = ["version 1", "triangles"];
  for (let t = 0; t < n; t++) lines.push("mat", `0 ${t} 0 0 0 0 1 0 0`, `1 ${t} 1 0 0 0 1 0 0`, `2 ${t} 0 1 0 0 1 0 0`);
  return `${lines.join("\n")}\n`;
}

test("a mesh of many blocks arrives whole and in order; one past the bound is too large to view", async () => {
  const view = startWorker();
  const n = 20000;
  const { message } = await view(triangles(n));
  assert.equal(message.triangles, n);
  assert.ok(message.blocks.length > 1, "more than one block");
  const got = vertices(message);
  assert.equal(got.length, 3 * n);
  for (const t of [0, 8191, 8192, n - 1]) assert.deepEqual(got[3 * t + 1].position, [t, 1, 0]);
  assert.equal((await view(triangles(10), 10)).message.type, "mesh");
  assert.equal((await view(triangles(11), 10)).message.type, "too-large");
  // And the worker goes on.
  assert.equal((await view(triangles(3))).message.triangles, 3);
});

test("a file that cannot be read is reported, and the worker goes on", async () => {
  const view = startWorker();
  const bytes = triangles(100000);
  const { message } = await view(bytes, 1e6, { unreadableFrom: bytes.length >> 1 });
  assert.deepEqual({ ...message, id: 0 }, { id: 0, type: "failed", message: "Could not read input file." });
  assert.equal((await view(triangles(2))).message.triangles, 2);
});
