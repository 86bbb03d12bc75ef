// What the model-file fuzz targets share: a private folder for the files they write, and a
// comparison of two models field by field.
#pragma once

#include "kavloModelFmt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace fuzz {

// The folder is made on the first call, when the static is initialised, and later calls return the
// same string. The process id in the name keeps processes that run side by side out of each
// other's files.
inline const std::string &folder() {
    static std::string dir = [] {
        const char *base = std::getenv("TMPDIR");
        std::string d = std::string(base ? base : "/tmp") + "/kavlofuzz-" + std::to_string(getpid());
        // mkdir -p also succeeds when the folder is already there, and the quotes keep a path with
        // spaces in one argument.
        std::string cmd = "mkdir -p '" + d + "'";
        if (std::system(cmd.c_str()) != 0) std::abort();
        return d;
    }();
    return dir;
}

inline std::string writeFile(const char *name, const uint8_t *data, size_t size) {
    std::string path = folder() + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path;
}

inline bool same(const void *a, const void *b, size_t n) {
    if (!a || !b) return a == b;
    return std::memcmp(a, b, n) == 0;
}

// Equal models have equal counts, arrays, triangles, groups (names, lists, materials, order)
// and materials.
inline bool sameModel(const GLMmodel *a, const GLMmodel *b) {
    // Counts are compared first because the sizes below come from a alone; with unequal counts the
    // comparisons could read past the end of b's arrays.
    if (a->numvertices != b->numvertices || a->numnormals != b->numnormals || a->numtexcoords != b->numtexcoords ||
        a->numtriangles != b->numtriangles || a->nummaterials != b->nummaterials || a->numgroups != b->numgroups)
        return false;
    if ((a->mtllibname == nullptr) != (b->mtllibname == nullptr)) return false;
    if (a->mtllibname && std::strcmp(a->mtllibname, b->mtllibname)) return false;
    // The arrays are compared from element 0 through element count: two vertices of three floats
    // give 12 * 3 = 36 bytes.
    if (!same(a->vertices, b->vertices, 12 * (size_t(a->numvertices) + 1))) return false;
    if (!same(a->normals, b->normals, 12 * (size_t(a->numnormals) + 1))) return false;
    if (!same(a->texcoords, b->texcoords, 8 * (size_t(a->numtexcoords) + 1))) return false;
    if (!same(a->triangles, b->triangles, sizeof(GLMtriangle) * a->numtriangles)) return false;
    for (GLuint i = 0; i < a->nummaterials; ++i) {
        const GLMmaterial &x = a->materials[i], &y = b->materials[i];
        if ((x.name == nullptr) != (y.name == nullptr) || (x.name && std::strcmp(x.name, y.name))) return false;
        // memcmp compares bits, not numbers: 0.0 and -0.0 differ, while a NaN equals a NaN with
        // the same bits.
        if (std::memcmp(x.diffuse, y.diffuse, sizeof(GLfloat) * 16) || std::memcmp(&x.shininess, &y.shininess, 4))
            return false;
    }
    const GLMgroup *g = a->groups, *h = b->groups;
    for (; g && h; g = g->next, h = h->next) {
        if (std::strcmp(g->name, h->name) || g->numtriangles != h->numtriangles || g->material != h->material ||
            !same(g->triangles, h->triangles, sizeof(GLuint) * g->numtriangles))
            return false;
    }
    // The loop stops at the end of the shorter list, so equality also needs both lists to have
    // ended.
    return !g && !h;
}

}  // namespace fuzz
