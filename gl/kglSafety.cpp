#include "kglRuntime.h"

#include <climits>
#include <cstdio>

namespace kgl {

// ---- entry points the checks call ----

int version() {
    Context *c = context();
    return c ? c->version : 0;
}

GLint integer(GLenum pname) {
    GLint v = 0;
    glGetIntegerv(pname, &v);
    return v;
}

// ---- messages ----

static void argumentName(const char *decl, int index, const char **nm, int *len) {
    kb::DeclArg a{"", 0, "", 0, "", 0};
    kb::declArg(decl, index, &a);
    *nm = a.name;
    *len = a.nameLen;
}

static int valueError(Tcl_Interp *ip, Tcl_Obj *m) {
    Tcl_IncrRefCount(m);
    kb::reportError(ip, kb::ERR_VALUE, Tcl_GetString(m));
    Tcl_DecrRefCount(m);
    return TCL_ERROR;
}

int tooSmall(Tcl_Interp *ip, const char *name, const char *decl, int index, bool writes, long need, long have) {
    const char *nm;
    int len;
    argumentName(decl, index, &nm, &len);
    return valueError(
        ip, Tcl_ObjPrintf("%s %s %ld bytes %s a block of %ld (argument %d, %.*s)", name, writes ? "writes" : "reads",
                          need, writes ? "into" : "from", have, index + 1, len, nm));
}

int releasedBlock(Tcl_Interp *ip, const char *name, const char *decl, int index) {
    const char *nm;
    int len;
    argumentName(decl, index, &nm, &len);
    return valueError(ip, Tcl_ObjPrintf("%s: argument %d (%.*s) is a block that was released (a vector "
                                        "deleted, a buffer unmapped or deleted)",
                                        name, index + 1, len, nm));
}

int unknownPname(Tcl_Interp *ip, const char *name, GLenum pname) {
    return valueError(ip, Tcl_ObjPrintf("%s: the number of values of 0x%04X is not known; pass an output vector", name,
                                        unsigned(pname)));
}

int refused(Tcl_Interp *ip, const char *name, const char *why) {
    return valueError(ip, Tcl_ObjPrintf("%s: %s", name, why));
}

int tooManyNames(Tcl_Interp *ip, const char *name, long n) {
    return valueError(ip, Tcl_ObjPrintf("%s: %ld names cannot be returned as a list; pass an output vector", name, n));
}

// ---- void * arguments ----

static const Tcl_ObjType *byteArrayType() {
    static const Tcl_ObjType *t = Tcl_GetObjType("bytearray");
    return t;
}

int getData(Tcl_Interp *ip, Tcl_Obj *o, Data &d, bool input) {
    d.obj = o;
    if (input && o->typePtr && o->typePtr == byteArrayType()) {
        int n;
        d.p = Tcl_GetByteArrayFromObj(o, &n);
        d.length = n;
        d.kind = Data::BYTES;
        return kb::OK;
    }
    const char *s = Tcl_GetString(o);
    if (s[0] == '_') {
        d.kind = Data::HANDLE;
        return kb::convertPointer(ip, o, &d.p, nullptr);
    }
    if (std::strcmp(s, "NULL") == 0) {
        d.kind = Data::NONE;
        d.p = nullptr;
        return kb::OK;
    }
    Tcl_WideInt w;
    if (Tcl_GetWideIntFromObj(nullptr, o, &w) != TCL_OK) {
        // Not a handle, not a number: with a Tcl command prefix of a record the engine resolves it.
        int st = kb::convertPointer(ip, o, &d.p, nullptr);
        if (st == kb::OK) d.kind = Data::HANDLE;
        return st;
    }
    if (w < 0) return kb::ERR_OVERFLOW;
    d.kind = Data::OFFSET;
    d.p = reinterpret_cast<void *>(uintptr_t(w));
    return kb::OK;
}

static const char *bindingName(GLenum binding) {
    switch (binding) {
        case GL_ARRAY_BUFFER_BINDING: return "GL_ARRAY_BUFFER";
        case GL_ELEMENT_ARRAY_BUFFER_BINDING: return "GL_ELEMENT_ARRAY_BUFFER";
        case GL_PIXEL_PACK_BUFFER_BINDING: return "GL_PIXEL_PACK_BUFFER";
        case GL_PIXEL_UNPACK_BUFFER_BINDING: return "GL_PIXEL_UNPACK_BUFFER";
        case GL_DRAW_INDIRECT_BUFFER_BINDING: return "GL_DRAW_INDIRECT_BUFFER";
        case GL_QUERY_BUFFER_BINDING: return "GL_QUERY_BUFFER";
        default: return "its buffer target";
    }
}

// The versions that have each binding; before them nothing can be bound there.
static int bindingVersion(GLenum binding) {
    switch (binding) {
        case GL_ARRAY_BUFFER_BINDING:
        case GL_ELEMENT_ARRAY_BUFFER_BINDING: return 15;
        case GL_PIXEL_PACK_BUFFER_BINDING:
        case GL_PIXEL_UNPACK_BUFFER_BINDING: return 21;
        case GL_DRAW_INDIRECT_BUFFER_BINDING: return 40;
        case GL_QUERY_BUFFER_BINDING: return 44;
        default: return 99;
    }
}

static bool bound(GLenum binding) { return version() >= bindingVersion(binding) && integer(binding) != 0; }

static GLenum bindingTarget(GLenum binding) {
    switch (binding) {
        case GL_ARRAY_BUFFER_BINDING: return GL_ARRAY_BUFFER;
        case GL_ELEMENT_ARRAY_BUFFER_BINDING: return GL_ELEMENT_ARRAY_BUFFER;
        case GL_PIXEL_PACK_BUFFER_BINDING: return GL_PIXEL_PACK_BUFFER;
        case GL_PIXEL_UNPACK_BUFFER_BINDING: return GL_PIXEL_UNPACK_BUFFER;
        case GL_DRAW_INDIRECT_BUFFER_BINDING: return GL_DRAW_INDIRECT_BUFFER;
        case GL_QUERY_BUFFER_BINDING: return GL_QUERY_BUFFER;
        default: return 0;
    }
}

// The bytes of the buffer bound at binding from offset on; the call is checked against them as
// against a block. An array pointer's offset is read at the draw, not here.
static long boundRoom(GLenum binding, uintptr_t offset) {
    if (binding == GL_ARRAY_BUFFER_BINDING) return kb::kBlockUnknown;
    using GetParam = void(KGL_APIENTRY *)(GLenum, GLenum, GLint *);
    static GetParam getParam = proc<GetParam>("glGetBufferParameteriv");
    GLint size = 0;
    getParam(bindingTarget(binding), GL_BUFFER_SIZE, &size);
    return offset > uintptr_t(size) ? 0 : long(size) - long(offset);
}

// With a buffer bound at the call's target the GL takes any pointer as an offset into it, so an
// address of client memory would be read as an enormous offset.
static int boundElsewhere(Tcl_Interp *ip, const char *name, const char *decl, int index, GLenum binding) {
    const char *nm;
    int len;
    argumentName(decl, index, &nm, &len);
    return valueError(ip, Tcl_ObjPrintf("%s: argument %d (%.*s) is client memory, and a buffer is bound to %s, "
                                        "which makes it an offset; pass an offset or unbind the buffer",
                                        name, index + 1, len, nm, bindingName(binding)));
}

bool elementBufferBound() { return bound(GL_ELEMENT_ARRAY_BUFFER_BINDING); }

bool pixelBufferBound(bool pack) { return bound(pack ? GL_PIXEL_PACK_BUFFER_BINDING : GL_PIXEL_UNPACK_BUFFER_BINDING); }

int checkData(Tcl_Interp *ip, const char *name, const char *decl, int index, Data &d, GLenum binding, bool nullOk) {
    const char *nm;
    int len;
    switch (d.kind) {
        case Data::BYTES: {
            // A later argument converting the same value may have replaced its byte storage.
            int n;
            d.p = Tcl_GetByteArrayFromObj(d.obj, &n);
            d.length = n;
            if (binding && bound(binding)) return boundElsewhere(ip, name, decl, index, binding);
            return TCL_OK;
        }
        case Data::HANDLE:
            if (!d.p) break;
            if (kb::blockBytes(d.p) == kb::kBlockReleased) return releasedBlock(ip, name, decl, index);
            if (binding && bound(binding)) return boundElsewhere(ip, name, decl, index, binding);
            return TCL_OK;
        case Data::OFFSET:
            argumentName(decl, index, &nm, &len);
            if (!binding)
                return valueError(ip,
                                  Tcl_ObjPrintf("%s: argument %d (%.*s) is an integer, which %s does not take as an "
                                                "address; pass a vector, a byte array or NULL",
                                                name, index + 1, len, nm, name));
            if (!bound(binding))
                return valueError(ip,
                                  Tcl_ObjPrintf("%s: argument %d (%.*s) is an offset into the buffer bound to %s, and "
                                                "none is bound",
                                                name, index + 1, len, nm, bindingName(binding)));
            d.length = boundRoom(binding, reinterpret_cast<uintptr_t>(d.p));
            return TCL_OK;
        case Data::NONE: break;
    }
    // NULL: offset 0 into a bound buffer, or no data where the GL defines it so.
    if (binding && bound(binding)) {
        d.kind = Data::OFFSET;
        d.length = boundRoom(binding, 0);
        return TCL_OK;
    }
    if (nullOk) return TCL_OK;
    return argumentError(ip, ERR_NULL_POINTER, name, decl, index);
}

int getBoolean(Tcl_Obj *o, GLboolean &v) {
    if (o->typePtr == kb::intObjType) {
        v = o->internalRep.longValue != 0;
        return kb::OK;
    }
    int b;
    if (Tcl_GetBooleanFromObj(nullptr, o, &b) == TCL_OK) {
        v = b ? GL_TRUE : GL_FALSE;
        return kb::OK;
    }
    long long e;
    int n = enumerantName(o, e);
    if (n == kb::OK) {
        v = e != 0;
        return kb::OK;
    }
    return n == kb::ERR_TYPE ? kb::ERR_TYPE : n;
}

// ---- sizes ----

static long components(GLenum format) {
    switch (format) {
        case GL_RED:
        case GL_GREEN:
        case GL_BLUE:
        case GL_ALPHA:
        case GL_LUMINANCE:
        case GL_INTENSITY:
        case GL_COLOR_INDEX:
        case GL_STENCIL_INDEX:
        case GL_DEPTH_COMPONENT:
        case GL_DEPTH_STENCIL:
        case GL_RED_INTEGER:
        case GL_GREEN_INTEGER:
        case GL_BLUE_INTEGER:
        case GL_ALPHA_INTEGER: return 1;
        case GL_LUMINANCE_ALPHA:
        case GL_RG:
        case GL_RG_INTEGER: return 2;
        case GL_RGB:
        case GL_BGR:
        case GL_RGB_INTEGER:
        case GL_BGR_INTEGER: return 3;
        case GL_RGBA:
        case GL_BGRA:
        case GL_RGBA_INTEGER:
        case GL_BGRA_INTEGER: return 4;
        // A format the GL refuses reads nothing; taken at its largest it refuses no call the GL serves.
        default: return 4;
    }
}

// Bytes of one component, or of a whole pixel for packed types (negative then).
static long typeBytes(GLenum type) {
    switch (type) {
        case GL_UNSIGNED_BYTE:
        case GL_BYTE: return 1;
        case GL_UNSIGNED_SHORT:
        case GL_SHORT:
        case GL_HALF_FLOAT: return 2;
        case GL_UNSIGNED_INT:
        case GL_INT:
        case GL_FLOAT: return 4;
        case GL_UNSIGNED_BYTE_3_3_2:
        case GL_UNSIGNED_BYTE_2_3_3_REV: return -1;
        case GL_UNSIGNED_SHORT_5_6_5:
        case GL_UNSIGNED_SHORT_5_6_5_REV:
        case GL_UNSIGNED_SHORT_4_4_4_4:
        case GL_UNSIGNED_SHORT_4_4_4_4_REV:
        case GL_UNSIGNED_SHORT_5_5_5_1:
        case GL_UNSIGNED_SHORT_1_5_5_5_REV: return -2;
        case GL_UNSIGNED_INT_8_8_8_8:
        case GL_UNSIGNED_INT_8_8_8_8_REV:
        case GL_UNSIGNED_INT_10_10_10_2:
        case GL_UNSIGNED_INT_2_10_10_10_REV:
        case GL_UNSIGNED_INT_24_8:
        case GL_UNSIGNED_INT_10F_11F_11F_REV:
        case GL_UNSIGNED_INT_5_9_9_9_REV: return -4;
        case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: return -8;
        default: return 8;
    }
}

long pixelBytes(GLenum format, GLenum type) {
    long t = typeBytes(type);
    return t < 0 ? -t : t * components(format);
}

struct Store {
    long alignment, rowLength, skipRows, skipPixels, imageHeight, skipImages;
};

static Store store(bool pack) {
    Store s;
    s.alignment = integer(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT);
    s.rowLength = integer(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH);
    s.skipRows = integer(pack ? GL_PACK_SKIP_ROWS : GL_UNPACK_SKIP_ROWS);
    s.skipPixels = integer(pack ? GL_PACK_SKIP_PIXELS : GL_UNPACK_SKIP_PIXELS);
    bool three = version() >= 12;
    s.imageHeight = three ? integer(pack ? GL_PACK_IMAGE_HEIGHT : GL_UNPACK_IMAGE_HEIGHT) : 0;
    s.skipImages = three ? integer(pack ? GL_PACK_SKIP_IMAGES : GL_UNPACK_SKIP_IMAGES) : 0;
    if (s.alignment < 1) s.alignment = 1;
    return s;
}

static long roundUp(long v, long a) { return (v + a - 1) / a * a; }

// Sizes past this are refused by every block; the arithmetic stays far from overflow below it.
constexpr long kHuge = 1L << 50;
static long clampHuge(double v) { return v > double(kHuge) ? kHuge : long(v); }

long imageBytes(bool pack, GLenum format, GLenum type, long width, long height, long depth) {
    if (width <= 0 || height <= 0 || depth <= 0) return 0;
    if (type == GL_BITMAP) return bitmapBytes(pack, width, height);
    Store s = store(pack);
    double group = double(pixelBytes(format, type));
    double row = double(roundUp(long(group) * (s.rowLength > 0 ? s.rowLength : width), s.alignment));
    if (s.rowLength <= 0 && width > kHuge / 64) return kHuge;
    double rows = double(s.imageHeight > 0 ? s.imageHeight : height);
    double image = row * rows;
    double first = double(s.skipPixels) * group + double(s.skipRows) * row + double(s.skipImages) * image;
    double last = double(depth - 1) * image + double(height - 1) * row + double(width) * group;
    return clampHuge(first + last);
}

long bitmapBytes(bool pack, long width, long height) {
    if (width <= 0 || height <= 0) return 0;
    Store s = store(pack);
    long l = s.rowLength > 0 ? s.rowLength : width;
    if (l > kHuge / 8) return kHuge;
    double row = double(roundUp((l + 7) / 8, s.alignment));
    double first = double(s.skipRows) * row;
    double last = double(height - 1) * row + double((s.skipPixels + width + 7) / 8);
    return clampHuge(first + last);
}

static bool textureTarget(GLenum target) {
    switch (target) {
        case GL_TEXTURE_1D:
        case GL_TEXTURE_2D:
        case GL_TEXTURE_3D:
        case GL_TEXTURE_1D_ARRAY:
        case GL_TEXTURE_2D_ARRAY:
        case GL_TEXTURE_RECTANGLE:
        case GL_TEXTURE_CUBE_MAP_POSITIVE_X:
        case GL_TEXTURE_CUBE_MAP_NEGATIVE_X:
        case GL_TEXTURE_CUBE_MAP_POSITIVE_Y:
        case GL_TEXTURE_CUBE_MAP_NEGATIVE_Y:
        case GL_TEXTURE_CUBE_MAP_POSITIVE_Z:
        case GL_TEXTURE_CUBE_MAP_NEGATIVE_Z:
        case GL_TEXTURE_CUBE_MAP_ARRAY:
        case GL_TEXTURE_CUBE_MAP: return true;
        default: return false;
    }
}

long textureLevelBytes(GLenum target, GLint level, GLenum format, GLenum type) {
    // A target or level the GL refuses writes nothing; asking about it would leave an error.
    if (!textureTarget(target) || target == GL_TEXTURE_CUBE_MAP || level < 0 || level > 30) return 0;
    GLint w = 0, h = 0, d = 0;
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &h);
    if (version() >= 12) glGetTexLevelParameteriv(target, level, GL_TEXTURE_DEPTH, &d);
    return imageBytes(true, format, type, w, h > 0 ? h : 1, d > 0 ? d : 1);
}

long compressedLevelBytes(GLenum target, GLint level) {
    if (!textureTarget(target) || target == GL_TEXTURE_CUBE_MAP || level < 0 || level > 30 || version() < 13) return 0;
    GLint compressed = 0, size = 0;
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_COMPRESSED, &compressed);
    if (!compressed) return 0;
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
    return size;
}

long listBytes(long n, GLenum type) {
    if (n <= 0) return 0;
    long b;
    switch (type) {
        case GL_BYTE:
        case GL_UNSIGNED_BYTE: b = 1; break;
        case GL_SHORT:
        case GL_UNSIGNED_SHORT:
        case GL_2_BYTES: b = 2; break;
        case GL_3_BYTES: b = 3; break;
        case GL_INT:
        case GL_UNSIGNED_INT:
        case GL_FLOAT:
        case GL_4_BYTES: b = 4; break;
        default: return 0;  // refused by the GL before it reads
    }
    return n > kHuge / 4 ? kHuge : n * b;
}

static long indexSize(GLenum type) {
    switch (type) {
        case GL_UNSIGNED_BYTE: return 1;
        case GL_UNSIGNED_SHORT: return 2;
        case GL_UNSIGNED_INT: return 4;
        default: return 0;
    }
}

long indexBytes(long count, GLenum type) {
    if (count <= 0) return 0;
    return count > kHuge / 4 ? kHuge : count * indexSize(type);
}

long pixelMapSize(GLenum map) {
    if (map < GL_PIXEL_MAP_I_TO_I || map > GL_PIXEL_MAP_A_TO_A) return 0;
    return integer(map - GL_PIXEL_MAP_I_TO_I + GL_PIXEL_MAP_I_TO_I_SIZE);
}

long pnameCount(int family, GLenum pname) {
    int lo = 0, hi = pnameCountCount;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        const PnameCount &e = pnameCounts[mid];
        if (e.family == family && e.pname == pname) {
            if (e.count > 0) return e.count;
            // Lists whose length the GL gives under another pname.
            switch (pname) {
                case GL_COMPRESSED_TEXTURE_FORMATS: return integer(GL_NUM_COMPRESSED_TEXTURE_FORMATS);
                case GL_PROGRAM_BINARY_FORMATS: return version() >= 41 ? integer(GL_NUM_PROGRAM_BINARY_FORMATS) : 0;
                case GL_SHADER_BINARY_FORMATS: return version() >= 41 ? integer(GL_NUM_SHADER_BINARY_FORMATS) : 0;
                default: return -1;
            }
        }
        if (e.family < family || (e.family == family && e.pname < pname))
            lo = mid + 1;
        else
            hi = mid;
    }
    return pnameFamilyUnknown[family];
}

// ---- client arrays at the draw ----

// Vertices an array of the block's bytes holds, each of elem bytes at stride.
static long vertices(long bytes, long elem, long stride) {
    if (stride <= 0) stride = elem;
    if (bytes < elem || stride <= 0) return 0;
    return (bytes - elem) / stride + 1;
}

static long attributeBytes(long size, GLenum type) {
    if (size == GL_BGRA) size = 4;
    switch (type) {
        case GL_BYTE:
        case GL_UNSIGNED_BYTE: return size;
        case GL_SHORT:
        case GL_UNSIGNED_SHORT:
        case GL_HALF_FLOAT: return 2 * size;
        case GL_INT:
        case GL_UNSIGNED_INT:
        case GL_FLOAT:
        case GL_FIXED: return 4 * size;
        case GL_DOUBLE: return 8 * size;
        case GL_INT_2_10_10_10_REV:
        case GL_UNSIGNED_INT_2_10_10_10_REV:
        case GL_UNSIGNED_INT_10F_11F_11F_REV: return 4;
        default: return 8 * size;
    }
}

// Client memory the GL keeps for later (array pointers, the feedback and selection buffers), as
// it was given: a known block that is no longer known was released while the GL held it, and an
// array pointer that was never given as memory is an offset the GL now reads as an address (its
// buffer was deleted).
struct Retained {
    const void *p;
    bool known;
};
constexpr int kRetained = 256;
static Retained retainedBlocks[kRetained];
static int retainedNext = 0;

void retain(const void *p) {
    if (!p) return;
    bool known = kb::blockBytes(p) >= 0;
    for (Retained &r : retainedBlocks) {
        if (r.p == p) {
            r.known = known;
            return;
        }
    }
    retainedBlocks[retainedNext] = Retained{p, known};
    retainedNext = (retainedNext + 1) % kRetained;
}

static const Retained *findRetained(const void *p) {
    for (const Retained &r : retainedBlocks)
        if (r.p == p) return &r;
    return nullptr;
}

static bool releasedSinceRetained(const void *p) {
    if (!p || kb::blockBytes(p) != kb::kBlockUnknown) return false;
    const Retained *r = findRetained(p);
    return r && r->known;
}

int checkRetained(Tcl_Interp *ip, const char *name) {
    void *feedback = nullptr, *selection = nullptr;
    glGetPointerv(GL_FEEDBACK_BUFFER_POINTER, &feedback);
    glGetPointerv(GL_SELECTION_BUFFER_POINTER, &selection);
    for (void *p : {feedback, selection}) {
        if (kb::blockBytes(p) == kb::kBlockReleased || releasedSinceRetained(p))
            return valueError(ip, Tcl_ObjPrintf("%s: the feedback or selection buffer was released while the GL "
                                                "held it; give it a live vector first",
                                                name));
    }
    return TCL_OK;
}

struct FixedArray {
    GLenum array, size, type, stride, pointer, binding;
    int fixedSize;  // components when the array has no size query
    int version;
};

static const FixedArray kFixed[] = {
    {GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE, GL_VERTEX_ARRAY_STRIDE, GL_VERTEX_ARRAY_POINTER,
     GL_VERTEX_ARRAY_BUFFER_BINDING, 0, 11},
    {GL_NORMAL_ARRAY, 0, GL_NORMAL_ARRAY_TYPE, GL_NORMAL_ARRAY_STRIDE, GL_NORMAL_ARRAY_POINTER,
     GL_NORMAL_ARRAY_BUFFER_BINDING, 3, 11},
    {GL_COLOR_ARRAY, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE, GL_COLOR_ARRAY_STRIDE, GL_COLOR_ARRAY_POINTER,
     GL_COLOR_ARRAY_BUFFER_BINDING, 0, 11},
    {GL_INDEX_ARRAY, 0, GL_INDEX_ARRAY_TYPE, GL_INDEX_ARRAY_STRIDE, GL_INDEX_ARRAY_POINTER,
     GL_INDEX_ARRAY_BUFFER_BINDING, 1, 11},
    {GL_EDGE_FLAG_ARRAY, 0, 0, GL_EDGE_FLAG_ARRAY_STRIDE, GL_EDGE_FLAG_ARRAY_POINTER, GL_EDGE_FLAG_ARRAY_BUFFER_BINDING,
     1, 11},
    {GL_FOG_COORD_ARRAY, 0, GL_FOG_COORD_ARRAY_TYPE, GL_FOG_COORD_ARRAY_STRIDE, GL_FOG_COORD_ARRAY_POINTER,
     GL_FOG_COORD_ARRAY_BUFFER_BINDING, 1, 14},
    {GL_SECONDARY_COLOR_ARRAY, GL_SECONDARY_COLOR_ARRAY_SIZE, GL_SECONDARY_COLOR_ARRAY_TYPE,
     GL_SECONDARY_COLOR_ARRAY_STRIDE, GL_SECONDARY_COLOR_ARRAY_POINTER, GL_SECONDARY_COLOR_ARRAY_BUFFER_BINDING, 0, 14},
};

// The enabled arrays as the GL reported them after the last change: where each starts, the bytes
// of one element and the stride, and for an array a buffer object serves, the bytes of the buffer
// from its offset on. Between glBegin and glEnd the GL answers no query, and nothing there can
// change the arrays, so glArrayElement checks against this record; a draw takes a fresh one.
struct ArrayDesc {
    const void *p;
    long elem, stride;
    long room;  // bytes a buffer object holds from the offset on, or -1 for client memory
};
constexpr int kMaxArrays = 112;
static ArrayDesc arrayDescs[kMaxArrays];
static int arrayCount = 0;
static void *arraysContext = nullptr;
static bool arraysValid = false;

// Where an array reads from, for the record of buffers held by a vertex array object: a generic
// attribute's binding point (its index before 4.3), a fixed-function array, a texture unit's
// coordinates.
constexpr int kFixedSlot = 64, kTexCoordSlot = 80;

// A buffer deleted while a vertex array object that was not bound held it for an array: the
// object keeps the buffer, whose name the GL has freed and may give to a new buffer, so the name
// no longer tells its size. Recorded with the size it had, by context, object and slot, until
// the slot is given a buffer again or the object is deleted.
struct HeldBuffer {
    void *context;
    GLuint vao;
    int slot;
    GLuint buffer;
    long size;
};
static HeldBuffer *heldBuffers = nullptr;
static long heldCount = 0, heldCapacity = 0;
// The vertex array objects made in each context, whose arrays a deletion looks at.
struct MadeArray {
    void *context;
    GLuint vao;
};
static MadeArray *madeArrays = nullptr;
static long madeCount = 0, madeCapacity = 0;

static long findHeld(void *cx, GLuint vao, int slot) {
    for (long i = 0; i < heldCount; ++i)
        if (heldBuffers[i].slot == slot && heldBuffers[i].vao == vao && heldBuffers[i].context == cx) return i;
    return -1;
}

static bool isBuffer(GLuint b) {
    using IsName = GLboolean(KGL_APIENTRY *)(GLuint);
    static IsName is = proc<IsName>("glIsBuffer");
    return b && is(b);
}

static GLuint boundArray() { return version() >= 30 ? GLuint(integer(GL_VERTEX_ARRAY_BINDING)) : 0; }

static long bufferRoom(GLuint buffer, const void *offset, int slot) {
    long size = -1;
    if (heldCount > 0) {
        long k = findHeld(currentId(), boundArray(), slot);
        if (k >= 0 && heldBuffers[k].buffer == buffer) size = heldBuffers[k].size;
    }
    if (size < 0) size = bufferSize(buffer);
    if (size < 0) size = 0;
    long off = long(reinterpret_cast<uintptr_t>(offset));
    return off < 0 || off > size ? 0 : size - off;
}

static void record(const void *p, long elem, long stride, long room) {
    if (arrayCount < kMaxArrays) arrayDescs[arrayCount++] = ArrayDesc{p, elem, stride, room};
}

static void recordFixed(const FixedArray &a, int v, int slot) {
    if (v < a.version || !glIsEnabled(a.array)) return;
    GLint buffer = v >= 15 ? integer(a.binding) : 0;
    long size = a.size ? integer(a.size) : a.fixedSize;
    GLenum type = a.type ? GLenum(integer(a.type)) : GL_UNSIGNED_BYTE;
    void *p = nullptr;
    glGetPointerv(a.pointer, &p);
    record(p, attributeBytes(size, type), integer(a.stride), buffer ? bufferRoom(GLuint(buffer), p, slot) : -1);
}

static const FixedArray kTexCoords = {GL_TEXTURE_COORD_ARRAY,
                                      GL_TEXTURE_COORD_ARRAY_SIZE,
                                      GL_TEXTURE_COORD_ARRAY_TYPE,
                                      GL_TEXTURE_COORD_ARRAY_STRIDE,
                                      GL_TEXTURE_COORD_ARRAY_POINTER,
                                      GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING,
                                      0,
                                      11};

// Calls f(unit) with each texture unit's coordinate array made the client's active one, and puts
// the active unit back.
template <class F>
static void eachTexCoordArray(int v, F f) {
    if (v < 13) {
        f(0);
        return;
    }
    using ClientActive = void(KGL_APIENTRY *)(GLenum);
    static ClientActive clientActive = proc<ClientActive>("glClientActiveTexture");
    GLint units = v >= 20 ? integer(GL_MAX_TEXTURE_COORDS) : 0;
    if (units < 1) units = integer(GL_MAX_TEXTURE_UNITS);
    GLint active = integer(GL_CLIENT_ACTIVE_TEXTURE);
    for (GLint u = 0; u < units && u < 32; ++u) {
        clientActive(GLenum(GL_TEXTURE0 + u));
        f(int(u));
    }
    clientActive(GLenum(active));
}

// An instanced array is read per instance, which the draw's vertex range does not bound: one that
// reads from memory the script gave is left out of the record, one that reads from a buffer
// needs one element there. One that reads from NULL, or from an offset whose buffer is gone, is
// recorded so that the draw is refused.
static bool clientSourced(const void *p) { return p && (kb::blockBytes(p) != kb::kBlockUnknown || findRetained(p)); }

// A new record of the enabled arrays; false, keeping the last, when the GL answers no query.
static bool recordArrays() {
    GLint probe = -12345;
    glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &probe);
    if (probe == -12345) return false;
    int v = version();
    arrayCount = 0;
    for (int k = 0; k < int(sizeof kFixed / sizeof kFixed[0]); ++k) recordFixed(kFixed[k], v, kFixedSlot + k);
    eachTexCoordArray(v, [v](int u) { recordFixed(kTexCoords, v, kTexCoordSlot + u); });
    if (v >= 20) {
        using GetAttrib = void(KGL_APIENTRY *)(GLuint, GLenum, GLint *);
        using GetAttribPointer = void(KGL_APIENTRY *)(GLuint, GLenum, void **);
        static GetAttrib getAttrib = proc<GetAttrib>("glGetVertexAttribiv");
        static GetAttribPointer getPointer = proc<GetAttribPointer>("glGetVertexAttribPointerv");
        GLint n = integer(GL_MAX_VERTEX_ATTRIBS);
        for (GLint i = 0; i < n && i < 64; ++i) {
            GLint enabled = 0, buffer = 0, size = 4, type = GL_FLOAT, stride = 0, divisor = 0;
            getAttrib(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            if (!enabled) continue;
            getAttrib(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
            getAttrib(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
            void *p = nullptr;
            getPointer(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_POINTER, &p);
            long elem = attributeBytes(size, GLenum(type));
            if (v >= 43) {
                // The array reads through its binding point: the buffer, offset, stride and
                // divisor are the binding's, the attribute adds its relative offset.
                using GetIndexed = void(KGL_APIENTRY *)(GLenum, GLuint, GLint *);
                using GetIndexed64 = void(KGL_APIENTRY *)(GLenum, GLuint, GLint64 *);
                static GetIndexed getIndexed = proc<GetIndexed>("glGetIntegeri_v");
                static GetIndexed64 getIndexed64 = proc<GetIndexed64>("glGetInteger64i_v");
                GLint binding = 0, relative = 0;
                GLint64 offset = 0;
                getAttrib(GLuint(i), GL_VERTEX_ATTRIB_BINDING, &binding);
                getAttrib(GLuint(i), GL_VERTEX_ATTRIB_RELATIVE_OFFSET, &relative);
                getIndexed(GL_VERTEX_BINDING_BUFFER, GLuint(binding), &buffer);
                getIndexed(GL_VERTEX_BINDING_STRIDE, GLuint(binding), &stride);
                getIndexed(GL_VERTEX_BINDING_DIVISOR, GLuint(binding), &divisor);
                getIndexed64(GL_VERTEX_BINDING_OFFSET, GLuint(binding), &offset);
                if (divisor && !buffer && clientSourced(p)) continue;
                if (buffer) {
                    long room =
                        bufferRoom(GLuint(buffer), reinterpret_cast<void *>(uintptr_t(offset + relative)), binding);
                    // Every vertex reads the same element at stride 0, an instanced array at least one.
                    record(nullptr, elem, stride, (stride == 0 || divisor) && room >= elem ? LONG_MAX : room);
                    continue;
                }
                record(p, elem, stride ? stride : elem, -1);
                continue;
            }
            if (v >= 33) getAttrib(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
            getAttrib(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
            if (divisor && !buffer && clientSourced(p)) continue;
            getAttrib(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
            long room = buffer ? bufferRoom(GLuint(buffer), p, int(i)) : -1;
            record(p, elem, stride, divisor && room >= elem ? LONG_MAX : room);
        }
    }
    arraysContext = currentId();
    arraysValid = true;
    return true;
}

// The number of vertices every recorded array can serve: LONG_MAX when none is limited, -1 when
// one reads from NULL or a released block.
static long recordedLimit() {
    long limit = LONG_MAX;
    for (int i = 0; i < arrayCount && limit >= 0; ++i) {
        const ArrayDesc &a = arrayDescs[i];
        long have;
        if (a.room >= 0) {
            have = a.room;
        } else {
            if (!a.p) return -1;
            have = kb::blockBytes(a.p);
            if (have == kb::kBlockReleased || releasedSinceRetained(a.p)) return -1;
            if (have == kb::kBlockUnknown) {
                if (!findRetained(a.p)) return -1;
                continue;
            }
        }
        if (have == LONG_MAX) continue;
        long n = vertices(have, a.elem, a.stride);
        if (n < limit) limit = n;
    }
    return limit;
}

// The limit for a draw: a fresh record (a draw between glBegin and glEnd is the GL's error).
static long clientLimit() {
    if (!recordArrays()) return LONG_MAX;
    return recordedLimit();
}

void arraysChanged() {
    arraysTouched = true;
    recordArrays();
}

// ---- buffers that vertex array objects hold past their deletion ----

// At most this many, so that a deletion looks at a bounded number of objects; the arrays of
// those past it are bounded by the buffers that now have their names.
constexpr long kMadeArrays = 1024;

void vertexArraysMade(GLsizei n, const GLuint *arrays) {
    if (!arrays) return;
    void *cx = currentId();
    // glGenVertexArrays and glCreateVertexArrays give names no object has
    for (GLsizei i = 0; i < n && madeCount < kMadeArrays; ++i) {
        if (!roomForOne(madeArrays, madeCount, madeCapacity, 16)) return;
        madeArrays[madeCount++] = MadeArray{cx, arrays[i]};
    }
}

static void forgetHeld(void *cx, GLuint vao, int slot) {
    long k = findHeld(cx, vao, slot);
    if (k >= 0) heldBuffers[k] = heldBuffers[--heldCount];
}

void vertexArraysDeleted(GLsizei n, const GLuint *arrays) {
    if (!arrays) return;
    void *cx = currentId();
    for (GLsizei i = 0; i < n; ++i) {
        if (arrays[i] == 0) continue;  // the default object is not deleted
        for (long k = 0; k < madeCount;) {
            if (madeArrays[k].vao == arrays[i] && madeArrays[k].context == cx)
                madeArrays[k] = madeArrays[--madeCount];
            else
                ++k;
        }
        for (long k = 0; k < heldCount;) {
            if (heldBuffers[k].vao == arrays[i] && heldBuffers[k].context == cx)
                heldBuffers[k] = heldBuffers[--heldCount];
            else
                ++k;
        }
    }
}

// Calls f(slot, buffer) for each array of the bound vertex array object that a buffer serves,
// enabled or not.
template <class F>
static void eachArrayBuffer(int v, bool core, F f) {
    if (!core) {
        for (int k = 0; k < int(sizeof kFixed / sizeof kFixed[0]); ++k)
            if (v >= kFixed[k].version)
                if (GLint b = integer(kFixed[k].binding)) f(kFixedSlot + k, GLuint(b));
        eachTexCoordArray(v, [&f](int u) {
            if (GLint b = integer(kTexCoords.binding)) f(kTexCoordSlot + u, GLuint(b));
        });
    }
    if (v >= 43) {
        using GetIndexed = void(KGL_APIENTRY *)(GLenum, GLuint, GLint *);
        static GetIndexed getIndexed = proc<GetIndexed>("glGetIntegeri_v");
        GLint n = integer(GL_MAX_VERTEX_ATTRIB_BINDINGS);
        for (GLint i = 0; i < n && i < 64; ++i) {
            GLint b = 0;
            getIndexed(GL_VERTEX_BINDING_BUFFER, GLuint(i), &b);
            if (b) f(int(i), GLuint(b));
        }
    } else {
        using GetAttrib = void(KGL_APIENTRY *)(GLuint, GLenum, GLint *);
        static GetAttrib getAttrib = proc<GetAttrib>("glGetVertexAttribiv");
        GLint n = integer(GL_MAX_VERTEX_ATTRIBS);
        for (GLint i = 0; i < n && i < 64; ++i) {
            GLint b = 0;
            getAttrib(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &b);
            if (b) f(int(i), GLuint(b));
        }
    }
}

// The buffers of a glDeleteBuffers, with their sizes.
static HeldBuffer *dying = nullptr;
static long dyingCount = 0, dyingCapacity = 0;

void buffersDeleted(GLsizei n, const GLuint *buffers) {
    int v = version();
    if (!buffers || n <= 0 || v < 30) return;
    Context *c = context();
    void *cx = currentId();
    GLuint bound = boundArray();
    // The deletion takes the buffers out of the bound object only; the default object keeps its
    // arrays while another is bound.
    bool holders = c && !c->core && bound != 0;
    for (long k = 0; k < madeCount && !holders; ++k)
        holders = madeArrays[k].context == cx && madeArrays[k].vao != bound;
    if (!holders) return;
    dyingCount = 0;
    for (GLsizei i = 0; i < n; ++i) {
        long size = bufferSize(buffers[i]);
        if (size < 0 || !roomForOne(dying, dyingCount, dyingCapacity, 8)) continue;
        dying[dyingCount++] = HeldBuffer{cx, 0, 0, buffers[i], size};
    }
    if (dyingCount == 0) return;
    using IsArray = GLboolean(KGL_APIENTRY *)(GLuint);
    using BindArray = void(KGL_APIENTRY *)(GLuint);
    static IsArray isArray = proc<IsArray>("glIsVertexArray");
    static BindArray bindArray = proc<BindArray>("glBindVertexArray");
    auto look = [&](GLuint vao) {
        bindArray(vao);
        eachArrayBuffer(v, c->core, [&](int slot, GLuint b) {
            // a slot that holds a buffer deleted before holds that one still
            if (findHeld(cx, vao, slot) >= 0) return;
            for (long i = 0; i < dyingCount; ++i) {
                if (dying[i].buffer != b) continue;
                if (roomForOne(heldBuffers, heldCount, heldCapacity, 16))
                    heldBuffers[heldCount++] = HeldBuffer{cx, vao, slot, b, dying[i].size};
                return;
            }
        });
    };
    if (!c->core && bound != 0) look(0);
    for (long k = 0; k < madeCount; ++k)
        if (madeArrays[k].context == cx && madeArrays[k].vao != bound && isArray(madeArrays[k].vao))
            look(madeArrays[k].vao);
    bindArray(bound);
}

// A slot the command has given the buffer bound to GL_ARRAY_BUFFER (or client memory) holds
// what it held no longer; one whose call the GL refused still does, and shows the state from
// before, which the arguments then differ from.
static void pointerSet(int slot, bool given) {
    if (!given || heldCount == 0) return;
    forgetHeld(currentId(), boundArray(), slot);
}

void fixedPointerSet(GLenum array, GLint size, GLenum type, GLsizei stride, const void *pointer) {
    if (heldCount == 0) return;
    int v = version();
    auto given = [&](const FixedArray &a) {
        void *p = nullptr;
        glGetPointerv(a.pointer, &p);
        return p == pointer && integer(a.stride) == stride && (!a.size || size < 0 || integer(a.size) == size) &&
               (!a.type || GLenum(integer(a.type)) == type) &&
               (v < 15 || integer(a.binding) == integer(GL_ARRAY_BUFFER_BINDING));
    };
    if (array == GL_TEXTURE_COORD_ARRAY) {
        GLint unit = v >= 13 ? integer(GL_CLIENT_ACTIVE_TEXTURE) - GL_TEXTURE0 : 0;
        pointerSet(kTexCoordSlot + unit, given(kTexCoords));
        return;
    }
    for (int k = 0; k < int(sizeof kFixed / sizeof kFixed[0]); ++k)
        if (kFixed[k].array == array) pointerSet(kFixedSlot + k, given(kFixed[k]));
}

void interleavedSet(GLenum format, GLsizei stride) {
    if (heldCount == 0 || inBegin || format < GL_V2F || format > GL_T4F_C4F_N3F_V4F || stride < 0) return;
    // The arrays each format gives a pointer, by bit: texture coordinates, color, normal; every
    // format gives the vertices one.
    static const unsigned char kArrays[] = {0, 0, 2, 2, 2, 4, 6, 1, 1, 3, 3, 5, 7, 7};
    unsigned char a = kArrays[format - GL_V2F];
    void *cx = currentId();
    GLuint vao = boundArray();
    for (int k = 0; k < int(sizeof kFixed / sizeof kFixed[0]); ++k) {
        GLenum e = kFixed[k].array;
        if (e == GL_VERTEX_ARRAY || (e == GL_COLOR_ARRAY && (a & 2)) || (e == GL_NORMAL_ARRAY && (a & 4)))
            forgetHeld(cx, vao, kFixedSlot + k);
    }
    if (a & 1)
        forgetHeld(cx, vao, kTexCoordSlot + (version() >= 13 ? integer(GL_CLIENT_ACTIVE_TEXTURE) - GL_TEXTURE0 : 0));
}

void attribPointerSet(GLuint index, GLint size, GLenum type, GLsizei stride, const void *pointer) {
    if (heldCount == 0 || index >= 64) return;
    using GetAttrib = void(KGL_APIENTRY *)(GLuint, GLenum, GLint *);
    using GetAttribPointer = void(KGL_APIENTRY *)(GLuint, GLenum, void **);
    static GetAttrib getAttrib = proc<GetAttrib>("glGetVertexAttribiv");
    static GetAttribPointer getPointer = proc<GetAttribPointer>("glGetVertexAttribPointerv");
    GLint b = -1, s = -1, t = 0, st = -1;
    void *p = nullptr;
    getAttrib(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &b);
    getAttrib(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &s);
    getAttrib(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &t);
    getAttrib(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &st);
    getPointer(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &p);
    pointerSet(int(index),
               b == integer(GL_ARRAY_BUFFER_BINDING) && s == size && GLenum(t) == type && st == stride && p == pointer);
}

void bindingsSet(GLuint vao, bool named, GLuint first, GLsizei count, const GLuint *buffers, const GLintptr *offsets,
                 const GLsizei *strides) {
    if (heldCount == 0 || inBegin || count <= 0) return;
    using IsArray = GLboolean(KGL_APIENTRY *)(GLuint);
    static IsArray isArray = proc<IsArray>("glIsVertexArray");
    if (!named)
        vao = boundArray();
    else if (!isArray(vao))
        return;
    // The GL refuses the whole call for one bad binding.
    GLint most = integer(GL_MAX_VERTEX_ATTRIB_BINDINGS), widest = integer(GL_MAX_VERTEX_ATTRIB_STRIDE);
    if (long(first) + count > most) return;
    if (buffers) {
        for (GLsizei i = 0; i < count; ++i) {
            if (buffers[i] && !isBuffer(buffers[i])) return;
            if (offsets && offsets[i] < 0) return;
            if (strides && (strides[i] < 0 || strides[i] > widest)) return;
        }
    }
    for (GLsizei i = 0; i < count; ++i) forgetHeld(currentId(), vao, int(first) + i);
}

static int arraysRefused(Tcl_Interp *ip, const char *name, long limit, long needed) {
    if (limit < 0)
        return valueError(ip, Tcl_ObjPrintf("%s: an enabled client array reads from NULL, from a released block or "
                                            "from an offset whose buffer is gone",
                                            name));
    return valueError(ip,
                      Tcl_ObjPrintf("%s reads %ld vertices from a client array that holds %ld", name, needed, limit));
}

int checkArrays(Tcl_Interp *ip, const char *name, long first, long count) {
    if (first < 0) return valueError(ip, Tcl_ObjPrintf("%s: the first vertex %ld is before every array", name, first));
    if (!arraysTouched || count <= 0) return TCL_OK;
    long limit = clientLimit();
    if (limit == LONG_MAX) return TCL_OK;
    if (limit < 0 || first + count > limit) return arraysRefused(ip, name, limit, first + count);
    return TCL_OK;
}

// The index that restarts a primitive instead of naming a vertex, for indices of size bytes, or -1
// while primitive restart is off. The fixed index, the type's largest value, takes precedence.
long restartIndex(long size) {
    int v = version();
    if (v >= 43 && glIsEnabled(GL_PRIMITIVE_RESTART_FIXED_INDEX)) return long((1ULL << (8 * size)) - 1);
    if (v >= 31 && glIsEnabled(GL_PRIMITIVE_RESTART)) return long(GLuint(integer(GL_PRIMITIVE_RESTART_INDEX)));
    return -1;
}

template <class I>
static long largest(const void *p, long count, long restart) {
    const I *v = static_cast<const I *>(p);
    long m = -1;
    for (long i = 0; i < count; ++i)
        if (long(v[i]) > m && long(v[i]) != restart) m = long(v[i]);
    return m;
}

int checkElements(Tcl_Interp *ip, const char *name, long count, GLenum type, const void *indices, long basevertex) {
    long size = indexSize(type);
    if (!arraysTouched || count <= 0 || size == 0) return TCL_OK;
    long limit = clientLimit();
    if (limit == LONG_MAX) return TCL_OK;
    if (limit < 0) return arraysRefused(ip, name, limit, 0);
    long m;
    int v = version();
    long restart = restartIndex(size);
    GLint elements = v >= 15 ? integer(GL_ELEMENT_ARRAY_BUFFER_BINDING) : 0;
    if (elements) {
        // The indices are in the element buffer: read back the ones the draw uses.
        using GetParam = void(KGL_APIENTRY *)(GLenum, GLenum, GLint *);
        using GetSub = void(KGL_APIENTRY *)(GLenum, GLintptr, GLsizeiptr, void *);
        static GetParam getParam = proc<GetParam>("glGetBufferParameteriv");
        static GetSub getSub = proc<GetSub>("glGetBufferSubData");
        GLint bufferSize = 0;
        getParam(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &bufferSize);
        long offset = long(reinterpret_cast<uintptr_t>(indices));
        if (offset < 0 || offset > bufferSize || count > (bufferSize - offset) / size)
            return TCL_OK;  // the GL refuses it
        void *copy = std::calloc(size_t(count), size_t(size));
        if (!copy) return TCL_OK;
        getSub(GL_ELEMENT_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(count * size), copy);
        m = size == 1   ? largest<GLubyte>(copy, count, restart)
            : size == 2 ? largest<GLushort>(copy, count, restart)
                        : largest<GLuint>(copy, count, restart);
        std::free(copy);
    } else {
        if (!indices)
            return valueError(ip, Tcl_ObjPrintf("%s: the indices are NULL and no element buffer is bound", name));
        long have = kb::blockBytes(indices);
        if (have != kb::kBlockUnknown && have != kb::kBlockReleased && have < count * size)
            return TCL_OK;  // refused by its own check
        m = size == 1   ? largest<GLubyte>(indices, count, restart)
            : size == 2 ? largest<GLushort>(indices, count, restart)
                        : largest<GLuint>(indices, count, restart);
    }
    if (m + basevertex + 1 > limit) return arraysRefused(ip, name, limit, m + basevertex + 1);
    return TCL_OK;
}

// ---- handles of GL-side objects ----

// The quadrics gluNewQuadric made and gluDeleteQuadric has not released.
static GLUquadric **quadrics = nullptr;
static long quadricCount = 0, quadricCapacity = 0;

static long findQuadric(GLUquadric *q) {
    for (long i = quadricCount - 1; i >= 0; --i)
        if (quadrics[i] == q) return i;
    return -1;
}

int getQuadric(Tcl_Interp *ip, Tcl_Obj *o, GLUquadric *&q) {
    int s = getOpaque(ip, o, q, false);
    if (s != kb::OK) return s;
    return findQuadric(q) < 0 ? ERR_DEAD_HANDLE : kb::OK;
}

void quadricBorn(GLUquadric *q) {
    if (!q) return;
    if (!roomForOne(quadrics, quadricCount, quadricCapacity, 16)) return;
    quadrics[quadricCount++] = q;
}

void quadricDied(GLUquadric *q) {
    long i = findQuadric(q);
    if (i >= 0) quadrics[i] = quadrics[--quadricCount];
}

struct Mapping {
    void *p;
    void *context;
    GLuint buffer;
};
static Mapping *mappings = nullptr;
static long mappingCount = 0, mappingCapacity = 0;

static GLenum targetBinding(GLenum target) {
    switch (target) {
        case GL_ARRAY_BUFFER: return GL_ARRAY_BUFFER_BINDING;
        case GL_ELEMENT_ARRAY_BUFFER: return GL_ELEMENT_ARRAY_BUFFER_BINDING;
        case GL_PIXEL_PACK_BUFFER: return GL_PIXEL_PACK_BUFFER_BINDING;
        case GL_PIXEL_UNPACK_BUFFER: return GL_PIXEL_UNPACK_BUFFER_BINDING;
        case GL_UNIFORM_BUFFER: return GL_UNIFORM_BUFFER_BINDING;
        case GL_TEXTURE_BUFFER: return GL_TEXTURE_BUFFER_BINDING;
        case GL_TRANSFORM_FEEDBACK_BUFFER: return GL_TRANSFORM_FEEDBACK_BUFFER_BINDING;
        case GL_COPY_READ_BUFFER: return GL_COPY_READ_BUFFER_BINDING;
        case GL_COPY_WRITE_BUFFER: return GL_COPY_WRITE_BUFFER_BINDING;
        case GL_DRAW_INDIRECT_BUFFER: return GL_DRAW_INDIRECT_BUFFER_BINDING;
        case GL_SHADER_STORAGE_BUFFER: return GL_SHADER_STORAGE_BUFFER_BINDING;
        case GL_DISPATCH_INDIRECT_BUFFER: return GL_DISPATCH_INDIRECT_BUFFER_BINDING;
        case GL_QUERY_BUFFER: return GL_QUERY_BUFFER_BINDING;
        case GL_ATOMIC_COUNTER_BUFFER: return GL_ATOMIC_COUNTER_BUFFER_BINDING;
        default: return 0;
    }
}

static GLuint boundBuffer(GLenum target) {
    GLenum b = targetBinding(target);
    return b ? GLuint(integer(b)) : 0;
}

static void releaseWhere(GLuint buffer) {
    void *cx = currentId();
    for (long i = 0; i < mappingCount;) {
        if (mappings[i].buffer == buffer && mappings[i].context == cx) {
            kb::blockMarkReleased(mappings[i].p);
            mappings[i] = mappings[--mappingCount];
        } else {
            ++i;
        }
    }
}

void bufferMapped(void *p, GLenum target, long offset, long length, GLuint buffer) {
    if (!p) return;
    if (target) buffer = boundBuffer(target);
    if (!buffer) return;
    if (length < 0) {
        // The whole buffer from its start.
        GLint size = 0;
        if (target) {
            using GetParam = void(KGL_APIENTRY *)(GLenum, GLenum, GLint *);
            static GetParam getParam = proc<GetParam>("glGetBufferParameteriv");
            getParam(target, GL_BUFFER_SIZE, &size);
        } else {
            using GetParam = void(KGL_APIENTRY *)(GLuint, GLenum, GLint *);
            static GetParam getParam = proc<GetParam>("glGetNamedBufferParameteriv");
            getParam(buffer, GL_BUFFER_SIZE, &size);
        }
        length = size - offset;
    }
    if (length < 0) return;
    releaseWhere(buffer);
    if (!roomForOne(mappings, mappingCount, mappingCapacity, 8)) return;
    mappings[mappingCount++] = Mapping{p, currentId(), buffer};
    kb::blockAdd(p, size_t(length));
}

void unmapTarget(GLenum target) {
    if (GLuint b = boundBuffer(target)) releaseWhere(b);
}

void unmapBuffer(GLuint buffer) {
    if (buffer) releaseWhere(buffer);
}

void unmapBuffers(GLsizei n, const GLuint *buffers) {
    if (!buffers || mappingCount == 0) return;
    for (GLsizei i = 0; i < n; ++i) unmapBuffer(buffers[i]);
}

// ---- glGetError after each call ----

bool checking = false;
bool inBegin = false;
bool arraysTouched = false;

int checkArrayElement(Tcl_Interp *ip, const char *name, long i) {
    if (i < 0) return valueError(ip, Tcl_ObjPrintf("%s: the index %ld is before every array", name, i));
    if (!arraysTouched) return TCL_OK;
    // Between glBegin and glEnd a query would be the GL's error; the record stands.
    bool fresh = !(inBegin && arraysValid && arraysContext == currentId()) && recordArrays();
    if (!fresh && (!arraysValid || arraysContext != currentId()))
        return valueError(ip, Tcl_ObjPrintf("%s: the arrays of this context are not known here; call it once "
                                            "outside glBegin and glEnd first",
                                            name));
    long limit = recordedLimit();
    if (limit == LONG_MAX) return TCL_OK;
    if (limit < 0 || i + 1 > limit) return arraysRefused(ip, name, limit, i + 1);
    return TCL_OK;
}

static const char *errorName(GLenum e) {
    switch (e) {
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
        case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
        case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
        case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_CONTEXT_LOST: return "GL_CONTEXT_LOST";
        default: return nullptr;
    }
}

int checkError(Tcl_Interp *ip, const char *name) {
    if (inBegin || !context()) return TCL_OK;
    GLenum e = glGetError();
    if (e == GL_NO_ERROR) return TCL_OK;
    const char *en = errorName(e);
    char code[16];
    if (!en) {
        std::snprintf(code, sizeof code, "0x%04X", unsigned(e));
        en = code;
    }
    Tcl_ResetResult(ip);
    Tcl_SetObjResult(ip, Tcl_ObjPrintf("%s from %s", en, name));
    Tcl_SetErrorCode(ip, "GL", en, name, (char *)nullptr);
    return TCL_ERROR;
}

static int checkCommand(ClientData, Tcl_Interp *ip, int objc, Tcl_Obj *const objv[]) {
    if (objc > 2) {
        Tcl_WrongNumArgs(ip, 1, objv, "?on|off?");
        return TCL_ERROR;
    }
    if (objc == 2) {
        int b;
        if (Tcl_GetBooleanFromObj(ip, objv[1], &b) != TCL_OK) return TCL_ERROR;
        checking = b != 0;
    }
    Tcl_SetObjResult(ip, Tcl_NewIntObj(checking ? 1 : 0));
    return TCL_OK;
}

void createCheckCommand(Tcl_Interp *ip) { Tcl_CreateObjCommand(ip, "kavlogl::check", checkCommand, nullptr, nullptr); }

}  // namespace kgl
