#include "mesh_read.h"

#include <cstring>

#include "line_pass.h"
#include "line_walk.h"
#include "number_text.h"
#include "vertex_rewrite.h"

namespace quorvel {
namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char* skip_space(const char* p, const char* end) {
    while (p < end && is_space(*p)) ++p;
    return p;
}

// Whether the line holds word and nothing else but white space.
bool is_word_line(Piece piece, const char* word) {
    if (piece.cut_short) return false;
    const char* end = piece.text + piece.size;
    const char* p = skip_space(piece.text, end);
    std::size_t n = std::strlen(word);
    if (static_cast<std::size_t>(end - p) < n || std::memcmp(p, word, n) != 0) return false;
    return skip_space(p + n, end) == end;
}

// A line of the nodes section: a bone's number, then its name in quotes.
void read_node(Piece piece, const MeshSink& sink, std::size_t& nodes) {
    const char* end = piece.text + piece.size;
    std::int32_t bone;
    const char* p = read_int_field(skip_space(piece.text, end), end, &bone);
    if (p == nullptr || p == end || !is_space(*p)) return;
    p = skip_space(p, end);
    if (p == end || *p != '"') return;
    ++p;
    const char* close = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
    if (close == nullptr) return;
    if (nodes == kMaxMeshNodes) return;
    ++nodes;
    std::size_t size = static_cast<std::size_t>(close - p);
    sink.take_node(sink.context, bone, p, size < kMaxNodeName ? size : kMaxNodeName);
}

// The links held in block before vertex v.
std::uint32_t links_before(const MeshBlock& block, std::size_t v) { return v == 0 ? 0 : block.link_ends[v - 1]; }

// Stores the vertex read from fields as the next of the triangle being read,
// with no links.
void put_vertex(MeshBlock& block, const VertexFields& f, std::int32_t bone, float dropped) {
    std::size_t v = 3 * block.triangles + block.pending;
    float* position = block.positions.data() + 3 * v;
    float* normal = block.normals.data() + 3 * v;
    position[0] = f.pos_x;
    position[1] = f.pos_y;
    position[2] = f.pos_z;
    normal[0] = f.norm_x;
    normal[1] = f.norm_y;
    normal[2] = f.norm_z;
    block.bones[v] = bone;
    block.dropped[v] = dropped;
    block.link_ends[v] = links_before(block, v);
    ++block.pending;
}

const char* int_after_blanks(const char* p, const char* end, std::int32_t* value) {
    return read_int_field(skip_space(p, end), end, value);
}

const char* real_after_blanks(const char* p, const char* end, float* value) {
    return read_real_field(skip_space(p, end), end, value);
}

// Stores the links of the Source line just put as the block's last vertex:
// after the ten fields before them, every whole bone/weight pair, as the
// conversion weighs them, the first kMaxVertexLinks of them. The scan that
// read the line settled, so its bytes hold those ten fields.
void put_links(MeshBlock& block, Piece piece) {
    const char* p = piece.text;
    const char* end = piece.text + piece.size;
    std::int32_t int_value;
    float real_value;
    for (const char* kind = "dffffffffd"; *kind != '\0' && p != nullptr; ++kind) {
        p = *kind == 'd' ? int_after_blanks(p, end, &int_value) : real_after_blanks(p, end, &real_value);
    }
    std::size_t v = 3 * block.triangles + block.pending - 1;
    std::uint32_t at = block.link_ends[v];
    std::uint32_t last = links_before(block, v) + static_cast<std::uint32_t>(kMaxVertexLinks);
    while (p != nullptr && at < last) {
        std::int32_t bone;
        float weight;
        const char* next = int_after_blanks(p, end, &bone);
        if (next == nullptr) break;
        next = real_after_blanks(next, end, &weight);
        if (next == nullptr) break;
        p = next;
        block.link_bones[at] = bone;
        block.link_weights[at] = weight;
        ++at;
    }
    block.link_ends[v] = at;
}

// Reads piece as a vertex line of the flavour into block; false when it is
// none. Counts it as the conversion does.
bool read_vertex(Piece piece, Flavour flavour, MeshBlock& block, MeshCounts& counts) {
    VertexFields fields;
    if (flavour == Flavour::Hl1) {
        if (!read_hl1_vertex(piece, fields)) return false;
        put_vertex(block, fields, fields.parent_bone, 0);
    } else {
        std::int32_t bone;
        DroppedWeight dropped{0, false};
        if (!read_source_vertex(piece, fields, bone, dropped)) return false;
        put_vertex(block, fields, bone, static_cast<float>(dropped.total));
        put_links(block, piece);
        if (dropped.any) ++counts.blended;
        if (dropped.total > counts.max_dropped) counts.max_dropped = dropped.total;
    }
    ++counts.vertex_lines;
    return true;
}

// Until a line decides the flavour: reads piece as a ten-number line into
// block, or decides the flavour as find_flavour does and reads the line as a
// vertex of it. Returns whether piece was read as a vertex.
bool read_undecided(Piece piece, const MeshSink& sink, MeshBlock& block, MeshCounts& counts) {
    VertexFields fields;
    int count = scan_vertex_fields(piece, kVertexScanTwoLinks, fields);
    if (count == 10) {
        put_vertex(block, fields, fields.parent_bone, 0);
        ++counts.ten_number_lines;
        return true;
    }
    if (count != 9 && count < 12) return false;
    // The ten-number lines before it are none of the conversion's vertex lines.
    if (counts.triangles > block.triangles) sink.drop_blocks(sink.context);
    block.triangles = 0;
    block.pending = 0;
    counts.triangles = 0;
    counts.ten_number_lines = 0;
    counts.flavour = count == 9 ? Flavour::Hl1 : Flavour::Source;
    return read_vertex(piece, counts.flavour, block, counts);
}

}  // namespace

MeshBlock make_mesh_block() {
    constexpr std::size_t kVertices = 3 * kMeshBlockTriangles;
    constexpr std::size_t kLinks = kVertices * kMaxVertexLinks;
    return MeshBlock{std::vector<float>(3 * kVertices),     std::vector<float>(3 * kVertices),
                     std::vector<std::int32_t>(kVertices),  std::vector<float>(kVertices),
                     std::vector<std::uint32_t>(kVertices), std::vector<std::int32_t>(kLinks),
                     std::vector<float>(kLinks),            0,
                     0};
}

MeshResult read_mesh(InputStream& in, const MeshSink& sink, std::uint64_t max_triangles, MeshBlock& block,
                     MeshCounts& counts) {
    counts = MeshCounts{Flavour::NoTriangles, 0, 0, 0, 0, 0};
    block.triangles = 0;
    block.pending = 0;
    bool in_triangles = false;
    bool in_nodes = false;
    std::size_t nodes = 0;
    LineWalk walk{in, 0};
    for (;;) {
        Piece piece;
        LineStep step = next_line(walk, piece);
        if (step == LineStep::ReadFailed) return MeshResult::ReadFailed;
        if (step == LineStep::End) break;
        if (opens_triangles(piece.text, piece.size) && !in_triangles) {
            in_triangles = true;
            in_nodes = false;
            counts.flavour = Flavour::Neither;
        }
        if (in_triangles) {
            bool vertex = counts.flavour == Flavour::Neither ? read_undecided(piece, sink, block, counts)
                                                              : read_vertex(piece, counts.flavour, block, counts);
            if (!vertex) {
                block.pending = 0;
            } else if (block.pending == 3) {
                block.pending = 0;
                if (counts.triangles == max_triangles) return MeshResult::TooLarge;
                ++counts.triangles;
                if (++block.triangles == kMeshBlockTriangles) {
                    if (!sink.take_block(sink.context, block)) return MeshResult::Stopped;
                    block.triangles = 0;
                }
            }
        } else if (in_nodes) {
            if (is_word_line(piece, "end")) {
                in_nodes = false;
            } else {
                read_node(piece, sink, nodes);
            }
        } else if (is_word_line(piece, "nodes")) {
            in_nodes = true;
        }
        if (!step_past(walk, piece)) return MeshResult::ReadFailed;
    }
    block.pending = 0;
    if (block.triangles > 0 && !sink.take_block(sink.context, block)) return MeshResult::Stopped;
    return MeshResult::Done;
}

}  // namespace quorvel
