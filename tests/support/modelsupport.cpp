// Test-only extension: one command "modelsupport" whose subcommands reach what the model
// commands do not: record arrays on the system heap, the address of one record inside a model's
// array.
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
        if (sub[0] == 't') Tcl_SetObjResult(interp, handle(m->triangles + i, "_p__GLMtriangle"));
        else Tcl_SetObjResult(interp, handle(m->materials + i, "_p__GLMmaterial"));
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
