// Two Windows file identities are one file only when the volume serial number
// and both halves of the file index are the same.
#include "same_file_windows.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(SameWindowsFile, VolumeAndWholeIndexMustMatch) {
    struct Case {
        WindowsFileIdentity a, b;
        bool same;
    } cases[] = {
        {{0x1234ABCD, 0, 42}, {0x1234ABCD, 0, 42}, true},
        {{0x1234ABCD, 0, 42}, {0x5678EF01, 0, 42}, false},  // one index on two volumes (two FAT32 sticks)
        {{0x1234ABCD, 0, 42}, {0x1234ABCD, 0, 43}, false},  // two files of one volume
        {{0x1234ABCD, 0, 42}, {0x1234ABCD, 1, 42}, false},  // differ in the high half only
        {{0x1234ABCD, 7, 42}, {0x5678EF01, 8, 43}, false},
        {{0, 0, 0}, {0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(same_windows_file(c.a, c.b), c.same) << c.a.volume_serial << ":" << c.a.index_high << ":"
                                                       << c.a.index_low << " and " << c.b.volume_serial << ":"
                                                       << c.b.index_high << ":" << c.b.index_low;
        EXPECT_EQ(same_windows_file(c.b, c.a), c.same);
    }
}

}  // namespace
}  // namespace quorvel
