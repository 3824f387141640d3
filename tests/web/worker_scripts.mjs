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
}

export class FakeFileReaderSync {
  readAsArrayBuffer(blob) {
    if (blob.offset + blob.size > blob.unreadableFrom) throw new Error("NotReadableError");
    return blob.bytes.slice().buffer;
  }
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
