// Which of 64 bytes are white space (0x09 to 0x0D, 0x20), line feeds, digits
// and points, as bit masks with bit i for byte i. With SSE2, which every
// x86-64 compiler offers, sixteen bytes are classified at once; elsewhere
// eight at a time in plain integer arithmetic. Both give the same masks.
#pragma once

#include <cstdint>

#include "digits.h"

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#define QUORVEL_SSE2 1
#include <emmintrin.h>
#endif

namespace quorvel {

struct ByteClasses {
    std::uint64_t space;
    std::uint64_t line_feed;
    std::uint64_t digit;
    std::uint64_t point;
};

// The high bits of the eight bytes of m as eight bits, byte 0 lowest.
inline std::uint64_t gather_high_bits(std::uint64_t m) { return ((m >> 7) * 0x0102040810204080ull) >> 56; }

// The classes of the 64 bytes at p, eight at a time. With the high bit of
// each byte cleared, adding a constant carries into no other byte; a byte
// whose high bit is set is in no class.
inline ByteClasses classify_bytes_portable(const char* p) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    ByteClasses c{0, 0, 0, 0};
    for (int k = 0; k < 8; ++k) {
        std::uint64_t x = load_le64(p + 8 * k);
        std::uint64_t t = x & kLow7;
        std::uint64_t ascii = ~x & kHigh;
        // The high bit of t + (0x80 - n) is set where t >= n, and that of
        // (t ^ c) + 0x7F where t != c.
        std::uint64_t at_least_tab = t + 0x7777777777777777ull;
        std::uint64_t past_cr = t + 0x7272727272727272ull;
        std::uint64_t not_blank = (t ^ 0x2020202020202020ull) + kLow7;
        std::uint64_t not_line_feed = (t ^ 0x0A0A0A0A0A0A0A0Aull) + kLow7;
        std::uint64_t at_least_0 = t + 0x5050505050505050ull;
        std::uint64_t past_9 = t + 0x4646464646464646ull;
        std::uint64_t not_point = (t ^ 0x2E2E2E2E2E2E2E2Eull) + kLow7;
        c.space |= gather_high_bits(((at_least_tab & ~past_cr) | ~not_blank) & ascii) << (8 * k);
        c.line_feed |= gather_high_bits(~not_line_feed & ascii) << (8 * k);
        c.digit |= gather_high_bits(at_least_0 & ~past_9 & ascii) << (8 * k);
        c.point |= gather_high_bits(~not_point & ascii) << (8 * k);
    }
    return c;
}

#ifdef QUORVEL_SSE2

// The classes of the 64 bytes at p, sixteen at a time.
inline ByteClasses classify_bytes(const char* p) {
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i four = _mm_set1_epi8(4);
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i line_feed = _mm_set1_epi8('\n');
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i point = _mm_set1_epi8('.');
    ByteClasses c{0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        // A byte is in [low, low + n] when, less low, it is at most n unsigned.
        __m128i from_tab = _mm_sub_epi8(x, tab);
        __m128i space = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(from_tab, four), from_tab), _mm_cmpeq_epi8(x, blank));
        __m128i from_zero = _mm_sub_epi8(x, zero);
        __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(from_zero, nine), from_zero);
        auto bits = [](__m128i m) { return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))); };
        c.space |= bits(space) << (16 * k);
        c.line_feed |= bits(_mm_cmpeq_epi8(x, line_feed)) << (16 * k);
        c.digit |= bits(digit) << (16 * k);
        c.point |= bits(_mm_cmpeq_epi8(x, point)) << (16 * k);
    }
    return c;
}

#else

inline ByteClasses classify_bytes(const char* p) { return classify_bytes_portable(p); }

#endif

}  // namespace quorvel
