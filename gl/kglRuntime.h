// kavlogl's runtime: the entry points per context, the enumerant names, and the converters for
// what the registry describes (enumerants and bit masks by name, lists for const arrays, strings
// and string lists, text results). The generated wrappers (kglWrappers_*.cpp, written by
// kglgen.py into the build tree) are made of these pieces and of the engine's converters.
#pragma once

#include "kb.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <GL/glx.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#define KGL_APIENTRY APIENTRY

namespace kgl {

// ---- entry points per context ----

struct Slot {
    const char *name;
    int version;  // major * 10 + minor of the first version that has the entry point
};

struct Enumerant {
    const char *name;
    unsigned long long value;
    bool negative;  // value holds a negative number in two's complement
};

// Generated: the command table, the entry points resolved per context, the enumerants.
extern const kb::Command commands[];
extern const Slot slots[];
extern const int slotCount;
extern const Enumerant enumerants[];
extern const int enumerantCount;

struct Context {
    void *id;        // what currentId() gives while the context is current
    int version;     // major * 10 + minor, read from GL_VERSION each time the context becomes current
    void **entries;  // slotCount entries, resolved on first use
    Context *next;
    bool core;  // a core-profile context, read with the version
};

// glXGetCurrentContext checks for a fork with a system call on every call, which would cost
// several times an empty command; Mesa's own query of its current context reads a thread-local
// word. Once a Mesa context has been current, that query names the context; otherwise, and for
// other vendors, the GLX one does.
using ContextQuery = void *(*)();
extern ContextQuery fastQuery;
extern void *lastId;
extern Context *lastContext;

// The window system's own query: GLX's, and EGL's as well once kavlogl::offscreen exists.
extern ContextQuery systemQuery;
int offscreenInit(Tcl_Interp *ip);

inline void *currentId() { return fastQuery ? fastQuery() : systemQuery(); }

// The record of the current context, or null when none is current.
Context *lookupContext(void *id);
// Called when a context has been made: it may have the address of one destroyed, so the next
// command reads the current context's version and profile again. Published to the widget
// library as the interpreter's "kavlogl::contextMade" data.
void contextMade();
inline Context *context() {
    void *id = currentId();
    if (id == lastId && id) return lastContext;
    return lookupContext(id);
}

// True when a context is current; otherwise the error naming the function is the result.
bool noContext(Tcl_Interp *ip, const char *name);
inline bool current(Tcl_Interp *ip, const char *name) { return context() != nullptr || noContext(ip, name); }

// For the commands the core profile removed: true when a context is current and it is not a
// core-profile one; otherwise the error naming the command and the profile is the result.
bool refuseInCore(Tcl_Interp *ip, const char *name);
inline bool compatible(Tcl_Interp *ip, const char *name) {
    Context *c = context();
    if (c && !c->core) return true;
    return refuseInCore(ip, name);
}

// The entry point of slot in the current context, or null with the error as the result.
void *resolve(Tcl_Interp *ip, Context *c, int slot);
inline void *entry(Tcl_Interp *ip, int slot) {
    Context *c = context();
    if (c) {
        if (void *f = c->entries[slot]) return f;
    }
    return resolve(ip, c, slot);
}

// GLU's entry points: the library is opened at the first call of one of them, so loading the
// package does not load it (and the C++ runtime it needs).
extern const char *const gluNames[];
extern void *gluEntries[];
void *resolveGlu(Tcl_Interp *ip, int slot);
inline void *gluEntry(Tcl_Interp *ip, int slot) {
    if (void *f = gluEntries[slot]) return f;
    return resolveGlu(ip, slot);
}

// ---- debug messages ----

// glDebugMessageCallback with a command prefix, or NULL (or the empty word) to remove it, in the
// current context; fn is the GL's entry point.
int setDebugCallback(Tcl_Interp *ip, void *fn, Tcl_Obj *prefix);
// A command prefix: any list, NULL or the empty word.
int getCommandPrefix(Tcl_Obj *o);
// Set while messages the GL raised in this thread wait for the command that raised them to end.
extern bool debugPending;
void deliverDebug(Tcl_Interp *ip);
#define KGL_DELIVER_DEBUG(ip)                             \
    do {                                                  \
        if (::kgl::debugPending) ::kgl::deliverDebug(ip); \
    } while (0)

// ---- argument failures ----

// Status of a list input shorter than the call needs; reported as a ValueError.
constexpr int ERR_SHORT_LIST = -200;
// Status of "NULL" where the call would dereference it; reported as a ValueError.
constexpr int ERR_NULL_POINTER = -201;
// Status of a callback other than NULL; reported as a ValueError.
constexpr int ERR_CALLBACK = -202;
// Status of a list for a call that may read more than kMaxPad values; reported as a ValueError.
constexpr int ERR_TOO_LONG = -203;

int argumentError(Tcl_Interp *ip, int code, const char *name, const char *decl, int index);
int shortList(Tcl_Interp *ip, const char *name, const char *decl, int index, long given, long needed);

// Both need the wrapper's name and decl in scope.
#define KGL_ARG(i, expr)                                                                        \
    do {                                                                                        \
        int kglStatus_ = (expr);                                                                \
        if (kglStatus_ != ::kb::OK) return ::kgl::argumentError(ip, kglStatus_, name, decl, i); \
    } while (0)

// A list input must hold at least as many numbers as the call reads; a handle is trusted.
#define KGL_NEED(i, holder, needed)                                             \
    do {                                                                        \
        long kglNeeded_ = (needed);                                             \
        if ((holder).n >= 0 && (holder).n < kglNeeded_)                         \
            return ::kgl::shortList(ip, name, decl, i, (holder).n, kglNeeded_); \
    } while (0)

// A list input padded for a call whose length the registry leaves to other arguments' values.
#define KGL_PAD(i, holder, elements)                                                            \
    do {                                                                                        \
        int kglStatus_ = (holder).pad(elements);                                                \
        if (kglStatus_ != ::kb::OK) return ::kgl::argumentError(ip, kglStatus_, name, decl, i); \
    } while (0)

// ---- scalar converters ----

// Numbers convert as the engine converts them; a value that already holds a double or an
// integer is read in place through the engine's look-up of Tcl's types, as the interpreter's own
// conversion would read it, without the calls.

int enumerantName(Tcl_Obj *o, long long &v);

// A word that begins with GL_ can only be an enumerant's name, so a number argument also takes one.
template <class T>
int numberOrName(Tcl_Interp *ip, Tcl_Obj *o, T &v) {
    int s = kb::FromObj<T>::get(ip, o, v);
    if (s != kb::ERR_TYPE) return s;
    long long e;
    int n = enumerantName(o, e);
    if (n == kb::ERR_TYPE) return s;
    if (n != kb::OK) return n;
    if constexpr (std::is_floating_point_v<T>) {
        v = T(e);
    } else if constexpr (std::is_signed_v<T>) {
        if (e < (long long)std::numeric_limits<T>::min() || e > (long long)std::numeric_limits<T>::max())
            return kb::ERR_OVERFLOW;
        v = T(e);
    } else {
        if (e < 0 || (unsigned long long)e > (unsigned long long)std::numeric_limits<T>::max()) return kb::ERR_OVERFLOW;
        v = T(e);
    }
    return kb::OK;
}

template <class T>
inline int getNumber(Tcl_Interp *ip, Tcl_Obj *o, T &v) {
    if constexpr (std::is_floating_point_v<T>) {
        double d;
        if (o->typePtr == kb::doubleObjType)
            d = o->internalRep.doubleValue;
        else if (o->typePtr == kb::intObjType)
            d = double(o->internalRep.longValue);
        else
            return numberOrName<T>(ip, o, v);
        if constexpr (std::is_same_v<T, float>) {
            if (d < -FLT_MAX || d > FLT_MAX) return kb::ERR_OVERFLOW;
        }
        v = T(d);
        return kb::OK;
    } else {
        if (o->typePtr != kb::intObjType) return numberOrName<T>(ip, o, v);
        long l = o->internalRep.longValue;
        if constexpr (std::is_signed_v<T>) {
            if (l < long(std::numeric_limits<T>::min()) || l > long(std::numeric_limits<T>::max()))
                return kb::ERR_OVERFLOW;
        } else {
            if (l < 0 || (unsigned long)l > (unsigned long)std::numeric_limits<T>::max()) return kb::ERR_OVERFLOW;
        }
        v = T(l);
        return kb::OK;
    }
}

int getEnum(Tcl_Obj *o, GLenum &v);
int getBitfield(Tcl_Obj *o, GLbitfield &v);
int getU64(Tcl_Obj *o, GLuint64 &v);
int getI64(Tcl_Obj *o, long long &v);
int getNullCallback(Tcl_Obj *o);

// ---- pointer converters ----

bool isNullText(Tcl_Obj *o);

// A typed-vector handle of the element type; "NULL" is refused, as the call writes through it.
template <class E>
int getVector(Tcl_Interp *ip, Tcl_Obj *o, E *&v) {
    if (isNullText(o)) return ERR_NULL_POINTER;
    return kb::FromObj<E *>::get(ip, o, v);
}

// A handle of any tag for arrays of types without a typed vector; "NULL" is refused.
int getAnyHandle(Tcl_Interp *ip, Tcl_Obj *o, void *&v);

// void *: a handle of any tag, "NULL", or a non-negative integer, an offset into the buffer
// object bound for the call (with none bound it is an address, trusted like a handle).
int getVoidPointer(Tcl_Interp *ip, Tcl_Obj *o, void *&v);

template <class P>
int getOpaque(Tcl_Interp *ip, Tcl_Obj *o, P *&v, bool nullOk) {
    if (isNullText(o)) {
        v = nullptr;
        return nullOk ? kb::OK : ERR_NULL_POINTER;
    }
    return kb::FromObj<P *>::get(ip, o, v);
}

// Element converters of list inputs: numbers as the engine converts them, enumerants also by
// name, 64-bit integers in full.
template <class E, class U>
struct NumberElement {
    static int get(Tcl_Obj *o, E &v) {
        U u{};
        int s = getNumber<U>(nullptr, o, u);
        v = E(u);
        return s;
    }
    static kb::TypeInfo *type() { return kb::typeSlot<U>; }
};

struct EnumElement {
    static int get(Tcl_Obj *o, GLenum &v) { return getEnum(o, v); }
    static kb::TypeInfo *type() { return kb::typeSlot<unsigned int>; }
};

template <class E>
struct WideElement {
    static int get(Tcl_Obj *o, E &v) {
        if constexpr (std::is_unsigned_v<E>) {
            GLuint64 u;
            int s = getU64(o, u);
            v = E(u);
            return s;
        } else {
            long long l;
            int s = getI64(o, l);
            v = E(l);
            return s;
        }
    }
    static kb::TypeInfo *type() { return nullptr; }
};

bool isListValue(Tcl_Obj *o);

// The most elements a temporary array is padded to; a call that may read more needs a vector.
constexpr long kMaxPad = 1L << 24;
long productBound(std::initializer_list<long> values);
long largestBound(std::initializer_list<long> values);

// A const array: a handle of the element's tag, or a Tcl list copied into a temporary array.
// The array has at least sixteen elements, zero beyond the list, so that a call whose length
// depends on what an enumerant argument means (four values for a light position) never reads
// past it; pad() grows it, zero-filled, where the length depends on integer arguments.
template <class E, class Elem>
struct ListIn {
    static constexpr int kInline = 16;
    const E *p = nullptr;
    long n = -1;  // the list's length; -1 for a handle
    long capacity = kInline;
    E *heap = nullptr;
    E small[kInline];

    ListIn() = default;
    ListIn(const ListIn &) = delete;
    ListIn &operator=(const ListIn &) = delete;
    ~ListIn() { std::free(heap); }

    // nullOk: "NULL" stands for no elements (an array whose count may be 0).
    int get(Tcl_Interp *ip, Tcl_Obj *o, bool nullOk = false) {
        if (!isListValue(o)) {
            const char *s = Tcl_GetString(o);
            if (s[0] == '_') {
                void *a;
                int st = kb::convertPointer(ip, o, &a, Elem::type());
                p = static_cast<const E *>(a);
                return st;
            }
            if (std::strcmp(s, "NULL") == 0) {
                if (!nullOk) return ERR_NULL_POINTER;
                p = nullptr;
                n = 0;
                return kb::OK;
            }
        }
        int count;
        Tcl_Obj **elems;
        if (Tcl_ListObjGetElements(nullptr, o, &count, &elems) != TCL_OK) return kb::ERR_TYPE;
        E *d = small;
        if (count > kInline) {
            heap = static_cast<E *>(std::malloc(sizeof(E) * size_t(count)));
            if (!heap) return kb::ERR_MEMORY;
            d = heap;
            capacity = count;
        }
        for (int i = 0; i < count; ++i) {
            int st = Elem::get(elems[i], d[i]);
            if (st != kb::OK) return st;
        }
        for (int i = count; i < kInline; ++i) d[i] = E();
        p = d;
        n = count;
        return kb::OK;
    }

    // At least `elements` elements, zero beyond the list; a handle is trusted as it is.
    int pad(long elements) {
        if (n < 0 || elements <= capacity) return kb::OK;
        if (elements > kMaxPad) return ERR_TOO_LONG;
        E *d = static_cast<E *>(std::calloc(size_t(elements), sizeof(E)));
        if (!d) return kb::ERR_MEMORY;
        for (long i = 0; i < n; ++i) d[i] = p[i];
        std::free(heap);
        heap = d;
        p = d;
        capacity = elements;
        return kb::OK;
    }
};

// const void *const*: a list of void * values (handles, NULL or offsets).
struct PointerList {
    static constexpr int kInline = 16;
    const void *const *p = nullptr;
    long n = -1;
    bool offsets = false;  // some element is an integer, an offset into a bound buffer
    const void **heap = nullptr;
    const void *small[kInline];

    PointerList() = default;
    PointerList(const PointerList &) = delete;
    PointerList &operator=(const PointerList &) = delete;
    ~PointerList() { std::free(heap); }
    int get(Tcl_Interp *ip, Tcl_Obj *o);
};

// const GLchar *const*: a Tcl list of strings with their byte lengths.
struct StringList {
    static constexpr int kInline = 8;
    const GLchar *const *p = nullptr;
    GLsizei n = 0;
    const GLint *len = nullptr;
    const GLchar **strings = nullptr;
    GLint *lengths = nullptr;
    const GLchar *smallStrings[kInline];
    GLint smallLengths[kInline];

    StringList() = default;
    StringList(const StringList &) = delete;
    StringList &operator=(const StringList &) = delete;
    ~StringList() {
        if (strings != smallStrings) std::free(strings);
        if (lengths != smallLengths) std::free(lengths);
    }
    // sources: the strings are shader sources, so a list that holds the words of one is refused.
    int get(Tcl_Obj *o, bool sources = false);
};

// A text result through a buffer, a buffer size and a returned length: the call is repeated
// with a larger buffer while the text fills it.
struct TextOut {
    static constexpr GLsizei kInline = 512;
    GLchar *buf;
    GLsizei size = kInline;
    GLsizei length = 0;
    GLchar *heap = nullptr;
    GLchar small[kInline];

    TextOut() : buf(small) { small[0] = '\0'; }
    TextOut(const TextOut &) = delete;
    TextOut &operator=(const TextOut &) = delete;
    ~TextOut() { std::free(heap); }
    bool grow();
    void setResult(Tcl_Interp *ip);
};

// ---- results ----

inline void voidResult(Tcl_Interp *ip) {
    Tcl_Obj *r = Tcl_GetObjResult(ip);
    if (!r->bytes || r->length != 0) Tcl_ResetResult(ip);
}

void textResult(Tcl_Interp *ip, const char *s);

}  // namespace kgl

#include "kglSafety.h"
#include "kglSafetyQueries.h"
