// The mesh of a reference file, read for a picture of it: the triangles of
// its triangles section, each vertex with the bone it follows once converted,
// the weight it then loses and the links it has, and the bones' names from
// its nodes section. Its vertex lines are those that the conversion of the
// file's flavour rewrites, found and read by the same scans, so that the
// picture shows exactly what the conversion keeps and drops. A file of
// neither flavour whose triangles are made of ten-number lines (Source
// vertex lines without links, which no conversion rewrites) is read too,
// each vertex on its parent bone.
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
// The most links of one vertex handed over, the first in line order: more
// than a model's vertex has (Source allows three or four), few enough that
// a block's room for them stays small.
constexpr std::size_t kMaxVertexLinks = 16;

// Whole triangles, three vertices each in the order of their lines.
struct MeshBlock {
    std::vector<float> positions;     // x, y, z of each vertex
    std::vector<float> normals;       // x, y, z of each vertex
    std::vector<std::int32_t> bones;  // the bone the vertex follows once converted
    std::vector<float> dropped;       // the weight it loses then (0 in an HL1 file)
    // The bone/weight pairs of each Source vertex, in line order, at most
    // kMaxVertexLinks of them: the links of vertex v are those from
    // link_ends[v - 1] (0 for the first) to link_ends[v]. None for a vertex
    // of another kind of line.
    std::vector<std::uint32_t> link_ends;
    std::vector<std::int32_t> link_bones;
    std::vector<float> link_weights;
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
    // Forgets every block taken so far: they were of ten-number lines, and a
    // line of either flavour came after them.
    void (*drop_blocks)(void* context);
};

struct MeshCounts {
    Flavour flavour;              // as find_flavour finds it
    std::uint64_t vertex_lines;   // rewritten by the conversion of that flavour
    std::uint64_t blended;        // Source: those that lose weight, as PassCounts counts them
    double max_dropped;           // Source: the most weight one of them loses
    std::uint64_t triangles;      // whole triangles handed over
    // Neither: the ten-number lines read as vertices, each on its parent
    // bone with no weight (the triangles are theirs).
    std::uint64_t ten_number_lines;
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
// drops the vertices read since the last whole triangle. Until a line decides
// the flavour, ten-number lines are read as vertices; the line that decides
// drops them (through drop_blocks for those handed over). Stops with TooLarge
// before it hands over more than max_triangles. The input stream must have
// been made with a held capacity of kLinePrefixSize. counts is first set to
// zero.
MeshResult read_mesh(InputStream& input, const MeshSink& sink, std::uint64_t max_triangles, MeshBlock& block,
                     MeshCounts& counts);

}  // namespace quorvel
