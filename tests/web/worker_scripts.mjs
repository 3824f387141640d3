// Runs the page's plain scripts under Node.js, each group joined as
// build_page.mjs joins it, in a context of its own with the browser's
// globals that it needs given as stand-ins. Not a test file itself: node
// --test runs files named *.test.mjs.
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { fileURLToPath } from "node:url";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const webDir = path.join(root, "src/web");

// Runs the files (paths, or names in src/web) as one script in a new context
// whose globals are those given; returns a function that evaluates an
// expression there, which sees the script's top-level names.
export function runScripts(files, globals = {}) {
  const context = vm.createContext({ onmessage: null, ...globals });
  const text = files.map((file) => fs.readFileSync(path.isAbsolute(file) ? file : path.join(webDir, file), "utf8"));
  vm.runInContext(text.join("\n"), context, { filename: files.join("+") });
  return (expression) => vm.runInContext(expression, context);
}

// A Blob, or File, whose bytes can be read at once, as a worker's
// FileReaderSync reads one. slice follows Blob.slice: negative positions
// count from the end, and both are clamped to the bytes there are.
export class SyncBlob {
  constructor(bytes, { name = "file.smd", unreadableFrom = Infinity } = {}) {
    this.bytes = bytes;
    this.name = name;
    this.unreadableFrom = unreadableFrom;  // reads that reach this offset fail
    this.offset = 0;
  }

  get size() {
    return this.bytes.length;
  }

  slice(start = 0, end = this.size) {
    const clamp = (n) => Math.max(0, Math.min(this.size, n < 0 ? this.size + n : n));
    const from = clamp(start);
    const to = Math.max(from, clamp(end));
    const part = new SyncBlob(this.bytes.subarray(from, to), { name: this.name, unreadableFrom: this.unreadableFrom });
    part.offset = this.offset + from;
    return part;
  }

  // As the page reads it (reads.js), a moment later.
  arrayBuffer() {
    return new Promise((resolve, reject) => setImmediate(() => {
      if (this.offset + this.size > this.unreadableFrom) reject(new Error("NotReadableError"));
      else resolve(this.bytes.slice().buffer);
    }));
  }
}

// A worker's FileReaderSync where the browser lets it read: a stand-in blob
// as it is, and the browser's own Blob that a worker makes (slices.js reads
// one of its own at start) as the bytes of its size.
export class FakeFileReaderSync {
  readAsArrayBuffer(blob) {
    if (!(blob instanceof SyncBlob)) return new ArrayBuffer(blob.size);
    if (blob.offset + blob.size > blob.unreadableFrom) throw new Error("NotReadableError");
    return blob.bytes.slice().buffer;
  }
}

// A worker's FileReaderSync where the browser lets no worker read (WebKit
// from disk): every read fails, that of the worker's own Blob too.
export class RefusingFileReaderSync {
  readAsArrayBuffer() {
    throw new Error("NotReadableError");
  }
}

// The page's side of a worker that cannot read (src/web/reads.js): returns
// the postMessage to give the worker's scripts, which answers their reads
// through deliver(message), as a worker's onmessage, and keeps every other
// message in posted. Reads asked for are counted in reads.
export function readingPage(deliver) {
  const answerRead = runScripts(["reads.js"])("answerRead");
  const page = { posted: [], reads: 0 };
  const worker = { postMessage: (message, transfer = []) => deliver({ data: structuredClone(message, { transfer }) }) };
  page.postMessage = (message) => {
    if (message.type === "read") page.reads++;
    if (!answerRead(worker, message)) page.posted.push(message);
  };
  return page;
}

// Bytes that no compressor makes much smaller, the same for the same seed.
export function noise(size, seed = 1) {
  const bytes = new Uint8Array(size);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < size; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    bytes[i] = x & 0xff;
  }
  return bytes;
}
