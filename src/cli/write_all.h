// Writing a whole buffer to an open file or to standard output.
#pragma once

#include <cstddef>

#include "platform.h"

namespace quorvel {

// Writes all of data, going on after short writes; false when a write fails
// or makes no progress.
bool write_all(FileHandle file, const char* data, std::size_t size);

}  // namespace quorvel
