#include "mesh_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "exact_decimal.h"
#include "line_pass.h"
#include "memory_streams.h"
#include "number_text.h"

namespace quorvel {
namespace {

using testing::MemorySink;
using testing::MemorySource;
using testing::sink_of;
using testing::source_of;

struct Vertex {
    float position[3];
    float normal[3];
    std::int32_t bone;
    float dropped;
    std::vector<std::pair<std::int32_t, float>> links;
};

// What a read handed over, and how.
struct Read {
    MeshResult result;
    MeshCounts counts;
    std::vector<Vertex> vertices;
    std::vector<std::size_t> blocks;  // triangles in each block
    std::map<std::int32_t, std::string> nodes;
    std::size_t node_lines = 0;
    std::size_t refuse_block = SIZE_MAX;  // the block (from 0) the sink refuses
    std::size_t drops = 0;                // calls of drop_blocks
};

bool take_block(void* context, const MeshBlock& block) {
    auto& read = *static_cast<Read*>(context);
    if (read.blocks.size() == read.refuse_block) return false;
    read.blocks.push_back(block.triangles);
    for (std::size_t v = 0; v < 3 * block.triangles; ++v) {
        Vertex vertex;
        for (int k = 0; k < 3; ++k) {
            vertex.position[k] = block.positions[3 * v + k];
            vertex.normal[k] = block.normals[3 * v + k];
        }
        vertex.bone = block.bones[v];
        vertex.dropped = block.dropped[v];
        for (std::uint32_t k = v == 0 ? 0 : block.link_ends[v - 1]; k < block.link_ends[v]; ++k) {
            vertex.links.emplace_back(block.link_bones[k], block.link_weights[k]);
        }
        read.vertices.push_back(vertex);
    }
    return true;
}

void drop_blocks(void* context) {
    auto& read = *static_cast<Read*>(context);
    ++read.drops;
    read.vertices.clear();
    read.blocks.clear();
}

void take_node(void* context, std::int32_t bone, const char* name, std::size_t size) {
    auto& read = *static_cast<Read*>(context);
    ++read.node_lines;
    read.nodes.emplace(bone, std::string(name, size));
}

Read read_file(const std::string& input, std::uint64_t max_triangles = UINT64_MAX, std::size_t chunk = 1 << 20,
               std::size_t refuse_block = SIZE_MAX) {
    MemorySource source;
    source.data = input;
    source.chunk = chunk;
    InputStream in = make_input_stream(source_of(source), kLinePrefixSize);
    Read read;
    read.refuse_block = refuse_block;
    MeshBlock block = make_mesh_block();
    read.result = read_mesh(in, MeshSink{&read, take_block, take_node, drop_blocks}, max_triangles, block, read.counts);
    return read;
}

const std::string kHeader = "version 1\nnodes\n0 \"root\" -1\nend\ntriangles\n";

// One Source vertex line at x with the given links after its eight reals.
std::string source_vertex(int x, const std::string& links) {
    return "0 " + std::to_string(x) + " 2 3 0 0 1 0.5 0.5 " + links + "\n";
}

TEST(MeshRead, EachVertexFollowsTheBoneTheConversionKeepsAndLosesTheRest) {
    // [links, bone kept, weight lost], worked out by hand: the heaviest link
    // is kept, the larger bone on equal weights; every positive weight on
    // another bone is lost.
    struct Case {
        const char* links;
        std::int32_t bone;
        float dropped;
    } cases[] = {
        {"1 5 1", 5, 0},
        {"2 4 0.25 7 0.75", 7, 0.25f},
        {"2 7 0.75 4 0.25", 7, 0.25f},
        {"2 4 0.5 9 0.5", 9, 0.5f},
        {"5 1 0.1 2 0.2 3 0.4 4 0.2 5 0.1", 3, 0.6f},
        {"3 1 0.3 2 0.3 0 0.4", 0, 0.6f},
        {"3 1 0.9 2 0 3 -0.2", 1, 0},
        {"3 6 0.5 6 0.25 2 0.25", 6, 0.25f},
        {"4 2 0.2 8 0.3 3 0.2 8 0.3", 8, 0.4f},
        {"0", 0, 0},  // ten numbers then a link count of 0: no vertex line
    };
    std::string input = kHeader;
    for (const Case& c : cases) input += "mat\n" + source_vertex(1, c.links) + source_vertex(2, c.links) + source_vertex(3, c.links);
    Read read = read_file(input);
    ASSERT_EQ(read.result, MeshResult::Done);
    ASSERT_EQ(read.counts.flavour, Flavour::Source);
    constexpr std::size_t kDrawn = std::size(cases) - 1;
    ASSERT_EQ(read.vertices.size(), 3 * kDrawn);
    for (std::size_t i = 0; i < kDrawn; ++i) {
        SCOPED_TRACE(cases[i].links);
        for (std::size_t k = 0; k < 3; ++k) {
            const Vertex& v = read.vertices[3 * i + k];
            EXPECT_EQ(v.bone, cases[i].bone);
            EXPECT_FLOAT_EQ(v.dropped, cases[i].dropped);
            EXPECT_EQ(v.position[0], static_cast<float>(k + 1));
            // Its links as the line gives them, after the link count.
            std::vector<std::pair<std::int32_t, float>> links;
            int bone;
            float weight;
            int used;
            for (const char* p = std::strchr(cases[i].links, ' '); p != nullptr && std::sscanf(p, " %d %f%n", &bone, &weight, &used) == 2; p += used) {
                links.emplace_back(bone, weight);
            }
            EXPECT_EQ(v.links, links);
        }
    }
    // Weight lost in seven of the nine drawn cases, three vertices each.
    EXPECT_EQ(read.counts.blended, 21u);
    EXPECT_FLOAT_EQ(static_cast<float>(read.counts.max_dropped), 0.6f);
    EXPECT_EQ(read.counts.vertex_lines, 3 * kDrawn);
}

TEST(MeshRead, HL1VerticesKeepTheirBoneAndLoseNothing) {
    Read read = read_file(kHeader + "mat\n  3 1.5 -0.25 12 0 0.6 0.8 0.125 0.75\n4 0 0 0 1 0 0 0 0\n-2 0 0 0 1 0 0 0 0\n");
    ASSERT_EQ(read.counts.flavour, Flavour::Hl1);
    ASSERT_EQ(read.vertices.size(), 3u);
    const Vertex& v = read.vertices[0];
    EXPECT_EQ(v.bone, 3);
    EXPECT_EQ(v.position[0], 1.5f);
    EXPECT_EQ(v.position[1], -0.25f);
    EXPECT_EQ(v.position[2], 12.0f);
    EXPECT_EQ(v.normal[1], 0.6f);
    EXPECT_EQ(v.normal[2], 0.8f);
    EXPECT_EQ(read.vertices[1].bone, 4);
    EXPECT_EQ(read.vertices[2].bone, -2);
    for (const Vertex& w : read.vertices) EXPECT_EQ(w.dropped, 0.0f);
    EXPECT_EQ(read.counts.blended, 0u);
}

TEST(MeshRead, ThreeVertexLinesInARowMakeATriangle) {
    // HL1 vertex lines at x = 1, 2, ...; the x of each vertex drawn tells
    // which lines made its triangle.
    auto v = [](int x) { return "0 " + std::to_string(x) + " 2 3 0 0 1 0 0\n"; };
    struct Case {
        const char* what;
        std::string body;
        std::vector<float> drawn;
        std::uint64_t vertex_lines;
    } cases[] = {
        {"one group", "mat\n" + v(1) + v(2) + v(3), {1, 2, 3}, 3},
        {"two groups", "mat\n" + v(1) + v(2) + v(3) + "mat\n" + v(4) + v(5) + v(6), {1, 2, 3, 4, 5, 6}, 6},
        {"six lines with no material between", "mat\n" + v(1) + v(2) + v(3) + v(4) + v(5) + v(6), {1, 2, 3, 4, 5, 6}, 6},
        {"a material line inside a triangle drops its first vertices",
         "mat\n" + v(1) + v(2) + "mat\n" + v(3) + v(4) + v(5) + v(6), {3, 4, 5}, 6},
        {"a line of the other flavour inside one", "mat\n" + v(1) + v(2) + source_vertex(9, "1 0 1") + v(3) + v(4) + v(5),
         {3, 4, 5}, 5},
        {"two vertex lines at the end", "mat\n" + v(1) + v(2) + v(3) + "mat\n" + v(4) + v(5), {1, 2, 3}, 5},
        {"a last line without its line end", "mat\n" + v(1) + v(2) + "0 3 2 3 0 0 1 0 0", {1, 2, 3}, 3},
        {"CR LF line ends", "mat\r\n0 1 2 3 0 0 1 0 0\r\n0 2 2 3 0 0 1 0 0\r\n0 3 2 3 0 0 1 0 0 \r\n", {1, 2, 3}, 3},
    };
    for (const Case& c : cases) {
        Read read = read_file(kHeader + c.body);
        EXPECT_EQ(read.result, MeshResult::Done) << c.what;
        std::vector<float> drawn;
        for (const Vertex& vertex : read.vertices) drawn.push_back(vertex.position[0]);
        EXPECT_EQ(drawn, c.drawn) << c.what;
        EXPECT_EQ(read.counts.triangles, c.drawn.size() / 3) << c.what;
        EXPECT_EQ(read.counts.vertex_lines, c.vertex_lines) << c.what;
    }
    // Nothing is drawn outside the triangles section, nor in a file of neither flavour.
    Read before = read_file("version 1\n" + v(1) + v(2) + v(3) + "triangles\n");
    EXPECT_EQ(before.counts.flavour, Flavour::Neither);
    EXPECT_EQ(before.vertices.size(), 0u);
    EXPECT_EQ(read_file("version 1\nnodes\nend\n").counts.flavour, Flavour::NoTriangles);
}

TEST(MeshRead, TenNumberLinesAreReadOnTheirParentBoneUntilALineDecides) {
    // Source vertex lines without links: parent bone, eight reals, link count.
    auto ten = [](int bone, int x) { return std::to_string(bone) + " " + std::to_string(x) + " 2 3 0 0 1 0 0 0\n"; };
    std::string body;
    for (int t = 0; t < 4; ++t) body += "mat\n" + ten(t, 3 * t) + ten(t, 3 * t + 1) + ten(t + 1, 3 * t + 2);
    Read read = read_file(kHeader + body + "mat\n" + ten(0, 99) + ten(0, 99) + "end\n");
    ASSERT_EQ(read.result, MeshResult::Done);
    EXPECT_EQ(read.counts.flavour, Flavour::Neither);
    EXPECT_EQ(read.counts.triangles, 4u);
    EXPECT_EQ(read.counts.ten_number_lines, 14u);
    EXPECT_EQ(read.counts.vertex_lines, 0u);
    ASSERT_EQ(read.vertices.size(), 12u);
    for (std::size_t v = 0; v < 12; ++v) {
        EXPECT_EQ(read.vertices[v].position[0], static_cast<float>(v));
        EXPECT_EQ(read.vertices[v].bone, static_cast<std::int32_t>(v / 3 + (v % 3 == 2)));
        EXPECT_EQ(read.vertices[v].dropped, 0.0f);
        EXPECT_TRUE(read.vertices[v].links.empty());
    }
    EXPECT_EQ(read.drops, 0u);

    // A line of either flavour after them decides: they are dropped, those
    // already handed over too, and only the lines of that flavour are drawn.
    std::string many;
    for (std::size_t t = 0; t < kMeshBlockTriangles + 10; ++t) many += "mat\n" + ten(1, 7) + ten(1, 7) + ten(1, 7);
    for (std::size_t before : {std::size_t{4}, kMeshBlockTriangles + 10}) {
        std::string lines = before == 4 ? body : many;
        Read source = read_file(kHeader + lines + "mat\n" + ten(2, 9) + source_vertex(5, "1 3 1") + source_vertex(6, "1 3 1") +
                                source_vertex(7, "1 3 1") + ten(2, 9));
        EXPECT_EQ(source.counts.flavour, Flavour::Source);
        EXPECT_EQ(source.counts.triangles, 1u);
        EXPECT_EQ(source.counts.ten_number_lines, 0u);
        EXPECT_EQ(source.drops, before == 4 ? 0u : 1u);
        ASSERT_EQ(source.vertices.size(), 3u);
        EXPECT_EQ(source.vertices[0].position[0], 5.0f);
        EXPECT_EQ(source.vertices[2].bone, 3);
        Read hl1 = read_file(kHeader + lines + "mat\n0 8 2 3 0 0 1 0 0\n0 8 2 3 0 0 1 0 0\n0 8 2 3 0 0 1 0 0\n");
        EXPECT_EQ(hl1.counts.flavour, Flavour::Hl1);
        EXPECT_EQ(hl1.vertices.size(), 3u);
    }
}

TEST(MeshRead, AVertexHandsOverItsFirstLinksAtMost) {
    std::string links = std::to_string(kMaxVertexLinks + 4);
    for (std::size_t k = 0; k < kMaxVertexLinks + 4; ++k) {
        links += ' ';
        links += std::to_string(k);
        links += " 0.05";
    }
    // The last link, past those handed over, is the heaviest.
    links += " 99 0.5";
    Read read = read_file(kHeader + "mat\n" + source_vertex(1, links) + source_vertex(2, "1 4 1") + source_vertex(3, links));
    ASSERT_EQ(read.vertices.size(), 3u);
    EXPECT_EQ(read.vertices[0].links.size(), kMaxVertexLinks);
    EXPECT_EQ(read.vertices[0].links.back(), std::make_pair(static_cast<std::int32_t>(kMaxVertexLinks - 1), 0.05f));
    EXPECT_EQ(read.vertices[0].bone, 99);
    EXPECT_EQ(read.vertices[1].links, (std::vector<std::pair<std::int32_t, float>>{{4, 1.0f}}));
    EXPECT_EQ(read.vertices[2].links.size(), kMaxVertexLinks);
}

TEST(MeshRead, NodesAreNamedFromTheNodesSection) {
    std::string input =
        "version 1\r\n"
        "nodes  \r\n"
        "  0 \"root\" -1\r\n"
        "1 \"Bip01 L UpperArm\" 0\r\n"
        "2\t\"\xc3\xa9paule\"\t1\r\n"
        "3 \"\" 2\r\n"
        "4 no_quotes 2\r\n"
        "5 \"unclosed 2\r\n"
        "x \"not a number\" 2\r\n"
        "end\r\n"
        "6 \"after end\" 0\r\n"
        "skeleton\r\ntime 0\r\n0 0 0 0 0 0 0\r\nend\r\n"
        "triangles\r\n"
        "nodes\r\n7 \"in the triangles\" 0\r\n";
    Read read = read_file(input);
    std::map<std::int32_t, std::string> expected = {
        {0, "root"}, {1, "Bip01 L UpperArm"}, {2, "\xc3\xa9paule"}, {3, ""}};
    EXPECT_EQ(read.nodes, expected);

    // A long name is cut; past kMaxMeshNodes node lines the rest are left out.
    std::string many = "nodes\n0 \"" + std::string(kMaxNodeName + 10, 'n') + "\" -1\n";
    for (std::size_t i = 1; i < kMaxMeshNodes + 5; ++i) many += std::to_string(i) + " \"b\" 0\n";
    Read capped = read_file(many + "end\n");
    EXPECT_EQ(capped.nodes[0], std::string(kMaxNodeName, 'n'));
    EXPECT_EQ(capped.node_lines, kMaxMeshNodes);
}

std::string triangles_file(std::size_t triangles) {
    std::string input = kHeader;
    for (std::size_t t = 0; t < triangles; ++t) {
        input += "mat\n";
        for (int k = 0; k < 3; ++k) input += std::to_string(t % 50) + " " + std::to_string(t) + " 0 0 0 0 1 0 0\n";
    }
    return input;
}

TEST(MeshRead, BlocksInFileOrderAndABound) {
    const std::size_t n = 2 * kMeshBlockTriangles + 5;
    std::string input = triangles_file(n);
    for (std::size_t chunk : {std::size_t{1} << 20, std::size_t{777}}) {
        Read read = read_file(input, UINT64_MAX, chunk);
        ASSERT_EQ(read.result, MeshResult::Done);
        EXPECT_EQ(read.blocks, (std::vector<std::size_t>{kMeshBlockTriangles, kMeshBlockTriangles, 5}));
        ASSERT_EQ(read.vertices.size(), 3 * n);
        for (std::size_t t = 0; t < n; t += 997) {
            EXPECT_EQ(read.vertices[3 * t + 2].position[0], static_cast<float>(t));
            EXPECT_EQ(read.vertices[3 * t].bone, static_cast<std::int32_t>(t % 50));
        }
    }
    // Exactly the bound is read whole; one triangle more stops the read
    // before the triangle past it is handed over.
    EXPECT_EQ(read_file(input, n).result, MeshResult::Done);
    Read over = read_file(input, n - 1);
    EXPECT_EQ(over.result, MeshResult::TooLarge);
    EXPECT_LE(over.vertices.size(), 3 * (n - 1));
    EXPECT_EQ(read_file(input, 0).result, MeshResult::TooLarge);
    // A sink that refuses a block stops the read there.
    Read refused = read_file(input, UINT64_MAX, 1 << 20, 1);
    EXPECT_EQ(refused.result, MeshResult::Stopped);
    EXPECT_EQ(refused.blocks.size(), 1u);
}

TEST(MeshRead, AReadThatFailsIsReported) {
    std::string input = triangles_file(1000);
    for (std::size_t fail_after : {std::size_t{0}, std::size_t{5}, input.size() / 2, input.size()}) {
        MemorySource source;
        source.data = input;
        source.chunk = 4096;
        source.fail_after = fail_after;
        InputStream in = make_input_stream(source_of(source), kLinePrefixSize);
        Read read;
        MeshBlock block = make_mesh_block();
        EXPECT_EQ(read_mesh(in, MeshSink{&read, take_block, take_node, drop_blocks}, UINT64_MAX, block, read.counts),
                  MeshResult::ReadFailed)
            << fail_after;
        EXPECT_EQ(source.failed_reads, 1u);
    }
}

// A line of a reference file, or something like one: material, section and
// node lines, vertex lines of either flavour with any number of links (ties,
// zero and negative weights among them), and now and then a line longer than
// the held prefix.
std::string random_line(testing::SplitMix64& rng) {
    auto real = [&]() {
        char text[32];
        std::snprintf(text, sizeof text, "%.*f", static_cast<int>(rng.below(7)),
                      static_cast<double>(static_cast<std::int64_t>(rng.below(4000)) - 1000) / 1000);
        return std::string(text);
    };
    std::string line;
    switch (rng.below(14)) {
        case 0: line = rng.below(2) ? "mat" : "end"; break;
        case 1: line = rng.below(4) == 0 ? "triangles" : rng.below(2) ? "nodes" : "1 \"bone\" 0"; break;
        case 2: {
            // Longer than the held prefix, which it decides: a vertex line
            // whose rest, cut anywhere in its blanks, would read as another.
            std::string head = "0 1 2 3 0 0 1 0 0 x";
            line = head + std::string(kLinePrefixSize - head.size() - 20, 'y') + std::string(40, ' ') + "0 4 5 6 0 0 1 0 0";
            break;
        }
        case 3: {
            // A vertex line with blanks up to about the held prefix, the
            // line end just inside it or just past it.
            line = "0 1 2 3 0 0 1 0 0";
            line += std::string(kLinePrefixSize - line.size() - 2 + rng.below(4), ' ');
            break;
        }
        default: {
            int links = static_cast<int>(rng.below(6));
            int fields = rng.below(3) == 0 ? 9 : 10 + 2 * links;
            line = rng.below(2) ? "  " : "";
            for (int i = 0; i < fields; ++i) {
                if (i > 0) line += " ";
                bool integer = i == 0 || i == 9 || (i >= 10 && i % 2 == 0);
                // Weights from a few values, so that ties are common.
                if (i >= 11 && i % 2 == 1) {
                    const char* weights[] = {"0.25", "0.5", "0", "-0.1", "1"};
                    line += weights[rng.below(5)];
                } else if (i == 9) {
                    line += std::to_string(links);
                } else {
                    line += integer ? std::to_string(rng.below(6)) : real();
                }
            }
        }
    }
    return line + (rng.below(3) == 0 ? "\r\n" : "\n");
}

TEST(MeshRead, CountsAreThoseOfTheConversionOnRandomFiles) {
    testing::SplitMix64 rng{7};
    for (int n = 0; n < 200; ++n) {
        std::string input;
        std::size_t lines = rng.below(400);
        for (std::size_t i = 0; i < lines; ++i) input += random_line(rng);
        std::size_t chunk = rng.below(2) ? 1 + rng.below(300) : 1 + rng.below(100000);
        Read read = read_file(input, UINT64_MAX, chunk);
        ASSERT_EQ(read.result, MeshResult::Done);

        MemorySource source;
        source.data = input;
        InputStream flavour_in = make_input_stream(source_of(source), kLinePrefixSize);
        // The mesh is of the flavour of the first vertex line: of a file that
        // holds both, either.
        Flavour found = find_flavour(flavour_in).flavour;
        if (found == Flavour::Mixed) {
            ASSERT_TRUE(read.counts.flavour == Flavour::Hl1 || read.counts.flavour == Flavour::Source) << "file " << n;
        } else {
            ASSERT_EQ(read.counts.flavour, found) << "file " << n;
        }
        if (read.counts.flavour != Flavour::Hl1 && read.counts.flavour != Flavour::Source) {
            EXPECT_EQ(read.counts.vertex_lines, 0u);
            continue;
        }
        source.offset = 0;
        InputStream in = make_input_stream(source_of(source), kLinePrefixSize);
        MemorySink sink;
        OutputStream out = make_output_stream(sink_of(sink));
        PassCounts pass;
        InputFormat format = read.counts.flavour == Flavour::Hl1 ? InputFormat::Hl1 : InputFormat::Source;
        ASSERT_EQ(convert_lines(in, out, format, pass), PassResult::Done);
        EXPECT_EQ(read.counts.vertex_lines, pass.rewritten) << "file " << n;
        EXPECT_EQ(read.counts.blended, pass.blended) << "file " << n;
        EXPECT_EQ(read.counts.max_dropped, pass.max_dropped) << "file " << n;
        EXPECT_LE(3 * read.counts.triangles, read.counts.vertex_lines);
        // Each Source vertex's links lose what the conversion says it loses:
        // their positive weights on other bones, summed in line order.
        for (const Vertex& v : read.vertices) {
            if (read.counts.flavour == Flavour::Hl1) {
                EXPECT_TRUE(v.links.empty());
                continue;
            }
            ASSERT_FALSE(v.links.empty());
            double lost = 0;
            for (const auto& [bone, weight] : v.links) {
                if (bone != v.bone && weight > 0) lost += weight;
            }
            EXPECT_EQ(static_cast<float>(lost), v.dropped) << "file " << n;
        }
    }
}

// Every vertex of a well-formed Source file, against the HL1 line that the
// conversion writes for it: the same bone and the same numbers.
TEST(MeshRead, VerticesAreThoseTheConversionWrites) {
    testing::SplitMix64 rng{11};
    std::string input = kHeader;
    for (int t = 0; t < 3000; ++t) {
        input += "mat\n";
        for (int k = 0; k < 3; ++k) {
            std::string line;
            do line = random_line(rng);
            while (line.size() > 1000 || std::count(line.begin(), line.end(), ' ') < 13 || line[0] == 'm');
            input += line;
        }
    }
    Read read = read_file(input);
    ASSERT_EQ(read.counts.flavour, Flavour::Source);
    ASSERT_EQ(read.vertices.size(), 9000u);
    MemorySource source;
    source.data = input;
    InputStream in = make_input_stream(source_of(source), kLinePrefixSize);
    MemorySink sink;
    OutputStream out = make_output_stream(sink_of(sink));
    ASSERT_EQ(convert_lines(in, out, InputFormat::Source), PassResult::Done);
    ASSERT_TRUE(flush_output(out));
    std::size_t v = 0;
    std::size_t from = 0;
    for (std::size_t lf = sink.data.find('\n'); lf != std::string::npos; from = lf + 1, lf = sink.data.find('\n', from)) {
        std::string line = sink.data.substr(from, lf + 1 - from);
        if (line[0] != ' ') continue;  // the rewritten lines begin with a blank
        ASSERT_LT(v, read.vertices.size());
        const Vertex& vertex = read.vertices[v++];
        const float reals[8] = {vertex.position[0], vertex.position[1], vertex.position[2],
                                vertex.normal[0],   vertex.normal[1],   vertex.normal[2]};
        char text[kMaxVertexLine];
        char* end = format_vertex_line(text, " %d %f %f %f %f %f %f", &vertex.bone, reals);
        ASSERT_EQ(line.substr(0, static_cast<std::size_t>(end - text)), std::string(text, end)) << "vertex " << v;
    }
    EXPECT_EQ(v, read.vertices.size());
}

}  // namespace
}  // namespace quorvel
