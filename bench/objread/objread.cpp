// glmReadOBJ against tinyobjloader on the same files: the fastest of several reads of each, the
// two taking turns, after both readers have agreed on the counts and on every coordinate.
#include "glm.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

// Reads each OBJ file with two readers, checks that their results agree, then times both and
// prints the ratio. A large grid is written to the temporary directory first and removed at the
// end. The comparison runs before the timing, and a mismatch marks the file's row without stopping
// the run. The exit status is 1 if any file differed and 2 if arguments are missing.
template <class F>
static double fastest(int runs, F f) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        f();
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        // The minimum is kept because interruptions can only lengthen a run.
        if (s < best) best = s;
    }
    return best;
}

static bool loadTiny(const std::string &path, tinyobj::attrib_t &attrib, std::vector<tinyobj::shape_t> &shapes) {
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    // Keeps the trailing slash: "m/a.obj" gives "m/". Without a slash rfind returns npos, which
    // wraps to 0 when 1 is added, so the directory is empty.
    std::string dir = path.substr(0, path.rfind('/') + 1);
    // The last argument asks for triangulated faces, which makes the face count comparable with
    // GLM's triangle count.
    return tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), dir.c_str(), true);
}

// Returns 1 at the first difference and 0 if all agree. The sizes are compared first, so the loop
// reads no further than the n elements of b.
static int sameFloats(const char *what, const std::vector<tinyobj::real_t> &a, const GLfloat *b, size_t n, int dim) {
    if (a.size() != n * size_t(dim)) {
        std::printf("  %s: counts differ (%zu and %zu)\n", what, a.size() / size_t(dim), n);
        return 1;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // GLM's arrays start at element 1, so b is read dim floats further on. The comparison is
        // of bits, so 0.0 and -0.0 count as different.
        if (std::memcmp(&a[i], &b[size_t(dim) + i], sizeof(float)) != 0) {
            std::printf("  %s: coordinate %zu differs (%.9g and %.9g)\n", what, i, double(a[i]), double(b[dim + i]));
            return 1;
        }
    }
    return 0;
}

// Returns how many checks failed, 0 meaning full agreement. An array missing on GLM's side counts
// as a failure only if the other reader found values for it.
static int compare(const std::string &path) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    if (!loadTiny(path, attrib, shapes)) {
        std::printf("  tinyobjloader cannot read %s\n", path.c_str());
        return 1;
    }
    GLMmodel *m = glmReadOBJ(const_cast<char *>(path.c_str()));
    if (!m) return 1;
    int bad = sameFloats("vertices", attrib.vertices, m->vertices, m->numvertices, 3);
    if (m->normals) bad += sameFloats("normals", attrib.normals, m->normals, m->numnormals, 3);
    else if (!attrib.normals.empty()) bad++, std::printf("  normals: only tinyobjloader has them\n");
    if (m->texcoords) bad += sameFloats("texcoords", attrib.texcoords, m->texcoords, m->numtexcoords, 2);
    else if (!attrib.texcoords.empty()) bad++, std::printf("  texcoords: only tinyobjloader has them\n");
    size_t triangles = 0;
    // This vector has one entry per face, and the faces are already triangles, so its size is the
    // triangle count of the shape.
    for (auto &s : shapes) triangles += s.mesh.num_face_vertices.size();
    if (triangles != m->numtriangles) {
        std::printf("  triangles: %zu and %u\n", triangles, m->numtriangles);
        bad++;
    }
    glmDeleteModel(m);
    return bad;
}

// Writes a side x side grid with a normal and a texture coordinate for each vertex. The side must
// be at least 2, as positions are divided by side - 1; 1000 gives a million vertices and 998001
// quads.
static void generate(const std::string &path, int side) {
    FILE *f = std::fopen(path.c_str(), "w");
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            float x = float(i) / float(side - 1), z = float(j) / float(side - 1);
            float y = 0.25f * std::sin(6.0f * x) * std::cos(5.0f * z);
            std::fprintf(f, "v %f %f %f\n", x * 10.0f - 5.0f, y, z * 10.0f - 5.0f);
            std::fprintf(f, "vn %f %f %f\n", -1.5f * std::cos(6.0f * x), 1.0f, 1.25f * std::sin(5.0f * z));
            std::fprintf(f, "vt %f %f\n", x, z);
        }
    for (int j = 0; j + 1 < side; ++j)
        for (int i = 0; i + 1 < side; ++i) {
            // OBJ indices start at 1. With side = 1000 the first quad is 1, 2, 1002, 1001, going
            // round its edge; position, texture coordinate and normal share one index because they
            // are written together.
            int a = j * side + i + 1, b = a + 1, c = a + side + 1, d = a + side;
            std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c, d, d, d);
        }
    std::fclose(f);
}

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: objread <models dir> <temporary dir>\n");
        return 2;
    }
    std::string models = argv[1], tmp = argv[2];
    std::string big = tmp + "/grid.obj";
    generate(big, 1000);
    std::vector<std::string> files = {models + "/stanford-bunny.obj", models + "/beast.obj", big};
    int bad = 0;
    std::printf("%-20s %12s %12s %8s\n", "file", "glmReadOBJ", "tinyobj", "ratio");
    for (auto &path : files) {
        int b = compare(path);
        bad += b;
        // The two readers take turns, so that both see the machine in the same states.
        int runs = path == big ? 9 : 60;
        double tg = 1e30, tt = 1e30;
        for (int r = 0; r < runs; ++r) {
            // Freeing the model is timed with reading it, to match the other lambda, whose
            // containers are destroyed before it returns.
            tg = std::min(tg, fastest(1, [&] { glmDeleteModel(glmReadOBJ(const_cast<char *>(path.c_str()))); }));
            tt = std::min(tt, fastest(1, [&] {
                tinyobj::attrib_t attrib;
                std::vector<tinyobj::shape_t> shapes;
                loadTiny(path, attrib, shapes);
            }));
        }
        // The ratio is tinyobjloader's time over glmReadOBJ's, so a value above 1 means glmReadOBJ
        // was faster.
        std::printf("%-20s %10.2fms %10.2fms %7.2fx%s\n", path.substr(path.rfind('/') + 1).c_str(), tg * 1e3, tt * 1e3,
                    tt / tg, b ? "  (results differ)" : "");
    }
    std::remove(big.c_str());
    return bad ? 1 : 0;
}
