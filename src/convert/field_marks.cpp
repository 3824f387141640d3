#include "field_marks.h"

#include "byte_classes.h"

namespace quorvel {
namespace {

// mask shifted up by n (1 to 63), the top bits of the word before it coming in.
std::uint64_t shift_in(std::uint64_t mask, std::uint64_t before, unsigned n) {
    return (mask << n) | (before >> (64 - n));
}

}  // namespace

FieldMarks make_field_marks(std::size_t capacity) {
    std::size_t words = capacity / 64 + 2;
    return FieldMarks{std::vector<std::uint64_t>(words), std::vector<std::uint64_t>(words),
                      std::vector<std::uint64_t>(words), std::vector<std::uint64_t>(words)};
}

void mark_fields(const char* text, std::size_t from, std::size_t size, FieldMarks& marks) {
    std::uint64_t* line_feeds = marks.line_feeds.data();
    std::uint64_t* starts = marks.starts.data();
    std::uint64_t* ends = marks.ends.data();
    std::uint64_t* six_decimal_ends = marks.six_decimal_ends.data();
    std::size_t last = size / 64;
    // Before from there is white space; what lies before it in the same word
    // belongs to lines already done.
    ByteClasses before{~std::uint64_t{0}, 0, 0, 0};
    for (std::size_t w = from / 64; w <= last; ++w) {
        ByteClasses c = classify_bytes(text + 64 * w);
        if (w == last) {
            // Past size all is white space. The other classes may stay as
            // the stale bytes there make them: walks end at the marks at
            // size, and a six-decimal end looks only at the bytes before it.
            c.space |= ~((std::uint64_t{1} << (size % 64)) - 1);
        }
        line_feeds[w] = c.line_feed;
        std::uint64_t space_before = shift_in(c.space, before.space, 1);
        starts[w] = ~c.space & space_before;
        ends[w] = c.space & ~space_before;
        std::uint64_t six_digits = shift_in(c.digit, before.digit, 1) & shift_in(c.digit, before.digit, 2) &
                                   shift_in(c.digit, before.digit, 3) & shift_in(c.digit, before.digit, 4) &
                                   shift_in(c.digit, before.digit, 5) & shift_in(c.digit, before.digit, 6);
        six_decimal_ends[w] = ends[w] & six_digits & shift_in(c.point, before.point, 7);
        before = c;
    }
    starts[last] |= std::uint64_t{1} << (size % 64);
    line_feeds[last] |= std::uint64_t{1} << (size % 64);
}

}  // namespace quorvel
