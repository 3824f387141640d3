// The byte classes and the field marks against their definitions, byte by
// byte, on texts of SMD lines and of stray bytes.
#include "field_marks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "byte_classes.h"
#include "exact_decimal.h"

namespace quorvel {
namespace {

using testing::SplitMix64;

// The classes as the plain definition gives them.
ByteClasses classes_one_by_one(const unsigned char* p) {
    ByteClasses c{0, 0, 0, 0};
    for (int i = 0; i < 64; ++i) {
        std::uint64_t bit = std::uint64_t{1} << i;
        unsigned char b = p[i];
        if (b == ' ' || (b >= 0x09 && b <= 0x0D)) c.space |= bit;
        if (b == '\n') c.line_feed |= bit;
        if (b >= '0' && b <= '9') c.digit |= bit;
        if (b == '.') c.point |= bit;
    }
    return c;
}

void expect_same_classes(const unsigned char* block) {
    ByteClasses want = classes_one_by_one(block);
    for (ByteClasses got : {classify_bytes(reinterpret_cast<const char*>(block)),
                            classify_bytes_portable(reinterpret_cast<const char*>(block))}) {
        ASSERT_EQ(got.space, want.space);
        ASSERT_EQ(got.line_feed, want.line_feed);
        ASSERT_EQ(got.digit, want.digit);
        ASSERT_EQ(got.point, want.point);
    }
}

TEST(ByteClasses, EveryByteValueAtEveryPlace) {
    unsigned char block[64];
    for (int place = 0; place < 64; ++place) {
        for (int b = 0; b < 256; ++b) {
            std::memset(block, 'x', sizeof block);
            block[place] = static_cast<unsigned char>(b);
            expect_same_classes(block);
        }
    }
}

TEST(ByteClasses, MixedBlocks) {
    // Mostly the bytes of SMD text, with some of every other value.
    const char common[] = "0123456789.- \t\r\n\v\fe+x";
    SplitMix64 rng{5};
    unsigned char block[64];
    for (int n = 0; n < 20000; ++n) {
        for (unsigned char& b : block) {
            b = rng.below(4) == 0 ? static_cast<unsigned char>(rng.below(256))
                                  : static_cast<unsigned char>(common[rng.below(sizeof common - 1)]);
        }
        expect_same_classes(block);
    }
}


bool space_at(const std::string& text, std::size_t size, std::size_t i) {
    if (i >= size) return true;
    unsigned char b = static_cast<unsigned char>(text[i]);
    return b == ' ' || (b >= 0x09 && b <= 0x0D);
}

bool digit_at(const std::string& text, std::size_t i) { return text[i] >= '0' && text[i] <= '9'; }

bool bit(const std::vector<std::uint64_t>& marks, std::size_t i) { return ((marks[i / 64] >> (i % 64)) & 1) != 0; }

// Checks every mark of text[from, size] against the definition.
void expect_marks(const std::string& text, std::size_t from, std::size_t size) {
    FieldMarks marks = make_field_marks(size);
    mark_fields(text.data(), from, size, marks);
    for (std::size_t i = from; i <= size; ++i) {
        bool space_before = i == from || space_at(text, size, i - 1);
        bool start = i == size || (!space_at(text, size, i) && space_before);
        bool end = space_at(text, size, i) && !space_before;
        bool six = end && i >= from + 7 && text[i - 7] == '.';
        for (std::size_t k = 1; six && k <= 6; ++k) six = digit_at(text, i - k);
        bool line_feed = i == size || text[i] == '\n';
        ASSERT_EQ(bit(marks.starts, i), start) << "start at " << i << " of [" << from << ", " << size << ")";
        ASSERT_EQ(bit(marks.ends, i), end) << "end at " << i;
        ASSERT_EQ(bit(marks.six_decimal_ends, i), six) << "six decimals at " << i;
        ASSERT_EQ(bit(marks.line_feeds, i), line_feed) << "line feed at " << i;
    }
    // A walk from the start of the text meets the starts in order.
    MarkWalk walk = walk_from(marks.starts, from);
    for (std::size_t i = from; i <= size; ++i) {
        if (bit(marks.starts, i)) {
            ASSERT_EQ(next_mark(walk), i);
        }
    }
}

std::string random_text(SplitMix64& rng, std::size_t size) {
    const char* pieces[] = {"1.234567", "-0.000000", "12.5", "7", "-3", ".", "e", "\t", " ", "  ", "\r\n", "\n",
                            "\v", "\f", "\r", "x", "1.2345678", "0.123456", "-.123456", "\x80", "\0"};
    std::string text;
    while (text.size() < size) {
        const char* piece = pieces[rng.below(sizeof pieces / sizeof pieces[0])];
        text += piece[0] == '\0' ? std::string(1, '\0') : std::string(piece);
    }
    text.resize(size);
    return text;
}

TEST(FieldMarks, MatchTheirDefinition) {
    SplitMix64 rng{11};
    for (int n = 0; n < 3000; ++n) {
        std::size_t size = rng.below(300);
        std::string text = random_text(rng, size);
        // Starts at 0 or right after white space, as lines do.
        std::size_t from = 0;
        for (std::size_t i = rng.below(size + 1); i > 0 && i <= size; --i) {
            if (space_at(text, size, i - 1)) {
                from = i;
                break;
            }
        }
        text.append(64, static_cast<char>(rng.below(256)));  // readable bytes after the text, of any value
        expect_marks(text, from, size);
        if (::testing::Test::HasFailure()) return;
    }
}

// A six-decimal end needs the point seven bytes before it and a digit in
// each of the six bytes between: with any other byte in one of those places
// the field is no number of six decimals (1.x12345 reads as "1." and leaves
// x12345). Each field stands at every place around a word boundary, so that
// the bytes it needs come from two words.
TEST(FieldMarks, SixDecimalShapeNeedsEveryByte) {
    const std::string fields[] = {"1.234567", "123.456789", "-0.000000", ".123456", "-.999999"};
    const char not_digits[] = {'x', '.', '-', '/', ':', '\0', '\x80'};
    const char not_points[] = {'x', '0', '-', '/', ',', '\0', '\x80'};
    for (const std::string& field : fields) {
        for (std::size_t at = 1; at <= 72; at += at < 40 ? 13 : 1) {
            // back: 0 leaves the field as it is, 1 to 6 change a digit, 7 the point.
            for (std::size_t back = 0; back <= 7; ++back) {
                for (std::size_t b = 0; b < (back == 0 ? 1 : sizeof not_digits); ++b) {
                    std::string changed = field;
                    if (back > 0) changed[field.size() - back] = back == 7 ? not_points[b] : not_digits[b];
                    std::string text = std::string(at - 1, 'w') + " " + changed + " 5\n";
                    std::size_t size = text.size();
                    text.append(64, '7');
                    FieldMarks marks = make_field_marks(size);
                    mark_fields(text.data(), 0, size, marks);
                    ASSERT_EQ(bit(marks.six_decimal_ends, at + field.size()), back == 0)
                        << "[" << changed << "] at " << at;
                    expect_marks(text, 0, size);
                }
            }
        }
    }
}

TEST(FieldMarks, SizesAroundWordBoundaries) {
    std::string line = "  12 -14.693584 -1.731461 -7.235858 -0.236645 0.997514 -0.409724 0.903971 0.160055\r\n";
    std::string text;
    while (text.size() < 400) text += line;
    text.append(64, '9');
    for (std::size_t size : {0u, 1u, 7u, 8u, 62u, 63u, 64u, 65u, 127u, 128u, 129u, 191u, 192u, 200u}) {
        expect_marks(text, 0, size);
        expect_marks(text, line.size(), size < line.size() ? line.size() : size);
    }
}

}  // namespace
}  // namespace quorvel
