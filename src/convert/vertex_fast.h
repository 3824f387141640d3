// The fast path of the vertex line rewrite: vertex lines in the shape that
// exporters write (short integers and reals with white space between them)
// are read through the field marks of their block and written in one go.
// Whatever it takes, it writes exactly the bytes that the general scan and
// write would; anything else it leaves to them.
#pragma once

#include <cstddef>

#include "field_marks.h"
#include "text_stream.h"
#include "vertex_rewrite.h"

namespace quorvel {

enum class FastLine {
    Rewritten,  // one line has been written in the line's place
    NotVertex,  // nothing written: the line is no vertex line of the flavour
    Unsure,     // nothing written: the general path must decide
};

// For a line text[begin, end) inside the triangles section: text[begin - 1]
// is a line feed or begin is where the marks begin, and text[end - 1] is a
// line feed or end is the size the marks were made for.
FastLine fast_hl1_vertex(const char* text, std::size_t begin, std::size_t end, const FieldMarks& marks,
                         OutputStream& output);
FastLine fast_source_vertex(const char* text, std::size_t begin, std::size_t end, const FieldMarks& marks,
                            OutputStream& output);
// fast_source_vertex, also adding to dropped what a rewritten vertex loses,
// as convert_source_vertex_weighed does.
FastLine fast_source_vertex_weighed(const char* text, std::size_t begin, std::size_t end, const FieldMarks& marks,
                                    OutputStream& output, DroppedWeight& dropped);

}  // namespace quorvel
