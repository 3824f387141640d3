#include "write_all.h"

namespace quorvel {

bool write_all(FileHandle file, const char* data, std::size_t size) {
    while (size > 0) {
        long long n = write_file(file, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace quorvel
