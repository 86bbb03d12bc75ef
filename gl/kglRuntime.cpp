/*
 * Tracks the current OpenGL context, finds GL and GLU functions on first need, and converts Tcl
 * values to the arguments of OpenGL calls. lookupContext keeps a record for each context id with
 * its version, profile and table of entry points, and resolve fills that table one slot at a time.
 * The converters return a status code, which argumentError turns into a message naming the method,
 * the argument and its declared type. The context records, the GLU table and unknownName are
 * shared by the whole process.
 */
#include "kglRuntime.h"

#include <cerrno>
#include <climits>
#include <cstdio>

#include <dlfcn.h>

namespace kgl {

// ---- contexts ----

ContextQuery fastQuery = nullptr;
// The id and record of the last lookup. They are set together at the end of lookupContext and
// cleared together by contextMade.
void *lastId = nullptr;
Context *lastContext = nullptr;
// Every context seen in the process; a record lives as long as the process, as the registry does.
static Context *contexts = nullptr;
// Becomes true once _glapi_get_context is found; until then each lookup searches for it again.
static bool searched = false;

// Gives major * 10 + minor, so "4.6.0 ..." becomes 46, the form in which the slots state their
// versions. Returns 0 when there is no string or it does not begin with two numbers.
static int readVersion() {
    const char *v = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    if (!v || std::sscanf(v, "%d.%d", &major, &minor) != 2) return 0;
    return major * 10 + minor;
}

// The profile of a context of version 3.2 or later; earlier ones have none.
static bool readCore(int version) {
    // The profile mask exists only from 3.2 on, so it is not asked of earlier contexts.
    if (version < 32) return false;
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    return (mask & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
}

// Takes an id from the fast query, or null to have the current context worked out here. Returns
// null when no context is current or memory runs out; otherwise the record is found or added and
// becomes the last one.
Context *lookupContext(void *id) {
    if (!id || !searched) {
        // The GLX answer settles what the fast query cannot: no context, or another vendor's.
        void *glx = systemQuery();
        if (!glx) return nullptr;
        ContextQuery q = fastQuery;
        if (!searched) {
            q = reinterpret_cast<ContextQuery>(dlsym(RTLD_DEFAULT, "_glapi_get_context"));
            searched = q != nullptr;
        }
        void *fast = q ? q() : nullptr;
        // If the fast query knows no context while the system query does, it is dropped, and the
        // system's pointer serves as the id.
        fastQuery = fast ? q : nullptr;
        id = fast ? fast : glx;
    }
    Context *c = contexts;
    while (c && c->id != id) c = c->next;
    if (!c) {
        c = static_cast<Context *>(std::calloc(1, sizeof(Context)));
        // Zero-filled, so each entry point starts as null. The extra element keeps the size above
        // 0 even with no slots.
        void **entries = static_cast<void **>(std::calloc(size_t(slotCount) + 1, sizeof(void *)));
        if (!c || !entries) {
            std::free(c);
            std::free(entries);
            return nullptr;
        }
        c->id = id;
        c->entries = entries;
        c->next = contexts;
        contexts = c;
    }
    // A destroyed context's address may come back for a new one, so the version is read again
    // whenever the current context changes; the entry points stay, as GLX gives the same ones
    // to every context.
    c->version = readVersion();
    c->core = readCore(c->version);
    lastId = id;
    lastContext = c;
    return c;
}

// Must run after a context is made, since an equal address would otherwise pass for the context
// seen last.
void contextMade() {
    lastId = nullptr;
    lastContext = nullptr;
}

// Returns false so that a caller can pass the result straight on. The reference is held while
// reportError reads the text and then dropped, which frees the message.
bool noContext(Tcl_Interp *ip, const char *name) {
    Tcl_Obj *m = Tcl_ObjPrintf("%s needs a current OpenGL context, and none is current", name);
    Tcl_IncrRefCount(m);
    kb::reportError(ip, kb::ERR_RUNTIME, Tcl_GetString(m));
    Tcl_DecrRefCount(m);
    return false;
}

// Returns true when the command may go on, and false with an error set when it is refused or no
// context is current.
bool refuseInCore(Tcl_Interp *ip, const char *name) {
    Context *c = context();
    if (!c) return noContext(ip, name);
    // A record is kept by the context's address, which a new context may reuse; the profile is
    // read again before a command is refused.
    c->version = readVersion();
    c->core = readCore(c->version);
    if (!c->core) return true;
    Tcl_Obj *m = Tcl_ObjPrintf(
        "%s is not part of the OpenGL core profile, which the current context "
        "(OpenGL %d.%d) has",
        name, c->version / 10, c->version % 10);
    Tcl_IncrRefCount(m);
    kb::reportError(ip, kb::ERR_RUNTIME, Tcl_GetString(m));
    Tcl_DecrRefCount(m);
    return false;
}

// Finds the function of a slot and stores it in the context's table. A failure stores nothing, so
// a later call tries again.
void *resolve(Tcl_Interp *ip, Context *c, int slot) {
    const Slot &s = slots[slot];
    if (!c) {
        noContext(ip, s.name);
        return nullptr;
    }
    Tcl_Obj *m = nullptr;
    void *f = nullptr;
    // The version is checked first because glXGetProcAddress can return a pointer for a function
    // the context does not support. A slot of version 43 in a context of version 33 gives "needs
    // OpenGL 4.3, and the current context is OpenGL 3.3".
    if (c->version < s.version) {
        m = Tcl_ObjPrintf("%s needs OpenGL %d.%d, and the current context is OpenGL %d.%d", s.name, s.version / 10,
                          s.version % 10, c->version / 10, c->version % 10);
    } else {
        f = reinterpret_cast<void *>(glXGetProcAddress(reinterpret_cast<const GLubyte *>(s.name)));
        if (!f)
            m = Tcl_ObjPrintf("%s is not offered by the current context (OpenGL %d.%d)", s.name, c->version / 10,
                              c->version % 10);
    }
    if (m) {
        Tcl_IncrRefCount(m);
        kb::reportError(ip, kb::ERR_RUNTIME, Tcl_GetString(m));
        Tcl_DecrRefCount(m);
        return nullptr;
    }
    c->entries[slot] = f;
    return f;
}

// Works like resolve, but the table belongs to the process and no context is needed. The library
// is opened on the first call and stays open; if opening fails, the next call tries again.
void *resolveGlu(Tcl_Interp *ip, int slot) {
    static void *library = nullptr;
    const char *why = nullptr;
    if (!library) library = dlopen(KGL_GLU_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    void *f = nullptr;
    if (!library)
        why = dlerror();
    else if (!(f = dlsym(library, gluNames[slot])))
        why = "the library lacks it";
    if (!f) {
        Tcl_Obj *m = Tcl_ObjPrintf("%s cannot be loaded from %s: %s", gluNames[slot], KGL_GLU_LIBRARY,
                                   why ? why : "unknown reason");
        Tcl_IncrRefCount(m);
        kb::reportError(ip, kb::ERR_RUNTIME, Tcl_GetString(m));
        Tcl_DecrRefCount(m);
        return nullptr;
    }
    gluEntries[slot] = f;
    return f;
}

// ---- argument failures ----

// The declared type of script argument index in "name:type, name:type".
static void declType(const char *decl, int index, const char **type, int *len) {
    // Steps over index commas, each followed by one blank. For "mode:GLenum, count:GLsizei" and
    // index 1, p lands on "count" and the type is "GLsizei". The result points into decl with no
    // terminator of its own, so it is printed with its length; if index is too large the type is
    // empty.
    const char *p = decl;
    for (int k = 0; k < index && p; ++k) {
        p = std::strchr(p, ',');
        if (p) p += 2;
    }
    *type = "";
    *len = 0;
    if (!p) return;
    const char *colon = std::strchr(p, ':');
    const char *end = std::strchr(p, ',');
    if (!end) end = p + std::strlen(p);
    if (!colon || colon > end) return;
    *type = colon + 1;
    *len = int(end - colon - 1);
}

// Takes index counted from 0, while the message counts from 1.
static int valueError(Tcl_Interp *ip, const char *name, const char *decl, int index, const char *why) {
    const char *type;
    int len;
    declType(decl, index, &type, &len);
    Tcl_Obj *m = Tcl_ObjPrintf("in method '%s', argument %d of type '%.*s': %s", name, index + 1, len, type, why);
    Tcl_IncrRefCount(m);
    kb::reportError(ip, kb::ERR_VALUE, Tcl_GetString(m));
    Tcl_DecrRefCount(m);
    return TCL_ERROR;
}

// Words the codes defined for OpenGL arguments here and leaves the rest to kb::argumentError.
int argumentError(Tcl_Interp *ip, int code, const char *name, const char *decl, int index) {
    if (code == ERR_NULL_POINTER) return valueError(ip, name, decl, index, "NULL cannot stand for this array");
    if (code == ERR_CALLBACK) return valueError(ip, name, decl, index, "only NULL is accepted for a callback");
    if (code == ERR_TOO_LONG)
        return valueError(ip, name, decl, index,
                          "the call may read more values than a list can stand for; pass a vector");
    if (code == ERR_DEAD_HANDLE) return valueError(ip, name, decl, index, "the object of this handle was deleted");
    if (code == ERR_BARE_SOURCE)
        return valueError(ip, name, decl, index, "this is one source, not a list of sources; pass [list $src]");
    if (code == ERR_UNKNOWN_NAME) {
        char why[160];
        // Cutting the name at 100 characters keeps the whole message at 125 bytes with its
        // terminator, so the closing quote always fits.
        std::snprintf(why, sizeof why, "no enumerant is named \"%.100s\"", unknownName ? unknownName : "");
        return valueError(ip, name, decl, index, why);
    }
    return kb::argumentError(ip, code, name, decl, index, index + 1);
}

int shortList(Tcl_Interp *ip, const char *name, const char *decl, int index, long given, long needed) {
    char why[96];
    std::snprintf(why, sizeof why, "the list holds %ld values and the call reads %ld", given, needed);
    return valueError(ip, name, decl, index, why);
}

// Sixteen times the product of the values (each at least 1), or kMaxPad + 1 when that is larger.
long productBound(std::initializer_list<long> values) {
    // For the values 4 and 3 this gives 16 * 4 * 3 = 192. The limit is tested by division before
    // each multiplication, so r cannot overflow.
    long r = 16;
    for (long v : values) {
        if (v > 1) {
            if (r > kMaxPad / v) return kMaxPad + 1;
            r *= v;
        }
    }
    return r;
}

// Sixteen times the largest value, or kMaxPad + 1 when that is larger.
long largestBound(std::initializer_list<long> values) {
    // For the values 4 and 3 this gives 64. As m starts at 1 the result is at least 16, provided
    // that is within kMaxPad.
    long m = 1;
    for (long v : values) m = v > m ? v : m;
    return m > kMaxPad / 16 ? kMaxPad + 1 : 16 * m;
}

// ---- enumerants ----

// A name converted once remembers its enumerant, so a literal in a loop is looked up once.
static void dupEnum(Tcl_Obj *src, Tcl_Obj *dup) {
    // The internal representation only points to an entry of the enumerant table, so copying the
    // pointer is enough and the type needs no procedure to free it.
    dup->internalRep = src->internalRep;
    dup->typePtr = src->typePtr;
}
// Tcl calls this when the object has lost its text. The text must come from Tcl_Alloc, because Tcl
// frees it.
static void enumString(Tcl_Obj *o) {
    const Enumerant *e = static_cast<const Enumerant *>(o->internalRep.twoPtrValue.ptr1);
    size_t n = std::strlen(e->name);
    o->bytes = Tcl_Alloc(unsigned(n + 1));
    std::memcpy(o->bytes, e->name, n + 1);
    o->length = int(n);
}
static const Tcl_ObjType kEnumType = {"kavlogl enumerant", nullptr, dupEnum, enumString, nullptr};

// Binary search over lo up to but not including hi. It relies on the enumerants being sorted in
// strcmp order.
static const Enumerant *findEnumerant(const char *name) {
    int lo = 0, hi = enumerantCount;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        int c = std::strcmp(name, enumerants[mid].name);
        if (c == 0) return &enumerants[mid];
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

// Whether text reads as an integer, so that a failed conversion means it is too large.
static bool integerText(const char *s) {
    while (*s == ' ' || *s == '\t') ++s;
    if (*s == '-' || *s == '+') ++s;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
    if (!*s) return false;
    for (; *s; ++s)
        if (!((*s >= '0' && *s <= '9') || (*s >= 'a' && *s <= 'f') || (*s >= 'A' && *s <= 'F'))) return *s == ' ';
    return true;
}

static int getU32(Tcl_Obj *o, unsigned long long &v) {
    // No range check is needed here, because only enumerants that passed the one below are ever
    // cached.
    if (o->typePtr == &kEnumType) {
        v = static_cast<const Enumerant *>(o->internalRep.twoPtrValue.ptr1)->value;
        return kb::OK;
    }
    Tcl_WideInt w;
    if (Tcl_GetWideIntFromObj(nullptr, o, &w) == TCL_OK) {
        if (w < 0 || w > 0xFFFFFFFFLL) return kb::ERR_OVERFLOW;
        v = (unsigned long long)w;
        return kb::OK;
    }
    const char *s = Tcl_GetString(o);
    const Enumerant *e = findEnumerant(s);
    if (!e) return integerText(s) ? kb::ERR_OVERFLOW : kb::ERR_TYPE;
    if (e->negative || e->value > 0xFFFFFFFFULL) return kb::ERR_OVERFLOW;
    // The old representation goes only now, after Tcl_GetString has made sure that the object has
    // its text.
    if (o->typePtr && o->typePtr->freeIntRepProc) o->typePtr->freeIntRepProc(o);
    o->internalRep.twoPtrValue.ptr1 = const_cast<Enumerant *>(e);
    o->internalRep.twoPtrValue.ptr2 = nullptr;
    o->typePtr = &kEnumType;
    v = e->value;
    return kb::OK;
}

// Set by enumerantName and read by argumentError. It points into the text of the Tcl object, so it
// is good only while that object keeps its text.
const char *unknownName = nullptr;

int enumerantName(Tcl_Obj *o, long long &v) {
    const Enumerant *e;
    if (o->typePtr == &kEnumType) {
        e = static_cast<const Enumerant *>(o->internalRep.twoPtrValue.ptr1);
    } else {
        const char *s = Tcl_GetString(o);
        // Text without the prefix GL_ or GLU_ gives ERR_TYPE, while a prefixed name not in the
        // table gives ERR_UNKNOWN_NAME, so a misspelt name gets its own message.
        if (!((s[0] == 'G' && s[1] == 'L' && s[2] == '_') || std::strncmp(s, "GLU_", 4) == 0)) return kb::ERR_TYPE;
        e = findEnumerant(s);
        if (!e) {
            unknownName = s;
            return ERR_UNKNOWN_NAME;
        }
    }
    v = e->negative ? static_cast<long long>(e->value) : (long long)e->value;
    return kb::OK;
}

int getEnum(Tcl_Obj *o, GLenum &v) {
    unsigned long long u;
    int s = getU32(o, u);
    v = GLenum(u);
    return s;
}

// Takes one number or name, or a list of them joined with OR: {GL_COLOR_BUFFER_BIT
// GL_DEPTH_BUFFER_BIT} gives 0x4000 | 0x100 = 0x4100. An empty list gives 0.
int getBitfield(Tcl_Obj *o, GLbitfield &v) {
    unsigned long long u;
    int s = getU32(o, u);
    if (s == kb::OK) {
        v = GLbitfield(u);
        return s;
    }
    int n;
    Tcl_Obj **elems;
    // A single element has already been tried above, so its own error is returned.
    if (Tcl_ListObjGetElements(nullptr, o, &n, &elems) != TCL_OK || n == 1) return s;
    GLbitfield bits = 0;
    for (int i = 0; i < n; ++i) {
        int st = getU32(elems[i], u);
        if (st != kb::OK) return st;
        bits |= GLbitfield(u);
    }
    v = bits;
    return kb::OK;
}

int getU64(Tcl_Obj *o, GLuint64 &v) {
    Tcl_WideInt w;
    if (Tcl_GetWideIntFromObj(nullptr, o, &w) == TCL_OK) {
        // Tcl reads numbers up to 2^64 - 1 into the 64 bits, so a negative result may be one of
        // them or a negative number; the text tells.
        if (w < 0) {
            // 18446744073709551615 arrives as -1 and is accepted, since its text has no minus
            // sign; a real -1 is refused.
            const char *s = Tcl_GetString(o);
            while (*s == ' ' || *s == '\t') ++s;
            if (*s == '-') return kb::ERR_OVERFLOW;
        }
        v = GLuint64(w);
        return kb::OK;
    }
    // Beyond the signed 64-bit range: read the text as an unsigned number.
    const char *s = Tcl_GetString(o);
    while (*s == ' ' || *s == '\t') ++s;
    if (!integerText(s)) return kb::ERR_TYPE;
    // strtoull would accept a minus sign and wrap the value round, so it is caught first.
    if (*s == '-') return kb::ERR_OVERFLOW;
    char *end;
    errno = 0;
    unsigned long long u = std::strtoull(s, &end, 0);
    if (errno == ERANGE) return kb::ERR_OVERFLOW;
    if (end == s || (*end && *end != ' ')) return kb::ERR_TYPE;
    v = GLuint64(u);
    return kb::OK;
}

int getI64(Tcl_Obj *o, long long &v) {
    Tcl_WideInt w;
    if (Tcl_GetWideIntFromObj(nullptr, o, &w) == TCL_OK) {
        v = (long long)w;
        return kb::OK;
    }
    return integerText(Tcl_GetString(o)) ? kb::ERR_OVERFLOW : kb::ERR_TYPE;
}

// Accepts empty text, NULL and 0 as the null callback.
int getNullCallback(Tcl_Obj *o) {
    const char *s = Tcl_GetString(o);
    if (!*s || std::strcmp(s, "NULL") == 0 || std::strcmp(s, "0") == 0) return kb::OK;
    return ERR_CALLBACK;
}

// ---- pointers ----

bool isNullText(Tcl_Obj *o) {
    const char *s = Tcl_GetString(o);
    return s[0] == 'N' && std::strcmp(s, "NULL") == 0;
}

// The type is looked up once by name and kept.
static const Tcl_ObjType *listType() {
    static const Tcl_ObjType *t = Tcl_GetObjType("list");
    return t;
}

// Looks at the representation the value has now and converts nothing, so text that could be read
// as a list does not count as one yet.
bool isListValue(Tcl_Obj *o) { return o->typePtr && o->typePtr == listType(); }

int getAnyHandle(Tcl_Interp *ip, Tcl_Obj *o, void *&v) {
    if (isNullText(o)) return ERR_NULL_POINTER;
    return kb::convertPointer(ip, o, &v, nullptr);
}

// Takes a handle, which begins with '_', the word NULL, or a number of 0 or more that becomes the
// pointer's value, as for an offset into a bound buffer object.
int getVoidPointer(Tcl_Interp *ip, Tcl_Obj *o, void *&v) {
    const char *s = Tcl_GetString(o);
    if (s[0] == '_') return kb::convertPointer(ip, o, &v, nullptr);
    if (std::strcmp(s, "NULL") == 0) {
        v = nullptr;
        return kb::OK;
    }
    Tcl_WideInt w;
    if (Tcl_GetWideIntFromObj(nullptr, o, &w) != TCL_OK) return integerText(s) ? kb::ERR_OVERFLOW : kb::ERR_TYPE;
    if (w < 0) return kb::ERR_OVERFLOW;
    v = reinterpret_cast<void *>(uintptr_t(w));
    return kb::OK;
}

int PointerList::get(Tcl_Interp *ip, Tcl_Obj *o) {
    int count;
    Tcl_Obj **elems;
    if (Tcl_ListObjGetElements(nullptr, o, &count, &elems) != TCL_OK) return kb::ERR_TYPE;
    const void **d = small;
    if (count > kInline) {
        heap = static_cast<const void **>(std::malloc(sizeof(void *) * size_t(count)));
        if (!heap) return kb::ERR_MEMORY;
        d = heap;
    }
    for (int i = 0; i < count; ++i) {
        void *q;
        int st = getVoidPointer(ip, elems[i], q);
        if (st != kb::OK) return st;
        const char *text = Tcl_GetString(elems[i]);
        // Records that at least one element was written as a number rather than as a handle or
        // NULL.
        if (text[0] >= '0' && text[0] <= '9') offsets = true;
        d[i] = q;
    }
    // Clears the unused inline slots. For a list held on the heap count is above kInline, so the
    // loop does nothing.
    for (int i = count; i < kInline; ++i) d[i] = nullptr;
    // p and n are set only here, after every element has been converted.
    p = d;
    n = count;
    return kb::OK;
}

// A source holds white space (between its #version line and the rest, or in any statement); a
// list of several elements one of which holds none is the words of one source split apart.
static bool wordsOfOneSource(int count, Tcl_Obj **elems) {
    // For the unwrapped source "void main() {}" the elements are void, main() and an empty one;
    // void holds no blank, so the answer is true. Empty elements decide nothing, and a list of one
    // is accepted as it is.
    if (count < 2) return false;
    for (int i = 0; i < count; ++i) {
        int len;
        const char *s = Tcl_GetStringFromObj(elems[i], &len);
        bool space = false;
        for (int k = 0; k < len && !space; ++k) space = s[k] == ' ' || s[k] == '\n' || s[k] == '\t' || s[k] == '\r';
        if (len > 0 && !space) return true;
    }
    return false;
}

// Keeps pointers to the elements' own text and copies nothing, so the Tcl list must outlive the
// use of p.
int StringList::get(Tcl_Obj *o, bool sources) {
    int count;
    Tcl_Obj **elems;
    if (Tcl_ListObjGetElements(nullptr, o, &count, &elems) != TCL_OK) return kb::ERR_TYPE;
    if (sources && wordsOfOneSource(count, elems)) return ERR_BARE_SOURCE;
    strings = smallStrings;
    lengths = smallLengths;
    if (count > kInline) {
        strings = static_cast<const GLchar **>(std::malloc(sizeof(GLchar *) * size_t(count)));
        lengths = static_cast<GLint *>(std::malloc(sizeof(GLint) * size_t(count)));
        if (!strings || !lengths) return kb::ERR_MEMORY;
    }
    for (int i = 0; i < count; ++i) {
        int len;
        strings[i] = Tcl_GetStringFromObj(elems[i], &len);
        lengths[i] = len;
    }
    p = strings;
    // This is the member; the len inside the loop above is a local that hides it.
    len = lengths;
    n = count;
    return kb::OK;
}

// Returns true when the caller should make the GL call again with a buffer twice as large. With
// size 256 a length of 255 grows it to 512, while 254 means the text was complete. The old text is
// discarded, and the cap on size keeps the doubling within range.
bool TextOut::grow() {
    // GL writes at most size - 1 characters and their terminator; a full buffer may have cut it.
    if (length < size - 1 || size >= (1 << 28)) return false;
    GLsizei bigger = size * 2;
    GLchar *b = static_cast<GLchar *>(std::malloc(size_t(bigger)));
    if (!b) return false;
    std::free(heap);
    heap = buf = b;
    size = bigger;
    length = 0;
    buf[0] = '\0';
    return true;
}

void TextOut::setResult(Tcl_Interp *ip) {
    // Keeps the length from 0 to size - 1, so the result does not reach beyond the buffer whatever
    // length was reported.
    GLsizei n = length < 0 ? 0 : length > size - 1 ? size - 1 : length;
    Tcl_SetObjResult(ip, Tcl_NewStringObj(buf, int(n)));
}

// A null string gives an empty result.
void textResult(Tcl_Interp *ip, const char *s) { Tcl_SetObjResult(ip, Tcl_NewStringObj(s ? s : "", -1)); }

}  // namespace kgl
