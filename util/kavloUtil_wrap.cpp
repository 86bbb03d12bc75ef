// The kavloutil package: its type module, record classes, command table and init functions.
#include <tcl.h>

#include "kavloRandom.h"
#include "kavloStopWatch.h"
#include "kavloUtil.h"
#include "kb.h"
#include "kbVector.h"

#include <cstring>
#include <iterator>

// Binds C functions and two record types to Tcl as the kavloutil package. Macros turn a function
// and its argument description into a row of one command table, and a record's member list into
// its class and commands. The type module pairs pointer types with a tag and the names scripts use
// for them. One package object joins both tables; the init function hands it to kb::initPackage
// and then sets the package's constants as global Tcl variables.
struct _GLMgroup;
struct _GLMmaterial;
struct _GLMmodel;
struct _GLMtriangle;
struct arcBallStruct;

// ---- byte arrays ----

// Copies numBytes bytes from src + srcOff into dest's byte storage at destOff, in place.
static int kavloVector2ByteArray(Tcl_Interp *, void const *src, kb::Bytes dest, int numBytes, int srcOff,
                                 int destOff) {
    // A count of zero or less copies nothing and keeps the string form. The caller must keep
    // destOff + numBytes within the array: srcOff 4, destOff 2 and numBytes 3 put source bytes 4
    // to 6 at 2 to 4.
    if (numBytes > 0) {
        const unsigned char *s = static_cast<const unsigned char *>(src) + srcOff;
        for (int i = 0; i < numBytes; ++i) dest.data[destOff + i] = s[i];
        // The string form, if any, would still show the old bytes.
        Tcl_InvalidateStringRep(dest.obj);
    }
    return 0;
}

// The reverse of kavloVector2ByteArray. The byte array is just read here, so its string form stays
// valid and needs no invalidation.
static int kavloByteArray2Vector(Tcl_Interp *, kb::Bytes src, void *dest, int numBytes, int srcOff, int destOff) {
    if (numBytes > 0) {
        // The offset counts bytes whatever the vector holds: the fourth float starts at destOff
        // 12.
        unsigned char *d = static_cast<unsigned char *>(dest) + destOff;
        for (int i = 0; i < numBytes; ++i) d[i] = src.data[srcOff + i];
    }
    return 0;
}

// ---- records ----

#define RANDOMGEN_MEMBERS(M)                     \
    M(RandomGenStruct, r0, "unsigned short")     \
    M(RandomGenStruct, r1, "unsigned short")     \
    M(RandomGenStruct, r2, "unsigned short")
// The member list is a macro applied to another macro, so this class and the KB_RECORD_COMMANDS
// row expand from the same list and cannot disagree about the fields.
KB_RECORD_CLASS(RandomGenStruct, RANDOMGEN_MEMBERS)

#define SWATCH_MEMBERS(M)                        \
    M(SwatchStruct, numseconds, "double")        \
    M(SwatchStruct, laststart, "double")         \
    M(SwatchStruct, clockrunning, "int")
KB_RECORD_CLASS(SwatchStruct, SWATCH_MEMBERS)

// ---- type module ----

static constexpr kb::TypeDecl kTypes[] = {
    KB_TYPE(Tcl_Interp, "_p_Tcl_Interp", "Tcl_Interp *"),
    KB_TYPE(UT_Bool, "_p_UT_Bool", "enum UT_Bool *|UT_Bool *"),
    KB_TYPE(_GLMgroup, "_p__GLMgroup", "struct _GLMgroup *|GLMgroup *"),
    KB_TYPE(_GLMmaterial, "_p__GLMmaterial", "struct _GLMmaterial *|GLMmaterial *"),
    KB_TYPE(_GLMmodel, "_p__GLMmodel", "struct _GLMmodel *|GLMmodel *"),
    KB_TYPE(_GLMtriangle, "_p__GLMtriangle", "struct _GLMtriangle *|GLMtriangle *"),
    KB_TYPE(arcBallStruct, "_p_arcBallStruct", "struct arcBallStruct *|ArcBall"),
    KB_TYPE(char, "_p_char", "char *|GLcharARB *"),
    KB_TYPE(double, "_p_double", "double *|Float64 *"),
    KB_TYPE(float, "_p_float", "float *"),
    KB_TYPE(int, "_p_int", "int *|Int32 *"),
    KB_RECORD_TYPE(RandomGenStruct, "_p_randomGenStruct", "struct randomGenStruct *|randomGen", RandomGenStruct_class),
    KB_TYPE(short, "_p_short", "short *|Int16 *"),
    KB_TYPE(signed char, "_p_signed_char", "signed char *|Int8 *"),
    KB_RECORD_TYPE(SwatchStruct, "_p_swatchStruct", "struct swatchStruct *|swatch", SwatchStruct_class),
    KB_TYPE(unsigned char, "_p_unsigned_char", "unsigned char *"),
    KB_TYPE(unsigned int, "_p_unsigned_int", "unsigned int *|GLuint *"),
    KB_TYPE(unsigned short, "_p_unsigned_short", "unsigned short *|UInt16 *"),
    KB_TYPE(void, "_p_void", "void *|GLvoid *"),
};
// Order is by tag, not by type name. In ASCII capitals come before the underscore and the
// underscore before small letters, hence _p_UT_Bool, _p__GLMgroup, _p_arcBallStruct. A row put in
// the wrong place stops the build.
static_assert(kb::sortedByTag(kTypes), "the type module must be sorted by tag");
// The size is taken from the table, so a new row needs no change here.
static kb::StaticModule<std::size(kTypes)> kModule(kTypes);

// ---- command table ----

static const kb::Command kCommands[] = {
    KB_ALL_VECTOR_COMMANDS,

    // family: photo bridge

    // family: image vector channels

    // family: fractal

    // family: portable byte encodings

    // family: random generator
    KB_RECORD_COMMANDS(RandomGenStruct, RANDOMGEN_MEMBERS),
    KB_FN(kavloNewRandomGen, "seed:unsigned int"),
    KB_FN(kavloDeleteRandomGen, "rGen:randomGen"),
    KB_FN(kavloGetRandomInt, "!rGen:randomGen, rmin:int, rmax:int"),
    KB_FN(kavloGetRandomFloat, "!rGen:randomGen, rmin:float, rmax:float"),

    // family: model records

    // family: model functions

    // family: shapes

    // family: stopwatch
    KB_RECORD_COMMANDS(SwatchStruct, SWATCH_MEMBERS),
    KB_FN(kavloNewSwatch, ""),
    KB_FN(kavloDeleteSwatch, "sw:swatch"),
    KB_FN(kavloStopSwatch, "!sw:swatch"),
    KB_FN(kavloStartSwatch, "!sw:swatch"),
    KB_FN(kavloResetSwatch, "!sw:swatch"),
    KB_FN(kavloLookupSwatch, "!sw:swatch const"),

    // family: vector and matrix math

    // family: trackball and arcball

    // family: byte arrays
    KB_FN(kavloByteArray2Vector, "src:byte array, dest:void *, numBytes:int, srcOff:int, destOff:int"),
    KB_FN(kavloVector2ByteArray, "src:void const *, dest:byte array, numBytes:int, srcOff:int, destOff:int"),

    {nullptr, nullptr, nullptr},
};

// Static storage, so the pointer passed to kb::initPackage stays valid after the init function
// returns.
static kb::Package kPackage = {"kavloutil", &kModule.module, kCommands, false};

extern "C" {

// Registration comes first: when it fails, the error is returned before a constant is set.
__attribute__((visibility("default"))) int Kavloutil_Init(Tcl_Interp *interp) {
    if (kb::initPackage(interp, &kPackage) != TCL_OK) return TCL_ERROR;
    struct Constant {
        const char *name;
        // Chooses the kind of Tcl object; the value itself is stored as a double either way, which
        // holds these small integers exactly.
        bool isDouble;
        double value;
    };
    // M_PI passes through float, so scripts see about 3.14159274 and not the double nearest to pi.
    // The nonzero GLM_ values are separate bits and can be or-ed together.
    static const Constant constants[] = {
        {"UT_False", false, UT_False},  {"UT_True", false, UT_True},
        {"M_PI", true, double(3.14159265358979323846f)},
        {"GLM_NONE", false, 0},         {"GLM_FLAT", false, 1},
        {"GLM_SMOOTH", false, 2},       {"GLM_TEXTURE", false, 4},
        {"GLM_COLOR", false, 8},        {"GLM_MATERIAL", false, 16},
        {"GLM_LINE", false, 32},
    };
    for (const Constant &c : constants) {
        Tcl_Obj *name = Tcl_NewStringObj(c.name, -1);
        Tcl_Obj *value = c.isDouble ? Tcl_NewDoubleObj(c.value) : Tcl_NewIntObj(int(c.value));
        // The name object starts with no references. Holding one across the call lets the release
        // below free it unless something else kept it; the value is held by the variable.
        Tcl_IncrRefCount(name);
        Tcl_ObjSetVar2(interp, name, nullptr, value, TCL_GLOBAL_ONLY);
        Tcl_DecrRefCount(name);
    }
    return TCL_OK;
}

// Tcl calls this entry instead of Kavloutil_Init when loading into a safe interpreter.
__attribute__((visibility("default"))) int Kavloutil_SafeInit(Tcl_Interp *interp) {
    return kb::refuseSafeInterp(interp, "kavloutil");
}

}  // extern "C"
