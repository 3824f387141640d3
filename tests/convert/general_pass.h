// The line pass as the general rewrite alone makes it, line by line: the
// reference the fast path is held to, for input whose lines are all shorter
// than the held prefix.
#pragma once

#include <string>

#include "line_pass.h"
#include "memory_streams.h"

namespace quorvel::testing {

inline bool lines_all_held(const std::string& input) {
    std::size_t from = 0;
    for (std::size_t lf = input.find('\n'); from < input.size(); lf = input.find('\n', from)) {
        std::size_t end = lf == std::string::npos ? input.size() : lf;
        if (end - from >= kLinePrefixSize) return false;
        if (lf == std::string::npos) break;
        from = lf + 1;
    }
    return true;
}

// With counts, also counts what the pass does, each rewritten line weighed
// again by the general rewrite on the side.
inline std::string general_pass(std::string input, InputFormat format, PassCounts* counts = nullptr) {
    std::size_t cut = input.find('\x1a');
    if (cut != std::string::npos) input.resize(cut);
    MemorySink sink;
    OutputStream out = make_output_stream(sink_of(sink));
    MemorySink side_sink;
    OutputStream side = make_output_stream(sink_of(side_sink));
    if (counts != nullptr) *counts = PassCounts{0, 0, 0};
    bool in_triangles = false;
    for (std::size_t at = 0; at < input.size();) {
        std::size_t lf = input.find('\n', at);
        std::size_t end = lf == std::string::npos ? input.size() : lf + 1;
        std::string line = input.substr(at, end - at);
        at = end;
        if (line.size() >= 2 && line[0] == 't' && line[1] == 'r') in_triangles = true;
        Piece piece{line.data(), line.size(), false};
        if (rewrite_vertex_line(format, piece, in_triangles, out)) {
            if (counts != nullptr) {
                DroppedWeight dropped{0, false};
                if (format == InputFormat::Source) {
                    side.used = 0;
                    convert_source_vertex_weighed(piece, in_triangles, side, dropped);
                }
                ++counts->rewritten;
                if (dropped.any) ++counts->blended;
                if (dropped.total > counts->max_dropped) counts->max_dropped = dropped.total;
            }
            continue;
        }
        bool bare_lf = line.back() == '\n' && (line.size() < 2 || line[line.size() - 2] != '\r');
        if (bare_lf) line.insert(line.size() - 1, "\r");
        write_bytes(out, line.data(), line.size());
    }
    flush_output(out);
    return sink.data;
}

}  // namespace quorvel::testing
