// Digits eight at a time: reading a run of digits and writing decimal text
// with 64-bit integer arithmetic, the inner loops of the vertex line fast
// path.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace quorvel {

// The eight bytes at p as a number whose lowest byte is p[0], on any machine.
inline std::uint64_t load_le64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t r = 0;
        for (int i = 0; i < 8; ++i) r |= ((v >> (8 * i)) & 0xFFu) << (8 * (7 - i));
        v = r;
    }
    return v;
}

// The eight bytes at p, each minus '0': a digit byte becomes 0 to 9.
inline std::uint64_t digit_bytes(const char* p) { return load_le64(p) - 0x3030303030303030ull; }

// How many of the eight bytes are digits before the first that is not (8
// when all are). Adding 0x76 sets the high bit of every byte above 9, and a
// byte below '0' already has it; borrows and carries only run from such a
// byte toward later ones, so the bytes before it are seen exactly.
inline int leading_digit_count(std::uint64_t bytes) {
    std::uint64_t marks = ((bytes + 0x7676767676767676ull) | bytes) & 0x8080808080808080ull;
    return std::countr_zero(marks) / 8;  // 64 / 8 when there is no mark
}

// The value of the first count digit bytes (0 to 8), the first the most
// significant. Shifted up, the digits lose what follows them and the missing
// ones become leading zeros; then neighbours are paired, then pairs of
// pairs, then the halves.
inline std::uint32_t leading_digits_value(std::uint64_t bytes, int count) {
    std::uint64_t d = count == 0 ? 0 : bytes << (64 - 8 * count);
    d = d * 10 + (d >> 8);
    d = (((d & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
         (((d >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
        32;
    return static_cast<std::uint32_t>(d);
}

inline constexpr std::uint64_t kPow10Int[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// "00" to "99": two digits are written with one look-up.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Stores the eight bytes of v at out, the lowest byte first, on any machine.
inline void store_le64(char* out, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t r = 0;
        for (int i = 0; i < 8; ++i) r |= ((v >> (8 * i)) & 0xFFu) << (8 * (7 - i));
        v = r;
    }
    std::memcpy(out, &v, 8);
}

// The eight decimal digits of v < 10^8, with leading zeros, as text: the
// first digit in the lowest byte. The two halves of four digits are split
// into pairs and the pairs into digits, all lanes at once; the divisions by
// 100 and by 10 are multiplications that are exact in these ranges.
inline std::uint64_t eight_digit_text(std::uint32_t v) {
    std::uint64_t x = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
    std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007Full;
    x = hundreds | ((x - hundreds * 100) << 16);
    std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000Full;
    x = tens | ((x - tens * 10) << 8);
    return x + 0x3030303030303030ull;
}

// How many digits v < 10^8 has (1 for 0).
inline int decimal_length(std::uint32_t v) {
    int guess = (static_cast<int>(std::bit_width(v | 1u)) * 1233) >> 12;  // log10 of v, or one less
    return guess + ((v | 1u) >= kPow10Int[guess] ? 1 : 0);
}

// Writes v < 10^8 without leading zeros; eight bytes at out must be writable.
inline char* write_short_unsigned(char* out, std::uint32_t v) {
    int length = decimal_length(v);
    store_le64(out, eight_digit_text(v) >> (8 * (8 - length)));
    return out + length;
}

// Writes the six decimals of frac < 10^6 with leading zeros; eight bytes at
// out must be writable.
inline char* write_six_decimals(char* out, std::uint32_t frac) {
    store_le64(out, eight_digit_text(frac) >> 16);
    return out + 6;
}

}  // namespace quorvel
