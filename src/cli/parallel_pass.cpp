// The pieces of one file go round a ring of slots: this thread reads piece n
// into slot n % slots once the piece that slot held has been written, cut at
// the last line end that the slot's bytes hold (the bytes after it begin the
// next piece); a worker converts it into the slot's output; this thread
// writes the outputs in order. A piece whose output outgrows its slot hands
// each full block over and waits until the pieces before it are written and
// the block with them. So the memory is that of the slots, whatever the file.
#include "parallel_pass.h"

#include <cstring>
#include <memory>
#include <vector>

#include "line_pieces.h"
#include "write_all.h"

namespace quorvel {
namespace {

enum class SlotState { Free, Ready, Converting, Converted };

struct Shared;

// One piece on its way: its input bytes, and its output until it is written.
struct Slot {
    Shared* shared;
    std::size_t piece;              // the piece's place in the file, from 0
    std::unique_ptr<char[]> input;  // kPieceSize bytes
    std::size_t size;               // the piece's bytes
    bool in_triangles;              // a line before the piece opened the triangles section
    OutputStream output;            // kPieceOutput bytes; full blocks go to hand_block
    SlotState state;
    // A full block of output that waits for this piece's turn to be written.
    const char* block;
    std::size_t block_size;
    bool block_waiting;
};

// What the threads share, under the monitor.
struct Shared {
    Monitor* monitor;
    InputFormat format;
    std::vector<Slot> slots;  // piece n in slots[n % slots.size()]
    std::size_t handed;       // pieces handed to the workers
    std::size_t taken;        // pieces a worker has taken
    std::size_t written;      // pieces written: the next to write is the head
    unsigned idle;            // workers waiting for a piece
    bool no_more;             // every piece has been handed: workers end
    bool failed;              // a read or a write failed: workers end at once
};

// The writer waits for the head piece alone: a worker wakes it only for that
// one, and the writer wakes the workers only when one of them waits.

// The output sink of a slot, called by its worker: the block goes to the
// writer, and the worker waits until it has been written. False once a read
// or write has failed.
bool hand_block(void* context, const char* data, std::size_t size) {
    Slot& slot = *static_cast<Slot*>(context);
    Shared& shared = *slot.shared;
    enter_monitor(shared.monitor);
    slot.block = data;
    slot.block_size = size;
    slot.block_waiting = true;
    if (slot.piece == shared.written) wake_monitor(shared.monitor);
    while (slot.block_waiting && !shared.failed) wait_monitor(shared.monitor);
    bool written = !slot.block_waiting;
    leave_monitor(shared.monitor);
    return written;
}

// A worker: takes the pieces in order, one at a time, and converts each.
void work(void* context) {
    Shared& shared = *static_cast<Shared*>(context);
    InputStream stream = make_piece_stream();
    enter_monitor(shared.monitor);
    for (;;) {
        while (shared.taken == shared.handed && !shared.no_more && !shared.failed) {
            ++shared.idle;
            wait_monitor(shared.monitor);
            --shared.idle;
        }
        if (shared.failed || shared.taken == shared.handed) break;
        Slot& slot = shared.slots[shared.taken++ % shared.slots.size()];
        slot.state = SlotState::Converting;
        leave_monitor(shared.monitor);
        // The pieces hold no 0x1A (the reader cuts the input at the first),
        // and a write fails only once the run has failed.
        convert_piece(stream, slot.input.get(), slot.size, slot.in_triangles, shared.format, slot.output);
        enter_monitor(shared.monitor);
        slot.state = SlotState::Converted;
        if (slot.piece == shared.written) wake_monitor(shared.monitor);
    }
    leave_monitor(shared.monitor);
}

// The input as this thread reads it.
struct Reader {
    FileHandle file;
    bool ended;   // the end of the input, or a 0x1A, has been reached
    bool failed;  // a read failed
};

// Reads into buffer[filled, kPieceSize) until it is full or the input ends; a
// 0x1A ends the input. Returns the bytes the buffer then holds.
std::size_t fill_piece(Reader& reader, char* buffer, std::size_t filled) {
    while (filled < kPieceSize && !reader.ended) {
        long long got = read_file(reader.file, buffer + filled, kPieceSize - filled);
        if (got < 0) {
            reader.failed = true;
            break;
        }
        if (got == 0) {
            reader.ended = true;
            break;
        }
        auto n = static_cast<std::size_t>(got);
        const void* mark = std::memchr(buffer + filled, '\x1a', n);
        if (mark != nullptr) {
            n = static_cast<std::size_t>(static_cast<const char*>(mark) - (buffer + filled));
            reader.ended = true;
        }
        filled += n;
    }
    return filled;
}

// Bytes read but not yet in a piece: the start of the next one.
struct Carry {
    const char* bytes;
    std::size_t size;
};

enum class Taken {
    Piece,   // the slot holds a piece, and the input goes on
    Last,    // the slot holds the last piece (possibly empty)
    Uncut,   // the slot's bytes hold no line end: carry holds them all
    Failed,  // a read failed
};

// Cuts the filled bytes of the slot's buffer into its piece and the carry, and
// tells whether the triangles section is open before the piece.
Taken cut_piece(const Reader& reader, Slot& slot, std::size_t filled, Carry& carry, bool& gate_open) {
    const char* bytes = slot.input.get();
    std::size_t size = reader.ended ? filled : last_cut(bytes, filled);
    if (size == 0 && !reader.ended) {
        carry = Carry{bytes, filled};
        return Taken::Uncut;
    }
    carry = Carry{bytes + size, filled - size};
    slot.size = size;
    slot.in_triangles = gate_open;
    if (!gate_open) gate_open = find_triangles(bytes, size).found;
    return reader.ended ? Taken::Last : Taken::Piece;
}

// Reads the next piece into the slot, after the carry of the one before.
Taken take_piece(Reader& reader, Slot& slot, Carry& carry, bool& gate_open) {
    char* bytes = slot.input.get();
    if (carry.size > 0) std::memcpy(bytes, carry.bytes, carry.size);
    std::size_t filled = fill_piece(reader, bytes, carry.size);
    if (reader.failed) return Taken::Failed;
    return cut_piece(reader, slot, filled, carry, gate_open);
}

bool write_to_file(void* context, const char* data, std::size_t size) {
    return write_all(*static_cast<FileHandle*>(context), data, size);
}

// Bytes already read, then the rest of the input file.
struct Replay {
    const char* bytes;
    std::size_t size;
    std::size_t at;
    Reader* reader;
};

long long replay_read(void* context, char* buffer, std::size_t capacity) {
    auto& replay = *static_cast<Replay*>(context);
    if (replay.at < replay.size) {
        std::size_t n = replay.size - replay.at;
        if (n > capacity) n = capacity;
        std::memcpy(buffer, replay.bytes + replay.at, n);
        replay.at += n;
        return static_cast<long long>(n);
    }
    if (replay.reader->ended) return 0;
    return read_file(replay.reader->file, buffer, capacity);
}

// The single pass over the bytes held and the rest of the input, from a line
// start; in_triangles as for a piece.
PassResult single_pass(Reader& reader, const char* held, std::size_t size, bool in_triangles, InputFormat format,
                       FileHandle output) {
    Replay replay{held, size, 0, &reader};
    InputStream in = make_input_stream(ByteSource{&replay, replay_read}, kLinePrefixSize);
    OutputStream out = make_output_stream(ByteSink{&output, write_to_file});
    PassResult result = convert_rest(in, out, format, in_triangles);
    if (result == PassResult::Done && !flush_output(out)) result = PassResult::WriteFailed;
    return result;
}

// Writes the converted pieces in order and reads new ones into the slots they
// free, until every piece is written or a read or write fails. Called and
// returns inside the monitor. rest: the bytes of an uncut rest of the input,
// left for the single pass.
PassResult read_and_write(Shared& shared, Reader& reader, FileHandle output, Carry carry, bool& gate_open,
                          Carry& rest) {
    const std::size_t slots = shared.slots.size();
    std::size_t& written = shared.written;
    bool input_done = false;
    for (;;) {
        Slot& head = shared.slots[written % slots];
        if (written < shared.handed && (head.block_waiting || head.state == SlotState::Converted)) {
            bool last_block = !head.block_waiting;
            const char* data = last_block ? head.output.buffer.data() : head.block;
            std::size_t size = last_block ? head.output.used : head.block_size;
            leave_monitor(shared.monitor);
            bool ok = write_all(output, data, size);
            enter_monitor(shared.monitor);
            if (!ok) return PassResult::WriteFailed;
            if (last_block) {
                head.state = SlotState::Free;
                ++written;
            } else {
                head.block_waiting = false;
                wake_monitor(shared.monitor);
            }
            continue;
        }
        if (!input_done && shared.handed - written < slots) {
            Slot& next = shared.slots[shared.handed % slots];
            leave_monitor(shared.monitor);
            Taken taken = take_piece(reader, next, carry, gate_open);
            enter_monitor(shared.monitor);
            if (taken == Taken::Failed) return PassResult::ReadFailed;
            if (taken == Taken::Uncut) rest = carry;
            if (taken != Taken::Piece) input_done = true;
            if (taken == Taken::Piece || (taken == Taken::Last && next.size > 0)) {
                next.piece = shared.handed;
                next.state = SlotState::Ready;
                next.output.used = 0;
                ++shared.handed;
                if (shared.idle > 0) wake_monitor(shared.monitor);
            }
            continue;
        }
        if (input_done && written == shared.handed) return PassResult::Done;
        wait_monitor(shared.monitor);
    }
}

}  // namespace

PassResult convert_in_pieces(FileHandle input, FileHandle output, InputFormat format, unsigned workers) {
    Reader reader{input, false, false};
    std::unique_ptr<char[]> first(new char[kPieceSize]);
    std::size_t filled = fill_piece(reader, first.get(), 0);
    if (reader.failed) return PassResult::ReadFailed;
    // One piece of work at most, or no line end to cut at: nothing to share.
    if (reader.ended || last_cut(first.get(), filled) == 0) {
        return single_pass(reader, first.get(), filled, false, format, output);
    }

    Monitor* monitor = make_monitor();
    if (monitor == nullptr) return single_pass(reader, first.get(), filled, false, format, output);
    // A slot for each worker's piece, one being read and one read ahead.
    Shared shared{monitor, format, std::vector<Slot>(workers + 2), 0, 0, 0, 0, false, false};
    for (Slot& slot : shared.slots) {
        slot.shared = &shared;
        slot.output = make_output_stream(ByteSink{&slot, hand_block}, kPieceOutput);
        slot.state = SlotState::Free;
        slot.block_waiting = false;
    }
    std::vector<Thread*> threads;
    for (unsigned i = 0; i < workers; ++i) {
        Thread* thread = start_thread(work, &shared);
        if (thread != nullptr) threads.push_back(thread);
    }
    if (threads.empty()) {
        free_monitor(monitor);
        return single_pass(reader, first.get(), filled, false, format, output);
    }

    // The first piece, already read; the other slots' buffers, which the
    // system gives pages only as they are filled.
    shared.slots[0].input = std::move(first);
    for (std::size_t i = 1; i < shared.slots.size(); ++i) shared.slots[i].input.reset(new char[kPieceSize]);
    bool gate_open = false;
    Carry carry{nullptr, 0};
    cut_piece(reader, shared.slots[0], filled, carry, gate_open);
    Carry rest{nullptr, 0};
    enter_monitor(monitor);
    shared.slots[0].piece = 0;
    shared.slots[0].state = SlotState::Ready;
    shared.slots[0].output.used = 0;
    shared.handed = 1;
    wake_monitor(monitor);
    PassResult result = read_and_write(shared, reader, output, carry, gate_open, rest);
    if (result == PassResult::Done) {
        shared.no_more = true;
    } else {
        shared.failed = true;
    }
    wake_monitor(monitor);
    leave_monitor(monitor);
    for (Thread* thread : threads) join_thread(thread);
    free_monitor(monitor);
    if (result != PassResult::Done || rest.size == 0) return result;
    // A line longer than a piece: the rest of the input in one pass.
    return single_pass(reader, rest.bytes, rest.size, gate_open, format, output);
}

}  // namespace quorvel
