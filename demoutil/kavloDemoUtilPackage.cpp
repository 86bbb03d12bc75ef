// The kavlodemoutil package: its type module, command table and init functions.
#include <tcl.h>

#include "kavloHeightmap.h"
#include "kavloOglLogo.h"
#include "kavloReadRedBookImg.h"
#include "kb.h"
#include "kbVector.h"
#include "kbTk.h"

// After the engine: Xlib, which tk.h brings in, defines Status as a macro.
#include <tk.h>

#include <iterator>

// ---- type module ----

static constexpr kb::TypeDecl kTypes[] = {
    KB_TYPE(Tcl_Interp, "_p_Tcl_Interp", "Tcl_Interp *"),
    KB_TYPE(char, "_p_char", "char *|GLcharARB *"),
    KB_TYPE(double, "_p_double", "double *|GLclampd *"),
    KB_TYPE(float, "_p_float", "float *|GLclampf *"),
    KB_TYPE(int, "_p_int", "int *|GLsizei *"),
    KB_TYPE(short, "_p_short", "short *|GLshort *"),
    KB_TYPE(signed char, "_p_signed_char", "signed char *|GLbyte *"),
    KB_TYPE(unsigned char, "_p_unsigned_char", "unsigned char *|GLubyte *"),
    KB_TYPE(unsigned int, "_p_unsigned_int", "unsigned int *|GLhandleARB *"),
    KB_TYPE(unsigned short, "_p_unsigned_short", "unsigned short *|GLhalfARB *"),
    KB_TYPE(void, "_p_void", "void *|GLvoid *"),
};
static_assert(kb::sortedByTag(kTypes), "the type module must be sorted by tag");
static kb::StaticModule<std::size(kTypes)> kModule(kTypes);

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

static kb::Package kPackage = {"kavlodemoutil", &kModule.module, kCommands, false};

extern "C" {

__attribute__((visibility("default"))) int Kavlodemoutil_Init(Tcl_Interp *interp) {
    return kb::initPackage(interp, &kPackage);
}

__attribute__((visibility("default"))) int Kavlodemoutil_SafeInit(Tcl_Interp *interp) {
    return kb::refuseSafeInterp(interp, "kavlodemoutil");
}

}  // extern "C"
