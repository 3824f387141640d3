// In-memory byte sources and sinks for driving the streams in tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "text_stream.h"

namespace quorvel::testing {

// Calls beyond which a pass is taken to be looping on a source or sink whose
// answer will not change: the fake then answers otherwise, so that the loop
// ends at once instead of hanging the test, and its counts show what
// happened.
constexpr std::size_t kRunawayCalls = 1000;

// Hands out data in reads of at most chunk bytes; fails with -1 on every read
// once fail_after bytes have been handed out. Past kRunawayCalls failed reads
// it reports the end instead, and past kRunawayCalls reads at the end it
// fails, so that a pass that keeps reading stops.
struct MemorySource {
    std::string data;
    std::size_t chunk = 1 << 20;
    std::size_t offset = 0;
    std::size_t fail_after = std::string::npos;
    std::size_t failed_reads = 0;
    std::size_t end_reads = 0;
};

inline long long memory_read(void* context, char* buffer, std::size_t capacity) {
    auto& s = *static_cast<MemorySource*>(context);
    if (s.offset >= s.fail_after) return ++s.failed_reads > kRunawayCalls ? 0 : -1;
    std::size_t n = std::min({capacity, s.chunk, s.data.size() - s.offset});
    if (n == 0 && ++s.end_reads > kRunawayCalls) return -1;
    std::copy_n(s.data.data() + s.offset, n, buffer);
    s.offset += n;
    return static_cast<long long>(n);
}

// Collects what is written; refuses a write that would take it past capacity
// bytes. Past kRunawayCalls refused writes it accepts, dropping the bytes, so
// that a pass that keeps retrying stops.
struct MemorySink {
    std::string data;
    std::size_t capacity = std::string::npos;
    std::size_t refused_writes = 0;
};

inline bool memory_write(void* context, const char* data, std::size_t size) {
    auto& s = *static_cast<MemorySink*>(context);
    if (s.data.size() + size > s.capacity) return ++s.refused_writes > kRunawayCalls;
    s.data.append(data, size);
    return true;
}

inline ByteSource source_of(MemorySource& s) { return ByteSource{&s, memory_read}; }
inline ByteSink sink_of(MemorySink& s) { return ByteSink{&s, memory_write}; }

}  // namespace quorvel::testing
