// The mesh of a reference file, read for a picture of it: the triangles of
// its triangles section, each vertex with the bone it follows once converted
// and the weight it then loses, and the bones' names from its nodes section.
// Its vertex lines are those that the conversion of the file's flavour
// rewrites, found and read by the same scans, so that the picture shows
// exactly what the conversion keeps and drops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "flavour.h"
#include "text_stream.h"

namespace quorvel {

// Triangles handed over at most this many at a time.
constexpr std::size_t kMeshBlockTriangles = 8192;
// Nodes handed over at most: more than any model has (HL1 allows 128 bones,
// Source 256), few enough that a file of nothing but node lines costs little.
constexpr std::size_t kMaxMeshNodes = 4096;
// The most bytes of a node's name handed over.
constexpr std::size_t kMaxNodeName = 256;

// Whole triangles, three vertices each in the order of their lines.
struct MeshBlock {
    std::vector<float> positions;     // x, y, z of each vertex
    std::vector<float> normals;       // x, y, z of each vertex
    std::vector<std::int32_t> bones;  // the bone the vertex follows once converted
    std::vector<float> dropped;       // the weight it loses then (0 in an HL1 file)
    std::size_t triangles;            // whole triangles held
    std::size_t pending;              // vertices read of the next one
};

// A block with room for kMeshBlockTriangles triangles.
MeshBlock make_mesh_block();

struct MeshSink {
    void* context;
    // Takes the block's whole triangles; false stops the read.
    bool (*take_block)(void* context, const MeshBlock& block);
    // Takes one line of the nodes section: the bone's number and its name
    // (the text between the quotes, at most kMaxNodeName bytes of it).
    void (*take_node)(void* context, std::int32_t bone, const char* name, std::size_t size);
};

struct MeshCounts {
    Flavour flavour;              // as find_flavour finds it
    std::uint64_t vertex_lines;   // rewritten by the conversion of that flavour
    std::uint64_t blended;        // Source: those that lose weight, as PassCounts counts them
    double max_dropped;           // Source: the most weight one of them loses
    std::uint64_t triangles;      // whole triangles handed over
};

enum class MeshResult {
    Done,
    ReadFailed,
    TooLarge,  // the file has more than the triangles asked for at most
    Stopped,   // the sink refused a block
};

// Reads input to its end, handing over whole triangles a block at a time
// (through block, which make_mesh_block made) and the nodes as they come.
// Three vertex lines in a row make a triangle: a line between them that is
// none (a material line, in a well-formed file, comes before each three)
// drops the vertices read since the last whole triangle. Stops with TooLarge
// before it hands over more than max_triangles. The input stream must have
// been made with a held capacity of kLinePrefixSize. counts is first set to
// zero.
MeshResult read_mesh(InputStream& input, const MeshSink& sink, std::uint64_t max_triangles, MeshBlock& block,
                     MeshCounts& counts);

}  // namespace quorvel
