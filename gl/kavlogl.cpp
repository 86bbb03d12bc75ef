// The kavlogl package: its type module and init functions. kglgen.py generates the rest into the
// build tree from the registry: kglWrappers_*.cpp holds one wrapper per command (glBegin,
// glLightfv, glShaderSource ... every command of OpenGL 1.0 to 4.6, and gluPerspective, gluSphere
// ... the GLU commands its GLU_COMMANDS lists) and kglTable.cpp the command table, the entry-point
// slots and the GL_* and GLU_* enumerants published here as global variables.
#include "kbElementTypes.h"
#include "kglRuntime.h"

#include <climits>
#include <cstdio>
#include <iterator>

struct __GLsync;

// The opaque GL and GLU objects that commands return, and the element types of the typed vectors,
// so that their handles pass the tag checks.
static constexpr kb::TypeDecl kOwnTypes[] = {
    KB_TYPE(GLUquadric, "_p_GLUquadric", "GLUquadric *"),
    KB_TYPE(__GLsync, "_p___GLsync", "struct __GLsync *|GLsync"),
};
static constexpr kb::TypeDecl kElementTypes[] = {KB_ELEMENT_TYPES(KB_ELEMENT_TYPE_KAVLOGL)};
static constexpr auto kTypes = kb::mergedByTag(kOwnTypes, kElementTypes);
static_assert(kb::sortedByTag(kTypes.d), "the type module must be sorted by tag");
static kb::StaticModule<std::size(kTypes.d)> kModule(kTypes.d);
static kb::Package kPackage = {"kavlogl", &kModule.module, kgl::commands, false};

static Tcl_Obj *enumerantValue(const kgl::Enumerant &e) {
    if (e.negative) return Tcl_NewWideIntObj(Tcl_WideInt(static_cast<long long>(e.value)));
    if (e.value <= (unsigned long long)INT_MAX) return Tcl_NewIntObj(int(e.value));
    if (e.value <= (unsigned long long)LLONG_MAX) return Tcl_NewWideIntObj(Tcl_WideInt(e.value));
    char digits[24];
    int n = std::snprintf(digits, sizeof digits, "%llu", e.value);
    return Tcl_NewStringObj(digits, n);
}

extern "C" {

__attribute__((visibility("default"))) int Kavlogl_Init(Tcl_Interp *interp) {
    // The engine's entry: the registry join and the look-up of the value types that the wrappers
    // read in place; kavlogl calls nothing in Tk, so it takes no Tk stubs.
    if (kb::loadPackage(interp, &kPackage) != TCL_OK) return TCL_ERROR;
    Tcl_SetAssocData(interp, "kavlogl::contextMade", nullptr, reinterpret_cast<ClientData>(&kgl::contextMade));
    if (kgl::offscreenInit(interp) != TCL_OK) return TCL_ERROR;
    kgl::createCheckCommand(interp);
    for (int i = 0; i < kgl::enumerantCount; ++i)
        Tcl_SetVar2Ex(interp, kgl::enumerants[i].name, nullptr, enumerantValue(kgl::enumerants[i]), TCL_GLOBAL_ONLY);
    return TCL_OK;
}

__attribute__((visibility("default"))) int Kavlogl_SafeInit(Tcl_Interp *interp) {
    return kb::refuseSafeInterp(interp, "kavlogl");
}

}  // extern "C"
