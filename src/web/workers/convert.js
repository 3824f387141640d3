// The conversion worker. It converts one file, or one piece of a file, at a
// time with the WebAssembly converter: the file is read in slices
// (slices.js: at once where the browser lets a worker read it, else by the
// page while the converter waits), and the output leaves in parts, handed
// over without a copy, through the page, to the keeper worker, which turns
// each into a Blob while the conversion goes on. Neither the input nor the
// output is ever held whole here. The page stops a conversion by ending
// this worker and starting another. Other workers of the same kind examine
// each file as it is listed, and read the mesh of a file for the view.
//
// In:  {id, file, examine: true}: count its vertex lines of each flavour;
//      {id, file, direction}: convert it, direction "-hl" (HL1 in) or
//      "-source";
//      {id, file, view: maxTriangles}: read its mesh, if it has at most
//      that many triangles;
//      {id, file, plan: pieceSize}: where to cut a large file into pieces
//      of about that size (pieces.js);
//      {id, file, direction, piece: {start, end, inTriangles}}: convert
//      that piece of it.
// Out: to the page, {id, type: "flavour", flavour, hl1Lines, sourceLines,
//      tenNumberLines} with flavour "hl1", "source", "mixed", "none" (no
//      triangles), "neither", "empty" or "not-text" (no triangles, and its
//      first block mostly no text);
//      {id, type: "progress", done, total} as the input is read;
//      {id, type: "counts", direction, rewritten, blended, dropped} when the
//      pass is whole (for a piece, also endMark: a 0x1A in it ended the
//      input); {id, type: "plan", pieces}; {id, type: "failed", message}
//      when the file could not be examined or converted; for a view, {id,
//      type: "mesh", flavour, vertexLines, blended, dropped, triangles,
//      tenNumberLines, blocks, nodes} (see readMesh; flavour "neither" with
//      tenNumberLines above 0 for a file of ten-number lines, each vertex on
//      its parent bone), or {id,
//      type: "too-large"}; {type: "read", ...} where the page reads for it
//      (slices.js). For the keeper, which the page hands them to, marked
//      forKeeper: {id, part, size} for each part of the output, then {id,
//      finish: true} when it is whole, or {id, discard: true} when it is
//      not.
import { makeGatherer } from "./gather.js";
import { planPieces } from "./pieces.js";
import { kTextCheckSize, mostlyNotText } from "./text_check.js";

const kSliceSize = 8 << 20;  // bytes of the file read at a time
const kPartSize = 8 << 20;   // bytes of output handed over at a time
const kMessageReadInput = "Could not read input file.";
const kMessageWriteOutput = "Could not write output file.";
const kMessageNoConverter = "This browser cannot run the converter: it needs WebAssembly.";
const kMessageStopped = "The converter stopped unexpectedly.";

const kFlavours = ["hl1", "source", "none", "neither", "mixed"];

// Hands the file to the converter in slices. A slice that cannot be read or
// comes back short (the file was removed or changed after it was picked, or
// it is a folder) is a read error. A file of no bytes is read whole once:
// a removed file or a folder can show a size of 0, and only a read tells
// them from an empty file. onProgress hears how much of the file the
// converter has taken. Where the page reads the slices, the reader answers
// with a promise until the slice is in, and asks for the next slice as soon
// as it takes one, so that the page reads while the converter works. The
// first bytes of the file, as they are (a 0x1A does not end them here), are
// kept in head.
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
  const reader = (heap, buffer, capacity) => {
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
      if (position === 0) reader.head = got.subarray(0, kTextCheckSize);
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
  reader.head = null;
  return reader;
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
  // What goes to the keeper, through the page: the parts' buffers are handed
  // over without a copy all the way.
  const keeper = { postMessage: (message, transfer) => post({ ...message, forKeeper: true }, transfer) };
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

  // The output goes to the keeper in parts of partSize bytes, each buffer
  // given up to it rather than copied.
  function makeSender(id, partSize = kPartSize) {
    const gatherer = makeGatherer(partSize, (part, size) => {
      keeper.postMessage({ id, part: part.buffer, size }, [part.buffer]);
      return new Uint8Array(partSize);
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
  async function call(module, name, ...args) {
    try {
      return await module.ccall(name, "number", args.map(() => "number"), args, { async: true });
    } catch (error) {
      converter = newConverter();
      return null;
    }
  }

  // What the file is, read whole: its vertex lines of each flavour; an
  // empty file, or one without triangles that is not text, says so.
  async function examine(module, id, file) {
    const reader = makeReader(reads, file, reportProgress(id));
    module.readInput = reader;
    const found = await call(module, "quorvel_find_flavour");
    if (found === null) return { message: kMessageStopped };
    if (found < 0) return { message: kMessageReadInput };
    let flavour = kFlavours[found];
    if (flavour === "none" && file.size === 0) flavour = "empty";
    if (flavour === "none" && reader.head && mostlyNotText(reader.head)) flavour = "not-text";
    const count = (which) => module._quorvel_flavour_count(which);
    const examined = { id, type: "flavour", flavour, hl1Lines: count(0), sourceLines: count(1), tenNumberLines: count(2) };
    post(examined);
    return examined;
  }

  // Converts the file, or where range {start, end, inTriangles} is given that
  // piece of it (pieces.js), whose output goes in parts the size of the
  // piece, so that a part is never much larger than what it holds.
  async function convert(module, id, file, direction, range = null) {
    const input = range ? file.slice(range.start, range.end) : file;
    module.readInput = makeReader(reads, input, range ? () => {} : reportProgress(id));
    const output = range ? makeSender(id, Math.min(kPartSize, Math.max(64 << 10, input.size))) : makeSender(id);
    module.writeOutput = (bytes) => {
      try {
        output.write(bytes);
        return true;
      } catch (error) {
        return false;
      }
    };
    const source = direction === "-source" ? 1 : 0;
    const result = range ? await call(module, "quorvel_convert_piece", source, range.inTriangles ? 1 : 0)
      : await call(module, "quorvel_convert", source);
    const message = result === null ? kMessageStopped
      : result === 1 ? kMessageReadInput
      : result === 2 ? kMessageWriteOutput : null;
    if (message === null) {
      post({ id, type: "counts", direction, rewritten: module._quorvel_pass_count(0),
             blended: module._quorvel_pass_count(1), dropped: module._quorvel_pass_count(2),
             ...(range ? { endMark: module._quorvel_piece_end_mark() === 1 } : {}) });
      output.finish();
    } else {
      keeper.postMessage({ id, discard: true });
      post({ id, type: "failed", message });
    }
  }

  // Plans a large file's pieces; the look for cuts and for the triangles
  // makes no call that waits; a trap leaves the module unusable, as in call.
  async function plan(module, id, file, pieceSize) {
    let pieces;
    try {
      pieces = await planPieces(module, reads, file, pieceSize);
    } catch (error) {
      converter = newConverter();
      post({ id, type: "failed", message: kMessageStopped });
      return;
    }
    if (pieces === null) post({ id, type: "failed", message: kMessageReadInput });
    else post({ id, type: "plan", pieces });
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
      const { id, file, direction, examine: examineOnly, view, plan: pieceSize, piece: range } = event.data;
      queue = queue.then(() => converter).then(
        async (module) => {
          if (pieceSize !== undefined) {
            await plan(module, id, file, pieceSize);
          } else if (range !== undefined) {
            await convert(module, id, file, direction, range);
          } else if (view !== undefined) {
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
