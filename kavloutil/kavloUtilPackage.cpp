// The kavloutil package: its type module, record classes, command table and init functions.
#include <tcl.h>

#include "glm.h"
#include "kavloArcBall.h"
#include "kavloFractal.h"
#include "kavloPortable.h"
#include "kavloRandom.h"
#include "kavloShapes.h"
#include "kavloStopWatch.h"
#include "kavloTrackball.h"
#include "kavloUtil.h"
#include "kavloUtilPhoto.h"
#include "kavloModelCommands.h"
#include "kavloModelFmtCommands.h"
#include "kavloVecMath.h"
#include "kb.h"
#include "kbElementTypes.h"
#include "kbVector.h"
#include "kbTk.h"

#include <cstring>
#include <iterator>

// Makes a library of C functions and records available as Tcl commands. Each record's members are
// listed once in a macro, which is expanded both into the record's class and into its commands;
// the classes then feed the type module, and the module and the command table meet in kPackage.
// Kavloutil_Init hands kPackage to the binding layer, provides the package together with the model
// library's function table, and finally sets the global constants that scripts use. The two copies
// between byte arrays and vectors are written here, and both pass one range check before they
// touch memory.
struct arcBallStruct;

// ---- byte arrays ----

static kb::Checked<int> byteCopyError(Tcl_Interp *interp, Tcl_Obj *message) {
    // Scripts can tell this failure from others by the error code list {SWIG ValueError}, without
    // parsing the message. Tcl_SetErrorCode is variadic, so the terminator needs the cast to be
    // passed as a char pointer.
    Tcl_SetErrorCode(interp, "SWIG", "ValueError", (char *)nullptr);
    // The non-null message is what marks the failure; the 0 only fills the value's place, and a
    // successful copy returns the same 0 with a null message.
    return {0, message};
}

// The refusal of a copy of numBytes bytes between a byte array of arrayLength bytes at arrayOff
// and a vector at block + blockOff, or null when both ranges lie inside their storage. The vector
// is checked against the block it lies in where the block is known; one of unknown size is trusted.
static Tcl_Obj *byteCopyRefusal(const char *name, bool intoArray, int numBytes, int arrayOff, int arrayLength,
                                const void *block, int blockOff) {
    // The sum is formed in long because two large ints could overflow: with a 64-bit long, offset
    // 2147483640 plus 16 bytes is compared correctly instead of wrapping to a negative number. A
    // range may end exactly at the array's end: 4 bytes at offset 8 of a 12-byte array give 12 >
    // 12, which is false, so they pass, while 5 bytes are refused. Both callers ensure that
    // numBytes is positive, which the conversion to size_t below also depends on.
    if (arrayOff < 0 || long(arrayOff) + numBytes > long(arrayLength))
        return Tcl_ObjPrintf("ValueError %s %s %d bytes at offset %d %s a byte array of %d", name,
                             intoArray ? "writes" : "reads", numBytes, arrayOff, intoArray ? "into" : "from",
                             arrayLength);
    // A view's offset may reach back into its block.
    int fit = kb::blockCheck(block, blockOff, size_t(numBytes));
    // Tested on its own so that the message speaks of the block's state and not of a range. The
    // verbs are swapped against the array's message, because writing into the array means reading
    // from the block, and the reverse.
    if (fit == kb::ERR_RELEASED)
        return Tcl_ObjPrintf("ValueError %s %s a released block", name, intoArray ? "reads" : "writes into");
    // Any other code than OK ends up here and is reported as a range error, so a further result
    // code of blockCheck would need its own branch above to get a fitting message.
    if (fit != kb::OK)
        return Tcl_ObjPrintf("ValueError %s %s %d bytes at offset %d %s a block of %ld", name,
                             intoArray ? "reads" : "writes", numBytes, blockOff, intoArray ? "from" : "into",
                             kb::blockBytes(block));
    // Null means that both ranges passed; the callers form their offset pointers only after this.
    return nullptr;
}

// Copies numBytes bytes from src + srcOff into dest's byte storage at destOff, in place. The copy
// stays inside the byte array, whose length does not change, and inside src when its block is
// known.
static kb::Checked<int> kavloVector2ByteArray(Tcl_Interp *interp, void const *src, kb::Bytes dest, int numBytes,
                                              int srcOff, int destOff) {
    // A zero or negative count copies nothing and still succeeds, and the offsets are then not
    // examined: 0 bytes at offset -5 is no error.
    if (numBytes > 0) {
        // The start of the storage is taken before the check, but the offset is added only after
        // it, so a refused offset never produces a pointer outside the array.
        unsigned char *d = dest.current();
        if (Tcl_Obj *refusal =
                byteCopyRefusal("kavloVector2ByteArray", true, numBytes, destOff, dest.length, src, srcOff))
            return byteCopyError(interp, refusal);
        // The offset is applied to the same base that the check received as block, so the range
        // that was checked is the range that is read. It may be negative when src is a view into a
        // larger block.
        const unsigned char *s = static_cast<const unsigned char *>(src) + srcOff;
        d += destOff;
        // The bytes are taken as they lie in memory, so multi-byte numbers keep the machine's byte
        // order: on a little-endian machine the float 1.0 arrives as 00 00 80 3f.
        for (int i = 0; i < numBytes; ++i) d[i] = s[i];
        // The string form, if any, would still show the old bytes.
        Tcl_InvalidateStringRep(dest.obj);
    }
    // Also reached when there was nothing to copy, so the value does not tell how many bytes were
    // moved.
    return {0, nullptr};
}

// Copies numBytes bytes from src's byte storage at srcOff to dest + destOff: inside the byte
// array, and inside dest when its block is known.
static kb::Checked<int> kavloByteArray2Vector(Tcl_Interp *interp, kb::Bytes src, void *dest, int numBytes, int srcOff,
                                              int destOff) {
    // As in the other direction, a count of zero or less succeeds without any check of the
    // offsets.
    if (numBytes > 0) {
        const unsigned char *s = src.current();
        // Passing false makes the array the side that is read and the vector the side that is
        // written, in the checks' messages as well. Reading 16 bytes at offset 0 from a 12-byte
        // array gives "ValueError kavloByteArray2Vector reads 16 bytes at offset 0 from a byte
        // array of 12".
        if (Tcl_Obj *refusal =
                byteCopyRefusal("kavloByteArray2Vector", false, numBytes, srcOff, src.length, dest, destOff))
            return byteCopyError(interp, refusal);
        // Only reached after the check, so for a block of known size the target range lies wholly
        // inside it, even with a negative offset from a view.
        unsigned char *d = static_cast<unsigned char *>(dest) + destOff;
        s += srcOff;
        // The byte array is only read here, so its string form stays valid and needs no
        // invalidation.
        for (int i = 0; i < numBytes; ++i) d[i] = s[i];
    }
    return {0, nullptr};
}

// ---- records ----

#define RANDOMGEN_MEMBERS(M)                 \
    M(RandomGenStruct, r0, "unsigned short") \
    M(RandomGenStruct, r1, "unsigned short") \
    M(RandomGenStruct, r2, "unsigned short")
// Defines RandomGenStruct_class, which the type table below refers to, so the record classes have
// to come before that table. Each row of a member list names the struct, the member and the
// member's type as text. The same list is passed to KB_RECORD_COMMANDS in the command table, so a
// member added to the list reaches both the class and the commands. The text is separate from the
// C++ declaration and has to be changed along with it, array bounds included.
KB_RECORD_CLASS(RandomGenStruct, RANDOMGEN_MEMBERS)

#define GLMMATERIAL_MEMBERS(M)               \
    M(GLMmaterial, name, "char *")           \
    M(GLMmaterial, diffuse, "GLfloat [4]")   \
    M(GLMmaterial, ambient, "GLfloat [4]")   \
    M(GLMmaterial, specular, "GLfloat [4]")  \
    M(GLMmaterial, emmissive, "GLfloat [4]") \
    M(GLMmaterial, shininess, "GLfloat")
KB_RECORD_CLASS(GLMmaterial, GLMMATERIAL_MEMBERS)

#define GLMTRIANGLE_MEMBERS(M)             \
    M(GLMtriangle, vindices, "GLuint [3]") \
    M(GLMtriangle, nindices, "GLuint [3]") \
    M(GLMtriangle, tindices, "GLuint [3]") \
    M(GLMtriangle, findex, "GLuint")
KB_RECORD_CLASS(GLMtriangle, GLMTRIANGLE_MEMBERS)

#define GLMGROUP_MEMBERS(M)             \
    M(GLMgroup, name, "char *")         \
    M(GLMgroup, numtriangles, "GLuint") \
    M(GLMgroup, triangles, "GLuint *")  \
    M(GLMgroup, material, "GLuint")     \
    M(GLMgroup, next, "struct _GLMgroup *")
KB_RECORD_CLASS(GLMgroup, GLMGROUP_MEMBERS)

#define GLMMODEL_MEMBERS(M)                 \
    M(GLMmodel, pathname, "char *")         \
    M(GLMmodel, mtllibname, "char *")       \
    M(GLMmodel, numvertices, "GLuint")      \
    M(GLMmodel, vertices, "GLfloat *")      \
    M(GLMmodel, numnormals, "GLuint")       \
    M(GLMmodel, normals, "GLfloat *")       \
    M(GLMmodel, numtexcoords, "GLuint")     \
    M(GLMmodel, texcoords, "GLfloat *")     \
    M(GLMmodel, numfacetnorms, "GLuint")    \
    M(GLMmodel, facetnorms, "GLfloat *")    \
    M(GLMmodel, numtriangles, "GLuint")     \
    M(GLMmodel, triangles, "GLMtriangle *") \
    M(GLMmodel, nummaterials, "GLuint")     \
    M(GLMmodel, materials, "GLMmaterial *") \
    M(GLMmodel, numgroups, "GLuint")        \
    M(GLMmodel, groups, "GLMgroup *")       \
    M(GLMmodel, position, "GLfloat [3]")
KB_RECORD_CLASS(GLMmodel, GLMMODEL_MEMBERS)

#define SWATCH_MEMBERS(M)                 \
    M(SwatchStruct, numseconds, "double") \
    M(SwatchStruct, laststart, "double")  \
    M(SwatchStruct, clockrunning, "int")
KB_RECORD_CLASS(SwatchStruct, SWATCH_MEMBERS)

#define ARCBALL_MEMBERS(M)                 \
    M(ArcBallStruct, stVec, "float [3]")   \
    M(ArcBallStruct, enVec, "float [3]")   \
    M(ArcBallStruct, adjustWidth, "float") \
    M(ArcBallStruct, adjustHeight, "float")
KB_RECORD_CLASS(ArcBallStruct, ARCBALL_MEMBERS)

// ---- type module ----

static constexpr kb::TypeDecl kOwnTypes[] = {
    KB_TYPE(Tcl_Interp, "_p_Tcl_Interp", "Tcl_Interp *"),
    KB_TYPE(UT_Bool, "_p_UT_Bool", "enum UT_Bool *|UT_Bool *"),
    KB_RECORD_TYPE(_GLMgroup, "_p__GLMgroup", "struct _GLMgroup *|GLMgroup *", GLMgroup_class),
    KB_RECORD_TYPE(_GLMmaterial, "_p__GLMmaterial", "struct _GLMmaterial *|GLMmaterial *", GLMmaterial_class),
    KB_RECORD_TYPE(_GLMmodel, "_p__GLMmodel", "struct _GLMmodel *|GLMmodel *", GLMmodel_class),
    KB_RECORD_TYPE(_GLMtriangle, "_p__GLMtriangle", "struct _GLMtriangle *|GLMtriangle *", GLMtriangle_class),
    KB_RECORD_TYPE(ArcBallStruct, "_p_arcBallStruct", "struct arcBallStruct *|ArcBall", ArcBallStruct_class),
    KB_RECORD_TYPE(RandomGenStruct, "_p_randomGenStruct", "struct randomGenStruct *|randomGen", RandomGenStruct_class),
    KB_RECORD_TYPE(SwatchStruct, "_p_swatchStruct", "struct swatchStruct *|swatch", SwatchStruct_class),
};
// KB_ELEMENT_TYPES receives another macro as its argument, the one that shapes the entries for
// this package, so the list of element types itself is kept outside this table.
static constexpr kb::TypeDecl kElementTypes[] = {KB_ELEMENT_TYPES(KB_ELEMENT_TYPE_KAVLOUTIL)};
// Own and element types are written as two tables and joined while compiling. The own types are
// listed in byte order of their tags, where capitals sort before the underscore and the underscore
// before small letters: _p_UT_Bool (U is 0x55), then _p__GLMgroup (_ is 0x5f), then
// _p_arcBallStruct (a is 0x61). A new entry belongs at its place in that order, not in
// alphabetical order regardless of case.
static constexpr auto kTypes = kb::mergedByTag(kOwnTypes, kElementTypes);
// Checking the merged result here turns a misplaced entry into a build error instead of a type
// that goes wrong at run time.
static_assert(kb::sortedByTag(kTypes.d), "the type module must be sorted by tag");
// The size is taken from the merged table, so adding a type needs no count to be updated. Unlike
// the tables, the module is not const, and kPackage holds a pointer to its inner module.
static kb::StaticModule<std::size(kTypes.d)> kModule(kTypes.d);

// ---- command table ----

static const kb::Command kCommands[] = {
    KB_ALL_VECTOR_COMMANDS,

    // family: photo bridge
    KB_FN_AS(kavloPhotoChans, KB_NEEDS_TK(kavloPhotoChans), "imgName:char *"),
    KB_FN_AS(kavloPhotoToVector, KB_NEEDS_TK(kavloPhotoToVector),
             "imgName:char *, imgVec:void *, numChans:int, scale:float, offset:float"),
    KB_FN_AS(kavloPhoto2Vector, KB_NEEDS_TK(kavloPhoto2Vector), "imgName:char *, imgVec:void *"),
    KB_FN_AS(kavloVector2Photo, KB_NEEDS_TK(kavloVector2Photo),
             "imgVec:void *, photoName:char const *, width:int, height:int, numChans:int"),
    KB_FN_AS(kavloVectorToPhoto, KB_NEEDS_TK(kavloVectorToPhoto),
             "imgVec:void *, photoName:char const *, width:int, height:int, numChans:int"),

    // family: image vector channels
    KB_FN(kavloVectorManipChannel,
          "imgVector:void *, width:int, height:int, numChans:int, chanNum:int, scale:float, offset:float"),
    KB_FN(kavloVectorManip, "imgVector:void *, width:int, height:int, numChans:int, scale:float, offset:float"),
    KB_FN(kavloVectorCopyChannel,
          "srcVector:void *, dstVector:void *, srcChan:int, dstChan:int, width:int, "
          "height:int, numSrcChans:int, numDstChans:int"),
    KB_FN(kavloVectorCopy, "srcVector:void *, dstVector:void *, width:int, height:int, numChans:int"),

    // family: fractal
    KB_FN_AS(kavloUtilFractalToPhoto, KB_NEEDS_TK(kavloUtilFractalToPhoto),
             "photoName:char const *, coloringMethod:char const *, width:int, height:int, cx:double, cy:double, "
             "size:double, numIter:int, bandFrequ:double, br:unsigned char, bg:unsigned char, bb:unsigned char, "
             "ir:unsigned char, ig:unsigned char, ib:unsigned char, or:unsigned char, og:unsigned char, "
             "ob:unsigned char"),

    // family: portable byte encodings
    KB_FN(kavloIsIntel, ""),
    KB_FN(kavloInt8ToByte, "x:Int8, buf:Int8 [1]"),
    KB_FN(kavloUInt8ToByte, "x:UInt8, buf:Int8 [1]"),
    KB_FN(kavloInt16ToByte, "x:Int16, buf:Int8 [2]"),
    KB_FN(kavloUInt16ToByte, "x:UInt16, buf:Int8 [2]"),
    KB_FN(kavloInt32ToByte, "x:Int32, buf:Int8 [4]"),
    KB_FN(kavloUInt32ToByte, "x:UInt32, buf:Int8 [4]"),
    KB_FN(kavloFloat32ToByte, "x:Float32, buf:Int8 [4]"),
    KB_FN(kavloFloat64ToByte, "x:Float64, buf:Int8 [8]"),
    KB_FN(kavloFloat32To2Byte, "x:Float32, buf:Int8 [2]"),
    KB_FN(kavloFloat32To3Byte, "x:Float32, buf:Int8 [3]"),
    KB_FN(kavloByteToInt8, "buf:Int8 const [1]"),
    KB_FN(kavloByteToUInt8, "buf:Int8 const [1]"),
    KB_FN(kavloByteToInt16, "buf:Int8 const [2]"),
    KB_FN(kavloByteToUInt16, "buf:Int8 const [2]"),
    KB_FN(kavloByteToInt32, "buf:Int8 const [4]"),
    KB_FN(kavloByteToUInt32, "buf:Int8 const [4]"),
    KB_FN(kavloByteToFloat32, "buf:Int8 const [4]"),
    KB_FN(kavloByteToFloat64, "buf:Int8 const [8]"),
    KB_FN(kavlo2ByteToFloat32, "buf:Int8 const [2]"),
    KB_FN(kavlo3ByteToFloat32, "buf:Int8 const [3]"),

    // family: random generator
    KB_RECORD_COMMANDS(RandomGenStruct, RANDOMGEN_MEMBERS),
    KB_FN(kavloNewRandomGen, "seed:unsigned int"),
    KB_FN(kavloDeleteRandomGen, "~?rGen:randomGen"),
    KB_FN(kavloGetRandomInt, "!rGen:randomGen, rmin:int, rmax:int"),
    KB_FN(kavloGetRandomFloat, "!rGen:randomGen, rmin:float, rmax:float"),

    // family: model records
    KB_RECORD_COMMANDS(GLMmaterial, GLMMATERIAL_MEMBERS),
    KB_RECORD_COMMANDS(GLMtriangle, GLMTRIANGLE_MEMBERS),
    KB_RECORD_COMMANDS(GLMgroup, GLMGROUP_MEMBERS),
    KB_RECORD_COMMANDS(GLMmodel, GLMMODEL_MEMBERS),

    // family: model functions
    KB_FN(glmNewModel, "pathname:char *"),
    KB_FN(glmDeleteModel, "!~model:GLMmodel *"),
    KB_FN(glmDelete, "!~model:GLMmodel *"),
    KB_FN(glmFindGroup, "!model:GLMmodel *, name:char *"),
    KB_FN(glmAddGroup, "!model:GLMmodel *, name:char *"),
    KB_FN(glmHaveFacetNormals, "!model:GLMmodel *"),
    KB_FN(glmHaveVertexNormals, "!model:GLMmodel *"),
    KB_FN(glmHaveTexCoords, "!model:GLMmodel *"),
    KB_FN(glmHaveMaterials, "!model:GLMmodel *"),
    KB_FN_AS(glmUnitize, KAVLO_CHECKED(glmUnitize, kVertexArrayUses), "!model:GLMmodel *"),
    KB_FN_AS(glmDimensions, KAVLO_CHECKED(glmDimensions, kVertexArrayUses), "!model:GLMmodel *, !dimensions:GLfloat *"),
    KB_FN_AS(glmScale, KAVLO_CHECKED(glmScale, kVertexArrayUses), "!model:GLMmodel *, scale:GLfloat"),
    KB_FN_AS(glmReverseWinding, KAVLO_CHECKED(glmReverseWinding, kReverseWindingUses), "!model:GLMmodel *"),
    KB_FN_AS(glmFacetNormals, KAVLO_CHECKED(glmFacetNormals, kFacetNormalsUses), "!model:GLMmodel *"),
    KB_FN_AS(glmVertexNormals, KAVLO_CHECKED(glmVertexNormals, kVertexNormalsUses), "!model:GLMmodel *, angle:GLfloat"),
    KB_FN_AS(glmLinearTexture, KAVLO_CHECKED(glmLinearTexture, kLinearTextureUses), "!model:GLMmodel *"),
    KB_FN_AS(glmSpheremapTexture, KAVLO_CHECKED(glmSpheremapTexture, kSpheremapUses), "!model:GLMmodel *"),
    KB_FN_AS(glmWeld, KAVLO_CHECKED(glmWeld, kWeldUses), "!model:GLMmodel *, epsilon:GLfloat"),
    KB_FN_AS(glmReadOBJ, kavloModel::readOBJCommand, "filename:char *"),
    KB_FN_AS(glmWriteOBJ, kavloModel::writeOBJCommand, "!model:GLMmodel *, filename:char *, mode:GLuint"),
    KB_FN(glmReadSAB, "filename:char *"),
    KB_FN_AS(glmWriteSAB, kavloModel::writeSABCommand, "!model:GLMmodel *, filename:char *"),
    KB_FN(glmReadPOF, "filename:char *"),
    KB_FN_AS(glmWritePOF, kavloModel::writePOFCommand, "!model:GLMmodel *, filename:char *"),
    KB_FN_AS(glmDraw, ::kavloModel::checkedDraw, "!model:GLMmodel *, mode:GLuint"),
    KB_FN_AS(glmList, ::kavloModel::checkedList, "!model:GLMmodel *, mode:GLuint"),

    // family: shapes
    KB_FN(kavloCube, "cx:float, cy:float, cz:float, size:float"),
    KB_FN(kavloSphere, "cx:float, cy:float, cz:float, r:float, p:int"),
    KB_FN(kavloHelix, "cx:float, cy:float, cz:float, r:float, twists:int"),

    // family: stopwatch
    KB_RECORD_COMMANDS(SwatchStruct, SWATCH_MEMBERS),
    KB_FN(kavloNewSwatch, ""),
    KB_FN(kavloDeleteSwatch, "~?sw:swatch"),
    KB_FN(kavloStopSwatch, "!sw:swatch"),
    KB_FN(kavloStartSwatch, "!sw:swatch"),
    KB_FN(kavloResetSwatch, "!sw:swatch"),
    KB_FN(kavloLookupSwatch, "!sw:swatch const"),

    // family: vector and matrix math
    KB_FN(kavloVec3fIdentity, "res:float *"),
    KB_FN(kavloVec3fCopy, "v:float *, res:float *"),
    KB_FN(kavloVec3fLength, "v:float *"),
    KB_FN(kavloVec3fNormalize, "v:float *"),
    KB_FN(kavloVec3fDistance, "v1:float *, v2:float *"),
    KB_FN(kavloVec3fDotProduct, "v1:float *, v2:float *"),
    KB_FN(kavloVec3fCrossProduct, "v1:float *, v2:float *, res:float *"),
    KB_FN(kavloVec3fAdd, "v1:float *, v2:float *, res:float *"),
    KB_FN(kavloVec3fSubtract, "v1:float *, v2:float *, res:float *"),
    KB_FN(kavloVec3fScale, "scalar:float, v:float *, res:float *"),
    KB_FN(kavloVec3fPlaneNormal, "p1:float *, p2:float *, p3:float *, res:float *"),
    KB_FN(kavloMatfIdentity, "res:float *"),
    KB_FN(kavloMatfCopy, "m:float *, res:float *"),
    KB_FN(kavloMatfTranslatev, "v:float *, m:float *"),
    KB_FN(kavloMatfTranslate, "tx:float, ty:float, tz:float, m:float *"),
    KB_FN(kavloMatfRotate, "angle:float, axis:float *, m:float *"),
    KB_FN(kavloMatfRotateX, "angle:float, m:float *"),
    KB_FN(kavloMatfRotateY, "angle:float, m:float *"),
    KB_FN(kavloMatfRotateZ, "angle:float, m:float *"),
    KB_FN(kavloMatfScalev, "v:float *, m:float *"),
    KB_FN(kavloMatfScale, "sx:float, sy:float, sz:float, m:float *"),
    KB_FN(kavloMatfTransformPoint, "v:float *, m:float *, res:float *"),
    KB_FN(kavloMatfTransformVector, "v:float *, m:float *, res:float *"),
    KB_FN(kavloMatfMult, "m1:float *, m2:float *, res:float *"),
    KB_FN(kavloMatfInvert, "m:float *, res:float *"),
    KB_FN(kavloMatfTranspose, "m:float *, res:float *"),
    KB_FN(kavloMatfGetAngles, "m:float *, res:float *"),
    KB_FN(kavloMatfGetAngles1, "m:float *, res:float *"),
    KB_FN(kavloRoundUpPow2, "val:unsigned int"),
    KB_FN(kavloIsPow2, "val:unsigned int"),

    // family: trackball and arcball
    KB_FN(kavloTrackball, "q:float *, p1x:float, p1y:float, p2x:float, p2y:float"),
    KB_FN(kavloTrackballAddQuats, "q1:float *, q2:float *, dest:float *"),
    KB_FN(kavloTrackballBuildRotMatrix, "m:float *, q:float *"),
    KB_FN(kavloTrackballAxisToQuat, "a:float [3], phi:float, q:float [4]"),
    KB_RECORD_COMMANDS(ArcBallStruct, ARCBALL_MEMBERS),
    KB_FN(kavloNewArcBall, "newWidth:float, newHeight:float"),
    KB_FN(kavloDeleteArcBall, "~?b:ArcBall"),
    KB_FN(kavloSetArcBallBounds, "!b:ArcBall, newWidth:float, newHeight:float"),
    KB_FN(kavloArcBallClick, "!b:ArcBall, mx:float, my:float"),
    KB_FN(kavloArcBallDrag, "!b:ArcBall, mx:float, my:float, ?newRot:float *"),

    // family: byte arrays
    KB_FN(kavloByteArray2Vector, "src:byte array, dest:void *, numBytes:int, srcOff:int, destOff:int"),
    KB_FN(kavloVector2ByteArray, "src:void const *, dest:byte array, numBytes:int, srcOff:int, destOff:int"),

    {nullptr, nullptr, nullptr},
};

// Joins the package name, the type module and the command table for the binding layer. No number
// of commands is given: the table ends with a row of null pointers, which has to stay last when
// commands are added. The one static record serves every interpreter that loads the package in
// this process.
static kb::Package kPackage = {"kavloutil", &kModule.module, kCommands, false};

// A const object at namespace scope is local to its source file in C++ unless it is declared
// extern, so the keyword is what lets this name refer to a table defined elsewhere. The C linkage
// has to match that definition.
extern "C" const GlmStubs glmStubs;

extern "C" {

// Tcl's load command finds this function by name, built from the package name with a capital first
// letter and the rest in small letters, followed by _Init. Renaming it, giving it C++ linkage or
// hiding the symbol would make the library impossible to load that way.
__attribute__((visibility("default"))) int Kavloutil_Init(Tcl_Interp *interp) {
    // The setup of types and commands comes before the package is provided, so when it fails the
    // interpreter does not list kavloutil as present.
    if (kb::initPackage(interp, &kPackage) != TCL_OK) return TCL_ERROR;
    // The model library's table, for extensions built against its stubs (glm.h).
    if (Tcl_PkgProvideEx(interp, "kavloutil", KAVLO_VERSION, (ClientData)&glmStubs) != TCL_OK) return TCL_ERROR;
    // One double field holds both kinds of value, which keeps the table uniform; isDouble decides
    // which Tcl object is made from it. The integers here are small, so they survive the trip
    // through double exactly.
    struct Constant {
        const char *name;
        bool isDouble;
        double value;
    };
    // M_PI is a float literal widened to double, so scripts get about 3.1415927410 and not the
    // double value 3.1415926536; it thus equals pi as the single-precision functions see it. The
    // GLM_ modes other than GLM_NONE are separate bits, so a script can combine them: GLM_SMOOTH |
    // GLM_TEXTURE is 2 | 4 = 6.
    static const Constant constants[] = {
        {"UT_False", false, UT_False}, {"UT_True", false, UT_True}, {"M_PI", true, double(3.14159265358979323846f)},
        {"GLM_NONE", false, 0},        {"GLM_FLAT", false, 1},      {"GLM_SMOOTH", false, 2},
        {"GLM_TEXTURE", false, 4},     {"GLM_COLOR", false, 8},     {"GLM_MATERIAL", false, 16},
        {"GLM_LINE", false, 32},
    };
    // Runs at each initialization, because variables belong to one interpreter; a plain global
    // variable of the same name that already exists is overwritten.
    for (const Constant &c : constants) {
        Tcl_Obj *name = Tcl_NewStringObj(c.name, -1);
        // The integer constants are made as integers so that a script sees 2 and not 2.0, which
        // matters where a command expects an int or a script uses bit operators.
        Tcl_Obj *value = c.isDouble ? Tcl_NewDoubleObj(c.value) : Tcl_NewIntObj(int(c.value));
        // A new object starts with a count of zero. Holding a reference during the call keeps the
        // name alive whatever Tcl does with it meanwhile, and the decrement afterwards frees it
        // unless Tcl has kept it. The value needs no such pair, because the variable takes it
        // over.
        Tcl_IncrRefCount(name);
        // The library may be loaded from inside a procedure; without TCL_GLOBAL_ONLY the constants
        // would then become local variables and vanish when it returns. The null second part means
        // a plain variable, not an array element. The return value is not examined, so a constant
        // that cannot be set does not stop the initialization.
        Tcl_ObjSetVar2(interp, name, nullptr, value, TCL_GLOBAL_ONLY);
        Tcl_DecrRefCount(name);
    }
    return TCL_OK;
}

// Tcl looks for this entry point, and not Kavloutil_Init, when a safe interpreter loads the
// library, so no command from the table is created there. The table includes commands that open
// files by name and commands that take raw memory addresses, both of which go beyond what a safe
// interpreter is meant to reach.
__attribute__((visibility("default"))) int Kavloutil_SafeInit(Tcl_Interp *interp) {
    return kb::refuseSafeInterp(interp, "kavloutil");
}

}  // extern "C"
