// The conversion worker. It converts one file at a time with the WebAssembly
// converter: the file is read in slices with FileReaderSync, and the output
// leaves in parts, handed over without a copy to the keeper worker, which
// turns each into a Blob while the conversion goes on. Neither the input
// nor the output is ever held whole here. The page stops a conversion by
// ending this worker and starting another.
//
// In:  {keeper} once: a MessagePort to the keeper worker;
//      then {id, file, direction}, direction "-hl" (HL1 in) or "-source".
// Out: to the page, {id, type: "progress", done, total} as the input is
//      read, and {id, type: "failed", message} when the file could not be
//      converted; to the keeper, {id, part, size} for each part of the
//      output, then {id, finish: true} when it is whole, or {id, discard:
//      true} when it is not.
"use strict";

const kSliceSize = 8 << 20;  // bytes of the file read at a time
const kPartSize = 8 << 20;   // bytes of output handed over at a time
const kMessageReadInput = "Could not read input file.";
const kMessageWriteOutput = "Could not write output file.";
const kMessageNoConverter = "This browser cannot run the converter: it needs WebAssembly with SIMD.";
const kMessageStopped = "The converter stopped unexpectedly.";

const reader = new FileReaderSync();
let modulePromise = createQuorvelModule();
let keeper = null;
let queue = Promise.resolve();

// Hands the file to the converter in slices. A slice that cannot be read or
// comes back short (the file was removed or changed after it was picked, or
// it is a folder) is a read error. A file of no bytes is read whole once:
// a removed file or a folder can show a size of 0, and only a read tells
// them from an empty file. onProgress hears how much of the file the
// converter has taken.
function makeReader(file, onProgress) {
  let position = 0;
  let slice = new Uint8Array(0);
  let used = 0;
  let checkedEmpty = false;
  return (heap, buffer, capacity) => {
    if (used === slice.length) {
      if (file.size === 0 && !checkedEmpty) {
        checkedEmpty = true;
        try {
          return reader.readAsArrayBuffer(file).byteLength === 0 ? 0 : -1;
        } catch (error) {
          return -1;
        }
      }
      if (position >= file.size) return 0;
      const end = Math.min(file.size, position + kSliceSize);
      try {
        slice = new Uint8Array(reader.readAsArrayBuffer(file.slice(position, end)));
      } catch (error) {
        return -1;
      }
      if (slice.length !== end - position) return -1;
      used = 0;
      position = end;
    }
    const n = Math.min(capacity, slice.length - used);
    heap.set(slice.subarray(used, used + n), buffer);
    used += n;
    onProgress(position - (slice.length - used), file.size);
    return n;
  };
}

// The output goes to the keeper in parts of kPartSize bytes, each buffer
// given up to it rather than copied.
function makeSender(id) {
  const gatherer = makeGatherer(kPartSize, (part, size) => {
    keeper.postMessage({ id, part: part.buffer, size }, [part.buffer]);
    return new Uint8Array(kPartSize);
  });
  return {
    write: gatherer.write,
    finish() {
      gatherer.finish();
      keeper.postMessage({ id, finish: true });
    },
  };
}

function convert(module, id, file, direction) {
  let reported = 0;
  module.readInput = makeReader(file, (done, total) => {
    const now = performance.now();
    if (now - reported >= 50 || done === total) {
      reported = now;
      postMessage({ id, type: "progress", done, total });
    }
  });
  const output = makeSender(id);
  module.writeOutput = (bytes) => {
    try {
      output.write(bytes);
      return true;
    } catch (error) {
      return false;
    }
  };
  let message = null;
  try {
    const result = module._quorvel_convert(direction === "-source" ? 1 : 0);
    if (result === 1) message = kMessageReadInput;
    if (result === 2) message = kMessageWriteOutput;
  } catch (error) {
    // The module stopped (out of memory, say): the next file gets a new one.
    message = kMessageStopped;
    modulePromise = createQuorvelModule();
  }
  if (message === null) {
    output.finish();
  } else {
    keeper.postMessage({ id, discard: true });
    postMessage({ id, type: "failed", message });
  }
}

onmessage = (event) => {
  if (event.data.keeper) {
    keeper = event.data.keeper;
    return;
  }
  const { id, file, direction } = event.data;
  queue = queue.then(() => modulePromise).then(
    (module) => convert(module, id, file, direction),
    () => postMessage({ id, type: "failed", message: kMessageNoConverter }));
};
