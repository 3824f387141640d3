// How the conversion worker (src/web/workers/convert.js, with converter.js)
// starts its converter, with the page's converter built for Node.js
// (QUORVEL_WEB_NODE_CONVERTER) and its module's bytes handed over as the page
// hands them: made at once, never through WebAssembly.instantiate, whose
// promise WPE WebKit 2.38 at times never settles in a worker; and a module
// that cannot be made is refused, not waited for.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { makeConvertWorker } from "../../src/web/workers/convert.js";
import { converterMaker } from "../../src/web/workers/converter.js";
import { makeSliceReads } from "../../src/web/workers/slices.js";
import { SyncBlob, FakeFileReaderSync } from "./stand_ins.mjs";

const converterPath = process.env.QUORVEL_WEB_NODE_CONVERTER;
if (!converterPath) throw new Error("QUORVEL_WEB_NODE_CONVERTER is not set");

let createModule;
let moduleBase64;
before(() => {
  createModule = createRequire(import.meta.url)(path.resolve(converterPath));
  // The Node.js build carries its module as a data: URI.
  const text = fs.readFileSync(converterPath, "utf8");
  moduleBase64 = /"data:application\/octet-stream;base64,([^"]+)"/.exec(text)[1];
});

const kHl1 = "version 1\nnodes\n0 \"root\" -1\nend\ntriangles\nskin\n0 1 2 3 0 0 1 0.5 0.5\nend\n";
const kMessageNoConverter = "This browser cannot run the converter: it needs WebAssembly.";

// The worker given bytes as the module's, in a browser whose
// WebAssembly.instantiate never settles (the loader runs in this realm, so
// it is patched here); answers with what the page heard about a file it
// asked the flavour of, or "no answer" after five seconds.
async function examineWith(base64) {
  const toPage = [];
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = () => new Promise(() => {});
  try {
    const scope = { Blob, FileReaderSync: FakeFileReaderSync, performance, postMessage: (message) => toPage.push(message) };
    // The two builds as the page carries them; the browser takes the first.
    const builds = [
      [base64, (options) => createModule(options)],
      ["", () => Promise.reject(new Error("the plain build is not the one to load"))],
    ];
    const wasm = { validate: () => true, Module: WebAssembly.Module, Instance: WebAssembly.Instance };
    const worker = makeConvertWorker(scope, makeSliceReads(scope), converterMaker(builds, wasm));
    worker.onmessage({ data: { id: 1, file: new SyncBlob(new Uint8Array(Buffer.from(kHl1))), examine: true } });
    let timer;
    const waited = new Promise((resolve) => (timer = setTimeout(() => resolve("no answer"), 5000)));
    const outcome = await Promise.race([worker.idle().then(() => "answered"), waited]);
    clearTimeout(timer);
    return outcome === "answered" ? JSON.parse(JSON.stringify(toPage.filter((m) => m.id === 1 && m.type !== "progress"))) : outcome;
  } finally {
    WebAssembly.instantiate = instantiate;
  }
}

test("the converter starts without WebAssembly.instantiate, and a module that cannot be made is refused", async (t) => {
  const cases = [
    ["the page's module", () => moduleBase64,
      [{ id: 1, type: "flavour", flavour: "hl1", hl1Lines: 1, sourceLines: 0, tenNumberLines: 0 }]],
    ["bytes that are no module", () => btoa("not a module"), [{ id: 1, type: "failed", message: kMessageNoConverter }]],
  ];
  for (const [what, bytes, heard] of cases) {
    await t.test(what, async () => {
      assert.deepEqual(await examineWith(bytes()), heard);
    });
  }
});
