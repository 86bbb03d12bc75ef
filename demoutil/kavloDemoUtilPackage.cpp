// The kavlodemoutil package: its type module, command table and init functions.
#include <tcl.h>

#include "kavloHeightmap.h"
#include "kavloOglLogo.h"
#include "kavloReadRedBookImg.h"
#include "kb.h"
#include "kbElementTypes.h"
#include "kbVector.h"
#include "kbTk.h"

// After the engine: Xlib, which tk.h brings in, defines Status as a macro.
#include <tk.h>

#include <iterator>

// ---- type module ----

static constexpr kb::TypeDecl kOwnTypes[] = {KB_TYPE(Tcl_Interp, "_p_Tcl_Interp", "Tcl_Interp *")};
static constexpr kb::TypeDecl kElementTypes[] = {KB_ELEMENT_TYPES(KB_ELEMENT_TYPE_KAVLODEMOUTIL)};
// Merging by tag lets the two lists above stay in any order of their own; the assertion below
// checks the merged result at compile time.
static constexpr auto kTypes = kb::mergedByTag(kOwnTypes, kElementTypes);
static_assert(kb::sortedByTag(kTypes.d), "the type module must be sorted by tag");
static kb::StaticModule<std::size(kTypes.d)> kModule(kTypes.d);

// ---- command table ----

static const kb::Command kCommands[] = {
    KB_ALL_VECTOR_COMMANDS,

    KB_FN_AS(kavloDemoUtilPhoto2Heightmap, KB_NEEDS_TK(kavloDemoUtilPhoto2Heightmap),
             "photoName:char *, vtxVector:void *, texVector:void *, flHeightScale:float, flResolution:float"),
    KB_FN(kavloOglLogoRandomize, ""),
    KB_FN(kavloOglLogoDefine, ""),
    KB_FN(kavloOglLogoDraw, "progress:float"),
    KB_FN(kavloReadRedBookImage, "filename:char const *, width:GLsizei *, height:GLsizei *"),
    KB_FN(kavloReadImage, "filename:char const *, width:GLsizei *, height:GLsizei *"),

    {nullptr, nullptr, nullptr},
};

// No count goes with kCommands, so its all-null row has to stay last.
static kb::Package kPackage = {"kavlodemoutil", &kModule.module, kCommands, false};

extern "C" {

// Tcl's load builds this symbol from the package name, first letter upper case and the rest lower,
// so kavlodemoutil gives Kavlodemoutil_Init; C linkage and default visibility let it be found
// under exactly that name.
__attribute__((visibility("default"))) int Kavlodemoutil_Init(Tcl_Interp *interp) {
    return kb::initPackage(interp, &kPackage);
}

// For a safe interpreter load calls this entry point instead of Kavlodemoutil_Init. The package
// has commands such as kavloReadImage that open whatever file name a script passes.
__attribute__((visibility("default"))) int Kavlodemoutil_SafeInit(Tcl_Interp *interp) {
    return kb::refuseSafeInterp(interp, "kavlodemoutil");
}

}  // extern "C"
