// The conversion worker. It converts one file at a time with the WebAssembly
// converter: the file is read in slices (slices.js: at once where the
// browser lets a worker read it, else by the page while the converter
// waits), and the output leaves in parts, handed over without a copy to the keeper worker, which
// turns each into a Blob while the conversion goes on. Neither the input
// nor the output is ever held whole here. The page stops a conversion by
// ending this worker and starting another. A second worker of the same
// kind, without a keeper, finds the flavour of each file as it is listed,
// and a third reads the mesh of a file for the page's view.
//
// In:  {keeper} once: a MessagePort to the keeper worker;
//      {id, file, examine: true}: find the file's flavour;
//      {id, file, direction}: convert it, direction "-hl" (HL1 in),
//      "-source", or "auto": by its flavour, which is found first;
//      {id, file, view: maxTriangles}: read its mesh, if it has at most
//      that many triangles.
// Out: to the page, {id, type: "flavour", flavour, tenNumberLines} with
//      flavour "hl1", "source", "none" (no triangles) or "neither";
//      {id, type: "progress", done, total} as the input is read;
//      {id, type: "counts", direction, rewritten, blended, dropped} when the
//      pass is whole; {id, type: "skipped"} when "auto" found nothing to
//      convert; {id, type: "failed", message} when the file could not be
//      converted; for a view, {id, type: "mesh", flavour, vertexLines,
//      blended, dropped, triangles, tenNumberLines, blocks, nodes} (see
//      readMesh; flavour "neither" with tenNumberLines above 0 for a file of
//      ten-number lines, each vertex on its parent bone), or {id,
//      type: "too-large"}; {type: "read", ...} where the page reads for it
//      (slices.js). To the keeper, {id, part, size} for each part of the
//      output, then {id, finish: true} when it is whole, or {id, discard:
//      true} when it is not.
import { makeGatherer } from "./gather.js";

const kSliceSize = 8 << 20;  // bytes of the file read at a time
const kExamineSliceSize = 256 << 10;  // the same while finding its flavour, which needs little
const kPartSize = 8 << 20;   // bytes of output handed over at a time
const kMessageReadInput = "Could not read input file.";
const kMessageWriteOutput = "Could not write output file.";
const kMessageNoConverter = "This browser cannot run the converter: it needs WebAssembly.";
const kMessageStopped = "The converter stopped unexpectedly.";

const kFlavours = ["hl1", "source", "none", "neither"];

// Hands the file to the converter in slices. A slice that cannot be read or
// comes back short (the file was removed or changed after it was picked, or
// it is a folder) is a read error. A file of no bytes is read whole once:
// a removed file or a folder can show a size of 0, and only a read tells
// them from an empty file. onProgress hears how much of the file the
// converter has taken. Where the page reads the slices, the reader answers
// with a promise until the slice is in, and asks for the next slice as soon
// as it takes one, so that the page reads while the converter works.
function makeReader(reads, file, onProgress, sliceSize = kSliceSize) {
  let position = 0;
  let slice = new Uint8Array(0);
  let used = 0;
  let checkedEmpty = false;
  let coming = null;  // {promise, done, bytes} while the page reads a slice
  // The bytes from start to end, null when they cannot be read, or a promise
  // that settles when they are in.
  const take = (start, end) => {
    if (coming) {
      if (!coming.done) return coming.promise;
      const { bytes } = coming;
      coming = null;
      return bytes;
    }
    let got;
    try {
      got = reads.readSlice(file, start, end);
    } catch (error) {
      return null;
    }
    if (!(got instanceof Promise)) return new Uint8Array(got);
    const read = { done: false, bytes: null };
    read.promise = got.then((bytes) => new Uint8Array(bytes), () => null).then((bytes) => {
      read.bytes = bytes;
      read.done = true;
    });
    coming = read;
    return read.promise;
  };
  return (heap, buffer, capacity) => {
    if (used === slice.length) {
      if (file.size === 0 && !checkedEmpty) {
        const whole = take();
        if (whole instanceof Promise) return whole;
        checkedEmpty = true;
        return whole !== null && whole.length === 0 ? 0 : -1;
      }
      if (position >= file.size) return 0;
      const end = Math.min(file.size, position + sliceSize);
      const got = take(position, end);
      if (got instanceof Promise) return got;
      if (got === null || got.length !== end - position) return -1;
      slice = got;
      used = 0;
      position = end;
      if (reads.readsInPage && position < file.size) take(position, Math.min(file.size, position + sliceSize));
    }
    const n = Math.min(capacity, slice.length - used);
    heap.set(slice.subarray(used, used + n), buffer);
    used += n;
    onProgress(position - (slice.length - used), file.size);
    return n;
  };
}

// Names from the nodes section: UTF-8, or else Windows-1252, as older
// exporters on Windows wrote them.
function nodeName(bytes) {
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch (error) {
    return new TextDecoder("windows-1252").decode(bytes);
  }
}

// The worker in a scope {postMessage, performance}, reading through reads
// (slices.js), with converters from newConverter (converter.js): {onmessage,
// idle()}, idle a promise that settles once every file handed over is done.
export function makeConvertWorker(scope, reads, newConverter) {
  const post = (message, transfer) => scope.postMessage(message, transfer);
  let converter = newConverter();
  let keeper = null;
  let queue = Promise.resolve();

  // Tells the page how much of file id has been read, at most every 50 ms and
  // at the end.
  function reportProgress(id) {
    let reported = 0;
    return (done, total) => {
      const now = scope.performance.now();
      if (now - reported >= 50 || done === total) {
        reported = now;
        post({ id, type: "progress", done, total });
      }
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

  // Runs one call of the module, which may wait for reads
  // (converter/platform.js); a trap (out of memory, say) leaves the module
  // unusable, so the next file gets a new one. Resolves to the call's result, or null after a trap.
  async function call(module, name, argument = 0) {
    try {
      return await module.ccall(name, "number", ["number"], [argument], { async: true });
    } catch (error) {
      converter = newConverter();
      return null;
    }
  }

  // The flavour of the file, read from its start, or a message when it could
  // not be read.
  async function examine(module, id, file) {
    module.readInput = makeReader(reads, file, () => {}, kExamineSliceSize);
    const found = await call(module, "quorvel_find_flavour");
    if (found === null) return { message: kMessageStopped };
    if (found < 0) return { message: kMessageReadInput };
    const flavour = { id, type: "flavour", flavour: kFlavours[found], tenNumberLines: module._quorvel_ten_number_lines() };
    post(flavour);
    return flavour;
  }

  async function convert(module, id, file, direction) {
    if (direction === "auto") {
      const found = await examine(module, id, file);
      if (found.message) {
        post({ id, type: "failed", message: found.message });
        return;
      }
      if (found.flavour !== "hl1" && found.flavour !== "source") {
        post({ id, type: "skipped" });
        return;
      }
      direction = found.flavour === "hl1" ? "-hl" : "-source";
    }
    module.readInput = makeReader(reads, file, reportProgress(id));
    const output = makeSender(id);
    module.writeOutput = (bytes) => {
      try {
        output.write(bytes);
        return true;
      } catch (error) {
        return false;
      }
    };
    const result = await call(module, "quorvel_convert", direction === "-source" ? 1 : 0);
    const message = result === null ? kMessageStopped
      : result === 1 ? kMessageReadInput
      : result === 2 ? kMessageWriteOutput : null;
    if (message === null) {
      post({ id, type: "counts", direction, rewritten: module._quorvel_pass_count(0),
             blended: module._quorvel_pass_count(1), dropped: module._quorvel_pass_count(2) });
      output.finish();
    } else {
      keeper.postMessage({ id, discard: true });
      post({ id, type: "failed", message });
    }
  }

  // The mesh of the file, as the converter reads it: blocks of whole
  // triangles, each {positions, normals, bones, dropped, linkEnds,
  // linkBones, linkWeights} (three floats of position and of normal a vertex,
  // the bone it follows once converted, the weight it loses, and the end of
  // its links among the block's bones and weights of links), their buffers
  // given up to the page; and the nodes, [bone, name] in the order of their
  // lines.
  async function readMesh(module, id, file, maxTriangles) {
    let blocks = [];
    const nodes = [];
    module.takeMeshBlock = (block) => {
      blocks.push({
        positions: block.positions.slice(), normals: block.normals.slice(), bones: block.bones.slice(),
        dropped: block.dropped.slice(), linkEnds: block.linkEnds.slice(), linkBones: block.linkBones.slice(),
        linkWeights: block.linkWeights.slice(),
      });
      return true;
    };
    module.dropMeshBlocks = () => {
      blocks = [];
    };
    module.takeNode = (bone, name) => nodes.push([bone, nodeName(name)]);
    module.readInput = makeReader(reads, file, reportProgress(id));
    const result = await call(module, "quorvel_read_mesh", maxTriangles);
    if (result === 0) {
      const count = (which) => module._quorvel_mesh_count(which);
      const transfer = blocks.flatMap((b) => [b.positions, b.normals, b.bones, b.dropped, b.linkEnds, b.linkBones,
        b.linkWeights].map((array) => array.buffer));
      post({ id, type: "mesh", flavour: kFlavours[count(0)], vertexLines: count(1), blended: count(2),
             dropped: count(3), triangles: count(4), tenNumberLines: count(5), blocks, nodes }, transfer);
    } else if (result === 3) {
      post({ id, type: "too-large" });
    } else {
      post({ id, type: "failed", message: result === 1 ? kMessageReadInput : kMessageStopped });
    }
  }

  return {
    onmessage(event) {
      if (reads.takeReadReply(event.data)) return;
      if (event.data.keeper) {
        keeper = event.data.keeper;
        return;
      }
      const { id, file, direction, examine: examineOnly, view } = event.data;
      queue = queue.then(() => converter).then(
        async (module) => {
          if (view !== undefined) {
            await readMesh(module, id, file, view);
          } else if (examineOnly) {
            const found = await examine(module, id, file);
            if (found.message) post({ id, type: "failed", message: found.message });
          } else {
            await convert(module, id, file, direction);
          }
        },
        () => post({ id, type: "failed", message: kMessageNoConverter }));
    },
    idle: () => queue,
  };
}
