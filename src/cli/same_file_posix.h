// Whether two stat results describe one file, on POSIX systems. An inode
// number is unique only within its device: equal inode numbers on two devices
// are two files, and so are two inodes of one device.
#pragma once

#include <sys/stat.h>

namespace quorvel {

inline bool same_file_identity(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace quorvel
