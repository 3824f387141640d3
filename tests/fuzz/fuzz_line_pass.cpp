// Fuzz target: the line pass over arbitrary bytes through in-memory streams.
//
// The first byte picks the input flavour and the read size (small reads put
// CR LF pairs across read boundaries); the rest is the file. For every input:
// one line comes out for each line in, a copied line comes out byte for byte
// apart from its line end, a rewritten line, only after the triangles gate,
// has exactly the shape of its output pattern, and the whole output is what
// the general rewrite alone gives line by line, fast path or not; the pass
// that counts writes the same bytes and counts what the general rewrite does.
// The mesh that the page's view reads from the same bytes counts the vertex
// lines, and the weight they lose, as a counting pass in the file's flavour
// does; and the count of the file's vertex lines of its input flavour that
// the page's examiner gives is the lines that the counting pass rewrote. The
// same bytes converted in pieces of random sizes (cut where find_cut finds a
// line end, the sizes drawn from a generator seeded by the input) give the
// whole pass's bytes and counts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "flavour.h"
#include "line_pass.h"
#include "mesh_read.h"
#include "../convert/exact_decimal.h"
#include "../convert/general_pass.h"
#include "../convert/memory_streams.h"
#include "../convert/piece_pass.h"

namespace {

using namespace quorvel;

void check(bool ok) {
    if (!ok) std::abort();
}

// The text as the reading rules give it: CR LF is LF, 0x1A ends it.
std::string read_as_text(std::string_view raw) {
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\x1a') break;
        if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        text += c;
    }
    return text;
}

std::vector<std::string_view> split(std::string_view text, std::string_view end, bool* last_ended) {
    std::vector<std::string_view> lines;
    *last_ended = true;
    while (!text.empty()) {
        std::size_t at = text.find(end);
        if (at == std::string_view::npos) {
            lines.push_back(text);
            *last_ended = false;
            break;
        }
        lines.push_back(text.substr(0, at));
        text.remove_prefix(at + end.size());
    }
    return lines;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An integer as written: optional '-', digits, no leading zero.
bool take_int(std::string_view& s) {
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    std::size_t digits = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == digits || (s[digits] == '0' && i - digits > 1)) return false;
    s.remove_prefix(i);
    return true;
}

// A real as written: optional '-', digits, '.', six digits; or 1.#INF00.
bool take_real(std::string_view& s) {
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    if (s.substr(i).substr(0, 8) == "1.#INF00") {
        s.remove_prefix(i + 8);
        return true;
    }
    std::size_t digits = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == digits || (s[digits] == '0' && i - digits > 1)) return false;
    if (i + 7 > s.size() || s[i] != '.') return false;
    for (std::size_t k = 1; k <= 6; ++k)
        if (!is_digit(s[i + k])) return false;
    s.remove_prefix(i + 7);
    return true;
}

bool take(std::string_view& s, std::string_view lit) {
    if (s.substr(0, lit.size()) != lit) return false;
    s.remove_prefix(lit.size());
    return true;
}

bool has_shape(std::string_view s, const char* pattern) {
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (*p == '\n') break;  // the line end was split off
        bool ok = *p == '%' ? (p[1] == 'd' ? take_int(s) : take_real(s)) : take(s, std::string_view(p, 1));
        if (!ok) return false;
        if (*p == '%') ++p;
    }
    return s.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    InputFormat format = (data[0] & 1) != 0 ? InputFormat::Source : InputFormat::Hl1;
    std::size_t chunk = (data[0] >> 1) == 0 ? 1 << 20 : (data[0] >> 1);
    std::string raw(reinterpret_cast<const char*>(data + 1), size - 1);

    quorvel::testing::MemorySource source;
    source.data = raw;
    source.chunk = chunk;
    quorvel::testing::MemorySink sink;
    InputStream in = make_input_stream(quorvel::testing::source_of(source), kLinePrefixSize);
    OutputStream out = make_output_stream(quorvel::testing::sink_of(sink));
    check(convert_lines(in, out, format) == PassResult::Done);
    check(flush_output(out));
    if (quorvel::testing::lines_all_held(raw)) check(sink.data == quorvel::testing::general_pass(raw, format));

    // The pass that counts writes the same, and counts what the general
    // rewrite alone counts.
    quorvel::testing::MemorySource counted_source;
    counted_source.data = raw;
    counted_source.chunk = chunk;
    quorvel::testing::MemorySink counted_sink;
    InputStream counted_in = make_input_stream(quorvel::testing::source_of(counted_source), kLinePrefixSize);
    OutputStream counted_out = make_output_stream(quorvel::testing::sink_of(counted_sink));
    PassCounts counts{1, 1, 1.0};
    check(convert_lines(counted_in, counted_out, format, counts) == PassResult::Done);
    check(flush_output(counted_out));
    check(counted_sink.data == sink.data);
    if (format == InputFormat::Hl1) check(counts.blended == 0 && counts.max_dropped == 0);
    if (quorvel::testing::lines_all_held(raw)) {
        PassCounts expected;
        quorvel::testing::general_pass(raw, format, &expected);
        check(counts.rewritten == expected.rewritten && counts.blended == expected.blended &&
              counts.max_dropped == expected.max_dropped);
    }

    counted_source.offset = 0;
    InputStream flavour_in = make_input_stream(quorvel::testing::source_of(counted_source), kLinePrefixSize);
    FlavourFound found = find_flavour(flavour_in);
    check(!found.read_failed);
    check((format == InputFormat::Hl1 ? found.hl1_lines : found.source_lines) == counts.rewritten);

    // In pieces: sizes of 1 to 64 bytes, or up to 16 KiB, or past the held
    // prefix, drawn from a generator seeded by the input.
    std::uint64_t seed = 0;
    for (char c : raw) seed = seed * 131 + static_cast<unsigned char>(c);
    quorvel::testing::SplitMix64 rng{seed};
    std::vector<std::size_t> sizes;
    for (std::size_t total = 0; total < raw.size();) {
        std::uint64_t kind = rng.below(8);
        std::size_t piece = 1 + rng.below(kind < 5 ? 64 : kind < 7 ? 16384 : 2 * kLinePrefixSize);
        sizes.push_back(piece);
        total += piece;
    }
    quorvel::testing::Converted pieces =
        quorvel::testing::pass_at_cuts(raw, format, quorvel::testing::find_cuts(raw, sizes));
    check(pieces.result == PassResult::Done);
    check(pieces.written == sink.data);
    check(pieces.counts.rewritten == counts.rewritten && pieces.counts.blended == counts.blended &&
          pieces.counts.max_dropped == counts.max_dropped);

    std::string text = read_as_text(raw);
    bool in_ended, out_ended;
    std::vector<std::string_view> in_lines = split(text, "\n", &in_ended);
    std::vector<std::string_view> out_lines = split(sink.data, "\r\n", &out_ended);
    check(in_lines.size() == out_lines.size());
    const char* pattern = format == InputFormat::Hl1 ? kSourceVertexOut : kHl1VertexOut;
    bool in_triangles = false;
    for (std::size_t i = 0; i < in_lines.size(); ++i) {
        if (in_lines[i].substr(0, 2) == "tr") in_triangles = true;
        bool last = i + 1 == in_lines.size();
        if (out_lines[i] == in_lines[i] && (!last || in_ended == out_ended)) continue;
        // Not a copy: it must be a rewritten line, which always ends in a line end.
        check(in_triangles);
        check(has_shape(out_lines[i], pattern));
        check(!last || out_ended);
    }

    source.offset = 0;
    InputStream mesh_in = make_input_stream(quorvel::testing::source_of(source), kLinePrefixSize);
    MeshBlock block = make_mesh_block();
    MeshCounts mesh;
    MeshSink mesh_sink{nullptr,
                       [](void*, const MeshBlock& b) {
                           std::size_t vertices = 3 * b.triangles;
                           for (std::size_t v = 1; v < vertices; ++v) {
                               check(b.link_ends[v] >= b.link_ends[v - 1] &&
                                     b.link_ends[v] - b.link_ends[v - 1] <= kMaxVertexLinks);
                           }
                           return b.triangles <= kMeshBlockTriangles;
                       },
                       [](void*, std::int32_t, const char*, std::size_t size) { check(size <= kMaxNodeName); },
                       [](void*) {}};
    check(read_mesh(mesh_in, mesh_sink, UINT64_MAX, block, mesh) == MeshResult::Done);
    Flavour flavour = format == InputFormat::Hl1 ? Flavour::Hl1 : Flavour::Source;
    if (mesh.flavour == flavour) {
        source.offset = 0;
        InputStream in2 = make_input_stream(quorvel::testing::source_of(source), kLinePrefixSize);
        quorvel::testing::MemorySink sink2;
        OutputStream out2 = make_output_stream(quorvel::testing::sink_of(sink2));
        PassCounts counts;
        check(convert_lines(in2, out2, format, counts) == PassResult::Done);
        check(mesh.vertex_lines == counts.rewritten && mesh.blended == counts.blended &&
              mesh.max_dropped == counts.max_dropped && 3 * mesh.triangles <= mesh.vertex_lines);
    } else if (mesh.flavour != Flavour::Hl1 && mesh.flavour != Flavour::Source) {
        // Neither: only ten-number lines are drawn.
        check(mesh.vertex_lines == 0 && 3 * mesh.triangles <= mesh.ten_number_lines);
    }
    return 0;
}
