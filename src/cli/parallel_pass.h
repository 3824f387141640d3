// The pass over one file on every core: this thread reads the input in
// pieces cut at line ends and writes the converted pieces in order, while
// worker threads convert them.
#pragma once

#include "line_pass.h"
#include "platform.h"

namespace quorvel {

// Input bytes of one piece, at most.
constexpr std::size_t kPieceSize = 256 * 1024;

// Converted bytes of a piece held before they must wait for the pieces before
// it to be written: the output of a typical piece fits, so that a worker
// seldom waits (HL1 to Source grows a file by about a fifth).
constexpr std::size_t kPieceOutput = kPieceSize + kPieceSize / 2;

// Converts the input file into the output file with at most workers threads
// besides this one. An input of at most one piece, one that cannot be cut (a
// line longer than a piece), or a run where no thread starts gets the single
// pass, from where the cutting stopped on. Reads and writes happen on this
// thread alone and stop at the first that fails. Leaves both files open.
PassResult convert_in_pieces(FileHandle input, FileHandle output, InputFormat format, unsigned workers);

}  // namespace quorvel
