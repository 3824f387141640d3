// The converter as the page's worker calls it: one pass of convert_lines, the
// search for a file's flavour, or the read of its mesh for the page's view,
// over bytes that the worker hands in and takes out through functions of its
// own (platform.js), so that the page's output, and what it says and shows
// of a file, are the console tool's by construction.
#include <cstddef>
#include <cstdint>

#include <vector>

#include "flavour.h"
#include "line_pass.h"
#include "line_pieces.h"
#include "mesh_read.h"

extern "C" {
// Provided by the worker. Places up to capacity bytes of the input at buffer
// and returns their number, 0 at the end of the input, -1 if it cannot be read.
int quorvel_web_read(char* buffer, std::size_t capacity);
// Takes size bytes of output; returns 0 if they could not be kept.
int quorvel_web_write(const char* data, std::size_t size);
// Takes triangles whole triangles of a mesh: three vertices each, with three
// floats of position and of normal, the bone it follows and the weight it
// loses, and the end of its links among the block's links (bones and
// weights); returns 0 to stop the read.
int quorvel_web_mesh_block(const float* positions, const float* normals, const std::int32_t* bones,
                           const float* dropped, const std::uint32_t* link_ends, const std::int32_t* link_bones,
                           const float* link_weights, std::size_t triangles);
// Forgets the blocks taken so far.
void quorvel_web_mesh_drop();
// Takes one bone of the nodes section: its number and size bytes of its name.
void quorvel_web_node(std::int32_t bone, const char* name, std::size_t size);
}

namespace {

long long read_input(void*, char* buffer, std::size_t capacity) {
    return quorvel_web_read(buffer, capacity);
}

bool write_output(void*, const char* data, std::size_t size) {
    return quorvel_web_write(data, size) != 0;
}

quorvel::InputStream make_input() {
    return quorvel::make_input_stream(quorvel::ByteSource{nullptr, read_input}, quorvel::kLinePrefixSize);
}

// What the last pass did, and what the last search found, for the worker to
// read back.
quorvel::PassCounts last_counts{};
// The bytes of a piece of a file, or of the place of a cut, which the worker
// puts here; and what the last look for a cut or for the triangles, and the
// last piece converted, came to.
std::vector<char> piece_bytes;
int last_place_kind = 0;
bool last_piece_end_mark = false;
quorvel::FlavourFound last_flavour{};
quorvel::MeshCounts last_mesh{};

int flavour_code(quorvel::Flavour flavour) {
    switch (flavour) {
        case quorvel::Flavour::Hl1: return 0;
        case quorvel::Flavour::Source: return 1;
        case quorvel::Flavour::NoTriangles: return 2;
        case quorvel::Flavour::Neither: return 3;
        case quorvel::Flavour::Mixed: return 4;
    }
    return 3;
}

bool take_block(void*, const quorvel::MeshBlock& block) {
    return quorvel_web_mesh_block(block.positions.data(), block.normals.data(), block.bones.data(),
                                  block.dropped.data(), block.link_ends.data(), block.link_bones.data(),
                                  block.link_weights.data(), block.triangles) != 0;
}

void drop_blocks(void*) { quorvel_web_mesh_drop(); }

void take_node(void*, std::int32_t bone, const char* name, std::size_t size) { quorvel_web_node(bone, name, size); }

}  // namespace

// Converts the worker's current file: source_input is 0 for -hl (HL1 in) and
// 1 for -source (Source in). Returns 0 when the whole output was handed to
// the worker, 1 after a read failure and 2 after a write failure; the output
// is then incomplete and must not be offered.
extern "C" int quorvel_convert(int source_input) {
    using namespace quorvel;
    InputFormat format = source_input != 0 ? InputFormat::Source : InputFormat::Hl1;
    InputStream in = make_input();
    OutputStream out = make_output_stream(ByteSink{nullptr, write_output});
    last_counts = PassCounts{};
    PassResult result = convert_lines(in, out, format, last_counts);
    if (result == PassResult::Done && !flush_output(out)) result = PassResult::WriteFailed;
    switch (result) {
        case PassResult::Done: return 0;
        case PassResult::ReadFailed: return 1;
        case PassResult::WriteFailed: return 2;
    }
    return 2;
}

// The counts of the last pass: 0 the vertex lines rewritten, 1 the rewritten
// vertices that lost weight on other bones, 2 the most weight one of them
// lost. Doubles, which hold every count a file can give exactly.
extern "C" double quorvel_pass_count(int which) {
    switch (which) {
        case 0: return static_cast<double>(last_counts.rewritten);
        case 1: return static_cast<double>(last_counts.blended);
        case 2: return last_counts.max_dropped;
    }
    return 0;
}

// Finds the flavour of the worker's current file, reading the whole of it: 0
// HL1, 1 Source, 2 no triangles, 3 neither, 4 mixed, -1 when the file could
// not be read.
extern "C" int quorvel_find_flavour() {
    using namespace quorvel;
    InputStream in = make_input();
    last_flavour = find_flavour(in);
    if (last_flavour.read_failed) return -1;
    return flavour_code(last_flavour.flavour);
}

// What the last search counted: 0 the lines that -hl rewrites, 1 those that
// -source rewrites, 2 the lines of the triangles section with exactly ten
// numbers (Source vertex lines without their links).
extern "C" double quorvel_flavour_count(int which) {
    switch (which) {
        case 0: return static_cast<double>(last_flavour.hl1_lines);
        case 1: return static_cast<double>(last_flavour.source_lines);
        case 2: return static_cast<double>(last_flavour.ten_number_lines);
    }
    return 0;
}

// Room in the module's memory for size bytes of a file, where the worker puts
// a piece of it; null when the memory cannot grow so far. The room stays the
// worker's for the next piece.
extern "C" char* quorvel_piece_room(double size) {
    auto wanted = static_cast<std::size_t>(size);
    if (piece_bytes.size() < wanted) {
        piece_bytes = std::vector<char>();  // the old room is let go of first
        piece_bytes.resize(wanted);
    }
    return piece_bytes.data();
}

// Where the file may be cut, from the size bytes of it in the room, which
// begin one byte before the place asked for (find_cut's from is 1): the cut
// within those bytes, and in quorvel_place_kind 0 (a cut), 1 (a 0x1A that
// ends the input there) or 2 (no line end near enough: no cut).
extern "C" double quorvel_find_cut(double size) {
    quorvel::CutSearch found = quorvel::find_cut(piece_bytes.data(), static_cast<std::size_t>(size), 1);
    last_place_kind = found.found == quorvel::CutFound::Cut ? 0 : found.found == quorvel::CutFound::EndMark ? 1 : 2;
    return static_cast<double>(found.at);
}

// Where the line that opens the triangles section begins in the piece of
// size bytes in the room, and in quorvel_place_kind 0 (found), 1 (a 0x1A that
// ends the input first) or 2 (none in the piece).
extern "C" double quorvel_find_triangles(double size) {
    quorvel::TrianglesFound found = quorvel::find_triangles(piece_bytes.data(), static_cast<std::size_t>(size));
    last_place_kind = found.found ? 0 : found.end_mark ? 1 : 2;
    return static_cast<double>(found.at);
}

extern "C" int quorvel_place_kind() { return last_place_kind; }

// How many bytes quorvel_find_cut needs from the place asked for on: a
// place with no line end that near lies in a line that the pass streams.
extern "C" double quorvel_cut_search() { return static_cast<double>(quorvel::kCutSearch); }

// Converts the worker's current input as one piece of a file, read as
// quorvel_convert reads it: after a line that opened the triangles section
// where in_triangles is set; source_input as for quorvel_convert, and the
// same results. quorvel_piece_end_mark then tells whether a 0x1A in it ended
// the input, and quorvel_pass_count what it did.
extern "C" int quorvel_convert_piece(int source_input, int in_triangles) {
    using namespace quorvel;
    InputFormat format = source_input != 0 ? InputFormat::Source : InputFormat::Hl1;
    InputStream in = make_input();
    OutputStream out = make_output_stream(ByteSink{nullptr, write_output});
    last_counts = PassCounts{};
    PassResult result = convert_rest(in, out, format, in_triangles != 0, last_counts);
    if (result == PassResult::Done && !flush_output(out)) result = PassResult::WriteFailed;
    last_piece_end_mark = result == PassResult::Done && in.end_mark;
    switch (result) {
        case PassResult::Done: return 0;
        case PassResult::ReadFailed: return 1;
        case PassResult::WriteFailed: return 2;
    }
    return 2;
}

extern "C" int quorvel_piece_end_mark() { return last_piece_end_mark ? 1 : 0; }

// Reads the mesh of the worker's current file, handing its triangles over a
// block at a time and its nodes as they come. Returns 0 when the whole file
// was read, 1 after a read failure, 2 when the worker refused a block, and 3
// when the file has more than max_triangles triangles (a whole number).
extern "C" int quorvel_read_mesh(double max_triangles) {
    using namespace quorvel;
    static MeshBlock block = make_mesh_block();
    InputStream in = make_input();
    // Past what a uint64 holds (or not a number), no bound.
    std::uint64_t max = max_triangles >= 0 && max_triangles < 1.8e19 ? static_cast<std::uint64_t>(max_triangles)
                                                                      : UINT64_MAX;
    switch (read_mesh(in, MeshSink{nullptr, take_block, take_node, drop_blocks}, max, block, last_mesh)) {
        case MeshResult::Done: return 0;
        case MeshResult::ReadFailed: return 1;
        case MeshResult::Stopped: return 2;
        case MeshResult::TooLarge: return 3;
    }
    return 2;
}

// What the last mesh read found: 0 the flavour (as quorvel_find_flavour
// gives it), 1 the vertex lines that the conversion rewrites, 2 those that
// lose weight, 3 the most weight one loses, 4 the whole triangles, 5 the
// ten-number lines read as vertices of a file of neither flavour.
extern "C" double quorvel_mesh_count(int which) {
    switch (which) {
        case 0: return flavour_code(last_mesh.flavour);
        case 1: return static_cast<double>(last_mesh.vertex_lines);
        case 2: return static_cast<double>(last_mesh.blended);
        case 3: return last_mesh.max_dropped;
        case 4: return static_cast<double>(last_mesh.triangles);
        case 5: return static_cast<double>(last_mesh.ten_number_lines);
    }
    return 0;
}
