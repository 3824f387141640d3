// The page in each browser engine (engines.mjs), opened from disk and from a
// local static server: every example and real file converted both ways,
// "Download all", Cancel, files that cannot be read, the 3D view of a real
// file, and no connection to anything; every result compared byte for byte with what the console tool
// writes in the same run, and a 100 MB file timed beside it. Results are
// read from the Blobs the page offers (behind each file's download link, and
// the zip that it hands to its download link), through a FileReader in the
// page: the page's own policy refuses fetch() of a blob: URL.
//
// Set from outside, beside what harness.mjs reads:
//   QUORVEL_ENGINE  one of engines.mjs's kEngines; by default
//                   chromium-page-reads (page.test.mjs covers Chromium as it
//                   is)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { unzipSync } from "fflate";
import { launchEngine } from "./engines.mjs";
import * as harness from "./harness.mjs";
import {
  nativeOutput, portedOutput, generated, writeFile, examples, corpusFiles, kHl1Lines, fileUrl, served, cancelAtFirstProgress,
  tryToReach, modelFolder, kFolder, portedOutcome,
} from "./harness.mjs";

const engineName = process.env.QUORVEL_ENGINE ?? "chromium-page-reads";
let engine;
before(async () => {
  engine = await launchEngine(engineName);
  console.log(`engine: ${engineName}, ${engine.version}`);
});
after(() => engine?.close());

const origins = () => [["from disk", fileUrl], ["from a static server", harness.serverUrl]];

// Run in the page: keeps every Blob that the page makes a URL for, by that
// URL, so that a test can read what a download link offers.
function keepBlobs() {
  window.quorvelBlobs = new Map();
  const make = URL.createObjectURL;
  URL.createObjectURL = (blob) => {
    const url = make(blob);
    window.quorvelBlobs.set(url, blob);
    return url;
  };
}

// Opens the page; close() then checks that the console stayed clean and that
// the page asked for nothing but itself, where the driver tells.
async function open(url) {
  const session = await engine.open(url);
  await session.evaluate(keepBlobs);
  const close = async () => {
    const problems = await session.problems();
    const requests = await session.requests();
    await session.close();
    assert.deepEqual(problems, [], "the page reported errors or warnings");
    if (requests !== null) {
      const outside = requests.filter((r) => r !== url && !r.startsWith("blob:") && !r.startsWith("data:"));
      assert.deepEqual(outside, [], "the page made network requests");
    }
  };
  return { ...session, close };
}

const chooseTarget = (session, target) => session.click(`input[name="target"][value="${target}"]`);

// Waits until every listed model file has been examined and the run, if any,
// is over.
const settled = () => document.querySelector("#cancel").disabled &&
  [...document.querySelectorAll("#list li[data-path]")].every((li) =>
    li.dataset.flavour || li.classList.contains("other") || li.classList.contains("failed"));

// What the page shows: its status line, and each listed file's state, class,
// flavour and progress; told when a wait times out.
const shown = () => ({
  status: document.querySelector("#status").textContent,
  cancel: document.querySelector("#cancel").disabled ? "off" : "on",
  files: [...document.querySelectorAll("#list li[data-path]")].map((li) =>
    `${li.querySelector(".state").textContent} [${li.className}] flavour ${li.dataset.flavour ?? "unknown"}, ` +
    `progress ${li.querySelector("progress")?.value}`),
});

async function waitSettled(session, timeout = 60000) {
  try {
    await session.waitFor(settled, null, timeout);
  } catch (error) {
    error.message += `; the page shows ${JSON.stringify(await session.evaluate(shown))}`;
    throw error;
  }
}

// Converts what is listed, toward target where one is given (else the one
// the page chose), once every file has been examined.
async function convertAll(session, timeout = 120000, target = null) {
  await waitSettled(session, timeout);
  if (target) await chooseTarget(session, target);
  await session.click("#convert");
  await waitSettled(session, timeout);
}

const stateOf = (session, index) =>
  session.evaluate((i) => document.querySelectorAll("#list li[data-path] .state")[i].textContent, index);

// The bytes of a Blob the page offers: the result of the listed file at
// index (behind its download link), or with index -1 the last zip it
// offered; null where there is none.
// Read in slices, each through a FileReader, as base64.
async function blobBytes(session, index) {
  const parts = [];
  for (let start = 0; ; start += 8 << 20) {
    const got = await session.evaluate(async ({ index: at, start: from }) => {
      const link = at < 0 ? null : document.querySelectorAll("#list li[data-path]")[at].querySelector("a[download]");
      const blob = at < 0 ? window.quorvelZip : link && window.quorvelBlobs.get(link.href);
      if (!blob) return null;
      // WPE WebKit reads an empty Blob as a URL without its comma.
      if (blob.size === 0) return { size: 0, data: "" };
      const url = await new Promise((resolve, reject) => {
        const reader = new FileReader();
        reader.onload = () => resolve(reader.result);
        reader.onerror = () => reject(reader.error);
        reader.readAsDataURL(blob.slice(from, from + (8 << 20)));
      });
      return { size: blob.size, data: url.slice(url.indexOf(",") + 1) };
    }, { index, start });
    if (got === null) return null;
    parts.push(Buffer.from(got.data, "base64"));
    if (start + (8 << 20) >= got.size) return Buffer.concat(parts);
  }
}

// The resident memory of this test's process and all that it started (the
// driver, the browser and its processes), in bytes.
function treeMemory() {
  const children = new Map();
  const sizes = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
      sizes.set(Number(name), Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${name}/status`, "utf8"))?.[1] ?? 0) * 1024);
    } catch {
      // A process that has just ended holds nothing.
    }
  }
  let total = 0;
  const stack = [process.pid];
  while (stack.length > 0) {
    const pid = stack.pop();
    total += sizes.get(pid) ?? 0;
    stack.push(...(children.get(pid) ?? []));
  }
  return total;
}

test("the browser takes the converter with SIMD, or where it has none (WPE WebKit) the plain one", async () => {
  const session = await open(fileUrl);
  // The modules' bytes, as the page carries them for its worker.
  const takes = await session.evaluate(() => {
    const text = document.getElementById("convert-worker").textContent;
    const bytes = (name) => Uint8Array.from(atob(new RegExp(`\\b${name} ?= ?"([^"]*)"`).exec(text)[1]), (c) => c.charCodeAt(0));
    return { simd: WebAssembly.validate(bytes("kConverterModule")), plain: WebAssembly.validate(bytes("kConverterModulePlain")) };
  });
  console.log(`${engine.version} takes the converter ${takes.simd ? "with SIMD" : "without SIMD"}`);
  assert.deepEqual(takes, { simd: engineName !== "wpe", plain: true });
  await session.close();
});

test("every example and real file ported to each target: the console tool's bytes, or the file as it was", async (t) => {
  const files = [...examples, ...corpusFiles];
  for (const [where, url] of origins()) {
    for (const target of ["source", "hl1"]) {
      await t.test(`to ${target}, ${where}`, async () => {
        const session = await open(url);
        await session.setFiles("#files", files);
        await convertAll(session, 120000, target);
        for (const [index, file] of files.entries()) {
          const got = await blobBytes(session, index);
          assert.ok(got, `${path.basename(file)} was not offered: ${await stateOf(session, index)}`);
          assert.ok(got.equals(portedOutput(file, target)), `${path.basename(file)} differs`);
        }
        await session.close();
      });
    }
  }
});

test("Download all zips every output", async () => {
  const session = await open(harness.serverUrl);
  const files = [
    writeFile("zip/a/Body.smd", `${kHl1Lines}  1 1 2 3 0 0 1 0.5 0.5\nend\n`),
    writeFile("zip/b/Body.smd", `${kHl1Lines}  2 1 2 3 0 0 1 0.5 0.5\nend\n`),
    examples[0],
  ];
  await session.setFiles("#files", files);
  await convertAll(session);
  // The zip that the page offers is kept, and its link not followed.
  await session.evaluate(() => {
    const make = URL.createObjectURL;
    URL.createObjectURL = (blob) => {
      if (blob.type === "application/zip") window.quorvelZip = blob;
      return make(blob);
    };
    const follow = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function click() {
      if (!String(this.download ?? "").endsWith(".zip")) follow.call(this);
    };
  });
  await session.click("#download-all");
  // Asks whether there is a zip, not for it: Firefox's driver gives a Blob
  // back as undefined.
  await session.waitFor(() => window.quorvelZip !== undefined || !document.querySelector("#status").textContent.startsWith("Packing"), null, 60000)
    .catch(() => {});
  const status = await session.evaluate(() => document.querySelector("#status").textContent);
  assert.ok(await session.evaluate(() => window.quorvelZip !== undefined), `no zip: ${status} ${await session.problems()}`);
  const entries = unzipSync(new Uint8Array(await blobBytes(session, -1)));
  assert.deepEqual(Object.keys(entries), ["Body.smd", "Body (2).smd", "hl1_reference.smd"]);
  for (const [index, name] of Object.keys(entries).entries()) {
    assert.ok(Buffer.from(entries[name]).equals(nativeOutput(files[index], "-hl").bytes), `${name} differs`);
  }
  await session.close();
});

// Only Chromium's driver can pick a folder: Firefox's refuses a directory,
// and WebKit's hands it over as one file. There every file of the folder is
// picked on its own, and listed by its name.
test("every file of a model folder comes back, ported to Source, as it was or converted", async () => {
  const folder = modelFolder();
  const session = await open(fileUrl);
  const asFolder = engineName.startsWith("chromium");
  await session.setFiles(asFolder ? "#folder" : "#files", asFolder ? [folder] : kFolder.map(([name]) => path.join(folder, name)));
  await convertAll(session, 120000, "source");
  const listed = await session.evaluate(() => [...document.querySelectorAll("#list li[data-path]")]
    .map((li) => [li.dataset.path, li.dataset.flavour ?? null, li.dataset.outcome]));
  assert.deepEqual(listed, kFolder.map(([name, flavour]) =>
    [asFolder ? name : path.basename(name), flavour ?? null, portedOutcome(flavour, "source")]));
  for (const [index, [name]] of kFolder.entries()) {
    const got = await blobBytes(session, index);
    assert.ok(got && got.equals(portedOutput(path.join(folder, name), "source")), `${name} differs`);
  }
  await session.close();
});

test("Cancel stops a conversion, and what it stopped is not offered", async () => {
  // Two large files: the pieces of the first keep every worker busy, so
  // that the second is still waiting when Cancel comes.
  const file = generated("hl1", 370000, 5);
  const second = generated("hl1", 100000, 11);
  const session = await open(harness.serverUrl);
  await session.setFiles("#files", [file, second]);
  await waitSettled(session);
  // Cancel at the first value of the progress bar between 0 and 1.
  await session.evaluate(cancelAtFirstProgress);
  await session.click("#convert");
  await waitSettled(session);
  for (const index of [0, 1]) {
    assert.equal(await stateOf(session, index), "Cancelled");
    assert.equal(await blobBytes(session, index), null);
  }
  // Converting again converts both from the start.
  await convertAll(session);
  assert.ok((await blobBytes(session, 1)).equals(nativeOutput(second, "-hl").bytes));
  assert.equal(await session.evaluate(() => window.quorvelBlobs.get(document.querySelector("#list li a[download]").href).size),
    nativeOutput(file, "-hl").bytes.length);
  await session.close();
});

test("a file that cannot be read fails alone, and is never offered", async (t) => {
  // Each case spoils the middle file after it was examined.
  const cases = [
    ["removed", `${kHl1Lines}  0 9 9 9 0 0 1 0 0\nend\n`, (file) => fs.rmSync(file)],
    ["removed while empty", "", (file) => fs.rmSync(file)],
  ];
  for (const [what, content, spoil] of cases) {
    await t.test(what, async () => {
      const session = await open(fileUrl);
      const folder = `unreadable_${what.replace(/ /g, "_")}`;
      const good = writeFile(`${folder}/good.smd`, `${kHl1Lines}  0 1 2 3 0 0 1 0 0\nend\n`);
      const bad = writeFile(`${folder}/bad.smd`, content);
      const last = writeFile(`${folder}/last.smd`, `${kHl1Lines}  0 4 5 6 0 0 1 0 0\nend\n`);
      await session.setFiles("#files", [good, bad, last]);
      await waitSettled(session);
      spoil(bad);
      await convertAll(session);
      assert.equal(await stateOf(session, 1), "Could not read input file.");
      assert.equal(await blobBytes(session, 1), null);
      assert.ok((await blobBytes(session, 0)).equals(nativeOutput(good, "-hl").bytes));
      assert.ok((await blobBytes(session, 2)).equals(nativeOutput(last, "-hl").bytes));
      await session.close();
    });
  }
});

// Run in the page: the pixels of the view's canvas that are not its
// background (src/web/view/scene.js), read through a 2D copy.
function drawnPixels() {
  const canvas = document.querySelector("#view-canvas");
  const copy = document.createElement("canvas");
  copy.width = canvas.width;
  copy.height = canvas.height;
  const context = copy.getContext("2d");
  context.drawImage(canvas, 0, 0);
  const bytes = context.getImageData(0, 0, copy.width, copy.height).data;
  let drawn = 0;
  for (let i = 0; i < bytes.length; i += 4) {
    if (Math.abs(bytes[i] - 0x1d) > 3 || Math.abs(bytes[i + 1] - 0x21) > 3 || Math.abs(bytes[i + 2] - 0x27) > 3) drawn++;
  }
  return drawn;
}

test("View draws a real Source file, read as the conversion reads it here", async (t) => {
  const file = corpusFiles.find((f) => path.basename(f).startsWith("src_futaba")) ?? examples[1];
  for (const [where, url] of origins()) {
    await t.test(where, async () => {
      const session = await open(url);
      await session.setFiles("#files", [file]);
      await waitSettled(session);
      await session.click("#list li button.view");
      const viewState = () => ({ state: document.querySelector("#view").dataset.state, message: document.querySelector("#view-message").textContent });
      await session.waitFor(() => document.querySelector("#view").dataset.state !== "reading", null, 120000).catch(async (error) => {
        error.message += `; the view shows ${JSON.stringify(await session.evaluate(viewState))}`;
        throw error;
      });
      const { state, message } = await session.evaluate(viewState);
      // WPE WebKit may have no WebGL, and then says so.
      if (engineName === "wpe" && state === "no-3d") {
        console.log(`${engine.version}, ${where}: ${message}`);
      } else {
        assert.equal(state, "shown", message);
        await session.waitFor(() => Number(document.querySelector("#view").dataset.frames) > 0);
        const drawn = await session.evaluate(drawnPixels);
        assert.ok(drawn > 1000, `${drawn} pixels drawn`);
        assert.match(await session.evaluate(() => document.querySelector(".view-side").textContent), /triangles from [\d,]+ vertex lines/);
      }
      await session.close();
    });
  }
});

test("the page can reach no server: its policy refuses every connection and image", async () => {
  const session = await engine.open(harness.serverUrl);
  const outcome = await session.evaluate(tryToReach, new URL("/probe", harness.serverUrl).href);
  assert.deepEqual(outcome, { fetched: "refused", image: "refused" });
  // The refusals are reported as errors: this page is closed without the
  // usual checks.
  await session.close();
  assert.ok(!served.includes("/probe"), "the server was reached");
  assert.deepEqual(served.filter((url) => url !== "/quorvel.html"), [], "the server was asked for the page alone");
});

test("a 100 MB file: the console tool's bytes, and the time beside the console tool's", async (t) => {
  const inputs = [["-hl", generated("hl1", 370000, 5)], ["-source", generated("source", 300000, 2)]];
  for (const [direction, file] of inputs) {
    await t.test(direction, async () => {
      const session = await open(fileUrl);
      await session.setFiles("#files", [file]);
      await waitSettled(session, 180000);
      await chooseTarget(session, direction === "-hl" ? "source" : "hl1");
      const before = treeMemory();
      let peak = before;
      let sampling = true;
      const sampler = (async () => {
        while (sampling) {
          peak = Math.max(peak, treeMemory());
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
      })();
      try {
        await convertAll(session, 180000);
      } finally {
        // A sampler left running would keep this process alive for good.
        sampling = false;
        await sampler;
      }
      const seconds = Number(await session.evaluate(() => document.querySelector("#list li").dataset.seconds));
      const got = await blobBytes(session, 0);
      const native = [0, 1, 2].map(() => nativeOutput(file, direction));
      assert.ok(got && got.equals(native[0].bytes), "the page's output differs from the console tool's");
      const nativeSeconds = native.map((n) => n.seconds).sort((a, b) => a - b)[1];
      const size = fs.statSync(file).size;
      const rate = (s) => `${(size / 1e6 / s).toFixed(0)} MB/s`;
      console.log(`${engine.version}, ${direction}: ${(size / 1e6).toFixed(1)} MB in, ${(got.length / 1e6).toFixed(1)} MB out; ` +
        `browser ${seconds.toFixed(3)} s (${rate(seconds)}), native ${nativeSeconds.toFixed(3)} s (${rate(nativeSeconds)}); ` +
        `the browser's processes grew by ${((peak - before) / 2 ** 20).toFixed(0)} MiB at most`);
      await session.close();
    });
  }
});
