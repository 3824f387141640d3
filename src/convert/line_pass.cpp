#include "line_pass.h"

#include <cstring>

#include "field_marks.h"
#include "vertex_fast.h"

namespace quorvel {
namespace {

// Copies raw input that ends at its LF, if it has one, with that LF as CR LF:
// a CR already before it is the CR of the pair (prev_cr tells whether the
// byte before text, on the same line, was a CR).
void copy_line_text(OutputStream& out, const char* text, std::size_t size, bool prev_cr) {
    if (size == 0 || text[size - 1] != '\n') {
        write_bytes(out, text, size);
        return;
    }
    bool cr_before = size >= 2 ? text[size - 2] == '\r' : prev_cr;
    if (cr_before) {
        write_bytes(out, text, size);
    } else {
        write_bytes(out, text, size - 1);
        write_bytes(out, "\r\n", 2);
    }
}

// Counts one rewritten vertex line.
void count_vertex(PassCounts& counts, const DroppedWeight& dropped) {
    ++counts.rewritten;
    if (dropped.any) ++counts.blended;
    if (dropped.total > counts.max_dropped) counts.max_dropped = dropped.total;
}

// The pass is made twice over: with kCount it counts into counts, without
// it counts is not touched and costs nothing (the console's pass).
template <bool kCount>
bool rewrite_line(InputFormat format, Piece piece, bool in_triangles, OutputStream& out, PassCounts& counts) {
    if constexpr (kCount) {
        DroppedWeight dropped{0, false};
        bool rewritten = format == InputFormat::Hl1 ? convert_hl1_vertex(piece, in_triangles, out)
                                                    : convert_source_vertex_weighed(piece, in_triangles, out, dropped);
        if (rewritten) count_vertex(counts, dropped);
        return rewritten;
    } else {
        return rewrite_vertex_line(format, piece, in_triangles, out);
    }
}

template <bool kCount>
FastLine fast_line(InputFormat format, const char* text, std::size_t begin, std::size_t end, const FieldMarks& marks,
                   OutputStream& out, PassCounts& counts) {
    if constexpr (kCount) {
        DroppedWeight dropped{0, false};
        FastLine result = format == InputFormat::Hl1
                              ? fast_hl1_vertex(text, begin, end, marks, out)
                              : fast_source_vertex_weighed(text, begin, end, marks, out, dropped);
        if (result == FastLine::Rewritten) count_vertex(counts, dropped);
        return result;
    } else {
        return format == InputFormat::Hl1 ? fast_hl1_vertex(text, begin, end, marks, out)
                                          : fast_source_vertex(text, begin, end, marks, out);
    }
}

// Gates, offers and, unless it was rewritten, copies one line (or the held
// prefix of a long one). The piece holds raw input: a CR before its LF is a
// blank to the scan, as the line end is. Returns whether it was rewritten.
template <bool kCount>
bool pass_line(Piece piece, InputFormat format, bool& in_triangles, OutputStream& out, PassCounts& counts) {
    if (opens_triangles(piece.text, piece.size)) in_triangles = true;
    if (rewrite_line<kCount>(format, piece, in_triangles, out, counts)) return true;
    copy_line_text(out, piece.text, piece.size, false);
    return false;
}

// The marks of the unread input, made when the fast path first needs them
// after each read.
struct Marks {
    FieldMarks fields;
    bool current;
};

// Passes the whole lines at the start of the unread input, inside the
// triangles section: each with the fast path, or where that cannot decide,
// with the general one. Stops before the first line that is not whole in the
// buffer or that is too long to be held, or once a write has failed.
template <bool kCount>
void pass_whole_lines(InputStream& in, InputFormat format, Marks& marks, OutputStream& out, PassCounts& counts) {
    const char* text = in.buffer.data();
    if (!marks.current) {
        mark_fields(text, in.begin, in.end, marks.fields);
        marks.current = true;
    }
    MarkWalk line_feeds = walk_from(marks.fields.line_feeds, in.begin);
    while (!out.failed) {
        std::size_t lf = next_mark(line_feeds);
        if (lf == in.end) return;
        std::size_t begin = in.begin;
        std::size_t size = lf + 1 - begin;
        bool crlf = size >= 2 && text[lf - 1] == '\r';
        if (size - 1 - (crlf ? 1 : 0) >= kLinePrefixSize) return;
        FastLine result = fast_line<kCount>(format, text, begin, lf + 1, marks.fields, out, counts);
        if (result == FastLine::NotVertex) {
            copy_line_text(out, text + begin, size, false);
        } else if (result == FastLine::Unsure) {
            bool in_triangles = true;
            pass_line<kCount>(Piece{text + begin, size, false}, format, in_triangles, out, counts);
        }
        in.begin += size;
    }
}

// Handles the rest of a line whose held prefix has been dealt with: copies it
// up to and including its LF, or drops it when the line was rewritten.
// prev_cr tells whether the prefix ended in a CR.
bool pass_rest_of_line(InputStream& in, OutputStream& out, bool copy, bool prev_cr) {
    for (;;) {
        const char* text = in.buffer.data() + in.begin;
        std::size_t avail = in.end - in.begin;
        const char* lf = static_cast<const char*>(std::memchr(text, '\n', avail));
        std::size_t n = lf != nullptr ? static_cast<std::size_t>(lf - text) + 1 : avail;
        if (copy) copy_line_text(out, text, n, prev_cr);
        if (n > 0) prev_cr = text[n - 1] == '\r';
        in.begin += n;
        if (lf != nullptr || in.at_end) return true;
        fill_input(in);
        if (in.failed) return false;
    }
}

// Decides a line longer than the held prefix on its first kLinePrefixSize
// bytes, then streams its rest through.
template <bool kCount>
bool pass_long_line(InputStream& in, OutputStream& out, InputFormat format, bool& in_triangles, PassCounts& counts) {
    const char* text = in.buffer.data() + in.begin;
    bool rewritten = pass_line<kCount>(Piece{text, kLinePrefixSize, true}, format, in_triangles, out, counts);
    bool prev_cr = text[kLinePrefixSize - 1] == '\r';
    in.begin += kLinePrefixSize;
    return pass_rest_of_line(in, out, !rewritten, prev_cr);
}

template <bool kCount>
PassResult pass(InputStream& in, OutputStream& out, InputFormat format, bool in_triangles, PassCounts& counts) {
    Marks marks{make_field_marks(in.buffer.size() - kInputSlack), false};
    std::size_t searched = 0;  // unread input already known to hold no LF
    for (;;) {
        if (out.failed) return PassResult::WriteFailed;
        if (in_triangles) {
            std::size_t before = in.begin;
            pass_whole_lines<kCount>(in, format, marks, out, counts);
            if (in.begin != before) {
                searched = 0;
                continue;
            }
        }
        const char* text = in.buffer.data() + in.begin;
        std::size_t avail = in.end - in.begin;
        // A line of kLinePrefixSize - 1 characters ends in LF or CR LF: its
        // LF may sit one byte past the held prefix.
        std::size_t limit = avail < kLinePrefixSize + 1 ? avail : kLinePrefixSize + 1;
        const char* lf = static_cast<const char*>(std::memchr(text + searched, '\n', limit - searched));
        if (lf != nullptr) {
            std::size_t size = static_cast<std::size_t>(lf - text) + 1;
            bool crlf = size >= 2 && lf[-1] == '\r';
            searched = 0;
            if (size - 1 - (crlf ? 1 : 0) < kLinePrefixSize) {
                pass_line<kCount>(Piece{text, size, false}, format, in_triangles, out, counts);
                in.begin += size;
                continue;
            }
            // Exactly kLinePrefixSize characters, then a bare LF.
            marks.current = false;
            if (!pass_long_line<kCount>(in, out, format, in_triangles, counts)) return PassResult::ReadFailed;
            continue;
        }
        if (limit == kLinePrefixSize + 1) {
            searched = 0;
            marks.current = false;
            if (!pass_long_line<kCount>(in, out, format, in_triangles, counts)) return PassResult::ReadFailed;
            continue;
        }
        searched = limit;
        if (!in.at_end) {
            marks.current = false;
            fill_input(in);
            if (in.failed) return PassResult::ReadFailed;
            continue;
        }
        if (avail == 0) return out.failed ? PassResult::WriteFailed : PassResult::Done;
        // The last line, without an LF.
        searched = 0;
        if (avail >= kLinePrefixSize) {
            marks.current = false;
            if (!pass_long_line<kCount>(in, out, format, in_triangles, counts)) return PassResult::ReadFailed;
            continue;
        }
        pass_line<kCount>(Piece{text, avail, false}, format, in_triangles, out, counts);
        in.begin += avail;
    }
}

}  // namespace

PassResult convert_lines(InputStream& in, OutputStream& out, InputFormat format) {
    return convert_rest(in, out, format, false);
}

PassResult convert_lines(InputStream& in, OutputStream& out, InputFormat format, PassCounts& counts) {
    return convert_rest(in, out, format, false, counts);
}

PassResult convert_rest(InputStream& in, OutputStream& out, InputFormat format, bool in_triangles) {
    PassCounts unused{0, 0, 0};
    return pass<false>(in, out, format, in_triangles, unused);
}

PassResult convert_rest(InputStream& in, OutputStream& out, InputFormat format, bool in_triangles,
                        PassCounts& counts) {
    counts = PassCounts{0, 0, 0};
    return pass<true>(in, out, format, in_triangles, counts);
}

}  // namespace quorvel
