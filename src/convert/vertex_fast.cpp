// The fast path walks the field marks of a line, so it knows where every
// field begins and ends, and which fields end in a point and six digits,
// before it reads a single byte of them; the work of one field does not wait
// on the field before it. The reals of real files have at most six decimals:
// each is held exactly as a whole number of millionths, and the single it
// reads as and the text that single is written as are worked out in integer
// arithmetic. A field whose text already is its written text is copied as
// it stands.
#include "vertex_fast.h"

#include <bit>
#include <cstring>

#include "digits.h"
#include "number_text.h"
#include "vertex_rewrite.h"

namespace quorvel {
namespace {

// The fields of a vertex line that come before its links.
constexpr std::size_t kVertexFields = 10;
// The longest real field the fast path reads: a sign, seven digits, the
// point and six more digits.
constexpr std::size_t kRealMax = 15;

constexpr std::uint64_t kMillion = 1000000;
// "0.000000" as load_le64 reads it.
constexpr std::uint64_t kZeroText = 0x3030303030302E30ull;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether a number of any form may begin with c.
bool may_start_field(char c) { return is_digit(c) || c == '-' || c == '+' || c == '.'; }

// The walk over the fields of one line, in order.
struct FieldWalk {
    MarkWalk starts;
    MarkWalk ends;
    std::size_t line_end;
};

FieldWalk walk_fields(const FieldMarks& marks, std::size_t begin, std::size_t end) {
    return FieldWalk{walk_from(marks.starts, begin), walk_from(marks.ends, begin), end};
}

// The next field, text[at, end); false once the line is used up, after which
// it must not be called again. The marks of the block end in a start, so the
// walk always ends.
bool next_field(FieldWalk& walk, std::size_t& at, std::size_t& end) {
    at = next_mark(walk.starts);
    if (at >= walk.line_end) return false;
    end = next_mark(walk.ends);
    return true;
}

// The first fields of a line.
struct FirstFields {
    std::size_t count;
    std::size_t at[kVertexFields];
    std::size_t end[kVertexFields];
};

// Takes the first fields of a line; false when it has none, or when the first
// cannot begin a number: then it is no vertex line of either flavour.
bool take_first_fields(const char* text, FieldWalk& walk, FirstFields& fields) {
    fields.count = 0;
    while (fields.count < kVertexFields && next_field(walk, fields.at[fields.count], fields.end[fields.count])) {
        ++fields.count;
    }
    return fields.count > 0 && may_start_field(text[fields.at[0]]);
}

// An integer field text[at, end): an optional "-" and one to seven digits.
bool fast_int(const char* text, std::size_t at, std::size_t end, std::int32_t& value) {
    std::size_t sign = text[at] == '-' ? 1 : 0;
    std::size_t count = end - at - sign;
    std::uint64_t bytes = digit_bytes(text + at + sign);
    if (count == 0 || count > 7 || static_cast<std::size_t>(leading_digit_count(bytes)) != count) return false;
    auto v = static_cast<std::int32_t>(leading_digits_value(bytes, static_cast<int>(count)));
    value = sign != 0 ? -v : v;
    return true;
}

// The millionths that the single nearest to a value from 16 to 2^23 is
// written as (value in millionths, whole its integer part). The single has
// 24 significant bits: with 2^e <= value < 2^(e+1) it is a whole number of
// units of 2^(e-23), and halfway between two goes toward zero, as the reader
// does. The writer then rounds it to millionths, halfway away from zero.
std::uint64_t written_millionths(std::uint64_t millionths, std::uint32_t whole) {
    int shift = 24 - static_cast<int>(std::bit_width(whole));  // 1 to 19
    std::uint64_t scaled = millionths << shift;                  // below 2^24 * 10^6 < 2^44
    std::uint64_t units = scaled / kMillion;
    std::uint64_t rest = scaled - units * kMillion;
    units += 2 * rest > kMillion ? 1 : 0;
    return (units * kMillion + (std::uint64_t{1} << (shift - 1))) >> shift;
}

// A real field as the fast path reads it: an optional "-", at most seven
// digits, optionally a point and at most six digits, at least one digit,
// below 2^23. The text its single is written as, as a sign and a whole
// number of millionths; copy when that is the field's own text. A field of
// one digit, or of two below 16, then a point and six digits is its own
// written text, unless it is -0.000000: negative zero is written 0.000000.
// Below 16 the single of a field of at most six decimals is its own value
// to the sixth decimal: singles there lie at most 2^-20 apart, so the
// nearest is within 2^-21, less than half a millionth, and the writer's
// rounding brings it back.
struct FastReal {
    bool copy;
    bool negative;
    std::uint64_t written;
};

// Reads the real field text[at, end); six_decimals: it ends in a point and
// six digits; may_copy: copy may be set instead of working out the written
// value. False when the fast path does not read the field.
bool fast_real(const char* text, std::size_t at, std::size_t end, bool six_decimals, bool may_copy, FastReal& real) {
    std::size_t size = end - at;
    bool minus = text[at] == '-';
    const char* digits = text + at + (minus ? 1 : 0);
    std::uint64_t raw = load_le64(digits);
    std::uint64_t int_bytes = raw - 0x3030303030303030ull;
    auto int_count = static_cast<std::size_t>(leading_digit_count(int_bytes));
    std::size_t frac_count;
    if (six_decimals) {
        // The digits before the point must reach it.
        if (int_count + 7 + (minus ? 1 : 0) != size || int_count > 7) return false;
        real.copy = may_copy && ((int_count == 1 && !(minus && raw == kZeroText)) ||
                                 (int_count == 2 && (raw & 0xFF) == '1' && ((raw >> 8) & 0xFF) <= '5'));
        if (real.copy) return true;
        frac_count = 6;
    } else {
        // The digits before the point, or without one all of them, must
        // reach it; bytes after the field are not looked at.
        std::size_t point = int_count + (minus ? 1 : 0);
        bool dot = point < size && text[at + point] == '.';
        frac_count = dot ? size - point - 1 : 0;
        bool sound = dot ? static_cast<std::size_t>(leading_digit_count(digit_bytes(digits + int_count + 1))) >= frac_count
                         : point == size;
        if (!sound || size > kRealMax || int_count > 7 || frac_count > 6 || int_count + frac_count == 0) return false;
        real.copy = false;
    }
    std::uint32_t whole = leading_digits_value(int_bytes, static_cast<int>(int_count));
    if (whole >= (1u << 23)) return false;
    std::uint32_t frac = leading_digits_value(digit_bytes(digits + int_count + 1), static_cast<int>(frac_count));
    std::uint64_t millionths = whole * kMillion + frac * kPow10Int[6 - frac_count];
    real.negative = minus && millionths != 0;
    real.written = whole < 16 ? millionths : written_millionths(millionths, whole);
    return true;
}

// Writes a real as fast_real read it from text[at, end). The output has room
// for sixteen bytes more than any field needs.
char* put_real(const char* text, std::size_t at, std::size_t end, const FastReal& real, char* out) {
    if (real.copy) {
        std::memcpy(out, text + at, 16);  // at most ten bytes are the field's
        return out + (end - at);
    }
    *out = '-';
    out += real.negative ? 1 : 0;
    auto whole = static_cast<std::uint32_t>(real.written / kMillion);
    if (whole < 100) {
        std::size_t one_digit = whole < 10 ? 1 : 0;
        std::memcpy(out, kDigitPairs + 2 * whole + one_digit, 2);
        out += 2 - one_digit;
    } else {
        out = write_short_unsigned(out, whole);
    }
    *out++ = '.';
    return write_six_decimals(out, static_cast<std::uint32_t>(real.written - whole * kMillion));
}

bool six_decimals_at(const FieldMarks& marks, std::size_t end) {
    return ((marks.six_decimal_ends[end / 64] >> (end % 64)) & 1) != 0;
}

// Writes fields 1 to 8 of a vertex line, the eight reals, with one blank
// between them; nullptr when the fast path does not read one of them.
char* put_geometry(const char* text, const FirstFields& fields, const FieldMarks& marks, char* out) {
    for (std::size_t i = 1; i <= 8; ++i) {
        FastReal real;
        if (!fast_real(text, fields.at[i], fields.end[i], six_decimals_at(marks, fields.end[i]), true, real)) {
            return nullptr;
        }
        out = put_real(text, fields.at[i], fields.end[i], real, out);
        *out++ = ' ';
    }
    return out - 1;
}

// A weight as a signed number of written millionths. The singles nearest
// to numbers of at most six decimals are written as distinct texts when
// they are distinct singles, in the same order, so these compare as the
// singles do; -0 and 0 are equal.
bool fast_weight(const char* text, std::size_t at, std::size_t end, const FieldMarks& marks, std::int64_t& weight) {
    FastReal real;
    if (!fast_real(text, at, end, six_decimals_at(marks, end), false, real)) return false;
    weight = real.negative ? -static_cast<std::int64_t>(real.written) : static_cast<std::int64_t>(real.written);
    return true;
}

}  // namespace

FastLine fast_hl1_vertex(const char* text, std::size_t begin, std::size_t end, const FieldMarks& marks,
                         OutputStream& output) {
    FieldWalk walk = walk_fields(marks, begin, end);
    FirstFields fields;
    if (!take_first_fields(text, walk, fields)) return FastLine::NotVertex;
    std::int32_t bone;
    if (fields.count < 9 || !fast_int(text, fields.at[0], fields.end[0], bone)) return FastLine::Unsure;

    // The line is written in place and counts only once it is whole. Once
    // the output has failed nothing is written at all, as on the general path.
    char* out = output_room(output, kMaxVertexLine);
    if (out == nullptr) return FastLine::Unsure;
    std::memcpy(out, " 0 ", 3);
    char* p = put_geometry(text, fields, marks, out + 3);
    if (p == nullptr) return FastLine::Unsure;
    // Nine fields; a tenth, an integer, makes the line no HL1 vertex line.
    // That holds only once the nine are known to be nine fields, so it is
    // asked after the reals.
    if (fields.count == 10) {
        char c = text[fields.at[9]];
        if (is_digit(c)) return FastLine::NotVertex;
        if (c == '-' || c == '+') return FastLine::Unsure;
    }
    std::memcpy(p, " 1 ", 3);
    p = write_int(p + 3, bone);
    std::memcpy(p, " 1.000000 \r\n", 12);
    output.used += static_cast<std::size_t>(p + 12 - out);
    return FastLine::Rewritten;
}

namespace {

// The Source vertex fast path; kept receives the bone written.
FastLine source_vertex(const char* text, std::size_t begin, std::size_t end, const FieldMarks& marks,
                       OutputStream& output, std::int32_t& kept) {
    FieldWalk walk = walk_fields(marks, begin, end);
    FirstFields fields;
    if (!take_first_fields(text, walk, fields)) return FastLine::NotVertex;
    std::int32_t parent_bone;  // read, never written
    std::int32_t link_count;   // read, never consulted
    if (fields.count < 10 || !fast_int(text, fields.at[0], fields.end[0], parent_bone) || !is_digit(text[fields.at[9]]) ||
        !fast_int(text, fields.at[9], fields.end[9], link_count)) {
        return FastLine::Unsure;
    }
    // The bone/weight pairs, as long as whole pairs can be read; the
    // heaviest wins, on equal weights the larger bone.
    std::size_t pairs = 0;
    std::int32_t bone = 0;
    std::int64_t weight = 0;
    std::size_t at;
    std::size_t field_end;
    while (next_field(walk, at, field_end)) {
        char c = text[at];
        if (!is_digit(c) && c != '-') {
            if (c == '+') return FastLine::Unsure;
            break;
        }
        std::int32_t link_bone;
        std::int64_t link_weight;
        if (!fast_int(text, at, field_end, link_bone) || !next_field(walk, at, field_end) ||
            !fast_weight(text, at, field_end, marks, link_weight)) {
            return FastLine::Unsure;
        }
        if (pairs == 0 || link_weight > weight || (link_weight == weight && link_bone > bone)) {
            bone = link_bone;
            weight = link_weight;
        }
        ++pairs;
    }
    if (pairs == 0) return FastLine::Unsure;

    char* out = output_room(output, kMaxVertexLine);
    if (out == nullptr) return FastLine::Unsure;
    out[0] = ' ';
    char* p = write_int(out + 1, bone);
    *p++ = ' ';
    p = put_geometry(text, fields, marks, p);
    if (p == nullptr) return FastLine::Unsure;
    std::memcpy(p, "\r\n", 2);
    output.used += static_cast<std::size_t>(p + 2 - out);
    kept = bone;
    return FastLine::Rewritten;
}

// Adds the links of a line that source_vertex has rewritten to dropped: the
// pairs it read, each weight read as the general scan reads it.
void weigh_links(const char* text, std::size_t begin, std::size_t end, const FieldMarks& marks, std::int32_t kept,
                 DroppedWeight& dropped) {
    FieldWalk walk = walk_fields(marks, begin, end);
    std::size_t at = 0;
    std::size_t field_end = 0;
    for (std::size_t i = 0; i < kVertexFields; ++i) next_field(walk, at, field_end);
    while (next_field(walk, at, field_end) && (is_digit(text[at]) || text[at] == '-')) {
        std::int32_t bone = 0;
        float weight = 0;
        fast_int(text, at, field_end, bone);
        next_field(walk, at, field_end);
        read_real_field(text + at, text + field_end, &weight);
        add_dropped_link(dropped, bone, weight, kept);
    }
}

}  // namespace

FastLine fast_source_vertex(const char* text, std::size_t begin, std::size_t end, const FieldMarks& marks,
                            OutputStream& output) {
    std::int32_t kept;
    return source_vertex(text, begin, end, marks, output, kept);
}

FastLine fast_source_vertex_weighed(const char* text, std::size_t begin, std::size_t end, const FieldMarks& marks,
                                    OutputStream& output, DroppedWeight& dropped) {
    std::int32_t kept;
    FastLine result = source_vertex(text, begin, end, marks, output, kept);
    if (result == FastLine::Rewritten) weigh_links(text, begin, end, marks, kept, dropped);
    return result;
}

}  // namespace quorvel
