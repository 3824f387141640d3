// The zip of "Download all": packs finished outputs into one zip with
// fflate, entry by entry and slice by slice, so that no output is held whole
// in the zip worker either. Slices are read as slices.js reads them: by the
// page where the browser lets no worker read a Blob.
//
// The worker (zip_worker.js):
// In:  {entries: [{name, blob}]}, names already distinct.
// Out: {type: "read", ...} where the page reads for it (slices.js);
// {type: "progress", done, total} (bytes of the outputs read so far, as
// it goes), then {type: "done", blob} or {type: "failed", message}.
import { Zip, ZipDeflate } from "fflate";
import { makeGatherer } from "./gather.js";

const kSliceSize = 1 << 20;
// fflate writes no zip64 records: sizes and offsets must fit in 32 bits and
// the number of entries in 16. A larger zip would be corrupt, so none is made.
export const kZipLimits = { size: 0xFFFFFFFF, entries: 0xFFFF };
const kMessageTooLarge = "Too much for one zip: download the files one by one.";
const kMessageFailed = "Could not make the zip.";

// The zip is kept as a list of Blob parts: fflate's many small chunks are
// gathered into parts of kPartSize bytes. A Blob copies what it is made
// from, so one gathering buffer serves the whole zip.
const kPartSize = 4 << 20;

// Whether entries are too many, or one is too large, for one zip: decided
// before any work. The zip's total size is checked as it is written.
export function zipTooLarge(entries, limits = kZipLimits) {
  return entries.length > limits.entries || entries.some(({ blob }) => blob.size > limits.size);
}

// Packs entries, reading each slice of a blob with read(blob, start, end),
// which gives an ArrayBuffer or a promise of one, and telling progress(done,
// total) after each slice; resolves to the message for the page.
export async function packZip(entries, read, limits = kZipLimits, progress = () => {}) {
  if (zipTooLarge(entries, limits)) return { type: "failed", message: kMessageTooLarge };
  const parts = [];
  const output = makeGatherer(kPartSize, (part, size) => {
    parts.push(new Blob([part.subarray(0, size)]));
    return part;
  });
  let failure = null;
  let written = 0;
  let done = 0;
  const total = entries.reduce((sum, { blob }) => sum + blob.size, 0);
  const zip = new Zip((error, chunk) => {
    written += chunk ? chunk.length : 0;
    if (error) failure = failure ?? kMessageFailed;
    else if (written > limits.size) failure = kMessageTooLarge;
    else output.write(chunk);
  });
  try {
    for (const { name, blob } of entries) {
      if (failure) break;
      const entry = new ZipDeflate(name, { level: 6 });
      zip.add(entry);
      if (blob.size === 0) entry.push(new Uint8Array(0), true);
      for (let at = 0; at < blob.size && !failure; at += kSliceSize) {
        const end = Math.min(blob.size, at + kSliceSize);
        let bytes = read(blob, at, end);
        if (bytes instanceof Promise) bytes = await bytes;
        entry.push(new Uint8Array(bytes), end === blob.size);
        done += end - at;
        progress(done, total);
      }
    }
    zip.end();
  } catch (error) {
    failure = failure ?? kMessageFailed;
  }
  if (failure) return { type: "failed", message: failure };
  output.finish();
  return { type: "done", blob: new Blob(parts, { type: "application/zip" }) };
}

// The zip worker in a scope {postMessage}, reading through reads
// (slices.js): {onmessage}, whose promise settles once it has answered.
export function makeZipWorker(scope, reads) {
  return {
    onmessage(event) {
      if (reads.takeReadReply(event.data)) return null;
      const progress = (done, total) => scope.postMessage({ type: "progress", done, total });
      return packZip(event.data.entries, reads.readSlice, kZipLimits, progress).then((answer) => scope.postMessage(answer));
    },
  };
}
