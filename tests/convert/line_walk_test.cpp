// The line walk behind find_flavour and read_mesh, held to the line pass where
// a line is as long as the held prefix or next to it: a line the pass takes
// whole (and may rewrite) is one the walk's users read as a vertex line, and
// one the pass decides on its held prefix and copies is none to them.
#include "line_walk.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "flavour.h"
#include "line_pass.h"
#include "flavour_names.h"
#include "memory_streams.h"
#include "mesh_read.h"

namespace quorvel {
namespace {

using testing::MemorySink;
using testing::MemorySource;
using testing::sink_of;
using testing::source_of;

using testing::name_of;

struct PassRun {
    std::uint64_t rewritten;
    std::string written;
};

PassRun run_pass(const std::string& input, InputFormat format, std::size_t chunk) {
    MemorySource source;
    source.data = input;
    source.chunk = chunk;
    MemorySink sink;
    InputStream in = make_input_stream(source_of(source), kLinePrefixSize);
    OutputStream out = make_output_stream(sink_of(sink));
    PassCounts counts{0, 0, 0};
    EXPECT_EQ(convert_lines(in, out, format, counts), PassResult::Done);
    EXPECT_TRUE(flush_output(out));
    return {counts.rewritten, sink.data};
}

FlavourFound run_find(const std::string& input, std::size_t chunk) {
    MemorySource source;
    source.data = input;
    source.chunk = chunk;
    InputStream in = make_input_stream(source_of(source), kLinePrefixSize);
    return find_flavour(in);
}

bool take_block(void*, const MeshBlock&) { return true; }
void take_node(void*, std::int32_t, const char*, std::size_t) {}
void drop_blocks(void*) {}

MeshCounts run_read(const std::string& input, std::size_t chunk) {
    MemorySource source;
    source.data = input;
    source.chunk = chunk;
    InputStream in = make_input_stream(source_of(source), kLinePrefixSize);
    MeshBlock block = make_mesh_block();
    MeshCounts counts;
    EXPECT_EQ(read_mesh(in, MeshSink{nullptr, take_block, take_node, drop_blocks}, UINT64_MAX, block, counts), MeshResult::Done);
    return counts;
}

// The bytes the pass writes when it copies text: every bare LF as CR LF.
std::string copied(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// The last line of a file, ending in a vertex line (or in its blanks), as
// long as the held prefix or next to it.
TEST(LineWalk, LastLineAtTheHeldPrefixIsTakenAsThePassTakesIt) {
    // A CR that no LF follows is a character of the line, so the lone CR
    // at the end of the file makes it one character longer.
    struct Case {
        std::size_t before;  // characters before end
        const char* end;
        const char* end_name;
        bool whole;  // the pass holds the line whole and so rewrites it
    } cases[] = {
        {kLinePrefixSize - 2, "\r", "CR", true},
        {kLinePrefixSize - 1, "", "none", true},
        {kLinePrefixSize - 1, "\n", "LF", true},
        {kLinePrefixSize - 1, "\r\n", "CR LF", true},
        {kLinePrefixSize - 1, "\r", "CR", false},
        {kLinePrefixSize, "", "none", false},
        {kLinePrefixSize, "\n", "LF", false},
        {kLinePrefixSize, "\r\n", "CR LF", false},
        {kLinePrefixSize + 1, "", "none", false},
        {kLinePrefixSize + 1, "\n", "LF", false},
        {kLinePrefixSize + 1, "\r\n", "CR LF", false},
    };
    struct Vertex {
        const char* text;
        InputFormat format;
        Flavour flavour;
    } vertices[] = {
        {"0 1.5 -0.25 12 0 0 1 0.125 0.75", InputFormat::Hl1, Flavour::Hl1},
        {"0 1.5 -0.25 12 0 0 1 0.125 0.75 1 3 1.000000", InputFormat::Source, Flavour::Source},
    };
    for (const Case& c : cases) {
        for (const Vertex& v : vertices) {
            const std::string vertex = v.text;
            const std::string blanks(c.before - vertex.size(), ' ');
            // Blanks before the vertex line, so that its last number runs up to
            // the line end; or after it.
            for (const std::string& line : {blanks + vertex, vertex + blanks}) {
                const bool blanks_first = line[0] == ' ';
                SCOPED_TRACE(::testing::Message()
                             << c.before << " characters, then " << c.end_name << "; "
                             << (v.format == InputFormat::Hl1 ? "HL1" : "Source")
                             << (blanks_first ? ", blanks first" : ", blanks last"));
                // The line decides the flavour; or it completes a triangle.
                const std::string alone = "triangles\n" + line + c.end;
                const std::string third = "triangles\n" + vertex + "\n" + vertex + "\n" + line + c.end;
                const std::uint64_t rewritten = c.whole ? 1 : 0;
                for (std::size_t chunk : {std::size_t{4093}, kReadBlockSize, std::size_t{1} << 20}) {
                    SCOPED_TRACE(::testing::Message() << "chunk " << chunk);
                    PassRun pass = run_pass(alone, v.format, chunk);
                    ASSERT_EQ(pass.rewritten, rewritten);
                    EXPECT_EQ(pass.written == copied(alone), !c.whole);
                    FlavourFound found = run_find(alone, chunk);
                    EXPECT_STREQ(name_of(found.flavour), name_of(c.whole ? v.flavour : Flavour::Neither));
                    EXPECT_FALSE(found.read_failed);
                    MeshCounts counts = run_read(alone, chunk);
                    EXPECT_STREQ(name_of(counts.flavour), name_of(found.flavour));
                    EXPECT_EQ(counts.vertex_lines, pass.rewritten);

                    pass = run_pass(third, v.format, chunk);
                    ASSERT_EQ(pass.rewritten, 2 + rewritten);
                    counts = run_read(third, chunk);
                    EXPECT_STREQ(name_of(counts.flavour), name_of(v.flavour));
                    EXPECT_EQ(counts.vertex_lines, pass.rewritten);
                    EXPECT_EQ(counts.triangles, rewritten);
                }
            }
        }
    }
}

}  // namespace
}  // namespace quorvel
