// Stand-ins for what the page's modules meet in a browser, for the tests
// that import those modules under Node.js: files and blobs that a worker
// reads at once, a worker's FileReaderSync that reads them or refuses every
// read, and the page's side of a worker that cannot read. Not a test file
// itself: node --test runs files named *.test.mjs.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { answerRead } from "../../src/web/page/reads.js";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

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

// The page's side of a worker that cannot read (src/web/page/reads.js):
// returns the postMessage to give the worker's modules, which answers their
// reads through deliver(message), as a worker's onmessage, and keeps every
// other message in posted. Reads asked for are counted in reads.
export function readingPage(deliver) {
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
