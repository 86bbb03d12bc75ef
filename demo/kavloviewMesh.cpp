// kavloviewmesh: the viewer's vertex buffers made from a model in one pass.
//
//   kavloviewWeld model flags
//
// welds the corners of the model's triangles, each a vertex with its normal (the vertex normal
// when flags hold GLM_SMOOTH, the facet normal when they hold GLM_FLAT) and, when flags hold
// GLM_TEXTURE, its texture coordinate, into one list of distinct vertices, and returns
// {count positions normals texcoords indices ranges}: the number of distinct vertices, typed
// vectors (kavloutil's GLfloat and GLuint vectors, on the same heap, freed with delete_GLfloat
// and delete_GLuint) of 3, 3 and 2 floats per vertex (texcoords NULL without GLM_TEXTURE) and of
// three indices per triangle, grouped by the model's groups, and one {first count material}
// range of indices per group that has triangles.
//
// A corner whose index points outside its array is refused with an error before anything is
// made, so a model that the drawing commands would refuse is refused here too.

#include <tcl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "glm.h"

namespace {

// A pointer handle as the kavlo packages write it: an underscore, the pointer's bytes in memory
// order as hex digits, then the type tag.
std::string handle(const void *p, const char *tag) {
    if (!p) return "NULL";
    unsigned char bytes[sizeof p];
    std::memcpy(bytes, &p, sizeof p);
    std::string s = "_";
    char hex[3];
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        s += hex;
    }
    return s + tag;
}

bool parseHandle(const char *s, const char *tag, void **out) {
    size_t n = std::strlen(s);
    size_t digits = 2 * sizeof(void *);
    if (n != 1 + digits + std::strlen(tag) || s[0] != '_' || std::strcmp(s + 1 + digits, tag) != 0)
        return false;
    unsigned char bytes[sizeof(void *)];
    for (size_t i = 0; i < sizeof(void *); ++i) {
        unsigned v;
        if (std::sscanf(s + 1 + 2 * i, "%2x", &v) != 1) return false;
        bytes[i] = static_cast<unsigned char>(v);
    }
    std::memcpy(out, bytes, sizeof(void *));
    return *out != nullptr;
}

struct CornerKey {
    GLuint v, n, t;
    bool operator==(const CornerKey &o) const { return v == o.v && n == o.n && t == o.t; }
};

struct CornerHash {
    size_t operator()(const CornerKey &k) const {
        uint64_t h = (uint64_t(k.v) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(k.n) * 0xC2B2AE3D27D4EB4Full) ^
                     (uint64_t(k.t) * 0x165667B19E3779F9ull);
        return size_t(h ^ (h >> 29));
    }
};

int fail(Tcl_Interp *interp, const std::string &message) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(message.c_str(), -1));
    return TCL_ERROR;
}

int Weld(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 3) {
        Tcl_WrongNumArgs(interp, 1, objv, "model flags");
        return TCL_ERROR;
    }
    void *p;
    if (!parseHandle(Tcl_GetString(objv[1]), "_p__GLMmodel", &p))
        return fail(interp, std::string("kavloviewWeld: \"") + Tcl_GetString(objv[1]) + "\" is not a model");
    int flags;
    if (Tcl_GetIntFromObj(interp, objv[2], &flags) != TCL_OK) return TCL_ERROR;
    const GLMmodel *m = static_cast<const GLMmodel *>(p);
    bool flat = !(flags & GLM_SMOOTH) && (flags & GLM_FLAT);
    bool smooth = (flags & GLM_SMOOTH) != 0;
    bool texture = (flags & GLM_TEXTURE) != 0;
    if (smooth && !m->normals) return fail(interp, "kavloviewWeld: the model has no vertex normals");
    if (flat && !m->facetnorms) return fail(interp, "kavloviewWeld: the model has no facet normals");
    if (texture && !m->texcoords) return fail(interp, "kavloviewWeld: the model has no texture coordinates");

    // Every index is checked before anything is made.
    size_t total = 0;
    for (const GLMgroup *g = m->groups; g; g = g->next) {
        for (GLuint i = 0; i < g->numtriangles; ++i) {
            GLuint t = g->triangles[i];
            if (t >= m->numtriangles)
                return fail(interp, "kavloviewWeld: group \"" + std::string(g->name ? g->name : "") +
                                        "\" names triangle " + std::to_string(t) + " of " +
                                        std::to_string(m->numtriangles));
            const GLMtriangle &tri = m->triangles[t];
            for (int c = 0; c < 3; ++c) {
                if (tri.vindices[c] < 1 || tri.vindices[c] > m->numvertices)
                    return fail(interp, "kavloviewWeld: triangle " + std::to_string(t) + " has vertex index " +
                                            std::to_string(tri.vindices[c]) + " of " + std::to_string(m->numvertices));
                if (smooth && (tri.nindices[c] < 1 || tri.nindices[c] > m->numnormals))
                    return fail(interp, "kavloviewWeld: triangle " + std::to_string(t) + " has normal index " +
                                            std::to_string(tri.nindices[c]) + " of " + std::to_string(m->numnormals));
                if (texture && (tri.tindices[c] < 1 || tri.tindices[c] > m->numtexcoords))
                    return fail(interp, "kavloviewWeld: triangle " + std::to_string(t) + " has texture index " +
                                            std::to_string(tri.tindices[c]) + " of " + std::to_string(m->numtexcoords));
            }
            if (flat && (tri.findex < 1 || tri.findex > m->numfacetnorms))
                return fail(interp, "kavloviewWeld: triangle " + std::to_string(t) + " has facet normal " +
                                        std::to_string(tri.findex) + " of " + std::to_string(m->numfacetnorms));
        }
        total += g->numtriangles;
    }

    std::unordered_map<CornerKey, GLuint, CornerHash> seen;
    seen.reserve(size_t(m->numvertices) * 2 + 16);
    std::vector<CornerKey> corners;
    corners.reserve(size_t(m->numvertices) + 16);
    GLuint *indices = static_cast<GLuint *>(std::calloc(total * 3 + 1, sizeof(GLuint)));
    if (!indices) return fail(interp, "kavloviewWeld: out of memory");
    Tcl_Obj *ranges = Tcl_NewListObj(0, nullptr);
    size_t k = 0;
    // Groups from the head of the list, the order the model's own drawing takes.
    for (const GLMgroup *g = m->groups; g; g = g->next) {
        if (!g->numtriangles) continue;
        size_t first = k;
        for (GLuint i = 0; i < g->numtriangles; ++i) {
            const GLMtriangle &tri = m->triangles[g->triangles[i]];
            for (int c = 0; c < 3; ++c) {
                CornerKey key{tri.vindices[c], smooth ? tri.nindices[c] : flat ? tri.findex : 0,
                              texture ? tri.tindices[c] : 0};
                auto [at, added] = seen.try_emplace(key, GLuint(corners.size()));
                if (added) corners.push_back(key);
                indices[k++] = at->second;
            }
        }
        Tcl_Obj *range[3] = {Tcl_NewWideIntObj(Tcl_WideInt(first)), Tcl_NewWideIntObj(Tcl_WideInt(k - first)),
                             Tcl_NewWideIntObj(g->material)};
        Tcl_ListObjAppendElement(nullptr, ranges, Tcl_NewListObj(3, range));
    }

    size_t n = corners.size();
    GLfloat *positions = static_cast<GLfloat *>(std::calloc(n * 3 + 1, sizeof(GLfloat)));
    GLfloat *normals = static_cast<GLfloat *>(std::calloc(n * 3 + 1, sizeof(GLfloat)));
    GLfloat *texcoords = texture ? static_cast<GLfloat *>(std::calloc(n * 2 + 1, sizeof(GLfloat))) : nullptr;
    if (!positions || !normals || (texture && !texcoords)) {
        std::free(indices);
        std::free(positions);
        std::free(normals);
        std::free(texcoords);
        Tcl_DecrRefCount(ranges);
        return fail(interp, "kavloviewWeld: out of memory");
    }
    const GLfloat *normalSource = smooth ? m->normals : flat ? m->facetnorms : nullptr;
    for (size_t i = 0; i < n; ++i) {
        const CornerKey &c = corners[i];
        std::memcpy(positions + 3 * i, m->vertices + 3 * size_t(c.v), 3 * sizeof(GLfloat));
        if (normalSource) std::memcpy(normals + 3 * i, normalSource + 3 * size_t(c.n), 3 * sizeof(GLfloat));
        if (texture) std::memcpy(texcoords + 2 * i, m->texcoords + 2 * size_t(c.t), 2 * sizeof(GLfloat));
    }

    Tcl_Obj *result[6] = {
        Tcl_NewWideIntObj(Tcl_WideInt(n)),
        Tcl_NewStringObj(handle(positions, "_p_float").c_str(), -1),
        Tcl_NewStringObj(handle(normals, "_p_float").c_str(), -1),
        Tcl_NewStringObj(handle(texcoords, "_p_float").c_str(), -1),
        Tcl_NewStringObj(handle(indices, "_p_unsigned_int").c_str(), -1),
        ranges,
    };
    Tcl_SetObjResult(interp, Tcl_NewListObj(6, result));
    return TCL_OK;
}

// kavloviewMaterials model: {ambient diffuse specular shininess} of each material in order,
// the colours as four numbers each.
int Materials(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "model");
        return TCL_ERROR;
    }
    void *p;
    if (!parseHandle(Tcl_GetString(objv[1]), "_p__GLMmodel", &p))
        return fail(interp, std::string("kavloviewMaterials: \"") + Tcl_GetString(objv[1]) + "\" is not a model");
    const GLMmodel *m = static_cast<const GLMmodel *>(p);
    Tcl_Obj *all = Tcl_NewListObj(0, nullptr);
    for (GLuint i = 0; m->materials && i < m->nummaterials; ++i) {
        const GLMmaterial &mat = m->materials[i];
        Tcl_Obj *entry = Tcl_NewListObj(0, nullptr);
        for (const GLfloat *colour : {mat.ambient, mat.diffuse, mat.specular}) {
            Tcl_Obj *c = Tcl_NewListObj(0, nullptr);
            for (int j = 0; j < 4; ++j) Tcl_ListObjAppendElement(nullptr, c, Tcl_NewDoubleObj(colour[j]));
            Tcl_ListObjAppendElement(nullptr, entry, c);
        }
        Tcl_ListObjAppendElement(nullptr, entry, Tcl_NewDoubleObj(mat.shininess));
        Tcl_ListObjAppendElement(nullptr, all, entry);
    }
    Tcl_SetObjResult(interp, all);
    return TCL_OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Kavloviewmesh_Init(Tcl_Interp *interp) {
    if (!Tcl_InitStubs(interp, "8.6", 0)) return TCL_ERROR;
    Tcl_CreateObjCommand(interp, "kavloviewWeld", Weld, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "kavloviewMaterials", Materials, nullptr, nullptr);
    return Tcl_PkgProvide(interp, "kavloviewmesh", KAVLO_VERSION);
}
