// kavloImport over the formats most exposed to outside files: the first byte chooses PLY, STL
// or binary glTF and the options, the rest is the file. Any input reads or fails with a
// message; a model read has every index inside its arrays, writes through assimp, and reads
// back with the same triangles or fails with a message.
#include "fuzzCommon.h"
#include "kavloImport.h"

#include <cstdint>
#include <vector>

namespace {

bool inside(GLuint k, GLuint count, const void *array) { return array && k >= 1 && k <= count; }

// Every index of the model lies inside its array, and the groups name each triangle once.
bool sound(const GLMmodel *m) {
    std::vector<int> named(m->numtriangles, 0);
    GLuint groups = 0;
    for (const GLMgroup *g = m->groups; g; g = g->next, ++groups) {
        if (g->material >= m->nummaterials || !m->materials || (g->numtriangles && !g->triangles)) return false;
        for (GLuint j = 0; j < g->numtriangles; ++j) {
            if (g->triangles[j] >= m->numtriangles || named[g->triangles[j]]++) return false;
        }
    }
    if (groups != m->numgroups) return false;
    for (int n : named)
        if (n != 1) return false;
    for (GLuint t = 0; t < m->numtriangles; ++t) {
        const GLMtriangle &tri = m->triangles[t];
        for (int c = 0; c < 3; ++c) {
            if (!inside(tri.vindices[c], m->numvertices, m->vertices)) return false;
            if (m->normals && !inside(tri.nindices[c], m->numnormals, m->normals)) return false;
            if (m->texcoords && !inside(tri.tindices[c], m->numtexcoords, m->texcoords)) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    static const char *const names[] = {"x.ply", "x.stl", "x.glb"};
    const unsigned choice = data[0];
    std::string in = fuzz::writeFile(names[choice % 3], data + 1, size - 1);
    KavloImportOptions options = {int(choice / 3 % 2), int(choice / 6 % 3), int(choice / 18 % 2)};
    char message[512] = "";
    GLMmodel *m = kavloImport(in.c_str(), &options, message, sizeof message);
    if (!m) {
        if (std::strncmp(message, "kavloImport() failed: can't read", 32) != 0) std::abort();
        return 0;
    }
    if (!sound(m)) std::abort();
    std::string out = fuzz::folder() + "/out.ply";
    if (kavloExport(m, out.c_str(), "plyb", message, sizeof message) != 0) std::abort();
    KavloImportOptions plain = {0, KAVLO_IMPORT_NORMALS_NONE, 0};
    GLMmodel *back = kavloImport(out.c_str(), &plain, message, sizeof message);
    // assimp's reader does not take back every file its writer makes (some with faces that
    // repeat a corner around a vertex that is not a number): such a file must fail cleanly.
    if (back ? back->numtriangles != m->numtriangles || !sound(back)
             : std::strncmp(message, "kavloImport() failed: can't read", 32) != 0)
        std::abort();
    if (back) glmDeleteModel(back);
    glmDeleteModel(m);
    return 0;
}
