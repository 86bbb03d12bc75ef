// Test-only extension: one command "modelsupport" whose subcommands reach what the model
// commands do not: record arrays on the system heap, the address of one record inside a model's
// array, and the straightforward quadratic weld that glmWeld must agree with.
#include "glm.h"

#include <tcl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

Tcl_Obj *handle(const void *p, const char *tag) {
    if (!p) return Tcl_NewStringObj("NULL", -1);
    unsigned char bytes[sizeof p];
    std::memcpy(bytes, &p, sizeof p);
    std::string s = "_";
    static const char hex[] = "0123456789abcdef";
    for (unsigned char b : bytes) {
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    s += tag;
    return Tcl_NewStringObj(s.c_str(), -1);
}

bool address(Tcl_Interp *interp, Tcl_Obj *obj, const char *tag, void **out) {
    const char *s = Tcl_GetString(obj);
    size_t n = 1 + 2 * sizeof(void *);
    if (s[0] != '_' || std::strlen(s) < n || std::strcmp(s + n, tag) != 0) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("not a %s handle: %s", tag, s));
        return false;
    }
    unsigned char bytes[sizeof(void *)];
    for (size_t i = 0; i < sizeof bytes; ++i) {
        unsigned v = 0;
        std::sscanf(s + 1 + 2 * i, "%2x", &v);
        bytes[i] = (unsigned char)v;
    }
    std::memcpy(out, bytes, sizeof bytes);
    return true;
}

bool model(Tcl_Interp *interp, Tcl_Obj *obj, GLMmodel **out) {
    void *p;
    if (!address(interp, obj, "_p__GLMmodel", &p)) return false;
    *out = static_cast<GLMmodel *>(p);
    return true;
}

// The weld as its definition states it: each vertex against every kept vertex, first match wins.
void referenceWeld(GLMmodel *m, GLfloat epsilon) {
    std::vector<GLfloat> kept;
    std::vector<GLuint> map(m->numvertices + 1);
    for (GLuint i = 1; i <= m->numvertices; ++i) {
        const GLfloat *v = m->vertices + 3 * i;
        GLuint found = 0;
        for (GLuint j = 0; j < kept.size() / 3 && !found; ++j) {
            const GLfloat *k = &kept[3 * j];
            if (std::fabs(v[0] - k[0]) < epsilon && std::fabs(v[1] - k[1]) < epsilon &&
                std::fabs(v[2] - k[2]) < epsilon)
                found = j + 1;
        }
        if (!found) {
            kept.insert(kept.end(), v, v + 3);
            found = GLuint(kept.size() / 3);
        }
        map[i] = found;
    }
    for (GLuint t = 0; t < m->numtriangles; ++t)
        for (int c = 0; c < 3; ++c) m->triangles[t].vindices[c] = map[m->triangles[t].vindices[c]];
    m->numvertices = GLuint(kept.size() / 3);
    std::free(m->vertices);
    m->vertices = static_cast<GLfloat *>(std::calloc(3 * (m->numvertices + 1), sizeof(GLfloat)));
    std::memcpy(m->vertices + 3, kept.data(), kept.size() * sizeof(GLfloat));
}

// A model of n vertices of the given kind and n triangles over them, from a seed.
//   grid: coordinates on a lattice of step `step`, so many pairs lie exactly a step apart
//   cell: every vertex within a tiny box, so they all share one cell of any spatial grid
//   random: uniform in [-1, 1]
GLMmodel *generate(const char *kind, GLuint n, unsigned seed, float step) {
    GLMmodel *m = glmNewModel(const_cast<char *>("generated"));
    std::mt19937 rng(seed);
    m->numvertices = n;
    m->vertices = static_cast<GLfloat *>(std::calloc(3 * (n + 1), sizeof(GLfloat)));
    std::uniform_int_distribution<int> cell(-3, 3);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (GLuint i = 1; i <= n; ++i) {
        for (int c = 0; c < 3; ++c) {
            float x;
            if (std::strcmp(kind, "grid") == 0)
                x = float(cell(rng)) * step;
            else if (std::strcmp(kind, "cell") == 0)
                x = 1.0f + unit(rng) * 1e-6f;
            else
                x = unit(rng);
            m->vertices[3 * i + c] = x;
        }
    }
    m->numtriangles = n;
    m->triangles = static_cast<GLMtriangle *>(std::calloc(n ? n : 1, sizeof(GLMtriangle)));
    std::uniform_int_distribution<GLuint> pick(1, n ? n : 1);
    for (GLuint t = 0; t < n; ++t)
        for (int c = 0; c < 3; ++c) m->triangles[t].vindices[c] = pick(rng);
    return m;
}

// Empty when glmWeld and the reference agree on a generated model; otherwise the difference.
std::string compareWeld(const char *kind, GLuint n, unsigned seed, float step, float epsilon) {
    GLMmodel *a = generate(kind, n, seed, step);
    GLMmodel *b = generate(kind, n, seed, step);
    glmWeld(a, epsilon);
    referenceWeld(b, epsilon);
    std::string diff;
    char buf[160];
    if (a->numvertices != b->numvertices) {
        std::snprintf(buf, sizeof buf, "kept %u vertices, the reference %u", a->numvertices, b->numvertices);
        diff = buf;
    } else if (std::memcmp(a->vertices + 3, b->vertices + 3, 3 * sizeof(GLfloat) * a->numvertices) != 0) {
        diff = "kept vertices differ";
    } else {
        for (GLuint t = 0; t < n && diff.empty(); ++t)
            for (int c = 0; c < 3; ++c)
                if (a->triangles[t].vindices[c] != b->triangles[t].vindices[c]) {
                    std::snprintf(buf, sizeof buf, "triangle %u corner %d: %u, the reference %u", t, c,
                                  a->triangles[t].vindices[c], b->triangles[t].vindices[c]);
                    diff = buf;
                    break;
                }
    }
    if (diff.empty()) {
        std::snprintf(buf, sizeof buf, "%u", a->numvertices);
        diff = std::string("same ") + buf;
    }
    glmDeleteModel(a);
    glmDeleteModel(b);
    return diff;
}

int usage(Tcl_Interp *interp, const char *text) {
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("usage: modelsupport %s", text));
    return TCL_ERROR;
}

int ModelsupportCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc < 2) return usage(interp, "subcommand ?arg ...?");
    const char *sub = Tcl_GetString(objv[1]);
    if (std::strcmp(sub, "array") == 0) {
        // modelsupport array GLMtriangle|GLMmaterial n: a zero-filled heap array of n records
        int n;
        if (objc != 4 || Tcl_GetIntFromObj(interp, objv[3], &n) != TCL_OK || n < 0)
            return usage(interp, "array GLMtriangle|GLMmaterial n");
        const char *rec = Tcl_GetString(objv[2]);
        size_t size = std::strcmp(rec, "GLMtriangle") == 0 ? sizeof(GLMtriangle) : sizeof(GLMmaterial);
        const char *tag = std::strcmp(rec, "GLMtriangle") == 0 ? "_p__GLMtriangle" : "_p__GLMmaterial";
        Tcl_SetObjResult(interp, handle(std::calloc(n ? n : 1, size), tag));
        return TCL_OK;
    }
    if (std::strcmp(sub, "triangle") == 0 || std::strcmp(sub, "material") == 0) {
        // modelsupport triangle|material model i: the address of record i of the model's array
        GLMmodel *m;
        int i;
        if (objc != 4) return usage(interp, "triangle|material model i");
        if (!model(interp, objv[2], &m) || Tcl_GetIntFromObj(interp, objv[3], &i) != TCL_OK) return TCL_ERROR;
        if (sub[0] == 't')
            Tcl_SetObjResult(interp, handle(m->triangles + i, "_p__GLMtriangle"));
        else
            Tcl_SetObjResult(interp, handle(m->materials + i, "_p__GLMmaterial"));
        return TCL_OK;
    }
    if (std::strcmp(sub, "weldcompare") == 0) {
        // modelsupport weldcompare kind n seed step epsilon: "same <kept>" or the first difference
        int n, seed;
        double step, eps;
        if (objc != 7) return usage(interp, "weldcompare kind n seed step epsilon");
        if (Tcl_GetIntFromObj(interp, objv[3], &n) != TCL_OK || Tcl_GetIntFromObj(interp, objv[4], &seed) != TCL_OK ||
            Tcl_GetDoubleFromObj(interp, objv[5], &step) != TCL_OK ||
            (std::strcmp(Tcl_GetString(objv[6]), "nan") != 0 && Tcl_GetDoubleFromObj(interp, objv[6], &eps) != TCL_OK))
            return TCL_ERROR;
        // Scripts cannot spell not-a-number as a double.
        if (std::strcmp(Tcl_GetString(objv[6]), "nan") == 0) eps = NAN;
        std::string r = compareWeld(Tcl_GetString(objv[2]), GLuint(n), unsigned(seed), float(step), float(eps));
        Tcl_SetObjResult(interp, Tcl_NewStringObj(r.c_str(), -1));
        return TCL_OK;
    }
    if (std::strcmp(sub, "calllist") == 0 || std::strcmp(sub, "deletelist") == 0) {
        // modelsupport calllist|deletelist n: the display list, with the widget's context current
        int n;
        if (objc != 3 || Tcl_GetIntFromObj(interp, objv[2], &n) != TCL_OK)
            return usage(interp, "calllist|deletelist n");
        if (sub[0] == 'c')
            glCallList(GLuint(n));
        else
            glDeleteLists(GLuint(n), 1);
        return TCL_OK;
    }
    if (std::strcmp(sub, "flush") == 0) {
        // The library prints through the C streams, which a pipe buffers apart from Tcl's.
        std::fflush(stdout);
        std::fflush(stderr);
        return TCL_OK;
    }
    if (std::strcmp(sub, "call") == 0) {
        // modelsupport call glmFacetNormals|glmDraw|glmList model ?mode?: the C function itself,
        // without the command's check
        GLMmodel *m;
        int mode = 0;
        if (objc != 4 && objc != 5) return usage(interp, "call function model ?mode?");
        if (!model(interp, objv[3], &m)) return TCL_ERROR;
        if (objc == 5 && Tcl_GetIntFromObj(interp, objv[4], &mode) != TCL_OK) return TCL_ERROR;
        const char *fn = Tcl_GetString(objv[2]);
        if (std::strcmp(fn, "glmFacetNormals") == 0)
            glmFacetNormals(m);
        else if (std::strcmp(fn, "glmDraw") == 0)
            glmDraw(m, GLuint(mode));
        else if (std::strcmp(fn, "glmList") == 0)
            Tcl_SetObjResult(interp, Tcl_NewIntObj(int(glmList(m, GLuint(mode)))));
        else
            return usage(interp, "call glmFacetNormals|glmDraw|glmList model ?mode?");
        return TCL_OK;
    }
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("unknown subcommand \"%s\"", sub));
    return TCL_ERROR;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Modelsupport_Init(Tcl_Interp *interp) {
    if (!Tcl_InitStubs(interp, "8.6", 0)) return TCL_ERROR;
    Tcl_CreateObjCommand(interp, "modelsupport", ModelsupportCmd, nullptr, nullptr);
    return Tcl_PkgProvide(interp, "modelsupport", "1.0");
}
