// The eight-at-a-time digit helpers against plain byte-by-byte loops.
#include "digits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "exact_decimal.h"

namespace quorvel {
namespace {

using testing::SplitMix64;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Eight bytes: a run of digits of every length, followed by every kind of
// byte that can end it (and by more digits, which a count of 8 hides).
TEST(Digits, LeadingRunOfEveryLengthBeforeEveryByte) {
    SplitMix64 rng{3};
    for (int length = 0; length <= 8; ++length) {
        for (int next = 0; next < 256; ++next) {
            char bytes[8];
            for (int i = 0; i < 8; ++i) bytes[i] = rng.digit();
            std::uint64_t value = 0;
            for (int i = 0; i < length; ++i) value = value * 10 + static_cast<std::uint64_t>(bytes[i] - '0');
            if (length < 8) bytes[length] = static_cast<char>(next);
            int expected = 0;
            while (expected < 8 && is_digit(bytes[expected])) ++expected;
            std::uint64_t d = digit_bytes(bytes);
            ASSERT_EQ(leading_digit_count(d), expected) << length << " " << next;
            if (expected == length) {
                ASSERT_EQ(leading_digits_value(d, length), value) << length << " " << next;
            }
        }
    }
}

void expect_eight_digit_text(std::uint32_t v) {
    char expected[16];
    std::snprintf(expected, sizeof expected, "%08u", static_cast<unsigned>(v));
    char got[8];
    store_le64(got, eight_digit_text(v));
    ASSERT_EQ(std::string(got, 8), std::string(expected, 8)) << v;
}

// The two halves of four digits are worked out in lanes of their own, so
// every half is tried with a few values of the other.
TEST(Digits, EightDigitTextOfEveryHalf) {
    const std::uint32_t others[] = {0, 1, 9, 10, 99, 100, 5000, 9099, 9990, 9999};
    for (std::uint32_t half = 0; half < 10000; ++half) {
        for (std::uint32_t other : others) {
            expect_eight_digit_text(half * 10000 + other);
            expect_eight_digit_text(other * 10000 + half);
        }
    }
}

TEST(Digits, ShortUnsignedAndSixDecimals) {
    std::uint32_t values[] = {0, 1, 9, 10, 11, 99, 100, 999, 1000, 9999, 10000, 99999, 100000, 999999, 1000000,
                              9999999, 10000000, 99999999, 8388608, 16777216, 123456};
    for (std::uint32_t v : values) {
        char out[16];
        std::memset(out, '#', sizeof out);
        char* end = write_short_unsigned(out, v);
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(end - out)), std::to_string(v));
        EXPECT_EQ(decimal_length(v), static_cast<int>(std::to_string(v).size())) << v;
        if (v < 1000000) {
            char expected[8];
            std::snprintf(expected, sizeof expected, "%06u", v);
            end = write_six_decimals(out, v);
            EXPECT_EQ(std::string(out, static_cast<std::size_t>(end - out)), expected);
        }
    }
}

}  // namespace
}  // namespace quorvel
