// Text streams over raw bytes, with the tool's own block buffering.
//
// The text rules: on reading, CR LF is one LF and a lone CR is an ordinary
// character; a byte 0x1A ends the input; on writing, every LF goes out as
// CR LF. The input stream applies only the 0x1A rule and hands out the raw
// bytes: since a CR before an LF is dropped on reading and put back on
// writing, the line pass copies a line ending in CR LF as it stands and
// gives a line ending in a bare LF its CR, which is the same as translating
// both ways without the copy. The rules are applied here and in the line
// pass, over binary I/O, so that the bytes are the same on every platform.
#pragma once

#include <cstddef>
#include <vector>

namespace quorvel {

// Where raw bytes come from. read returns the number of bytes placed in
// buffer (at most capacity), 0 at the end of the input, or -1 on an error.
struct ByteSource {
    void* context;
    long long (*read)(void* context, char* buffer, std::size_t capacity);
};

// Where raw bytes go. write returns true when all size bytes were written.
struct ByteSink {
    void* context;
    bool (*write)(void* context, const char* data, std::size_t size);
};

// Bytes asked of the source in one read.
constexpr std::size_t kReadBlockSize = 64 * 1024;
// Bytes kept readable after the end of the input buffer, so that the bytes
// of a line can be read several at a time up to and past its end.
constexpr std::size_t kInputSlack = 64;
// Bytes handed to the sink in one write, at most.
constexpr std::size_t kWriteBlockSize = 64 * 1024;

struct InputStream {
    ByteSource source;
    std::vector<char> buffer;  // unread input in [begin, end), then kInputSlack more bytes
    std::size_t begin;
    std::size_t end;
    bool at_end;    // the end of the input (or a 0x1A) has been reached
    bool failed;    // a read failed
    bool end_mark;  // a 0x1A ended the input
};

struct OutputStream {
    ByteSink sink;
    std::vector<char> buffer;
    std::size_t used;
    bool failed;  // a write failed; later writes are skipped
};

// held_capacity is the most input the stream must keep unread at once.
InputStream make_input_stream(ByteSource source, std::size_t held_capacity);
// Sets the stream to read source from its start, keeping its buffer.
void restart_input(InputStream& in, ByteSource source);
// capacity, at least kWriteBlockSize, is the most output held before it goes
// to the sink.
OutputStream make_output_stream(ByteSink sink, std::size_t capacity = kWriteBlockSize);

// Moves the unread input to the front of the buffer and reads one more block
// after it, cut at the first 0x1A (which sets end_mark as well as at_end).
// Does nothing once at_end or failed is set.
// The unread input must be at most held_capacity bytes.
void fill_input(InputStream& in);

// Writes text, every LF as CR LF. Nothing is written once a write has failed.
void write_text(OutputStream& out, const char* text, std::size_t size);

// Writes bytes as they are.
void write_bytes(OutputStream& out, const char* data, std::size_t size);

// Room for size bytes (at most kWriteBlockSize) at the end of the buffer,
// which is flushed first if they do not fit: where the bytes go, written
// as they are; the caller then sets used to the end of what it wrote.
// nullptr once a write has failed.
char* output_room(OutputStream& out, std::size_t size);

// Hands everything buffered to the sink; false if any write failed.
bool flush_output(OutputStream& out);

}  // namespace quorvel
