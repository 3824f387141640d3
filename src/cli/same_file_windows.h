// Whether two open files are one, on Windows. A file index is unique only
// within its volume: two FAT32 sticks can each hold a file with the same
// index, so the volume serial number must match as well. A plain record of
// the three numbers that GetFileInformationByHandle reports, so that the
// decision is tested on every platform.
#pragma once

#include <cstdint>

namespace quorvel {

struct WindowsFileIdentity {
    std::uint32_t volume_serial;
    std::uint32_t index_high;
    std::uint32_t index_low;
};

inline bool same_windows_file(const WindowsFileIdentity& a, const WindowsFileIdentity& b) {
    return a.volume_serial == b.volume_serial && a.index_high == b.index_high && a.index_low == b.index_low;
}

}  // namespace quorvel
