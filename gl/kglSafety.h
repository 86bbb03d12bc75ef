// What keeps a script inside its blocks: the sizes that calls read and write (images under the
// pixel-store state, values by pname, lists of names), the buffer bindings that give an integer
// pointer argument its meaning, the client arrays checked at the draw, the handles of GL-side
// objects that die with them, and the check of glGetError after each call. The generated wrappers
// call these after converting their arguments and before the call.
#pragma once

#include <cstdio>

namespace kgl {

// Status of a handle of a GL-side object that was deleted (a quadric) or a block released behind
// the script's back (a buffer unmapped); reported as a ValueError.
constexpr int ERR_DEAD_HANDLE = -204;
// Status of a word beginning with GL_ that names no enumerant.
constexpr int ERR_UNKNOWN_NAME = -205;
// Status of a list of shader sources that reads as the words of one source.
constexpr int ERR_BARE_SOURCE = -206;

// Entry points past OpenGL 1.1 that the checks need, looked up once: GLX gives the dispatch
// functions, which serve every context. Each is called only when the current context's version
// has it.
template <class F>
F proc(const char *fname) {
    return reinterpret_cast<F>(glXGetProcAddress(reinterpret_cast<const GLubyte *>(fname)));
}
// The current context's version (major * 10 + minor), 0 with none current.
int version();
// One integer of GL state.
GLint integer(GLenum pname);

// Room for one more item in an array that grows by doubling from first; false when memory ran out.
template <class T>
bool roomForOne(T *&items, long count, long &capacity, long first) {
    if (count < capacity) return true;
    long cap = capacity ? 2 * capacity : first;
    T *grown = static_cast<T *>(std::realloc(items, size_t(cap) * sizeof(T)));
    if (!grown) return false;
    items = grown;
    capacity = cap;
    return true;
}

// ---- void * arguments ----

// A handle (any tag), "NULL", a non-negative integer (an offset into the buffer bound for the
// call), or for inputs a byte array, whose length bounds what the call reads.
struct Data {
    enum Kind : unsigned char { NONE, HANDLE, OFFSET, BYTES };
    void *p = nullptr;
    Tcl_Obj *obj = nullptr;
    long length = kb::kBlockUnknown;  // a byte array's length, the bound buffer's bytes past an offset
    Kind kind = NONE;
};
int getData(Tcl_Interp *ip, Tcl_Obj *o, Data &d, bool input);

// The meaning of the argument under the current bindings: an offset needs a buffer bound at
// binding (the query enumerant, GL_ARRAY_BUFFER_BINDING; 0 when the argument is client memory
// only); "NULL" is offset 0 there, or "no data" where nullOk says the GL defines it so.
int checkData(Tcl_Interp *ip, const char *name, const char *decl, int index, Data &d, GLenum binding, bool nullOk);
// Bytes known to lie behind the argument: a byte array's length, a known block's rest, the bytes
// of the bound buffer past an offset, or kb::kBlockUnknown (NULL, a handle from C).
inline long dataRoom(const Data &d) {
    if (d.kind == Data::BYTES || d.kind == Data::OFFSET) return d.length;
    if (d.kind == Data::HANDLE && d.p) return kb::blockBytes(d.p);
    return kb::kBlockUnknown;
}

int tooSmall(Tcl_Interp *ip, const char *name, const char *decl, int index, bool writes, long need, long have);
int releasedBlock(Tcl_Interp *ip, const char *name, const char *decl, int index);

// A block argument must hold what the call reads or writes through it; a need below zero is one
// the arguments and the state do not fix, and an unknown block is trusted.
#define KGL_ROOM(i, room, bytes, writes)                                                                    \
    do {                                                                                                    \
        long kglHave_ = (room);                                                                             \
        if (kglHave_ != ::kb::kBlockUnknown) {                                                              \
            if (kglHave_ == ::kb::kBlockReleased) return ::kgl::releasedBlock(ip, name, decl, i);           \
            long kglNeed_ = (bytes);                                                                        \
            if (kglNeed_ > kglHave_) return ::kgl::tooSmall(ip, name, decl, i, writes, kglNeed_, kglHave_); \
        }                                                                                                   \
    } while (0)
#define KGL_FITS(i, ptr, bytes, writes) KGL_ROOM(i, ::kb::blockBytes(ptr), bytes, writes)

#define KGL_DATA(i, holder, binding, nullOk)                                                          \
    do {                                                                                              \
        if (::kgl::checkData(ip, name, decl, i, holder, binding, nullOk) != TCL_OK) return TCL_ERROR; \
    } while (0)

// An array that may be NULL when its count is 0.
#define KGL_NULL_COUNT(i, ptr, count)                                                                        \
    do {                                                                                                     \
        if (!(ptr) && (count) != 0) return ::kgl::argumentError(ip, ::kgl::ERR_NULL_POINTER, name, decl, i); \
    } while (0)

template <class E>
int getVectorOrNull(Tcl_Interp *ip, Tcl_Obj *o, E *&v) {
    if (isNullText(o)) {
        v = nullptr;
        return kb::OK;
    }
    return kb::FromObj<E *>::get(ip, o, v);
}

int getBoolean(Tcl_Obj *o, GLboolean &v);
// The text of the last word that named no enumerant, for the message.
extern const char *unknownName;
// An enumerant named by a word that begins with GL_ or GLU_: OK with its value, ERR_UNKNOWN_NAME
// when no enumerant has that name, ERR_TYPE for any other word.
int enumerantName(Tcl_Obj *o, long long &v);

// ---- sizes ----

// Bytes an image of width x height x depth pixels of format and type occupies in client memory
// under the pack (pack true) or unpack pixel-store state, from its first byte read to its last.
long imageBytes(bool pack, GLenum format, GLenum type, long width, long height, long depth);
// The same for a bitmap (one bit per pixel, glBitmap and the stipple).
long bitmapBytes(bool pack, long width, long height);
// Bytes of one pixel, without the store (the clear values of glClearBufferData).
long pixelBytes(GLenum format, GLenum type);
// Bytes glGetTexImage writes for a level of the texture bound at target.
long textureLevelBytes(GLenum target, GLint level, GLenum format, GLenum type);
// Bytes of the compressed image of a level of the texture bound at target.
long compressedLevelBytes(GLenum target, GLint level);
// Bytes of the names of glCallLists and of indices of glDrawElements.
long listBytes(long n, GLenum type);
long indexBytes(long count, GLenum type);
// Values of a pixel map.
long pixelMapSize(GLenum map);
// Values a pname gives or takes in a family of queries (the generated table); -1 when the pname
// is not in the table.
long pnameCount(int family, GLenum pname);
// The same, one for a pname the table does not list (glGet* writes a value of state it knows).
inline long pnameCountAtLeastOne(int family, GLenum pname) {
    long n = pnameCount(family, pname);
    return n < 0 ? 1 : n;
}
// Bytes of drawcount indirect commands of first bytes each, stride apart (0: packed).
inline long strideBytes(long drawcount, long stride, long first) {
    if (drawcount <= 0) return 0;
    if (stride <= 0) stride = first;
    return (drawcount - 1) * stride + first;
}
// Bytes of n values of sizeof elem, or -1 for an unknown count.
inline long valuesBytes(long n, long elem) { return n < 0 ? -1 : n * elem; }

struct PnameCount {
    int family;
    unsigned int pname;
    int count;  // 0: read from the GL (the number of compressed formats)
};
extern const PnameCount pnameCounts[];
extern const int pnameCountCount;
// Values a pname that the table does not list gives or takes in each family: one (or more where
// the driver reads more before it refuses a pname) in the families whose pnames the registry does
// not list, -1 in the others.
extern const int pnameFamilyUnknown[];

// ---- client arrays at the draw ----

// Refuses a draw that reads an enabled client array (one not sourced from a buffer) past its
// block, or from NULL: vertices first .. first + count - 1.
int checkArrays(Tcl_Interp *ip, const char *name, long first, long count);
// The same for indices: the largest index in count indices of type at indices (client memory or,
// with an element buffer bound, an offset into it) plus basevertex.
int checkElements(Tcl_Interp *ip, const char *name, long count, GLenum type, const void *indices, long basevertex);
// The index that restarts a primitive for indices of size bytes, or -1 while primitive restart is off.
long restartIndex(long size);

// ---- handles of GL-side objects ----

int getQuadric(Tcl_Interp *ip, Tcl_Obj *o, GLUquadric *&q);
void quadricBorn(GLUquadric *q);
void quadricDied(GLUquadric *q);

// A mapped buffer's memory is entered as a block of the mapping's size; unmapping the buffer,
// giving it new data or deleting it marks the block released.
void bufferMapped(void *p, GLenum target, long offset, long length, GLuint buffer);
void unmapTarget(GLenum target);
void unmapBuffer(GLuint buffer);
void unmapBuffers(GLsizei n, const GLuint *buffers);

// A known block the GL keeps for later use (an array pointer, a feedback buffer); a draw or
// glRenderMode refuses to use it once it is released.
void retain(const void *p);
int checkRetained(Tcl_Interp *ip, const char *name);

// Set by the commands that give or enable client arrays; until then no draw looks at them.
extern bool arraysTouched;
// Between glBegin and glEnd.
extern bool inBegin;
// A new record of the enabled arrays after a command that changes them.
void arraysChanged();
int checkArrayElement(Tcl_Interp *ip, const char *name, long i);
// A buffer deleted while a vertex array object other than the bound one holds it for an array
// stays that array's buffer under a name the GL may give to a new buffer: glDeleteBuffers records
// the size of each such buffer (before the call), the commands that give an array a buffer
// forget it (after the call, when the GL took the call), and the draw checks take it instead of
// the size of the buffer that now has the name.
void vertexArraysMade(GLsizei n, const GLuint *arrays);
void vertexArraysDeleted(GLsizei n, const GLuint *arrays);
void buffersDeleted(GLsizei n, const GLuint *buffers);
// size is -1 and type 0 where the command has none.
void fixedPointerSet(GLenum array, GLint size, GLenum type, GLsizei stride, const void *pointer);
void interleavedSet(GLenum format, GLsizei stride);
void attribPointerSet(GLuint index, GLint size, GLenum type, GLsizei stride, const void *pointer);
// Of the bound object, or of vao when named.
void bindingsSet(GLuint vao, bool named, GLuint first, GLsizei count, const GLuint *buffers, const GLintptr *offsets,
                 const GLsizei *strides);

// ---- glGetError after each call ----

extern bool checking;
// Not between glBegin and glEnd, where the GL forbids the query; glEnd's own call reads it.
int checkError(Tcl_Interp *ip, const char *name);
void createCheckCommand(Tcl_Interp *ip);

// ---- results of omitted outputs ----

template <class E>
Tcl_Obj *valueObj(E v) {
    if constexpr (std::is_floating_point_v<E>)
        return Tcl_NewDoubleObj(double(v));
    else if constexpr (sizeof(E) == 8 && std::is_unsigned_v<E>) {
        if (v <= E(LLONG_MAX)) return Tcl_NewWideIntObj(Tcl_WideInt(v));
        char digits[24];
        int n = std::snprintf(digits, sizeof digits, "%llu", (unsigned long long)v);
        return Tcl_NewStringObj(digits, n);
    } else
        return Tcl_NewWideIntObj(Tcl_WideInt(v));
}

template <class E>
void valuesResult(Tcl_Interp *ip, const E *v, long n) {
    if (n == 1) {
        Tcl_SetObjResult(ip, valueObj(v[0]));
        return;
    }
    Tcl_Obj *l = Tcl_NewListObj(0, nullptr);
    for (long i = 0; i < n; ++i) Tcl_ListObjAppendElement(nullptr, l, valueObj(v[i]));
    Tcl_SetObjResult(ip, l);
}

// A temporary array for an omitted output of at most n elements.
template <class E>
struct Scratch {
    static constexpr long kInline = 64;
    E small[kInline];
    E *heap = nullptr;
    E *p = small;
    Scratch() = default;
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    ~Scratch() { std::free(heap); }
    bool reserve(long n) {
        if (n <= kInline) {
            for (long i = 0; i < n; ++i) small[i] = E();
            return true;
        }
        if (n > kMaxPad) return false;
        heap = static_cast<E *>(std::calloc(size_t(n), sizeof(E)));
        p = heap;
        return heap != nullptr;
    }
};

int unknownPname(Tcl_Interp *ip, const char *name, GLenum pname);
int refused(Tcl_Interp *ip, const char *name, const char *why);
// Whether a buffer is bound to GL_PIXEL_PACK_BUFFER (pack) or GL_PIXEL_UNPACK_BUFFER.
bool pixelBufferBound(bool pack);
// Whether a buffer is bound to GL_ELEMENT_ARRAY_BUFFER.
bool elementBufferBound();
int tooManyNames(Tcl_Interp *ip, const char *name, long n);

// ---- calls the driver does not survive (kglDriverGuards.cpp) ----

// A display list is being compiled; listChanged records it after glNewList and glEndList for
// the calls between glBegin and glEnd, where the GL answers no query.
bool compilingList();
void listChanged();
// A compressed image given as an offset into the unpack buffer while a list is compiled: the
// driver copies the list's image from the offset taken as an address.
bool compressedFromBufferInList(const Data &data);
// A level past 0 of a texture (a name glIsTexture knows) that has one level only (a rectangle,
// buffer or multisample texture): the driver takes the level's missing image. Learned from the
// GL at the call, from OpenGL 4.5 on.
bool levelPastSingle(GLuint texture, GLint level);
// A level past a texture's GL_TEXTURE_MAX_LEVEL, or at or past the levels of its immutable
// storage (the driver can be left with a texture of immutable format and no levels): the driver
// takes the level's missing image. Known from OpenGL 4.5 on.
bool levelPastStorage(GLuint texture, GLint level);
// A texture's base or maximum level given as a float outside the range of GLint (or NaN).
bool levelPastInt(GLenum pname, double v);
// glRenderMode of feedback or selection before glFeedbackBuffer or glSelectBuffer gave its buffer.
bool renderModeWithoutBuffer(GLenum mode);
// A color image copied into a texture (glCopyTexImage1D, glCopyTexImage2D) while the read
// framebuffer's read buffer is GL_NONE, outside glBegin and glEnd and not only compiled into a
// list: the driver reads from the missing color buffer.
bool copyWithoutReadBuffer(GLenum internalformat);
// Unpacked rows of the polygon stipple that begin inside a byte: the driver writes a byte past
// its copy of the pattern.
bool stippleSkipsPartOfByte();
// Fewer subroutine indices than the stage's program has active subroutine uniform locations:
// the driver reads one for each location.
bool subroutineCountShort(GLenum shadertype, GLsizei count);
// Compiled into a display list the driver copies four indices for each of count: fewer bytes
// than that behind the indices (a block's or a list's, kb::kBlockUnknown for a handle from C).
bool subroutinesShortInList(GLsizei count, long have);
// Mipmap generation of a texture of immutable format that has no levels (a glPopAttrib can leave
// one so), whose base level is below its maximum level: the driver draws levels past the ones
// the texture has. The texture is the one named, or with texture 0 the one bound to target;
// level is -1 for glGenerateMipmap and glGenerateTextureMipmap, and for an upload the level it
// loads, which generates the levels under GL_GENERATE_MIPMAP. Known from OpenGL 4.2 on.
bool mipmapsWithoutLevels(GLenum target, GLuint texture, GLint level);

// The layout of the vertices saved while a list is compiled (set by glNewList and glEndList
// through listChanged, only while savingList): the listAttribute family records an attribute of
// units 32-bit components and a type (1 float, 2 int, 3 unsigned int, 4 double) and answers
// whether the call is to be refused, the attribute widening the layout after vertices of an
// unfinished primitive, which the driver carries over from a block too small for them.
extern bool savingList;
void listLayoutChanged(bool compiling);
// Whether list is the one being compiled, as recorded.
bool listCompiled(GLint list);
bool listAttribute(int slot, int units, int type);
bool listVertex(int units, int type);
// glArrayElement between glBegin and glEnd: the vertices of the primitive are no longer counted.
void listArrayElementGiven();
bool listGeneric(GLuint index, int units, int type);
bool listTexture(GLenum unit, int units, int type);
bool listMaterial(GLenum face, GLenum pname);
void listBegin(GLenum mode);
void listEnd();
void listEnded();
bool listSingleAdjacency();
// A command that writes the saved vertices into the list and empties the layout (outside glBegin
// and glEnd; between them such a command is the GL's error).
void listFlushed();
// A primitive of the list is open: the driver does not survive glCallList or glCallLists there.
bool listInPrimitive();
// glEndList with a primitive of the list open that holds vertices, or after the list called a
// list or compiled an evaluator between glBegin and glEnd.
bool listEndsInPrimitive();
// An evaluator command (glEvalCoord*, glEvalPoint*), which writes the saved vertices into the
// list between glBegin and glEnd too: whether it is to be refused there, after vertices of an
// unfinished primitive or in a list that calls lists.
bool listEvaluates();
// A call of a list in a list with such an evaluator.
bool listCallAfterEvaluator();

// The lists that hold a color copy into a texture, set the read buffer to GL_NONE or call other
// lists, recorded as they are compiled (listDefined by glNewList, the others by the commands
// compiled), forgotten by glDeleteLists and a new definition. glCallList of a list that would
// copy (itself or through the lists it calls) while the read buffer is, or is set by them to,
// GL_NONE is refused; glCallLists reads its names through the list base, so it is refused when
// any list of the context would.
void listDefined(GLuint list);
void listCopied(GLenum internalformat);
void listReadBuffer(GLenum src);
void listCalls(GLuint list, bool many);
void listsDeleted(GLuint list, GLsizei range);
bool listCopiesWithoutReadBuffer(GLuint list);
bool listsCopyWithoutReadBuffer();

// ---- the texture matrix stacks (kglDriverGuards.cpp) ----

// Nonzero while some context's matrix mode is GL_TEXTURE with an active unit past
// GL_MAX_TEXTURE_COORDS (a unit that the driver keeps no matrix stack for), or while a display
// list is compiled through kavlogl: until then the matrix commands test nothing else.
extern int matrixWatch;
// A matrix command that would run on the missing stack of such a unit; compiled into a list it
// is recorded.
bool matrixStackMissing();
// A glGet* of the current matrix or its stack depth, which the driver reads from that stack.
bool currentMatrixQuery(GLenum pname);
// After a command that may change the matrix mode or the active unit, made or run from a list:
// reads whether the current context is in that state.
void matrixStateChanged();
// After glMatrixMode and glPopAttrib.
void matrixModeChanged(GLenum requested);
void matrixAttribPopped();
// After glCallList and glCallLists.
void matrixListsRan();
// Recorded into the list being compiled, after the call: what a run of the list does to the
// matrix state.
void matrixUsed();
void listCalled(GLuint list);
void listsCalled(GLsizei n, GLenum type, const void *lists);
void matrixModeSet(GLenum mode);
void activeTextureSet(GLenum texture);
void attribPushed(GLbitfield mask);
void attribPopped();
void listBaseSet(GLuint base);
// A list (or the lists of glCallLists) that, run now, would use a missing stack.
bool listReachesMissingStack(GLuint list);
bool listsReachMissingStack(GLsizei n, GLenum type, const void *lists);
// The lists that the last of those two would run do more than kListWalkBudget commands of the
// matrix state before the walk ends (the driver follows lists nested 64 deep, each call a
// branch); the flag is cleared.
constexpr long kListWalkBudget = 1L << 24;
bool listWalkExhausted();
// After glNewList, glEndList and glDeleteLists: the records of the lists.
void matrixListBegun();
void matrixListEnded();
void matrixListsDeleted(GLuint list, GLsizei range);

}  // namespace kgl
