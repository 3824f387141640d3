// A large file converted in pieces, several workers at once: the pieces are
// cut where the conversion library says a file may be cut (just past a line
// end, and never inside a line that the pass streams), each is converted on
// its own as a file of its own (convert.js), told whether the triangles
// section opened before it, and the outputs joined in order are the whole
// pass's output, byte for byte. A 0x1A ends the input: the piece that holds
// the first one stops there, and the page drops every later piece.

// The bytes of file from start to end, as the worker may read them (at once,
// or through the page); null when they cannot be read, or come back short.
export async function readBytes(reads, file, start, end) {
  try {
    let got = reads.readSlice(file, start, end);
    if (got instanceof Promise) got = await got;
    return got.byteLength === end - start ? new Uint8Array(got) : null;
  } catch (error) {
    return null;
  }
}

// Puts bytes in the module's room for a piece; false where it has no room.
function place(module, bytes) {
  const at = module._quorvel_piece_room(bytes.length);
  if (at === 0 && bytes.length > 0) return false;
  module.HEAPU8.set(bytes, at);
  return true;
}

// Where to cut file into pieces of about pieceSize bytes, and whether the
// triangles section opened before each: [{start, end, inTriangles}], or
// null when the file could not be read or held.
export async function planPieces(module, reads, file, pieceSize) {
  const search = module._quorvel_cut_search();
  const cuts = [0];
  let from = pieceSize;
  while (from < file.size) {
    const bytes = await readBytes(reads, file, from - 1, Math.min(file.size, from - 1 + search));
    if (!bytes || !place(module, bytes)) return null;
    const at = module._quorvel_find_cut(bytes.length);
    const kind = module._quorvel_place_kind();
    if (kind === 1) break;  // a 0x1A ends the input: the last piece holds it
    // A cut at the very end would leave an empty last piece.
    if (kind === 0 && from - 1 + at < file.size) cuts.push(from - 1 + at);
    // With no line end near, the piece goes on to the next place.
    from = (kind === 0 ? from - 1 + at : from) + pieceSize;
  }
  const pieces = cuts.map((start, i) => ({ start, end: cuts[i + 1] ?? file.size, inTriangles: false }));
  // The pieces after the one whose line opens the triangles section are
  // converted inside it; a 0x1A before any such line ends the file.
  for (const [i, piece] of pieces.entries()) {
    const bytes = await readBytes(reads, file, piece.start, piece.end);
    if (!bytes || !place(module, bytes)) return null;
    module._quorvel_find_triangles(bytes.length);
    const kind = module._quorvel_place_kind();
    if (kind === 0) {
      for (const later of pieces.slice(i + 1)) later.inTriangles = true;
      break;
    }
    if (kind === 1) return pieces.slice(0, i + 1);
  }
  return pieces;
}
