// The binding runtime shared by the script packages: status codes and error reports, the
// count check, pointer handles, the process-wide type registry, record object commands and
// package entry. It is compiled once and linked into each script package (kavloutil,
// kavlodemoutil, kavlogl, kavloimport), each holding a copy of its own; the copies meet only
// through the registry anchor variable, so the layouts below must never differ between them.
#pragma once

#include <tcl.h>
#include <cstddef>
#include <cstdint>

namespace kb {

// Status codes of the conversions; each names an error type in reports.
enum Status {
    OK = 0,
    // A handle or value of another type than the one expected: an argument's report calls it a
    // TypeError.
    ERR_MISMATCH = -1,
    ERR_IO = -2,
    ERR_RUNTIME = -3,
    ERR_INDEX = -4,
    ERR_TYPE = -5,
    ERR_ZERODIV = -6,
    ERR_OVERFLOW = -7,
    ERR_SYNTAX = -8,
    ERR_VALUE = -9,
    ERR_SYSTEM = -10,
    ERR_ATTRIBUTE = -11,
    ERR_MEMORY = -12,
    // A record argument that must not be null; reported as a ValueError.
    ERR_NULL_RECORD = -100,
    // A vector argument inside a block that was released; reported as a ValueError.
    ERR_RELEASED = -101,
    // A release through a view into a block rather than the block itself; reported as a ValueError.
    ERR_NOT_BLOCK = -102,
    // A release as a vector of a block that is not one (a mapped buffer); reported as a ValueError.
    ERR_NOT_VECTOR = -103,
};

const char *errorTypeName(int code);

struct TypeInfo;
struct RecordClass;

// One entry of a type's equivalence list: handles of `type` are accepted where the owner
// type is expected. No entry of this system converts addresses, so `converter` stays null.
struct CastEntry {
    TypeInfo *type;
    void *(*converter)(void *);
    CastEntry *next;
    CastEntry *prev;
};

struct TypeInfo {
    const char *tag;      // "_p_float"
    const char *names;    // readable spellings, '|'-separated
    CastEntry *cast;      // equivalence list head
    RecordClass *record;  // set when handles of this type stand for records
};

// A package's types, sorted by tag in byte order; the modules of the process form a ring.
struct Module {
    TypeInfo **types;  // after the join: the type each slot uses
    size_t size;
    Module *next;
    TypeInfo **typeInitial;   // the package's own type records
    CastEntry **castInitial;  // initial equivalence entry per type
    TypeInfo ***slots;        // this library's slot per type, bound by the join
};

// Registry join and record-class propagation, once per process and package; afterwards each
// slot holds the registry type that this package uses for the slot's tag.
void joinRegistry(Tcl_Interp *interp, Module *module);
void propagateRecordClasses(Module *module);

// Handles: '_' + one lowercase hex pair per pointer byte in memory order + tag; null is "NULL".
constexpr int kHandleDigits = 2 * sizeof(void *);
// Writes the handle of p into buf (room for 1 + kHandleDigits + strlen(tag) + 1); returns its length.
int makeHandle(char *buf, size_t bufSize, void *p, const TypeInfo *type);
Tcl_Obj *newHandleObj(void *p, const TypeInfo *type);

// The value types the wrappers read in place: a handle that remembers its address and registry
// type, and Tcl's own integer and double values (looked up by the library's first loadPackage;
// until then they name a type no value has, so every value takes the general path).
extern const Tcl_ObjType handleObjType;
extern const Tcl_ObjType *intObjType;
extern const Tcl_ObjType *doubleObjType;

// Pointer conversion: expected null accepts any well-formed handle.
int convertPointer(Tcl_Interp *interp, Tcl_Obj *obj, void **out, TypeInfo *expected);

// A pointer result: the handle object, creating a not-owning record object command for
// record types when none of that name exists.
Tcl_Obj *newPointerResult(Tcl_Interp *interp, void *p, TypeInfo *type);

// ---- declarations of commands: "name:type, !name:type, ..." ----
//
// The one parser of the declaration grammar: the wrappers read counts and marks from it at compile
// time, the failure paths the names and types of their messages at run time.

struct DeclArg {
    const char *marks;  // the marks before the name: '!', '~' or '?'
    int markLen;
    const char *name;
    int nameLen;
    const char *type;
    int typeLen;
};

// Finds argument i of a declaration; false when there is none.
constexpr bool declArg(const char *decl, int i, DeclArg *out) {
    const char *p = decl;
    for (int k = 0;; ++k) {
        while (*p == ' ') ++p;
        if (*p == '\0') return false;
        const char *end = p;
        while (*end && *end != ',') ++end;
        if (k == i) {
            const char *q = p;
            while (*q == '!' || *q == '~' || *q == '?') ++q;
            const char *colon = q;
            while (colon < end && *colon != ':') ++colon;
            out->marks = p;
            out->markLen = int(q - p);
            out->name = q;
            out->nameLen = int(colon - q);
            const char *t = colon < end ? colon + 1 : end;
            while (t < end && *t == ' ') ++t;
            const char *te = end;
            while (te > t && te[-1] == ' ') --te;
            out->type = t;
            out->typeLen = int(te - t);
            return true;
        }
        if (*end == '\0') return false;
        p = end + 1;
    }
}

constexpr int declCount(const char *decl) {
    DeclArg a{};
    int n = 0;
    while (declArg(decl, n, &a)) ++n;
    return n;
}

// Whether argument i of a declaration carries the mark before its name.
constexpr bool declMark(const char *decl, int i, char mark) {
    DeclArg a{};
    if (!declArg(decl, i, &a)) return false;
    for (int k = 0; k < a.markLen; ++k)
        if (a.marks[k] == mark) return true;
    return false;
}

// Error report: result "<Type> <message>", errorCode {SWIG <Type>}.
int reportError(Tcl_Interp *interp, int code, const char *message);

// The wrappers' failure paths; they compose the texts from the command's declaration.
int countError(Tcl_Interp *interp, int given, int expected, const char *name, const char *decl);
int argumentError(Tcl_Interp *interp, int code, const char *name, const char *decl, int argIndex, int paramNumber);

// Ownership table of record addresses. Each entry carries a generation: a record command that
// owns a record remembers the generation it acquired, so a command left over from an earlier
// record at the same address never releases the record that lives there now.
void ownAdd(void *p);
bool ownRemove(void *p);
bool ownHas(void *p);
// Enters p (keeping an entry that exists) and returns its generation, never 0.
unsigned long ownAcquire(void *p);
// The generation of p's entry, 0 when p is not owned.
unsigned long ownGeneration(void *p);
// Giving up ownership, the one mechanism for both ways a wrapper takes a block over. A record
// member that now holds p (a Disown parameter): p leaves the ownership table, and a release that
// a script requested during the same command still takes effect, since the member never releases
// what it holds. A function that releases p itself (a '~' argument): the waiting release is
// cancelled too, so that p is released once.
void disown(Tcl_Interp *interp, void *p, bool calleeReleases);

// Conversions that run scripts (a command name standing for a handle) hold the command: a
// record release requested meanwhile waits until the command returns, and the scripts of all
// nested conversions share one budget, so a name that resolves through itself ends in bounded
// time. The hold is kept per interpreter and seen by every package built on this engine.
// holdsTaken counts the holds this library's conversions took; a wrapper that sees it change
// drops them when it is done.
// Whoever calls convertPointer outside a wrapper drops the holds it took the same way.
extern unsigned holdsTaken;
void holdReleases(Tcl_Interp *interp);
void dropHolds(Tcl_Interp *interp, unsigned mark);
// Releases p with release now, or when the command being converted returns.
void releaseWhenFree(Tcl_Interp *interp, void (*release)(void *), void *p);

// Record classes and object commands.
struct Attribute {
    const char *name;  // "-numvertices"
    Tcl_ObjCmdProc *getter;
    Tcl_ObjCmdProc *setter;
};

struct RecordClass {
    const char *name;
    TypeInfo **type;              // the type slot of the record's tag
    Tcl_ObjCmdProc *constructor;  // the new_<Rec> wrapper
    void (*destructor)(void *);
    const Attribute *attributes;  // terminated by an entry with a null name
};

int recordConstructorCommand(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
// Creates a record object command `name` for p; owned records enter the ownership table.
void createRecordCommand(Tcl_Interp *interp, const char *name, Tcl_Obj *handle, void *p, RecordClass *cls, bool owned);

// Command table entry.
struct Command {
    const char *name;
    Tcl_ObjCmdProc *proc;
    ClientData clientData;
};

struct Package {
    const char *name;
    Module *module;
    const Command *commands;  // terminated by an entry with a null name
    bool joined;
};

// Package entry: stubs, provide, once per library the registry join and the look-up of the value
// types read in place, then the commands. Every package built on the engine enters through it.
int loadPackage(Tcl_Interp *interp, Package *pkg);
// loadPackage, then Tk's stubs, for the packages whose functions call Tk; without Tk the package
// still loads.
int initPackage(Tcl_Interp *interp, Package *pkg);
// A safe interpreter must not get commands that read and write memory at script-named addresses.
int refuseSafeInterp(Tcl_Interp *interp, const char *pkgName);

// ---- the sizes of blocks ----
//
// Every block the engine makes (a typed vector, a mapped buffer) is entered with its size, so that
// a call given any address inside it (the vector, a view made with _ind or _convert) knows how
// many bytes lie between that address and the block's end. The table is one per process: the
// first library that needs it registers it with Tcl's type table, where the others find it.
// A block that was entered as released (a buffer unmapped, a vector deleted) stays known as such
// until a new block takes its place, so that its handle is refused instead of trusted.
constexpr long kBlockUnknown = -1;
constexpr long kBlockReleased = -2;
// A vector's block is the engine's own, released through freeBlock; other blocks (a mapped
// buffer's memory) belong to whoever made them.
void blockAdd(const void *p, size_t bytes, bool vector = false);
void blockForget(const void *p);
void blockMarkReleased(const void *p);
// Bytes from p to the end of its block; kBlockUnknown for an address of no known block,
// kBlockReleased for one inside a released block.
long blockBytes(const void *p);
// Whether the bytes at p + offset lie inside the block that holds p: OK, also for an address of
// no known block, which is trusted; ERR_INDEX when they leave the block, ERR_RELEASED when the
// block was released.
int blockCheck(const void *p, long offset, size_t bytes);
// The live block the last look-up of this library found, kept while the table's change count
// stays the same: a script reads and writes one vector many times in a row, and the element
// commands then check an index with a few instructions, inline.
struct BlockHint {
    uintptr_t start;  // hidden as in the table
    size_t bytes;
    unsigned long generation;
};
extern BlockHint blockHint;
extern const unsigned long *blockGeneration;
constexpr uintptr_t kBlockHide = uintptr_t(1) << (sizeof(uintptr_t) * 8 - 1);
inline int elementCheck(const void *p, long offset, size_t bytes) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p) ^ kBlockHide;
    if (blockHint.generation == *blockGeneration && a - blockHint.start <= blockHint.bytes) {
        long from = long(a - blockHint.start) + offset;
        return from >= 0 && size_t(from) <= blockHint.bytes && bytes <= blockHint.bytes - size_t(from) ? OK : ERR_INDEX;
    }
    return blockCheck(p, offset, bytes);
}
// Whether p may be released as a vector: OK for the start of a live vector's block or an address
// of no known block, ERR_RELEASED for a block released already, ERR_NOT_BLOCK for an address
// inside a block, ERR_NOT_VECTOR for a block that is not a vector's.
int blockReleasable(const void *p);
// The release of every block blockAdd entered. The block stays allocated and known as released
// for a while, so that a handle used after its release is refused rather than read into memory
// given to someone else; the oldest released blocks are freed and forgotten as others arrive.
void freeBlock(void *p);

}  // namespace kb
