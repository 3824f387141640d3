// How names reach Windows without loss. The program takes its arguments as
// UTF-16 and carries them as WTF-8: UTF-8 that also encodes a lone surrogate
// (as the three bytes of its code point), so that every sequence of UTF-16
// code units, valid or not, has exactly one byte form. Two names are then
// equal as bytes exactly when they are equal as UTF-16 code units, and the
// argument checks stay the same on every platform. Pure functions, so that
// they are tested everywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// MAX_PATH: a full path of this many code units or more cannot be opened in
// its plain form (the limit counts the terminating NUL).
constexpr std::size_t kMaxPath = 260;

// UTF-16 code units to WTF-8: a surrogate pair becomes one four-byte
// sequence, a lone surrogate three bytes.
std::string wtf8_from_utf16(std::u16string_view units);

// The inverse of wtf8_from_utf16. A byte that starts no sequence of the
// generalized UTF-8 form becomes U+FFFD; names made by wtf8_from_utf16 never
// hold one.
std::u16string utf16_from_wtf8(std::string_view bytes);

// The form in which a name goes to the file calls, given the full path that
// the system makes of it (GetFullPathNameW; empty when that failed). The name
// goes as it is while its full path is shorter than kMaxPath, and when it
// already is a device path (\\?\ or \\.\). A longer one goes as its full path
// in the \\?\ form, which has no length limit: \\?\C:\... for a drive path,
// \\?\UNC\server\share\... for \\server\share\....
std::u16string path_for_system(std::u16string_view name, std::u16string_view full_path);

}  // namespace quorvel
