// The whole pass and the pass in pieces over an input held in memory, for the
// tests and the fuzz target that hold the two to the same bytes and counts.
#pragma once

#include <string>
#include <vector>

#include "line_pieces.h"
#include "memory_streams.h"

namespace quorvel::testing {

struct Converted {
    PassResult result;
    std::string written;
    PassCounts counts;
};

// The whole pass, counting.
inline Converted whole_pass(const std::string& input, InputFormat format) {
    MemorySource source;
    source.data = input;
    MemorySink sink;
    InputStream in = make_input_stream(source_of(source), kLinePrefixSize);
    OutputStream out = make_output_stream(sink_of(sink));
    Converted o{PassResult::Done, "", PassCounts{0, 0, 0}};
    o.result = convert_lines(in, out, format, o.counts);
    if (o.result == PassResult::Done && !flush_output(out)) o.result = PassResult::WriteFailed;
    o.written = sink.data;
    return o;
}

// The pass in pieces cut at cuts (ascending places just past an LF), as a
// caller that holds the input does it: the gate looked for in each piece in
// order until found, every piece converted on its own, its output flushed
// before the next, with one stream used again and again, the outputs joined
// and the counts added up to the first piece that ends at a 0x1A.
inline Converted pass_at_cuts(const std::string& input, InputFormat format, const std::vector<std::size_t>& cuts) {
    Converted o{PassResult::Done, "", PassCounts{0, 0, 0}};
    InputStream stream = make_piece_stream();
    MemorySink sink;
    OutputStream out = make_output_stream(sink_of(sink));
    bool gate_open = false;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        std::size_t end = i < cuts.size() ? cuts[i] : input.size();
        const char* bytes = input.data() + begin;
        std::size_t size = end - begin;
        bool in_triangles = gate_open;
        if (!gate_open) gate_open = find_triangles(bytes, size).found;
        sink.data.clear();
        PassCounts counts{7, 7, 7.0};  // set to zero by the call
        PieceResult r = convert_piece(stream, bytes, size, in_triangles, format, out, counts);
        if (r.result == PassResult::Done && !flush_output(out)) r.result = PassResult::WriteFailed;
        if (r.result != PassResult::Done) o.result = r.result;
        o.written += sink.data;
        add_counts(o.counts, counts);
        if (r.end_mark) break;
        begin = end;
    }
    return o;
}

// Cuts found with find_cut from the bytes at each wished place: piece sizes
// taken in turn from sizes, the rest of the input one piece once they run out.
// A place with no cut near it is passed over; a 0x1A ends the cutting.
inline std::vector<std::size_t> find_cuts(const std::string& input, const std::vector<std::size_t>& sizes) {
    std::vector<std::size_t> cuts;
    std::size_t at = 0;
    for (std::size_t size : sizes) {
        std::size_t wished = at + (size == 0 ? 1 : size);
        if (wished >= input.size()) break;
        CutSearch found = find_cut(input.data(), input.size(), wished);
        if (found.found == CutFound::EndMark) break;
        if (found.found == CutFound::Cut) {
            if (found.at == input.size()) break;
            cuts.push_back(found.at);
        }
        at = found.at;
    }
    return cuts;
}

// Every place just past an LF.
inline std::vector<std::size_t> line_ends(const std::string& input) {
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '\n' && i + 1 < input.size()) ends.push_back(i + 1);
    }
    return ends;
}

}  // namespace quorvel::testing
