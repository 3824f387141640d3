// The classic stdio design, kept for the benchmark's comparison only: fgets
// into a 256-byte buffer, sscanf with the scan patterns, fprintf with the
// output pattern, and fputs for every line that is not rewritten. Like the
// design it stands for, it scans every piece, and scans a Source piece a
// second time with the one-link pattern when the first scan does not give
// two links. Its speed is what matters here, not its bytes.
//   classic -hl|-source <infile> <outfile>
#include <cstdio>
#include <cstring>

namespace {

const char kScanTwoLinks[] = " %d %f %f %f %f %f %f %f %f %d %d %f %d %f";
const char kScanOneLink[] = " %d %f %f %f %f %f %f %f %f %d %d %f";
const char kHl1Out[] = " %d %f %f %f %f %f %f %f %f\n";
const char kSourceOut[] = " 0 %f %f %f %f %f %f %f %f 1 %d 1.000000 \n";

struct Fields {
    int bone, link_count, link1_bone, link2_bone;
    float x, y, z, nx, ny, nz, u, v, link1_weight, link2_weight;
};

int scan(const char* line, const char* pattern, Fields& f) {
    return std::sscanf(line, pattern, &f.bone, &f.x, &f.y, &f.z, &f.nx, &f.ny, &f.nz, &f.u, &f.v, &f.link_count,
                       &f.link1_bone, &f.link1_weight, &f.link2_bone, &f.link2_weight);
}

bool rewrite_hl1(const char* line, bool in_triangles, std::FILE* out) {
    Fields f;
    if (scan(line, kScanTwoLinks, f) != 9 || !in_triangles) return false;
    std::fprintf(out, kSourceOut, f.x, f.y, f.z, f.nx, f.ny, f.nz, f.u, f.v, f.bone);
    return true;
}

bool rewrite_source(const char* line, bool in_triangles, std::FILE* out) {
    Fields f;
    int bone;
    if (scan(line, kScanTwoLinks, f) == 14 && in_triangles) {
        bone = f.link1_weight > f.link2_weight   ? f.link1_bone
               : f.link1_weight < f.link2_weight ? f.link2_bone
               : f.link1_bone > f.link2_bone     ? f.link1_bone
                                                 : f.link2_bone;
    } else if (scan(line, kScanOneLink, f) == 12 && in_triangles) {
        bone = f.link1_bone;
    } else {
        return false;
    }
    std::fprintf(out, kHl1Out, bone, f.x, f.y, f.z, f.nx, f.ny, f.nz, f.u, f.v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: classic -hl|-source <infile> <outfile>\n");
        return 2;
    }
    bool hl1 = std::strcmp(argv[1], "-hl") == 0;
    std::FILE* in = std::fopen(argv[2], "r");
    if (in == nullptr) return 1;
    std::FILE* out = std::fopen(argv[3], "w");
    if (out == nullptr) return 1;
    char line[256];
    bool in_triangles = false;
    while (std::fgets(line, sizeof line, in) != nullptr) {
        if (line[0] == 't' && line[1] == 'r') in_triangles = true;
        bool rewritten = hl1 ? rewrite_hl1(line, in_triangles, out) : rewrite_source(line, in_triangles, out);
        if (!rewritten) std::fputs(line, out);
    }
    std::fclose(in);
    return std::fclose(out) == 0 ? 0 : 1;
}
