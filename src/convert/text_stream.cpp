/*
 * Buffers raw byte I/O for the converter. The input side keeps unread bytes in [begin, end) and
 * refills by shifting them to the front and reading one more block behind them. The output side
 * gathers bytes until the buffer is full or flushed, then hands them to the sink. Each side's
 * failure flag is sticky: once it is set, refills, writes and flushes do nothing further.
 */
#include "text_stream.h"

#include <cstring>

namespace quorvel {

InputStream make_input_stream(ByteSource source, std::size_t held_capacity) {
    InputStream in{source, {}, 0, 0, false, false, false};
    // Room for the held unread bytes plus a full block after the shift, with the slack left over
    // behind them.
    in.buffer.resize(held_capacity + kReadBlockSize + kInputSlack);
    return in;
}

// The buffer's allocation is reused; its stale bytes lie outside [begin, end).
void restart_input(InputStream& in, ByteSource source) {
    in.source = source;
    in.begin = 0;
    in.end = 0;
    in.at_end = false;
    in.failed = false;
    in.end_mark = false;
}

OutputStream make_output_stream(ByteSink sink, std::size_t capacity) {
    OutputStream out{sink, {}, 0, false};
    // A smaller capacity is raised to kWriteBlockSize.
    out.buffer.resize(capacity < kWriteBlockSize ? kWriteBlockSize : capacity);
    return out;
}

void fill_input(InputStream& in) {
    if (in.at_end || in.failed) return;
    char* buf = in.buffer.data();
    if (in.begin > 0) {
        std::memmove(buf, buf + in.begin, in.end - in.begin);
        in.end -= in.begin;
        in.begin = 0;
    }
    // The slack is never filled. With held_capacity 4096 and 4096 bytes unread, room is 4096 +
    // 65536 + 64 - 64 - 4096 = 65536.
    std::size_t room = in.buffer.size() - kInputSlack - in.end;
    if (room > kReadBlockSize) room = kReadBlockSize;
    long long got = in.source.read(in.source.context, buf + in.end, room);
    if (got < 0) {
        in.failed = true;
        return;
    }
    if (got == 0) {
        in.at_end = true;
        return;
    }
    std::size_t n = static_cast<std::size_t>(got);
    // Bytes from the 0x1A on are never added to the input, and at_end stops later reads.
    const void* stop = std::memchr(buf + in.end, '\x1a', n);
    if (stop != nullptr) {
        n = static_cast<std::size_t>(static_cast<const char*>(stop) - (buf + in.end));
        in.at_end = true;
        in.end_mark = true;
    }
    in.end += n;
}

namespace {

void put_bytes_slow(OutputStream& out, const char* data, std::size_t size) {
    // Input larger than the free room is split across flushes; a failed flush ends the loop.
    while (size > 0 && !out.failed) {
        std::size_t room = out.buffer.size() - out.used;
        if (room == 0) {
            flush_output(out);
            continue;
        }
        std::size_t n = size < room ? size : room;
        std::memcpy(out.buffer.data() + out.used, data, n);
        out.used += n;
        data += n;
        size -= n;
    }
}

// Copies into the buffer when the bytes fit, the common case.
inline void put_bytes(OutputStream& out, const char* data, std::size_t size) {
    if (size <= out.buffer.size() - out.used && !out.failed) {
        std::memcpy(out.buffer.data() + out.used, data, size);
        out.used += size;
        return;
    }
    put_bytes_slow(out, data, size);
}

}  // namespace

void write_bytes(OutputStream& out, const char* data, std::size_t size) { put_bytes(out, data, size); }

void write_text(OutputStream& out, const char* text, std::size_t size) {
    const char* end = text + size;
    while (text < end && !out.failed) {
        const char* lf = static_cast<const char*>(std::memchr(text, '\n', static_cast<std::size_t>(end - text)));
        if (lf == nullptr) {
            put_bytes(out, text, static_cast<std::size_t>(end - text));
            return;
        }
        put_bytes(out, text, static_cast<std::size_t>(lf - text));
        // Each LF is replaced by CR LF; the bytes before it go out unchanged.
        put_bytes(out, "\r\n", 2);
        text = lf + 1;
    }
}

char* output_room(OutputStream& out, std::size_t size) {
    // Flushes only when size does not fit in the remaining room.
    if (out.buffer.size() - out.used < size) flush_output(out);
    return out.failed ? nullptr : out.buffer.data() + out.used;
}

bool flush_output(OutputStream& out) {
    if (out.failed) return false;
    if (out.used > 0) {
        // used is reset even on failure, so those buffered bytes are dropped.
        if (!out.sink.write(out.sink.context, out.buffer.data(), out.used)) out.failed = true;
        out.used = 0;
    }
    return !out.failed;
}

}  // namespace quorvel
