#include "kbRuntime.h"
#include "kb.h"

#include <tk.h>

#include <cerrno>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kb {

const char *errorTypeName(int code) {
    switch (code) {
        case ERR_MEMORY: return "MemoryError";
        case ERR_ATTRIBUTE: return "AttributeError";
        case ERR_SYSTEM: return "SystemError";
        case ERR_VALUE: return "ValueError";
        case ERR_SYNTAX: return "SyntaxError";
        case ERR_OVERFLOW: return "OverflowError";
        case ERR_ZERODIV: return "ZeroDivisionError";
        case ERR_TYPE: return "TypeError";
        case ERR_INDEX: return "IndexError";
        case ERR_RUNTIME: return "RuntimeError";
        case ERR_IO: return "IOError";
        default: return "RuntimeError";
    }
}

int reportError(Tcl_Interp *interp, int code, const char *message) {
    const char *type = errorTypeName(code);
    Tcl_ResetResult(interp);
    Tcl_SetErrorCode(interp, "SWIG", type, (char *)NULL);
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s %s", type, message));
    return TCL_ERROR;
}

// ---- scalar conversions ----

int getLong(Tcl_Obj *obj, long lo, long hi, long *out) {
    long v;
    if (Tcl_GetLongFromObj(nullptr, obj, &v) != TCL_OK) return ERR_TYPE;
    if (v < lo || v > hi) return ERR_OVERFLOW;
    *out = v;
    return OK;
}

int getULong(Tcl_Obj *obj, unsigned long hi, unsigned long *out) {
    long v;
    if (Tcl_GetLongFromObj(nullptr, obj, &v) == TCL_OK) {
        if (v < 0 || (unsigned long)v > hi) return ERR_OVERFLOW;
        *out = (unsigned long)v;
        return OK;
    }
    // Beyond the long range: read the text as an unsigned number (decimal, 0 octal, 0x hex).
    const char *s = Tcl_GetString(obj);
    if (*s == '\0') return ERR_TYPE;
    char *end;
    errno = 0;
    unsigned long long u = std::strtoull(s, &end, 0);
    if (end == s) return ERR_TYPE;
    // The size of the number is judged before any text left over after it; a minus sign
    // negates modulo 2^32, as a 32-bit unsigned reading does.
    const char *sign = s;
    while (*sign == ' ' || (*sign >= '\t' && *sign <= '\r')) ++sign;
    unsigned long long magnitude = *sign == '-' ? 0ULL - u : u;
    if (errno == ERANGE || magnitude > 0xFFFFFFFFULL) return ERR_OVERFLOW;
    if (*end != '\0') return ERR_TYPE;
    unsigned long word = (unsigned long)(uint32_t)u;
    if (word > hi) return ERR_OVERFLOW;
    *out = word;
    return OK;
}

int getDouble(Tcl_Obj *obj, double *out) { return Tcl_GetDoubleFromObj(nullptr, obj, out) == TCL_OK ? OK : ERR_TYPE; }

int getFloat(Tcl_Obj *obj, float *out) {
    double d;
    if (Tcl_GetDoubleFromObj(nullptr, obj, &d) != TCL_OK) return ERR_TYPE;
    if (d < -FLT_MAX || d > FLT_MAX) return ERR_OVERFLOW;
    *out = float(d);
    return OK;
}

int countError(Tcl_Interp *interp, int given, int expected, const char *name, const char *decl) {
    Tcl_Obj *msg = Tcl_NewStringObj(given < expected ? "Wrong number of arguments " : "Wrong # args.", -1);
    Tcl_AppendToObj(msg, ":", 1);
    Tcl_AppendToObj(msg, name, -1);
    Tcl_AppendToObj(msg, " ", 1);
    DeclArg a;
    for (int i = 0; declArg(decl, i, &a); ++i) {
        Tcl_AppendToObj(msg, a.name, a.nameLen);
        Tcl_AppendToObj(msg, " ", 1);
    }
    int position = given < expected ? given + 1 : expected + 1;
    Tcl_AppendPrintfToObj(msg, " argument %d", position);
    Tcl_SetObjResult(interp, msg);
    return TCL_ERROR;
}

int argumentError(Tcl_Interp *interp, int code, const char *name, const char *decl, int argIndex, int paramNumber) {
    DeclArg a{"", 0, "", 0, "", 0};
    declArg(decl, argIndex, &a);
    Tcl_Obj *msg;
    if (code == ERR_VALUE) {
        // Only fixed-array members refuse a null block this way.
        msg = Tcl_ObjPrintf("invalid null reference in variable '%.*s' of type '%.*s'", a.nameLen, a.name, a.typeLen,
                            a.type);
    } else if (code == ERR_RELEASED || code == ERR_NOT_BLOCK || code == ERR_NOT_VECTOR) {
        const char *what = code == ERR_RELEASED    ? "released block"
                           : code == ERR_NOT_BLOCK ? "view of a block"
                                                   : "block not made by new_";
        msg =
            Tcl_ObjPrintf("%s in method '%s', argument %d of type '%.*s'", what, name, paramNumber, a.typeLen, a.type);
        code = ERR_VALUE;
    } else if (code == ERR_NULL_RECORD) {
        msg = Tcl_ObjPrintf("invalid null reference in method '%s', argument %d of type '%.*s'", name, paramNumber,
                            a.typeLen, a.type);
        code = ERR_VALUE;
    } else {
        if (code == ERR_MISMATCH) code = ERR_TYPE;
        msg = Tcl_ObjPrintf("in method '%s', argument %d of type '%.*s'", name, paramNumber, a.typeLen, a.type);
    }
    Tcl_IncrRefCount(msg);
    reportError(interp, code, Tcl_GetString(msg));
    Tcl_DecrRefCount(msg);
    return TCL_ERROR;
}

// ---- pointer handles ----

static const char kHex[] = "0123456789abcdef";

int makeHandle(char *buf, size_t bufSize, void *p, const TypeInfo *type) {
    if (!p) {
        std::snprintf(buf, bufSize, "NULL");
        return 4;
    }
    unsigned char bytes[sizeof(void *)];
    std::memcpy(bytes, &p, sizeof p);
    size_t n = 0;
    buf[n++] = '_';
    for (unsigned char b : bytes) {
        buf[n++] = kHex[b >> 4];
        buf[n++] = kHex[b & 15];
    }
    const char *tag = type ? type->tag : "";
    size_t tl = std::strlen(tag);
    if (n + tl + 1 > bufSize) tl = bufSize - n - 1;
    std::memcpy(buf + n, tag, tl);
    n += tl;
    buf[n] = '\0';
    return int(n);
}

static void cacheHandle(Tcl_Obj *o, void *p, TypeInfo *t);

Tcl_Obj *newHandleObj(void *p, const TypeInfo *type) {
    char buf[128];
    int n = makeHandle(buf, sizeof buf, p, type);
    Tcl_Obj *o = Tcl_NewStringObj(buf, n);
    if (p && type) cacheHandle(o, p, const_cast<TypeInfo *>(type));
    return o;
}

// Digit values of lowercase hex; every other byte maps to 0x10, which no digit reaches.
struct HexTable {
    unsigned char v[256];
    constexpr HexTable() : v() {
        for (int i = 0; i < 256; ++i) v[i] = 0x10;
        for (int i = 0; i < 10; ++i) v['0' + i] = (unsigned char)i;
        for (int i = 0; i < 6; ++i) v['a' + i] = (unsigned char)(10 + i);
    }
};
static constexpr HexTable kHexValue;

// Decodes the digit pairs at s; returns the text after them, or null when malformed. A NUL
// ends the text early and maps to 0x10 like any other non-digit, so nothing past it is read.
static const char *decodeDigits(const char *s, void **out) {
    unsigned char bytes[sizeof(void *)];
    const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
    for (unsigned char &b : bytes) {
        unsigned hi = kHexValue.v[u[0]];
        if (hi > 15) return nullptr;
        unsigned lo = kHexValue.v[u[1]];
        if (lo > 15) return nullptr;
        b = (unsigned char)((hi << 4) | lo);
        u += 2;
    }
    std::memcpy(out, bytes, sizeof bytes);
    return reinterpret_cast<const char *>(u);
}

// Moves an equivalence entry to the head of its list so the most recent tag is compared first.
static void moveToFront(TypeInfo *expected, CastEntry *e) {
    if (e == expected->cast) return;
    e->prev->next = e->next;
    if (e->next) e->next->prev = e->prev;
    e->next = expected->cast;
    e->prev = nullptr;
    expected->cast->prev = e;
    expected->cast = e;
}

// The type of the expected type's equivalence list that carries tag, or null.
static TypeInfo *typeCheck(TypeInfo *expected, const char *tag) {
    for (CastEntry *e = expected->cast; e; e = e->next) {
        if (std::strcmp(e->type->tag, tag) == 0) {
            TypeInfo *t = e->type;
            moveToFront(expected, e);
            return t;
        }
    }
    return nullptr;
}

// The same check for a handle whose registry type is known (tags are unique in the registry).
static bool typeCheckKnown(TypeInfo *expected, TypeInfo *t) {
    for (CastEntry *e = expected->cast; e; e = e->next) {
        if (e->type == t) {
            moveToFront(expected, e);
            return true;
        }
    }
    return false;
}

// A handle value remembers what its text decodes to (address and registry type), so a value
// used again is not decoded again; its text stays as it is. Each library has its own value type,
// and a value cached by the other library is simply read from its text.
static void dupHandleRep(Tcl_Obj *src, Tcl_Obj *dup) {
    dup->internalRep = src->internalRep;
    dup->typePtr = src->typePtr;
}

static void updateHandleString(Tcl_Obj *o) {
    char buf[128];
    int n = makeHandle(buf, sizeof buf, o->internalRep.twoPtrValue.ptr1,
                       static_cast<TypeInfo *>(o->internalRep.twoPtrValue.ptr2));
    o->bytes = Tcl_Alloc(n + 1);
    std::memcpy(o->bytes, buf, n + 1);
    o->length = n;
}

const Tcl_ObjType handleObjType = {"kavlo handle", nullptr, dupHandleRep, updateHandleString, nullptr};
#define kHandleType handleObjType
// Until a package's init looks Tcl's types up, the in-place reads compare against a type that no
// value has: a null pointer there would match every value that holds only its text.
static const Tcl_ObjType notLookedUp = {"kavlo type not looked up", nullptr, nullptr, nullptr, nullptr};
const Tcl_ObjType *intObjType = &notLookedUp;
const Tcl_ObjType *doubleObjType = &notLookedUp;

static void cacheHandle(Tcl_Obj *o, void *p, TypeInfo *t) {
    if (o->typePtr && o->typePtr->freeIntRepProc) o->typePtr->freeIntRepProc(o);
    o->internalRep.twoPtrValue.ptr1 = p;
    o->internalRep.twoPtrValue.ptr2 = t;
    o->typePtr = &kHandleType;
}

int recordDispatch(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
Tcl_Obj *recordHandle(ClientData instance);

static Tcl_Obj *literal(const char *text) {
    Tcl_Obj *o = Tcl_NewStringObj(text, -1);
    Tcl_IncrRefCount(o);
    return o;
}

// ---- the conversion hold ----

namespace {

struct Deferred {
    void (*release)(void *);
    void *p;
};

// Shared by every package of an interpreter through the interpreter's associated data, so the
// layout is the same in each copy of this file.
struct Hold {
    int depth;   // conversions in progress that went through a command name
    int budget;  // command evaluations left to all of them together
    Deferred *waiting;
    int count;
    int capacity;
};

const char kHoldKey[] = "kavlo conversion hold";
// Enough for any chain a script means; a name that resolves through itself runs out of it.
constexpr int kEvaluationBudget = 64;

void flushHold(Hold *h) {
    // A release may run a destructor that holds nothing; take the list before running it.
    while (h->count > 0) {
        Deferred d = h->waiting[--h->count];
        d.release(d.p);
    }
}

void freeHold(ClientData cd, Tcl_Interp *) {
    Hold *h = static_cast<Hold *>(cd);
    flushHold(h);
    ckfree(reinterpret_cast<char *>(h->waiting));
    ckfree(reinterpret_cast<char *>(h));
}

Hold *findHold(Tcl_Interp *interp) {
    return interp ? static_cast<Hold *>(Tcl_GetAssocData(interp, kHoldKey, nullptr)) : nullptr;
}

Hold *takeHold(Tcl_Interp *interp) {
    Hold *h = findHold(interp);
    if (!h) {
        h = reinterpret_cast<Hold *>(ckalloc(sizeof(Hold)));
        *h = Hold{0, 0, nullptr, 0, 0};
        Tcl_SetAssocData(interp, kHoldKey, freeHold, h);
    }
    if (h->depth == 0) h->budget = kEvaluationBudget;
    ++h->depth;
    ++holdsTaken;
    return h;
}

}  // namespace

unsigned holdsTaken = 0;

void holdReleases(Tcl_Interp *interp) { takeHold(interp); }

void dropHolds(Tcl_Interp *interp, unsigned mark) {
    unsigned n = holdsTaken - mark;
    holdsTaken = mark;
    Hold *h = findHold(interp);
    if (!h) return;
    h->depth -= int(n);
    if (h->depth <= 0) {
        h->depth = 0;
        flushHold(h);
    }
}

void releaseWhenFree(Tcl_Interp *interp, void (*release)(void *), void *p) {
    Hold *h = findHold(interp);
    if (!h || h->depth == 0) {
        release(p);
        return;
    }
    // A block released twice during one command (through two of its names) is released once.
    for (int i = 0; i < h->count; ++i)
        if (h->waiting[i].p == p) return;
    if (h->count == h->capacity) {
        int cap = h->capacity ? 2 * h->capacity : 8;
        h->waiting =
            reinterpret_cast<Deferred *>(ckrealloc(reinterpret_cast<char *>(h->waiting), cap * sizeof(Deferred)));
        h->capacity = cap;
    }
    h->waiting[h->count++] = Deferred{release, p};
}

void disown(Tcl_Interp *interp, void *p, bool calleeReleases) {
    ownRemove(p);
    // The C side releases the block from now on, behind the engine's back, and the allocator may
    // hand its memory to a block from C: its size is no longer the engine's to know.
    blockForget(p);
    if (!calleeReleases) return;
    if (Hold *h = findHold(interp)) {
        for (int i = 0; i < h->count; ++i) {
            if (h->waiting[i].p == p) h->waiting[i] = h->waiting[--h->count], --i;
        }
    }
}

int convertPointer(Tcl_Interp *interp, Tcl_Obj *obj, void **out, TypeInfo *expected) {
    if (obj->typePtr == &kHandleType) {
        TypeInfo *t = static_cast<TypeInfo *>(obj->internalRep.twoPtrValue.ptr2);
        if (expected && !typeCheckKnown(expected, t)) return ERR_MISMATCH;
        void *p = obj->internalRep.twoPtrValue.ptr1;
        *out = p;
        return OK;
    }
    const char *c = Tcl_GetString(obj);
    if (*c != '_' && std::strcmp(c, "NULL") == 0) {
        *out = nullptr;
        return OK;
    }
    Tcl_Obj *cur = obj;
    Tcl_IncrRefCount(cur);
    int status = OK;
    Hold *hold = nullptr;
    // A record command may name another command; a short walk ends every cycle, and the budget
    // shared with nested conversions ends a name that converts itself inside its own answer.
    for (int steps = 0; *c != '_'; ++steps) {
        if (steps > 0 && std::strcmp(c, "NULL") == 0) {
            *out = nullptr;
            Tcl_DecrRefCount(cur);
            return OK;
        }
        Tcl_CmdInfo info;
        if (!interp || steps >= 8 || !Tcl_GetCommandInfo(interp, c, &info)) {
            // As when invoking the name fails: an earlier answer does not stay behind.
            if (interp) Tcl_ResetResult(interp);
            status = ERR_MISMATCH;
            break;
        }
        if (!hold) hold = takeHold(interp);
        Tcl_Obj *next;
        if (info.isNativeObjectProc && info.objProc == recordDispatch) {
            next = recordHandle(info.objClientData);
            Tcl_SetObjResult(interp, next);
        } else {
            static Tcl_Obj *cget = literal("cget");
            static Tcl_Obj *thisWord = literal("-this");
            Tcl_Obj *words[3] = {cur, cget, thisWord};
            if (--hold->budget < 0 || Tcl_EvalObjv(interp, 3, words, 0) != TCL_OK) {
                Tcl_ResetResult(interp);
                status = ERR_MISMATCH;
                break;
            }
            next = Tcl_GetObjResult(interp);
        }
        Tcl_IncrRefCount(next);
        Tcl_DecrRefCount(cur);
        cur = next;
        c = Tcl_GetString(cur);
    }
    if (status == OK) {
        void *p;
        const char *tag = decodeDigits(c + 1, &p);
        TypeInfo *t = nullptr;
        if (!tag || (expected && !(t = typeCheck(expected, tag)))) {
            status = ERR_MISMATCH;
        } else {
            if (t && cur == obj) cacheHandle(obj, p, t);
            *out = p;
        }
    }
    Tcl_DecrRefCount(cur);
    return status;
}

Tcl_Obj *newPointerResult(Tcl_Interp *interp, void *p, TypeInfo *type) {
    Tcl_Obj *h = newHandleObj(p, type);
    if (type && type->record && interp) {
        Tcl_CmdInfo info;
        const char *name = Tcl_GetString(h);
        if (!Tcl_GetCommandInfo(interp, name, &info)) createRecordCommand(interp, name, h, p, type->record, false);
    }
    return h;
}

// ---- ownership table ----

static Tcl_HashTable *ownTable() {
    static Tcl_HashTable table;
    static bool ready = false;
    if (!ready) {
        Tcl_InitHashTable(&table, TCL_ONE_WORD_KEYS);
        ready = true;
    }
    return &table;
}

unsigned long ownAcquire(void *p) {
    static unsigned long lastGeneration = 0;
    int isNew;
    Tcl_HashEntry *e = Tcl_CreateHashEntry(ownTable(), (const char *)p, &isNew);
    if (isNew) Tcl_SetHashValue(e, (ClientData)(uintptr_t)++lastGeneration);
    return (unsigned long)(uintptr_t)Tcl_GetHashValue(e);
}

void ownAdd(void *p) { ownAcquire(p); }

unsigned long ownGeneration(void *p) {
    Tcl_HashEntry *e = Tcl_FindHashEntry(ownTable(), (const char *)p);
    return e ? (unsigned long)(uintptr_t)Tcl_GetHashValue(e) : 0;
}

bool ownRemove(void *p) {
    Tcl_HashEntry *e = Tcl_FindHashEntry(ownTable(), (const char *)p);
    if (!e) return false;
    Tcl_DeleteHashEntry(e);
    return true;
}

bool ownHas(void *p) { return Tcl_FindHashEntry(ownTable(), (const char *)p) != nullptr; }

// ---- the registry ----

static const char kAnchor[] = "swig_runtime_data_type_pointer2";

static TypeInfo *findInModule(Module *m, const char *tag) {
    size_t lo = 0, hi = m->size;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int c = std::strcmp(tag, m->types[mid]->tag);
        if (c == 0) return m->types[mid];
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

// Searches the ring from the module after `self` until back at it.
static TypeInfo *findInRing(Module *self, const char *tag) {
    for (Module *m = self->next; m && m != self; m = m->next) {
        if (TypeInfo *t = findInModule(m, tag)) return t;
    }
    return nullptr;
}

static bool castListHas(TypeInfo *t, const char *tag) {
    for (CastEntry *e = t->cast; e; e = e->next)
        if (std::strcmp(e->type->tag, tag) == 0) return true;
    return false;
}

// Every module that joins registers a value type named after its address; the type table is
// the process's own, so a registry variable is trusted only when it names a module found there.
// Anything else (a value a script wrote) is ignored and a fresh registry is started.
static const char kModuleTypePrefix[] = "kavlo type module ";

static void moduleTypeName(char *buf, size_t size, const char *digits) {
    std::snprintf(buf, size, "%s%.*s", kModuleTypePrefix, kHandleDigits, digits);
}

void joinRegistry(Tcl_Interp *interp, Module *module) {
    Module *head = nullptr;
    const char *v = Tcl_GetVar2(interp, kAnchor, nullptr, TCL_GLOBAL_ONLY);
    if (v) {
        void *p;
        const char *rest = decodeDigits(v, &p);
        char name[sizeof kModuleTypePrefix + kHandleDigits];
        if (rest && *rest == '\0') {
            moduleTypeName(name, sizeof name, v);
            if (Tcl_GetObjType(name)) head = static_cast<Module *>(p);
        }
    }
    static char ownName[sizeof kModuleTypePrefix + kHandleDigits];
    static Tcl_ObjType ownType = {ownName, nullptr, nullptr, nullptr, nullptr};
    char digits[kHandleDigits + 8];
    makeHandle(digits, sizeof digits, module, nullptr);
    moduleTypeName(ownName, sizeof ownName, digits + 1);
    Tcl_RegisterObjType(&ownType);
    if (head) {
        module->next = head->next;
        head->next = module;
    } else {
        module->next = module;
        Tcl_SetVar2(interp, kAnchor, nullptr, digits + 1, 0);
    }
    for (size_t i = 0; i < module->size; ++i) {
        TypeInfo *own = module->typeInitial[i];
        TypeInfo *used = own;
        if (TypeInfo *found = findInRing(module, own->tag)) {
            used = found;
            if (own->record) found->record = own->record;
        }
        if (CastEntry *entry = module->castInitial[i]) {
            bool drop = false;
            if (TypeInfo *found = findInRing(module, entry->type->tag)) {
                if (used == own)
                    entry->type = found;
                else if (castListHas(used, entry->type->tag))
                    drop = true;
            }
            if (!drop) {
                entry->prev = nullptr;
                entry->next = used->cast;
                if (used->cast) used->cast->prev = entry;
                used->cast = entry;
            }
        }
        module->types[i] = used;
        *module->slots[i] = used;
    }
}

static void passRecordClass(TypeInfo *t, RecordClass *cls, int depth) {
    for (CastEntry *e = t->cast; e; e = e->next) {
        if (!e->converter && !e->type->record && depth < 16) {
            e->type->record = cls;
            passRecordClass(e->type, cls, depth + 1);
        }
    }
}

void propagateRecordClasses(Module *module) {
    for (size_t i = 0; i < module->size; ++i) {
        TypeInfo *t = module->types[i];
        if (t->record) passRecordClass(t, t->record, 0);
    }
}

// ---- package entry ----

int loadPackage(Tcl_Interp *interp, Package *pkg) {
    if (!interp) return TCL_ERROR;
    if (!Tcl_InitStubs(interp, "8.1", 0)) return TCL_ERROR;
    Tcl_PkgProvide(interp, pkg->name, KAVLO_VERSION);
    if (!pkg->joined) {
        if (const Tcl_ObjType *t = Tcl_GetObjType("int")) intObjType = t;
        if (const Tcl_ObjType *t = Tcl_GetObjType("double")) doubleObjType = t;
        joinRegistry(interp, pkg->module);
        propagateRecordClasses(pkg->module);
        pkg->joined = true;
    }
    for (const Command *c = pkg->commands; c->name; ++c)
        Tcl_CreateObjCommand(interp, c->name, c->proc, c->clientData, nullptr);
    return TCL_OK;
}

int initPackage(Tcl_Interp *interp, Package *pkg) {
    if (loadPackage(interp, pkg) != TCL_OK) return TCL_ERROR;
    // Without Tk (no display, a plain tclsh) the package goes on: its commands that call Tk
    // refuse when called (kbTk.h), every other command works.
    if (!Tk_InitStubs(interp, "8.4", 0)) Tcl_ResetResult(interp);
    return TCL_OK;
}

int refuseSafeInterp(Tcl_Interp *interp, const char *pkgName) {
    if (!interp) return TCL_ERROR;
    if (!Tcl_InitStubs(interp, "8.1", 0)) return TCL_ERROR;
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("package %s cannot be loaded into a safe interpreter: its "
                                           "commands read and write memory at addresses that scripts name",
                                           pkgName));
    return TCL_ERROR;
}

}  // namespace kb

namespace kb {

// ---- the sizes of blocks ----

// Until the table is found no hint holds: the hint's generation 0 never equals this count.
static const unsigned long noTable = ~0UL;
BlockHint blockHint = {0, 0, 0};
const unsigned long *blockGeneration = &noTable;

namespace {

// A block's start is kept with its top bit flipped: the order stays that of the addresses, and the
// table does not hold the blocks' addresses, so a leak checker still sees a forgotten vector.
struct Block {
    uintptr_t start;  // the address ^ kHide
    size_t bytes;
    bool released;
    bool vector;
};
constexpr uintptr_t kHide = kBlockHide;

// The table rides on a value type of Tcl's type table, registered by the first library; the
// others find it by name. The layout is the same in every copy of this file.
struct BlockTable {
    Tcl_ObjType type;
    Block *blocks;  // sorted by start, not overlapping
    size_t count;
    size_t capacity;
    unsigned long generation;  // counts the changes, so that a copy's last look-up knows it still holds
};

const char kBlockTableName[] = "kavlo block sizes";
BlockTable ownBlockTable = {{kBlockTableName, nullptr, nullptr, nullptr, nullptr}, nullptr, 0, 0, 1};
BlockTable *blockTable = nullptr;

BlockTable *blocksTable() {
    if (!blockTable) {
        const Tcl_ObjType *t = Tcl_GetObjType(kBlockTableName);
        if (!t) {
            Tcl_RegisterObjType(&ownBlockTable.type);
            t = &ownBlockTable.type;
        }
        blockTable = reinterpret_cast<BlockTable *>(const_cast<Tcl_ObjType *>(t));
        blockGeneration = &blockTable->generation;
    }
    return blockTable;
}

// The index of the first block that starts after a.
size_t blockAfter(const BlockTable *t, uintptr_t a) {
    size_t lo = 0, hi = t->count;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (t->blocks[mid].start <= a)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The block that holds a, or null; the address just past a block's end is its (empty) rest, as
// a view made at the end of a vector is.
Block *blockAt(const BlockTable *t, uintptr_t a) {
    size_t i = blockAfter(t, a);
    if (i == 0) return nullptr;
    Block *b = &t->blocks[i - 1];
    if (a - b->start <= b->bytes) return b;
    return nullptr;
}

// The block that holds the hidden address a, copied, or false for none.
bool findBlock(uintptr_t a, Block *out) {
    BlockTable *t = blockTable ? blockTable : blocksTable();
    if (blockHint.generation == t->generation && a - blockHint.start <= blockHint.bytes) {
        *out = Block{blockHint.start, blockHint.bytes, false, false};
        return true;
    }
    if (t->count == 0) return false;
    const Block *b = blockAt(t, a);
    if (!b) return false;
    if (!b->released) blockHint = BlockHint{b->start, b->bytes, t->generation};
    *out = *b;
    return true;
}

}  // namespace

void blockAdd(const void *p, size_t bytes, bool vector) {
    if (!p) return;
    BlockTable *t = blocksTable();
    ++t->generation;
    uintptr_t a = reinterpret_cast<uintptr_t>(p) ^ kHide;
    uintptr_t end = a + (bytes ? bytes : 1);
    // Entries the new block overlaps were released behind the table's back (or are tombstones).
    size_t first = blockAfter(t, a);
    if (first > 0 && t->blocks[first - 1].start + (t->blocks[first - 1].bytes ? t->blocks[first - 1].bytes : 1) > a)
        --first;
    size_t last = first;
    while (last < t->count && t->blocks[last].start < end) ++last;
    if (last > first) {
        std::memmove(t->blocks + first, t->blocks + last, (t->count - last) * sizeof(Block));
        t->count -= last - first;
    }
    if (t->count == t->capacity) {
        size_t cap = t->capacity ? 2 * t->capacity : 64;
        Block *grown = static_cast<Block *>(std::realloc(t->blocks, cap * sizeof(Block)));
        // Without room the block stays unknown, which is how a block from C is treated.
        if (!grown) return;
        t->blocks = grown;
        t->capacity = cap;
    }
    std::memmove(t->blocks + first + 1, t->blocks + first, (t->count - first) * sizeof(Block));
    t->blocks[first] = Block{a, bytes, false, vector};
    ++t->count;
}

void blockForget(const void *p) {
    BlockTable *t = blocksTable();
    uintptr_t a = reinterpret_cast<uintptr_t>(p) ^ kHide;
    size_t i = blockAfter(t, a);
    if (i == 0 || t->blocks[i - 1].start != a) return;
    ++t->generation;
    std::memmove(t->blocks + i - 1, t->blocks + i, (t->count - i) * sizeof(Block));
    --t->count;
}

void blockMarkReleased(const void *p) {
    BlockTable *t = blocksTable();
    uintptr_t a = reinterpret_cast<uintptr_t>(p) ^ kHide;
    size_t i = blockAfter(t, a);
    if (i > 0 && t->blocks[i - 1].start == a) {
        ++t->generation;
        t->blocks[i - 1].released = true;
    }
}

long blockBytes(const void *p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p) ^ kHide;
    Block b;
    if (!findBlock(a, &b)) return kBlockUnknown;
    if (b.released) return kBlockReleased;
    return long(b.bytes - (a - b.start));
}

int blockCheck(const void *p, long offset, size_t bytes) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p) ^ kHide;
    Block b;
    if (!findBlock(a, &b)) return OK;
    if (b.released) return ERR_RELEASED;
    // The element's place from the block's start; a view may look back before its own address.
    long from = long(a - b.start) + offset;
    if (from < 0 || size_t(from) > b.bytes || bytes > b.bytes - size_t(from)) return ERR_INDEX;
    return OK;
}

int blockReleasable(const void *p) {
    BlockTable *t = blocksTable();
    const Block *b = p ? blockAt(t, reinterpret_cast<uintptr_t>(p) ^ kHide) : nullptr;
    if (!b) return OK;
    if (b->released) return ERR_RELEASED;
    if (b->start != (reinterpret_cast<uintptr_t>(p) ^ kHide)) return ERR_NOT_BLOCK;
    return b->vector ? OK : ERR_NOT_VECTOR;
}

namespace {

// Released blocks held back from the allocator, oldest first: while a block waits here no other
// allocation can take its memory, so its entry in the table can only be met through a handle of
// the released block. The bounds keep the memory held to what a script's ordinary work releases.
constexpr int kHeldBlocks = 256;
constexpr size_t kHeldBytes = size_t(16) << 20;
struct Held {
    void *p;
    size_t bytes;
};
Held held[kHeldBlocks];
int heldFirst = 0, heldCount = 0;
size_t heldBytes = 0;

void freeOldestHeld() {
    Held &h = held[heldFirst];
    blockForget(h.p);
    std::free(h.p);
    heldBytes -= h.bytes;
    heldFirst = (heldFirst + 1) % kHeldBlocks;
    --heldCount;
}

}  // namespace

void freeBlock(void *p) {
    if (!p) return;
    BlockTable *t = blocksTable();
    uintptr_t a = reinterpret_cast<uintptr_t>(p) ^ kHide;
    size_t i = blockAfter(t, a);
    Block *b = i > 0 && t->blocks[i - 1].start == a ? &t->blocks[i - 1] : nullptr;
    if (!b) {
        // An address of no known block is a block from C (an image reader's pixels); one inside
        // a block is no block of its own.
        if (!blockAt(t, a)) std::free(p);
        return;
    }
    if (b->released || !b->vector) return;
    size_t bytes = b->bytes;
    if (bytes > kHeldBytes) {
        blockForget(p);
        std::free(p);
        return;
    }
    ++t->generation;
    b->released = true;
    while (heldCount == kHeldBlocks || heldBytes + bytes > kHeldBytes) freeOldestHeld();
    held[(heldFirst + heldCount) % kHeldBlocks] = Held{p, bytes};
    ++heldCount;
    heldBytes += bytes;
}

}  // namespace kb
