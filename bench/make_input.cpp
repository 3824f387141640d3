// Writes a large, realistic reference file for the benchmark, the same bytes
// for the same seed on every run:
//   make_input hl1|source <triangles> <seed> <file>
//   make_input line <bytes> <seed> <file>
// The reference files have a small skeleton, then <triangles> triangles (a
// material line and three vertex lines each) with six-decimal reals as
// exporters write them, CR LF line ends, and one to three links per Source
// vertex. "line" writes one line of numbers and blanks with no line feed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// splitmix64: small, fast and the same everywhere.
struct Random {
    std::uint64_t state;
};

std::uint64_t next(Random& r) {
    std::uint64_t z = (r.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A whole number in [low, high].
std::int64_t uniform(Random& r, std::int64_t low, std::int64_t high) {
    return low + static_cast<std::int64_t>(next(r) % static_cast<std::uint64_t>(high - low + 1));
}

// Appends millionths as a six-decimal real: -1234567 -> "-1.234567".
void put_real(std::string& s, std::int64_t millionths) {
    char text[32];
    const char* sign = millionths < 0 ? "-" : "";
    std::int64_t m = millionths < 0 ? -millionths : millionths;
    std::snprintf(text, sizeof text, "%s%lld.%06lld", sign, static_cast<long long>(m / 1000000),
                  static_cast<long long>(m % 1000000));
    s += text;
}

void put_int(std::string& s, std::int64_t v) { s += std::to_string(v); }

constexpr int kBones = 40;
const char* const kMaterials[] = {"body.bmp", "head_skin.bmp", "socks.002", "arms_diffuse.tga", "visor"};

void put_header(std::string& s) {
    s += "version 1\r\nnodes\r\n";
    for (int b = 0; b < kBones; ++b) {
        s += "  " + std::to_string(b) + " \"bone_" + std::to_string(b) + "\" " + std::to_string(b - 1) + "\r\n";
    }
    s += "end\r\nskeleton\r\ntime 0\r\n";
    for (int b = 0; b < kBones; ++b) {
        s += "  " + std::to_string(b) + " 0.000000 0.000000 1.500000 0.000000 0.000000 0.000000\r\n";
    }
    s += "end\r\ntriangles\r\n";
}

// Position (model units, within 100 of the origin), normal and texture
// coordinates: the HL1 vertex after its bone, the Source vertex after its
// parent bone. group_gap separates the three groups, as some exporters do.
void put_geometry(std::string& s, Random& r, const char* group_gap) {
    for (int i = 0; i < 3; ++i) {
        s += ' ';
        put_real(s, uniform(r, -100000000, 100000000));
    }
    s += group_gap;
    for (int i = 0; i < 3; ++i) {
        s += ' ';
        put_real(s, uniform(r, -1000000, 1000000));
    }
    s += group_gap;
    for (int i = 0; i < 2; ++i) {
        s += ' ';
        put_real(s, uniform(r, 0, 1000000));
    }
}

void put_hl1_vertex(std::string& s, Random& r) {
    s += "  ";
    put_int(s, uniform(r, 0, kBones - 1));
    put_geometry(s, r, " ");
    s += "\r\n";
}

void put_source_vertex(std::string& s, Random& r) {
    s += "0";
    put_geometry(s, r, "");
    int links = static_cast<int>(uniform(r, 1, 3));
    s += ' ';
    put_int(s, links);
    std::int64_t left = 1000000;
    for (int l = 0; l < links; ++l) {
        std::int64_t w = l + 1 == links ? left : uniform(r, 0, left);
        left -= w;
        s += ' ';
        put_int(s, uniform(r, 0, kBones - 1));
        s += ' ';
        put_real(s, w);
    }
    s += "\r\n";
}

int fail(const char* why) {
    std::fprintf(stderr, "make_input: %s\n", why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        return fail("usage: make_input hl1|source <triangles> <seed> <file> | line <bytes> <seed> <file>");
    }
    std::string kind = argv[1];
    long long count = std::atoll(argv[2]);
    Random r{static_cast<std::uint64_t>(std::atoll(argv[3]))};
    std::FILE* f = std::fopen(argv[4], "wb");
    if (f == nullptr) return fail("cannot open the output file");
    std::string s;
    s.reserve(1 << 20);
    bool ok = true;
    auto drain = [&](bool all) {
        if (s.size() >= (1u << 20) || (all && !s.empty())) {
            ok = ok && std::fwrite(s.data(), 1, s.size(), f) == s.size();
            s.clear();
        }
    };
    if (kind == "line") {
        // Numbers and blanks, count bytes in all, no line feed.
        long long written = 0;
        while (written < count) {
            std::size_t before = s.size();
            put_real(s, uniform(r, -60000000, 60000000));
            s += ' ';
            long long grown = static_cast<long long>(s.size() - before);
            if (written + grown > count) s.resize(before + static_cast<std::size_t>(count - written));
            written += static_cast<long long>(s.size() - before);
            drain(false);
        }
    } else if (kind == "hl1" || kind == "source") {
        bool hl1 = kind == "hl1";
        put_header(s);
        for (long long t = 0; t < count; ++t) {
            s += kMaterials[uniform(r, 0, 4)];
            s += "\r\n";
            for (int v = 0; v < 3; ++v) hl1 ? put_hl1_vertex(s, r) : put_source_vertex(s, r);
            drain(false);
        }
        s += "end\r\n";
    } else {
        return fail("the kind must be hl1, source or line");
    }
    drain(true);
    if (std::fclose(f) != 0) ok = false;
    return ok ? 0 : fail("cannot write the output file");
}
