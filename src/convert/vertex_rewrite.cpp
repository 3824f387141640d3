#include "vertex_rewrite.h"

#include "number_text.h"

namespace quorvel {
namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::int32_t* int_slot(VertexFields& f, int position) {
    switch (position) {
        case 1: return &f.parent_bone;
        case 10: return &f.link_count;
        case 11: return &f.link1_bone;
        case 13: return &f.link2_bone;
        default: return nullptr;
    }
}

float* real_slot(VertexFields& f, int position) {
    switch (position) {
        case 2: return &f.pos_x;
        case 3: return &f.pos_y;
        case 4: return &f.pos_z;
        case 5: return &f.norm_x;
        case 6: return &f.norm_y;
        case 7: return &f.norm_z;
        case 8: return &f.tex_u;
        case 9: return &f.tex_v;
        case 12: return &f.link1_weight;
        case 14: return &f.link2_weight;
        default: return nullptr;
    }
}

// True when (weight_a, bone_a) is heavier than (weight_b, bone_b): the larger
// weight, or on equal weights the larger bone.
bool heavier(float weight_a, std::int32_t bone_a, float weight_b, std::int32_t bone_b) {
    if (weight_a != weight_b) return weight_a > weight_b;
    return bone_a > bone_b;
}

// The scan's place in the piece. ran_into_cut is set when the scan looked at
// the end of a held prefix: what follows there is unknown.
struct Cursor {
    const char* p;
    const char* end;
    bool cut_short;
    bool ran_into_cut;
};

void skip_space(Cursor& c) {
    while (c.p < c.end && is_space(*c.p)) ++c.p;
    if (c.p == c.end && c.cut_short) c.ran_into_cut = true;
}

// After a conversion found no field at c.p: whether it looked at all the
// rest of a held prefix. A sign there, or for a real a point or a sign and a
// point, may be the start of a field that goes on past the prefix.
void note_failed_field(Cursor& c, bool real) {
    if (!c.cut_short) return;
    std::size_t rest = static_cast<std::size_t>(c.end - c.p);
    bool sign = rest > 0 && (c.p[0] == '+' || c.p[0] == '-');
    bool point_only = real && ((rest == 1 && c.p[0] == '.') || (rest == 2 && sign && c.p[1] == '.'));
    if ((rest == 1 && sign) || point_only) c.ran_into_cut = true;
}

bool scan_int(Cursor& c, std::int32_t* value) {
    skip_space(c);
    const char* next = read_int_field(c.p, c.end, value);
    if (next == nullptr) {
        note_failed_field(c, false);
        return false;
    }
    c.p = next;
    if (c.p == c.end && c.cut_short) c.ran_into_cut = true;
    return true;
}

bool scan_real(Cursor& c, float* value) {
    skip_space(c);
    const char* next = read_real_field(c.p, c.end, value);
    if (next == nullptr) {
        note_failed_field(c, true);
        return false;
    }
    c.p = next;
    if (c.p == c.end && c.cut_short) c.ran_into_cut = true;
    return true;
}

}  // namespace

int scan_vertex_fields(Piece piece, const char* pattern, VertexFields& fields) {
    Cursor c{piece.text, piece.text + piece.size, piece.cut_short, false};
    int count = 0;
    fields.extra_links = 0;
    for (const char* item = pattern; *item != '\0'; ++item) {
        if (*item == ' ') {
            skip_space(c);
            continue;
        }
        // A conversion: '%' then 'd' or 'f'.
        ++item;
        int position = count + 1;
        bool stored = *item == 'd' ? scan_int(c, int_slot(fields, position))
                                   : scan_real(c, real_slot(fields, position));
        if (!stored) return c.ran_into_cut ? kScanUnsettled : count;
        ++count;
    }
    if (count == 14) {
        // Further bone/weight pairs, as long as whole pairs can be read.
        for (;;) {
            std::int32_t bone;
            float weight;
            if (!scan_int(c, &bone) || !scan_real(c, &weight)) break;
            if (fields.extra_links == 0 || heavier(weight, bone, fields.extra_weight, fields.extra_bone)) {
                fields.extra_bone = bone;
                fields.extra_weight = weight;
            }
            ++fields.extra_links;
            count += 2;
        }
    }
    return c.ran_into_cut ? kScanUnsettled : count;
}

std::int32_t choose_dominant_bone(const VertexFields& fields) {
    std::int32_t bone = fields.link1_bone;
    float weight = fields.link1_weight;
    if (heavier(fields.link2_weight, fields.link2_bone, weight, bone)) {
        bone = fields.link2_bone;
        weight = fields.link2_weight;
    }
    if (fields.extra_links > 0 && heavier(fields.extra_weight, fields.extra_bone, weight, bone)) {
        bone = fields.extra_bone;
    }
    return bone;
}

char* format_vertex_line(char* out, const char* pattern, const std::int32_t* ints, const float* reals) {
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (*p == '%' && p[1] == 'd') {
            out = write_int(out, *ints++);
            ++p;
        } else if (*p == '%' && p[1] == 'f') {
            out = write_real(out, *reals++);
            ++p;
        } else {
            *out++ = *p;
        }
    }
    return out;
}

namespace {

void write_vertex_line(OutputStream& output, const char* pattern, std::int32_t bone, const VertexFields& f) {
    const float reals[8] = {f.pos_x, f.pos_y, f.pos_z, f.norm_x, f.norm_y, f.norm_z, f.tex_u, f.tex_v};
    char line[kMaxVertexLine];
    char* end = format_vertex_line(line, pattern, &bone, reals);
    write_text(output, line, static_cast<std::size_t>(end - line));
}

}  // namespace

bool convert_hl1_vertex(Piece piece, bool in_triangles, OutputStream& output) {
    // Outside the triangles section nothing is written, so nothing is scanned.
    if (!in_triangles) return false;
    VertexFields fields;
    if (scan_vertex_fields(piece, kVertexScanTwoLinks, fields) != 9) return false;
    write_vertex_line(output, kSourceVertexOut, fields.parent_bone, fields);
    return true;
}

bool convert_source_vertex(Piece piece, bool in_triangles, OutputStream& output) {
    if (!in_triangles) return false;
    VertexFields fields;
    int count = scan_vertex_fields(piece, kVertexScanTwoLinks, fields);
    std::int32_t bone;
    if (count >= 14) {
        bone = choose_dominant_bone(fields);
    } else if (count == 12 || count == 13) {
        // A scan with kVertexScanOneLink would store these same twelve
        // fields and count 12, so the first scan decides.
        bone = fields.link1_bone;
    } else {
        return false;
    }
    write_vertex_line(output, kHl1VertexOut, bone, fields);
    return true;
}

bool rewrite_vertex_line(InputFormat format, Piece piece, bool in_triangles, OutputStream& output) {
    return format == InputFormat::Hl1 ? convert_hl1_vertex(piece, in_triangles, output)
                                      : convert_source_vertex(piece, in_triangles, output);
}

namespace {

// Reads the field after the blanks at p as the scan reads it; returns the end
// of the field, or nullptr when none is there.
const char* read_int_after_blanks(const char* p, const char* end, std::int32_t* value) {
    while (p < end && is_space(*p)) ++p;
    return read_int_field(p, end, value);
}

const char* read_real_after_blanks(const char* p, const char* end, float* value) {
    while (p < end && is_space(*p)) ++p;
    return read_real_field(p, end, value);
}

// Adds to dropped what the links of a Source line with two or more links lose
// to the kept bone. The scan that chose the bone settled, so the same bytes
// read again give the same fields: the ten before the links, then every
// whole pair.
void weigh_dropped_links(Piece piece, std::int32_t kept, DroppedWeight& dropped) {
    const char* p = piece.text;
    const char* end = piece.text + piece.size;
    std::int32_t int_value;
    float real_value;
    for (const char* kind = "dffffffffd"; *kind != '\0'; ++kind) {
        p = *kind == 'd' ? read_int_after_blanks(p, end, &int_value) : read_real_after_blanks(p, end, &real_value);
    }
    for (;;) {
        std::int32_t bone;
        float weight;
        const char* next = read_int_after_blanks(p, end, &bone);
        if (next == nullptr) break;
        next = read_real_after_blanks(next, end, &weight);
        if (next == nullptr) break;
        p = next;
        add_dropped_link(dropped, bone, weight, kept);
    }
}

}  // namespace

bool convert_source_vertex_weighed(Piece piece, bool in_triangles, OutputStream& output, DroppedWeight& dropped) {
    if (!convert_source_vertex(piece, in_triangles, output)) return false;
    // Weighed after the fact, so that the console's rewrite is not touched:
    // the scan that chose the bone is made again. With one link nothing is
    // dropped.
    VertexFields fields;
    if (scan_vertex_fields(piece, kVertexScanTwoLinks, fields) < 14) return true;
    weigh_dropped_links(piece, choose_dominant_bone(fields), dropped);
    return true;
}

bool read_hl1_vertex(Piece piece, VertexFields& fields) {
    return scan_vertex_fields(piece, kVertexScanTwoLinks, fields) == 9;
}

// The bone is decided as convert_source_vertex decides it; the mesh tests and
// the fuzz target hold the two equal.
bool read_source_vertex(Piece piece, VertexFields& fields, std::int32_t& bone, DroppedWeight& dropped) {
    int count = scan_vertex_fields(piece, kVertexScanTwoLinks, fields);
    if (count >= 14) {
        bone = choose_dominant_bone(fields);
        weigh_dropped_links(piece, bone, dropped);
    } else if (count == 12 || count == 13) {
        bone = fields.link1_bone;
    } else {
        return false;
    }
    return true;
}

}  // namespace quorvel
