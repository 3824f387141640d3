// Two stat results are one file only when both the device and the inode are
// the same.
#include "same_file_posix.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quorvel {
namespace {

struct stat identity(std::uint64_t device, std::uint64_t inode) {
    struct stat st{};
    st.st_dev = static_cast<dev_t>(device);
    st.st_ino = static_cast<ino_t>(inode);
    return st;
}

TEST(SameFile, DeviceAndInodeMustBothMatch) {
    struct Case {
        std::uint64_t device_a, inode_a, device_b, inode_b;
        bool same;
    } cases[] = {
        {2049, 131, 2049, 131, true},
        {2049, 131, 2050, 131, false},  // equal inodes on two devices
        {2049, 131, 2049, 132, false},  // two inodes of one device
        {2049, 131, 2050, 132, false},
        {0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        struct stat a = identity(c.device_a, c.inode_a);
        struct stat b = identity(c.device_b, c.inode_b);
        EXPECT_EQ(same_file_identity(a, b), c.same) << c.device_a << ":" << c.inode_a << " and " << c.device_b << ":"
                                                    << c.inode_b;
        EXPECT_EQ(same_file_identity(b, a), c.same);
    }
}

// Where the numbers are 64 bits wide, a difference above the low 32 bits
// counts as well.
TEST(SameFile, HighBitsCount) {
    if constexpr (sizeof(dev_t) >= 8) {
        EXPECT_FALSE(same_file_identity(identity(std::uint64_t{1} << 32 | 7, 131), identity(7, 131)));
    }
    if constexpr (sizeof(ino_t) >= 8) {
        EXPECT_FALSE(same_file_identity(identity(7, std::uint64_t{1} << 32 | 131), identity(7, 131)));
    }
}

}  // namespace
}  // namespace quorvel
