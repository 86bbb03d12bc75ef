// Argument and state combinations that OpenGL defines (as errors or as valid calls) and that the
// Mesa driver does not survive: each test says whether the call is to be refused before it
// reaches the driver. They ask the GL only for the state that the combination depends on, so a
// call that is not near one costs a comparison or two.
#include "kglRuntime.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace kgl {

// Whether a list was being compiled after the last glNewList or glEndList that the GL answered
// a query after. Between glBegin and glEnd the GL answers none (the query only leaves the
// GL_INVALID_OPERATION that the command it guards gives there as well), and the record stands.
// The GL is asked even where a glBegin was made: one that the GL refused (an unknown mode) leaves
// the commands outside.
static bool listRecord = false;

// kavlogl's record of glBegin may stand where the GL is not between glBegin and glEnd (a glBegin
// compiled into a list, or one that the GL refused): a query with a value it cannot give tells.
// Where the GL is between them the query is an error, so it is asked only around commands that
// are errors there themselves.
constexpr GLint kNoAnswer = -2147483647 - 1;
static bool answers(GLenum pname, GLint &v) {
    v = kNoAnswer;
    glGetIntegerv(pname, &v);
    return v != kNoAnswer;
}

// The list being compiled, or -1 where the GL answers no query.
static GLint listIndex() {
    GLint v;
    return answers(GL_LIST_INDEX, v) ? v : -1;
}

void listChanged() {
    Context *c = context();
    if (!c || c->core) return;
    // Between glBegin and glEnd glNewList and glEndList are the GL's errors already, so the query
    // costs nothing there; an answer shows that a list run has ended the primitive the wrappers
    // saw begin.
    GLint v = listIndex();
    if (v < 0) return;
    if (inBegin && !listInPrimitive()) inBegin = false;
    listRecord = v != 0;
    // a glNewList inside another, which the GL refuses, leaves the list compiled as it was
    if (listRecord && listCompiled(v)) return;
    listLayoutChanged(listRecord);
    if (listRecord) listDefined(GLuint(v));
}

bool compilingList() {
    Context *c = context();
    if (!c || c->core) return false;
    GLint v = listIndex();
    return v < 0 ? listRecord : v != 0;
}

bool compressedFromBufferInList(const Data &data) {
    return data.kind == Data::OFFSET && pixelBufferBound(false) && compilingList();
}

// The answer of a texture about one of its levels; none where the GL refuses the query, which
// leaves the output alone.
static GLint levelAnswer(GLuint texture, GLint level, GLenum pname, GLint none) {
    using GetLevel = void(KGL_APIENTRY *)(GLuint, GLint, GLenum, GLint *);
    static GetLevel getLevel = proc<GetLevel>("glGetTextureLevelParameteriv");
    GLint v = none;
    getLevel(texture, level, pname, &v);
    return v;
}

bool levelPastSingle(GLuint texture, GLint level) {
    if (level == 0 || version() < 45) return false;
    // A texture's target is learned from the GL at the call, wherever the name was made (a
    // binding restored by glPopAttrib, a list, another context of the share group): the query
    // of level 1 is refused with GL_INVALID_VALUE exactly for the targets of one level, and
    // answers every other texture without an error.
    if (levelAnswer(texture, 1, GL_TEXTURE_WIDTH, -1) >= 0) return false;
    // The refused query set the error that the invalidation itself sets on such a texture
    // (only where no earlier error stands): a script that reads glGetError finds what the GL
    // would have left. Under kavlogl::check the refusal reports it instead, so that the next
    // command is not blamed.
    if (checking && !inBegin) glGetError();
    return true;
}

// Whether a texture may be a buffer texture, from its answers about level 0, which every texture
// gives without an error: a buffer texture names its buffer or, with none, has no width and the
// sized format of its texels, where a texture without an image there answers GL_RGBA. A texture
// with an empty image of another format passes for one too.
static bool bufferTexture(GLuint texture) {
    if (levelAnswer(texture, 0, GL_TEXTURE_BUFFER_DATA_STORE_BINDING, 0) != 0) return true;
    return levelAnswer(texture, 0, GL_TEXTURE_WIDTH, 0) == 0 &&
           levelAnswer(texture, 0, GL_TEXTURE_INTERNAL_FORMAT, GL_RGBA) != GL_RGBA;
}

bool levelPastStorage(GLuint texture, GLint level) {
    if (version() < 45) return false;
    // A buffer texture has no storage of its own, and asking for it would be the GL's error.
    // Past level 0 the texture has many levels (levelPastSingle refused the others first); at
    // level 0 one taken for a buffer texture by mistake is mutable, and level 0 is never past
    // the maximum level of a mutable texture.
    if (level == 0 && bufferTexture(texture)) return false;
    using GetParam = void(KGL_APIENTRY *)(GLuint, GLenum, GLint *);
    static GetParam getParam = proc<GetParam>("glGetTextureParameteriv");
    // The driver takes the image of a level past the texture's maximum level (which immutable
    // storage of no levels leaves at -1).
    GLint immutable = 0, levels = 0, maxLevel = 1000;
    getParam(texture, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    if (level > maxLevel) return true;
    getParam(texture, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    if (!immutable) return false;
    getParam(texture, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
    return level >= levels;
}

bool levelPastInt(GLenum pname, double v) {
    if (pname != GL_TEXTURE_BASE_LEVEL && pname != GL_TEXTURE_MAX_LEVEL) return false;
    return !(v >= -2147483648.0 && v <= 2147483647.0);
}

bool renderModeWithoutBuffer(GLenum mode) {
    if (mode != GL_FEEDBACK && mode != GL_SELECT) return false;
    void *buffer = nullptr;
    glGetPointerv(mode == GL_FEEDBACK ? GL_FEEDBACK_BUFFER_POINTER : GL_SELECTION_BUFFER_POINTER, &buffer);
    return buffer == nullptr;
}

// Whether a copy into a texture of this internal format reads the color buffer that the read
// buffer chooses: a depth or stencil image is copied from the depth and stencil buffers.
static bool colorCopy(GLenum internalformat) {
    switch (internalformat) {
        case GL_DEPTH_COMPONENT:
        case GL_DEPTH_COMPONENT16:
        case GL_DEPTH_COMPONENT24:
        case GL_DEPTH_COMPONENT32:
        case GL_DEPTH_COMPONENT32F:
        case GL_DEPTH_STENCIL:
        case GL_DEPTH24_STENCIL8:
        case GL_DEPTH32F_STENCIL8:
        case GL_STENCIL_INDEX:
        case GL_STENCIL_INDEX1:
        case GL_STENCIL_INDEX4:
        case GL_STENCIL_INDEX8:
        case GL_STENCIL_INDEX16: return false;
        default: return true;
    }
}

// Between glBegin and glEnd the GL answers no query (and refuses the copy): not GL_NONE there.
static bool readBufferNone() {
    GLint v;
    return answers(GL_READ_BUFFER, v) && v == GL_NONE;
}

bool copyWithoutReadBuffer(GLenum internalformat) {
    if (!colorCopy(internalformat)) return false;
    // A list compiled without being run only records the copy (see listCopied).
    if (compilingList() && integer(GL_LIST_MODE) == GL_COMPILE) return false;
    // Between glBegin and glEnd the GL refuses the copy and answers no query (the read buffer
    // stays unknown); it is asked even after a glBegin the wrappers saw, which a list run may
    // have ended.
    return readBufferNone();
}

bool stippleSkipsPartOfByte() { return integer(GL_UNPACK_SKIP_PIXELS) % 8 != 0; }

bool subroutineCountShort(GLenum shadertype, GLsizei count) {
    switch (shadertype) {
        case GL_VERTEX_SHADER:
        case GL_FRAGMENT_SHADER:
        case GL_GEOMETRY_SHADER:
        case GL_TESS_CONTROL_SHADER:
        case GL_TESS_EVALUATION_SHADER:
        case GL_COMPUTE_SHADER: break;
        default: return false;  // the GL refuses the stage before it reads
    }
    // The driver sets every active subroutine uniform location of the stage's program, whatever
    // the count: the program in use, or the pipeline's program of the stage.
    GLint program = integer(GL_CURRENT_PROGRAM);
    if (!program && version() >= 41) {
        using GetPipeline = void(KGL_APIENTRY *)(GLuint, GLenum, GLint *);
        static GetPipeline getPipeline = proc<GetPipeline>("glGetProgramPipelineiv");
        GLint pipeline = integer(GL_PROGRAM_PIPELINE_BINDING);
        if (pipeline) getPipeline(GLuint(pipeline), shadertype, &program);
    }
    if (!program) return false;
    using GetStage = void(KGL_APIENTRY *)(GLuint, GLenum, GLenum, GLint *);
    static GetStage getStage = proc<GetStage>("glGetProgramStageiv");
    GLint locations = 0;
    getStage(GLuint(program), shadertype, GL_ACTIVE_SUBROUTINE_UNIFORM_LOCATIONS, &locations);
    return count < locations;
}

bool subroutinesShortInList(GLsizei count, long have) {
    if (count <= 0 || have == kb::kBlockUnknown || !compilingList()) return false;
    return have == kb::kBlockReleased || have < 16L * count;
}

// ---- vertices saved into a display list ----
// While a list is compiled the driver saves the vertices of its primitives in a store whose
// layout holds every attribute given since the store was last written into the list (by a
// command that is not a vertex or an attribute, glCallList among them). An attribute that widens
// the layout (given for the first time, with more components, or with another type) after the
// vertices of a primitive that is not finished makes the driver carry those vertices over into
// the wider layout from a block sized for the narrower one: it reads past the block there, at
// the next widening, when the list is written or at glEndList, and can crash. Points are never
// carried over, nor the separate lines, triangles, quads and adjacency primitives once complete.

bool savingList = false;

namespace {
enum : int { kLayoutSlots = 43, kPosition = 0, kGeneric0 = 15, kMaterial0 = 31 };
void *listOwner = nullptr;                // the context that compiles the list
GLuint listName = 0;                      // and the list's name
unsigned char layoutUnits[kLayoutSlots];  // 32-bit components of each attribute in the layout
unsigned char layoutType[kLayoutSlots];   // 0 while the attribute is not in it
bool listInBegin = false;                 // a primitive of the list is open
bool listCalledAny = false;               // the list has called a list
bool listExecutes = false;                // compiled with GL_COMPILE_AND_EXECUTE
bool listEvaluated = false;               // an evaluator was compiled between glBegin and glEnd
GLenum listMode = 0;
long listVertices = 0;          // the vertices saved since its glBegin or the last evaluator
bool listArrayElement = false;  // glArrayElement gave some (as many as the enabled arrays make)

void layoutReset() {
    std::memset(layoutUnits, 0, sizeof layoutUnits);
    std::memset(layoutType, 0, sizeof layoutType);
}

bool ours() { return currentId() == listOwner; }

// Whether vertices of the open primitive would be carried over into a wider layout.
bool primitiveUnfinished() {
    if (!listInBegin) return false;
    if (listArrayElement) return true;
    if (listVertices == 0) return false;
    // after a call of a list the driver carries over the vertices of any primitive
    if (listCalledAny) return true;
    switch (listMode) {
        case GL_POINTS: return false;
        case GL_LINES: return listVertices % 2 != 0;
        case GL_TRIANGLES: return listVertices % 3 != 0;
        case GL_QUADS:
        case GL_LINES_ADJACENCY: return listVertices % 4 != 0;
        case GL_TRIANGLES_ADJACENCY: return listVertices % 6 != 0;
        default: return true;  // every vertex of a strip, a loop, a fan or a polygon can be carried over
    }
}
}  // namespace

bool listCompiled(GLint list) { return savingList && ours() && GLint(listName) == list; }

void listLayoutChanged(bool compiling) {
    savingList = compiling;
    listOwner = compiling ? currentId() : nullptr;
    listName = 0;
    listInBegin = false;
    listCalledAny = false;
    listEvaluated = false;
    listExecutes = compiling && integer(GL_LIST_MODE) == GL_COMPILE_AND_EXECUTE;
    layoutReset();
}

bool listAttribute(int slot, int units, int type) {
    if (slot < 0 || slot >= kLayoutSlots || !ours()) return false;
    bool otherType = layoutType[slot] != 0 && layoutType[slot] != type;
    if (units <= layoutUnits[slot] && !otherType) return false;
    // the position is the vertex itself, which the driver lays out afresh
    if (slot != kPosition && primitiveUnfinished()) return true;
    layoutUnits[slot] = static_cast<unsigned char>(otherType || units > layoutUnits[slot] ? units : layoutUnits[slot]);
    layoutType[slot] = static_cast<unsigned char>(type);
    return false;
}

bool listVertex(int units, int type) {
    if (!ours()) return false;
    listAttribute(kPosition, units, type);
    if (listInBegin) ++listVertices;
    return false;
}

void listArrayElementGiven() {
    if (listInBegin && ours()) listArrayElement = true;
}

bool listGeneric(GLuint index, int units, int type) {
    // attribute 0 between glBegin and glEnd is the vertex's position
    if (index == 0 && listInBegin) return listVertex(units, type);
    return index < 16 && listAttribute(kGeneric0 + int(index), units, type);
}

bool listTexture(GLenum unit, int units, int type) { return listAttribute(7 + int(unit & 7), units, type); }

bool listMaterial(GLenum face, GLenum pname) {
    int faces = face == GL_FRONT ? 1 : face == GL_BACK ? 2 : face == GL_FRONT_AND_BACK ? 3 : 0;
    int first, count = 1, units = 4;
    switch (pname) {
        case GL_AMBIENT: first = 0; break;
        case GL_DIFFUSE: first = 1; break;
        case GL_AMBIENT_AND_DIFFUSE: first = 0, count = 2; break;
        case GL_SPECULAR: first = 2; break;
        case GL_EMISSION: first = 3; break;
        case GL_SHININESS: first = 4, units = 1; break;
        case GL_COLOR_INDEXES: first = 5, units = 3; break;
        default: return false;  // the GL refuses it
    }
    for (int k = first; k < first + count; ++k)
        for (int back = 0; back < 2; ++back)
            if ((faces & (1 << back)) && listAttribute(kMaterial0 + 2 * k + back, units, 1)) return true;
    return false;
}

void listBegin(GLenum mode) {
    if (!ours() || listInBegin || mode > GL_TRIANGLE_STRIP_ADJACENCY) return;  // refused by the GL
    listInBegin = true;
    listMode = mode;
    listVertices = 0;
    listArrayElement = false;
    // after a call of a list the layout that the driver keeps is not followed: each primitive
    // begins with an empty record
    if (listCalledAny) layoutReset();
}

void listEnd() { listInBegin = false; }

// glEndList ends the list even with a primitive of it open (made by a glBegin that the wrappers
// saw, where they ask no query); a primitive that was only compiled ends with it.
void listEnded() {
    if (!savingList || !ours()) return;
    if (listInBegin && !listExecutes) inBegin = false;
    listLayoutChanged(false);
}

// A triangles-with-adjacency primitive (or strip) of a single vertex: when the store is written
// into the list the driver writes past the block it makes for the primitive's indices.
bool listSingleAdjacency() {
    return listInBegin && listVertices == 1 && ours() &&
           (listMode == GL_TRIANGLES_ADJACENCY || listMode == GL_TRIANGLE_STRIP_ADJACENCY);
}

void listFlushed() {
    // between glBegin and glEnd such a command is the GL's error and leaves the store alone
    if (!listInBegin && ours()) layoutReset();
}

bool listInPrimitive() { return listInBegin && ours(); }

// glEndList with a primitive of the list open that holds vertices, or after the list called a
// list or compiled an evaluator between glBegin and glEnd, leaves the driver to crash then or
// in a later list.
bool listEndsInPrimitive() { return listInBegin && (listVertices > 0 || listCalledAny || listEvaluated) && ours(); }

bool listEvaluates() {
    if (!ours()) return false;
    if (!listInBegin) {
        layoutReset();
        return false;
    }
    // Between glBegin and glEnd the driver writes the vertices saved so far into the list and
    // starts the store afresh, copying those of an unfinished primitive past their block; in a
    // list that calls another it crashes later.
    if (primitiveUnfinished() || listCalledAny) return true;
    layoutReset();
    listVertices = 0;
    listEvaluated = true;
    return false;
}

// After an evaluator between glBegin and glEnd, the driver crashes when the list calls a list
// (one not defined, or one deleted later).
bool listCallAfterEvaluator() { return listEvaluated && ours(); }

// ---- lists that copy a color image into a texture ----
// A color copy compiled into a list reads, when the list runs, the read buffer of that moment
// (which the list itself, or a list it calls, may have set to GL_NONE): the driver reads from the
// missing color buffer. The lists that hold such a copy, set the read buffer to GL_NONE or call
// other lists are recorded as they are compiled, by context, so that glCallList and glCallLists
// can refuse to run one of them while it would copy without a read buffer.

namespace {
enum : unsigned { kCopies = 1, kSetsNone = 2, kCallsAny = 4 };
struct ListRecord {
    void *context;
    GLuint list;
    unsigned flags;
    GLuint *callees;
    long calleeCount, calleeCapacity;
    unsigned long walk;
};
ListRecord *records = nullptr;
long recordCount = 0, recordCapacity = 0;

long findRecord(void *cx, GLuint list) {
    for (long i = 0; i < recordCount; ++i)
        if (records[i].list == list && records[i].context == cx) return i;
    return -1;
}

void dropRecord(long k) {
    std::free(records[k].callees);
    records[k] = records[--recordCount];
}

// The record of the list being compiled, made on its first entry; between glBegin and glEnd only
// the calls of lists are compiled.
ListRecord *compiled(bool betweenBeginAndEnd = false) {
    if (!savingList || listName == 0 || (inBegin && !betweenBeginAndEnd) || !ours()) return nullptr;
    long k = findRecord(listOwner, listName);
    if (k >= 0) return &records[k];
    if (!roomForOne(records, recordCount, recordCapacity, 8)) return nullptr;
    records[recordCount] = ListRecord{listOwner, listName, 0, nullptr, 0, 0, 0};
    return &records[recordCount++];
}

// The flags of the lists that running list would reach, itself included: each record is looked
// at once (a record's mark is the number of the walk that saw it last).
unsigned long walk = 0;

unsigned reached(void *cx, GLuint list) {
    ++walk;
    unsigned flags = 0;
    GLuint *stack = nullptr;
    long depth = 0, capacity = 0;
    if (findRecord(cx, list) < 0) return 0;
    if (!roomForOne(stack, depth, capacity, 16)) return kCopies | kSetsNone | kCallsAny;
    stack[depth++] = list;
    while (depth > 0 && !(flags & kCallsAny)) {
        long k = findRecord(cx, stack[--depth]);
        if (k < 0 || records[k].walk == walk) continue;
        records[k].walk = walk;
        flags |= records[k].flags;
        for (long i = 0; i < records[k].calleeCount; ++i) {
            if (!roomForOne(stack, depth, capacity, 16)) {
                flags |= kCopies | kSetsNone | kCallsAny;  // answered as reaching every list
                break;
            }
            stack[depth++] = records[k].callees[i];
        }
    }
    std::free(stack);
    return flags;
}

bool copyRunsWithoutReadBuffer(unsigned flags) {
    if (!(flags & kCopies)) return false;
    // compiled without being run, the call is only recorded
    if (savingList && ours() && !listExecutes) return false;
    // between glBegin and glEnd the GL answers no query, and the lists may end the primitive
    // before they copy
    if (inBegin) return true;
    return (flags & kSetsNone) || readBufferNone();
}
}  // namespace

void listDefined(GLuint list) {
    listName = list;
    long k = findRecord(listOwner, list);
    if (k >= 0) dropRecord(k);
}

void listCopied(GLenum internalformat) {
    if (!colorCopy(internalformat)) return;
    if (ListRecord *r = compiled()) r->flags |= kCopies;
}

void listReadBuffer(GLenum src) {
    if (src != GL_NONE) return;
    if (ListRecord *r = compiled()) r->flags |= kSetsNone;
}

void listCalls(GLuint list, bool many) {
    if (!ours()) return;
    listCalledAny = true;
    ListRecord *r = compiled(true);
    if (!r) return;
    if (many) {
        r->flags |= kCallsAny;
    } else {
        for (long i = 0; i < r->calleeCount; ++i)
            if (r->callees[i] == list) return;
        if (roomForOne(r->callees, r->calleeCount, r->calleeCapacity, 4)) r->callees[r->calleeCount++] = list;
    }
}

void listsDeleted(GLuint list, GLsizei range) {
    if (inBegin) return;  // the GL refuses it between glBegin and glEnd
    void *cx = currentId();
    for (long i = recordCount - 1; i >= 0; --i) {
        // the list being compiled is defined anew by its glEndList
        if (records[i].context != cx || (savingList && cx == listOwner && records[i].list == listName)) continue;
        if (records[i].list >= list && GLsizei(records[i].list - list) < range) dropRecord(i);
    }
}

bool listCopiesWithoutReadBuffer(GLuint list) {
    if (recordCount == 0) return false;
    void *cx = currentId();
    unsigned flags = reached(cx, list);
    // a list that calls lists by an array reaches any list of the context
    if (flags & kCallsAny)
        for (long i = 0; i < recordCount; ++i)
            if (records[i].context == cx) flags |= records[i].flags;
    return copyRunsWithoutReadBuffer(flags);
}

bool listsCopyWithoutReadBuffer() {
    if (recordCount == 0) return false;
    void *cx = currentId();
    unsigned flags = 0;
    for (long i = 0; i < recordCount; ++i)
        if (records[i].context == cx) flags |= records[i].flags;
    return copyRunsWithoutReadBuffer(flags);
}

// ---- the texture matrix stacks ----
//
// The driver keeps a texture matrix stack for each of GL_MAX_TEXTURE_COORDS units only, but lets
// any of GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS units be active: while the matrix mode is GL_TEXTURE
// and the active unit is past the stacks, its current stack lies outside them, and every matrix
// command reads and writes through it (past the context's own fields first, unmapped memory
// further on). That state is valid GL and is entered in many ways (glActiveTexture,
// glMatrixMode, glPopAttrib, a display list run); the matrix commands that would use the
// missing stack are refused instead, as the GL itself makes them errors there.
//
// matrixWatch is nonzero while some context is in that state or a display list is compiled
// through kavlogl; otherwise a matrix command costs one comparison. A list compiled through
// kavlogl keeps a record of what it does to the matrix mode, the active unit and the attribute
// stack, and of where it uses the current stack, so that glCallList and glCallLists can tell
// before they run it whether the list would reach a missing stack.

int matrixWatch = 0;

namespace {

// E_CALLS begins the names of one glCallLists, E_CALLB each name: the base that they add is the
// one current when the glCallLists runs, whatever the lists it calls make it.
enum EventKind : unsigned char { E_MODE, E_UNIT, E_USE, E_PUSH, E_POP, E_CALL, E_CALLS, E_CALLB, E_BASE };
struct Event {
    EventKind kind;
    GLuint value;
};
struct MatrixListRecord {
    void *context;
    std::vector<Event> events;
    bool usesOnly;  // it changes neither the mode nor the unit, and calls no list
};
struct Recording {
    void *context;
    GLuint list;
    bool executes;  // GL_COMPILE_AND_EXECUTE
    std::vector<Event> events;
};

std::vector<void *> outsideContexts;                            // contexts whose current stack is a missing one
std::unordered_multimap<GLuint, MatrixListRecord> listRecords;  // lists that touch the matrix state
std::vector<Recording> recordings;                              // lists being compiled, one per context at most

void rewatch() { matrixWatch = int(outsideContexts.size() + recordings.size()); }

Recording *recordingHere() {
    if (recordings.empty()) return nullptr;
    void *cx = currentId();
    for (Recording &r : recordings)
        if (r.context == cx) return &r;
    return nullptr;
}

void record(EventKind kind, GLuint value) {
    if (Recording *r = recordingHere()) {
        // a run of uses is one use
        if (kind == E_USE && !r->events.empty() && r->events.back().kind == E_USE) return;
        r->events.push_back(Event{kind, value});
    }
}

// Contexts whose stack in the mode GL_TEXTURE may be that of another unit than the active one,
// after an attribute pop or a list run while a list was compiled and run (where kavlogl cannot
// set the mode again without compiling it), until the mode is set.
std::vector<void *> staleContexts;

bool staleHere() {
    void *cx = currentId();
    for (void *c : staleContexts)
        if (c == cx) return true;
    return false;
}

void setStale(bool stale) {
    void *cx = currentId();
    for (size_t i = 0; i < staleContexts.size(); ++i)
        if (staleContexts[i] == cx) {
            if (!stale) {
                staleContexts[i] = staleContexts.back();
                staleContexts.pop_back();
            }
            return;
        }
    if (stale) staleContexts.push_back(cx);
}

bool outsideHere() {
    if (outsideContexts.empty()) return false;
    void *cx = currentId();
    for (void *c : outsideContexts)
        if (c == cx) return true;
    return false;
}

void forgetLists(void *cx, GLuint first, GLuint last) {
    for (auto i = listRecords.begin(); i != listRecords.end();)
        if (i->second.context == cx && i->first >= first && i->first <= last)
            i = listRecords.erase(i);
        else
            ++i;
}

// What a run of lists may do, followed on an abstract state: the matrix mode (GL_TEXTURE or
// not, or unknown after an attribute pop past the run's own pushes) and the active unit (-1 when
// unknown).
struct Walk {
    enum { OTHER, TEXTURE, UNKNOWN };
    int mode;
    long unit;
    GLuint base;
    long coords, units, attribRoom;
    // The driver restores at a pop only the groups it saw changed since the push, and a pop gives
    // back what it saw changed before that push, forgetting what changed in between: a group the
    // walk did not see change may be restored or not.
    struct Saved {
        GLbitfield mask;
        int mode;
        long unit;
        GLuint base;
        bool unknownBase;
        GLbitfield changedBefore;
    };
    std::vector<Saved> saved;
    GLbitfield changed = 0;
    void *context;
    long budget = kListWalkBudget;  // events to follow before the walk gives up
    bool exhausted = false;
    bool unknownBase = false;  // a glCallLists then may run any list (the list base is a group too)

    // The driver's current stack in the mode GL_TEXTURE is that of the unit active when the mode
    // or the unit was last set through their commands: an attribute pop sets the unit without
    // it. -1 when unknown.
    long stackUnit;

    bool maybeOutside() const { return mode != OTHER && (stackUnit < 0 || stackUnit >= coords); }
    // with the base unknown, any list of a record may run
    bool maybeAny() const { return !listRecords.empty(); }

    // Whether running list reaches a missing stack.
    bool reaches(GLuint list, int depth) {
        if (depth > 64) return false;  // the driver runs lists nested this deep no further
        auto range = listRecords.equal_range(list);
        bool own = false;
        for (auto i = range.first; i != range.second; ++i)
            if (i->second.context == context) own = true;
        // A list of another context is one of a shared group: any record of the name may be it.
        int start = mode;
        long startUnit = unit, startStack = stackUnit;
        auto startSaved = saved;
        GLbitfield startChanged = changed;
        GLuint startBase = base;
        bool startUnknownBase = unknownBase;
        bool any = false;
        for (auto i = range.first; i != range.second; ++i) {
            const MatrixListRecord &r = i->second;
            if (own && r.context != context) continue;
            if (any) {
                mode = start;
                unit = startUnit;
                stackUnit = startStack;
                saved = startSaved;
                changed = startChanged;
                base = startBase;
                unknownBase = startUnknownBase;
            }
            any = true;
            if (events(r.events, depth)) return true;
        }
        return false;
    }

    bool events(const std::vector<Event> &ev, int depth) {
        GLuint callsBase = base;
        bool callsUnknown = unknownBase;
        for (const Event &e : ev) {
            if (--budget < 0) {
                exhausted = true;
                return true;
            }
            switch (e.kind) {
                case E_MODE: {
                    // a mode the driver may refuse leaves the mode as it was
                    int was = mode;
                    if (e.value == GL_TEXTURE) {
                        mode = TEXTURE;
                        stackUnit = unit;
                    } else if (e.value == GL_MODELVIEW || e.value == GL_PROJECTION)
                        mode = OTHER;
                    if (was != UNKNOWN && was != mode) changed |= GL_TRANSFORM_BIT;
                    break;
                }
                case E_UNIT:
                    if (e.value >= GL_TEXTURE0 && e.value - GL_TEXTURE0 < GLuint(units)) {
                        long was = unit;
                        unit = long(e.value - GL_TEXTURE0);
                        if (was >= 0 && was != unit) changed |= GL_TEXTURE_BIT;
                        // the driver moves its stack in the mode GL_TEXTURE when the unit changes
                        if (was != unit && mode != OTHER)
                            stackUnit = mode == TEXTURE && was >= 0 ? unit : stackUnit == unit ? unit : -1;
                    }
                    break;
                case E_USE:
                    if (maybeOutside()) return true;
                    break;
                case E_PUSH:
                    if (long(saved.size()) < attribRoom) {
                        saved.push_back(Saved{e.value, mode, unit, base, unknownBase, changed});
                        changed = 0;
                    }
                    break;
                case E_POP:
                    if (saved.empty()) {
                        // a pop of what was pushed before the run
                        mode = UNKNOWN;
                        unit = -1;
                        stackUnit = -1;
                        unknownBase = true;
                    } else {
                        const Saved &s = saved.back();
                        long unitBefore = unit;
                        if (s.mask & GL_TRANSFORM_BIT && s.mode != mode)
                            mode = changed & GL_TRANSFORM_BIT ? s.mode : UNKNOWN;
                        if (s.mask & GL_TEXTURE_BIT && s.unit != unit) unit = changed & GL_TEXTURE_BIT ? s.unit : -1;
                        if (s.mask & GL_LIST_BIT && (s.base != base || s.unknownBase != unknownBase)) {
                            if (changed & GL_LIST_BIT) {
                                base = s.base;
                                unknownBase = s.unknownBase;
                            } else
                                unknownBase = true;
                        }
                        // the stack may be set again, to the unit before or after the pop
                        if (s.mask & (GL_TRANSFORM_BIT | GL_TEXTURE_BIT) && (stackUnit != unit || unitBefore != unit))
                            stackUnit = -1;
                        changed = s.changedBefore;
                        saved.pop_back();
                    }
                    break;
                case E_CALL:
                    if (reaches(e.value, depth + 1)) return true;
                    break;
                case E_CALLS:
                    callsBase = base;
                    callsUnknown = unknownBase;
                    break;
                case E_CALLB:
                    if (callsUnknown ? maybeAny() : reaches(callsBase + e.value, depth + 1)) return true;
                    break;
                case E_BASE:
                    if (!unknownBase && base != e.value) changed |= GL_LIST_BIT;
                    base = e.value;
                    unknownBase = false;
                    break;
            }
        }
        return false;
    }
};

// One element of an array that may lie at any alignment.
template <class T>
T elementAt(const unsigned char *b, GLsizei i) {
    T v;
    std::memcpy(&v, b + size_t(i) * sizeof(T), sizeof(T));
    return v;
}

// The lists' names that glCallLists reads, as offsets from the list base.
template <class F>
void eachListName(GLsizei n, GLenum type, const void *lists, F f) {
    const unsigned char *b = static_cast<const unsigned char *>(lists);
    for (GLsizei i = 0; i < n; ++i) {
        switch (type) {
            case GL_BYTE: f(GLuint(GLint(elementAt<GLbyte>(b, i)))); break;
            case GL_UNSIGNED_BYTE: f(GLuint(b[i])); break;
            case GL_SHORT: f(GLuint(GLint(elementAt<GLshort>(b, i)))); break;
            case GL_UNSIGNED_SHORT: f(GLuint(elementAt<GLushort>(b, i))); break;
            case GL_INT: f(GLuint(elementAt<GLint>(b, i))); break;
            case GL_UNSIGNED_INT: f(elementAt<GLuint>(b, i)); break;
            case GL_FLOAT: {
                // converted as the driver converts it, where x86 gives INT_MIN outside the integers
                GLfloat v = elementAt<GLfloat>(b, i);
                f(v > -2147483648.0f && v < 2147483648.0f ? GLuint(GLint(v)) : 0x80000000u);
                break;
            }
            case GL_2_BYTES: f(GLuint(b[2 * i]) << 8 | b[2 * i + 1]); break;
            case GL_3_BYTES: f(GLuint(b[3 * i]) << 16 | GLuint(b[3 * i + 1]) << 8 | b[3 * i + 2]); break;
            case GL_4_BYTES:
                f(GLuint(b[4 * i]) << 24 | GLuint(b[4 * i + 1]) << 16 | GLuint(b[4 * i + 2]) << 8 | b[4 * i + 3]);
                break;
            default: return;
        }
    }
}

bool walkExhausted = false;
// Whether the lists that glCallList or glCallLists runs may change the mode or the unit.
bool runMayChange = true;

// Whether the lists, run now, reach a missing stack; names is called with a function to call
// for each list name, and says whether the names are offsets from the list base. Lists that nest
// past the walk's budget (the driver would follow them as long) are refused too: walkExhausted.
template <class Names>
bool listsReach(Names names, bool fromBase) {
    if (listRecords.empty()) return false;
    Walk w;
    w.context = currentId();
    if (inBegin) {
        // From any state: only a list that might reach the stack is worth a query, which between
        // glBegin and glEnd (where the matrix commands the list runs are errors) is one more.
        w.coords = 0;
        w.units = 1L << 30;
        w.mode = Walk::UNKNOWN;
        w.unit = -1;
        w.stackUnit = -1;
        w.unknownBase = true;
        w.attribRoom = 0;  // each push may fail, so each pop may take one from before
        bool reached = false;
        names([&](GLuint offset) {
            if (!reached) reached = fromBase ? w.maybeAny() : w.reaches(offset, 1);
        });
        GLint mode;
        if (!reached || !answers(GL_MATRIX_MODE, mode)) return false;
        w = Walk();
        w.context = currentId();
    }
    w.coords = integer(GL_MAX_TEXTURE_COORDS);
    w.units = integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    w.mode = integer(GL_MATRIX_MODE) == GL_TEXTURE ? Walk::TEXTURE : Walk::OTHER;
    w.unit = long(integer(GL_ACTIVE_TEXTURE)) - GL_TEXTURE0;
    w.stackUnit = staleHere() ? -1 : w.unit;
    w.base = GLuint(integer(GL_LIST_BASE));  // glCallLists compiled into a list adds it too
    w.attribRoom = integer(GL_MAX_ATTRIB_STACK_DEPTH) - integer(GL_ATTRIB_STACK_DEPTH);
    bool reached = false;
    GLuint base = w.base;
    names([&](GLuint offset) {
        if (!reached) reached = w.reaches(fromBase ? base + offset : offset, 1);
    });
    walkExhausted = w.exhausted;
    return reached && !w.exhausted;
}

}  // namespace

static void markOutside(bool outside) {
    bool was = outsideHere();
    if (outside == was) return;
    void *cx = currentId();
    if (outside && !was) outsideContexts.push_back(cx);
    if (!outside && was)
        for (size_t i = 0; i < outsideContexts.size(); ++i)
            if (outsideContexts[i] == cx) {
                outsideContexts[i] = outsideContexts.back();
                outsideContexts.pop_back();
                break;
            }
    rewatch();
}

// Whether the current context is in that state, read from the GL: 1 or 0, or -1 where the GL
// answers no query (between glBegin and glEnd).
// After an attribute pop (mayBeStale) the driver's stack may be another unit's: the mode is set
// again, which sets the stack to the active unit's, where no list is compiled.
static int readOutside(bool mayBeStale = false) {
    Context *c = context();
    if (!c || c->core) return 0;
    GLint mode;
    if (!answers(GL_MATRIX_MODE, mode)) return -1;
    Recording *r = recordingHere();
    if (mayBeStale && mode == GL_TEXTURE && (!r || r->executes)) {
        if (r)
            setStale(true);
        else {
            glMatrixMode(GL_TEXTURE);
            setStale(false);
        }
    }
    bool outside = mode == GL_TEXTURE &&
                   (staleHere() || integer(GL_ACTIVE_TEXTURE) - GL_TEXTURE0 >= integer(GL_MAX_TEXTURE_COORDS));
    markOutside(outside);
    return outside;
}

// Whether the current context is still outside: asked again where it was, as a context may since
// have been destroyed and another made at its address.
static bool stillOutside() {
    if (!outsideHere()) return false;
    // between glBegin and glEnd the driver refuses the matrix commands itself
    return readOutside() == 1;
}

bool matrixStackMissing() {
    // compiled only, the command runs later
    Recording *r = recordingHere();
    if (r && !r->executes) return false;
    return stillOutside();
}

void matrixUsed() { record(E_USE, 0); }

bool currentMatrixQuery(GLenum pname) {
    switch (pname) {
        case GL_CURRENT_MATRIX_ARB:
        case GL_CURRENT_MATRIX_STACK_DEPTH_ARB:
        case GL_TRANSPOSE_CURRENT_MATRIX_ARB: return stillOutside();
        default: return false;
    }
}

void matrixStateChanged() { readOutside(); }

void matrixModeChanged(GLenum requested) {
    GLint mode;
    if (staleContexts.empty() || !answers(GL_MATRIX_MODE, mode)) {
        readOutside();
        return;
    }
    // set through its command (run, not only compiled, and not refused), the mode sets the stack
    Recording *r = recordingHere();
    if ((!r || r->executes) && GLenum(mode) == requested) setStale(false);
    readOutside();
}

void matrixAttribPopped() { readOutside(true); }

void matrixListsRan() {
    bool mayChange = runMayChange;
    runMayChange = true;
    if (!mayChange) return;
    // Between glBegin and glEnd (the GL's or only kavlogl's record of it) the state is read by
    // the next command that depends on it.
    if (!inBegin)
        readOutside(true);
    else if (!listRecords.empty())
        markOutside(true);
}

// 0 for a list without a record, 1 for one whose records use the stack only, 2 otherwise.
static int listKind(GLuint list) {
    auto range = listRecords.equal_range(list);
    if (range.first == range.second) return 0;
    void *cx = currentId();
    bool own = false;
    for (auto i = range.first; i != range.second; ++i)
        if (i->second.context == cx) own = true;
    int kind = 0;
    for (auto i = range.first; i != range.second; ++i)
        if ((!own || i->second.context == cx) && !i->second.events.empty())
            kind = std::max(kind, i->second.usesOnly ? 1 : 2);
    return kind;
}

void matrixModeSet(GLenum mode) { record(E_MODE, mode); }
void activeTextureSet(GLenum texture) { record(E_UNIT, texture); }
void attribPushed(GLbitfield mask) { record(E_PUSH, mask); }
void attribPopped() { record(E_POP, 0); }
void listBaseSet(GLuint base) { record(E_BASE, base); }
void listCalled(GLuint list) { record(E_CALL, list); }

void listsCalled(GLsizei n, GLenum type, const void *lists) {
    // Compiled, the list keeps the names and adds the base that is current when it runs.
    Recording *r = recordingHere();
    if (!r || n <= 0 || !lists) return;
    r->events.push_back(Event{E_CALLS, 0});
    eachListName(n, type, lists, [r](GLuint offset) { r->events.push_back(Event{E_CALLB, offset}); });
}

bool listReachesMissingStack(GLuint list) {
    runMayChange = false;
    Recording *r = recordingHere();
    if (r && !r->executes) return false;
    int kind = listKind(list);
    if (kind == 0) return false;
    if (kind == 1) return stillOutside();
    runMayChange = true;
    return listsReach([list](auto f) { f(list); }, false);
}

bool listsReachMissingStack(GLsizei n, GLenum type, const void *lists) {
    if (n <= 0 || !lists) return false;
    Recording *r = recordingHere();
    if (r && !r->executes) return false;
    if (listRecords.empty()) return false;
    if (!inBegin) {
        GLuint base = GLuint(integer(GL_LIST_BASE));
        int kind = 0;
        eachListName(n, type, lists, [&](GLuint offset) { kind = std::max(kind, listKind(base + offset)); });
        if (kind == 0) return false;
        if (kind == 1) return stillOutside();
    }
    runMayChange = true;
    return listsReach([&](auto f) { eachListName(n, type, lists, f); }, true);
}

void matrixListBegun() {
    GLint list;
    if (!context() || !answers(GL_LIST_INDEX, list)) return;
    void *cx = currentId();
    if (list <= 0 || recordingHere()) return;  // refused by the GL, or already recorded
    recordings.push_back(Recording{cx, GLuint(list), integer(GL_LIST_MODE) == GL_COMPILE_AND_EXECUTE, {}});
    rewatch();
}

void matrixListEnded() {
    Recording *r = recordingHere();
    GLint list;
    if (!r || !answers(GL_LIST_INDEX, list) || list != 0) return;
    // the list replaces the one of its name here, which ran until now
    forgetLists(r->context, r->list, r->list);
    // kept when empty too: a list of this context's shadows those of other contexts (a shared
    // group's, or of one destroyed at the same address)
    bool usesOnly = true;
    for (const Event &e : r->events)
        if (e.kind != E_USE && e.kind != E_PUSH && e.kind != E_BASE) usesOnly = false;
    listRecords.emplace(r->list, MatrixListRecord{r->context, std::move(r->events), usesOnly});
    *r = std::move(recordings.back());
    recordings.pop_back();
    rewatch();
}

bool listWalkExhausted() {
    bool e = walkExhausted;
    walkExhausted = false;
    return e;
}

void matrixListsDeleted(GLuint list, GLsizei range) {
    if (range <= 0 || listRecords.empty()) return;
    GLuint last = list + GLuint(range - 1) < list ? ~GLuint(0) : list + GLuint(range - 1);
    forgetLists(currentId(), list, last);
}

// ---- mipmap generation ----
//
// A glPopAttrib that binds a texture again gives it back the attributes it had when they were
// pushed, its count of levels among them: a texture given immutable storage in between is left
// of immutable format with no levels. Mipmap generation of such a texture (glGenerateMipmap, or
// GL_GENERATE_MIPMAP on an upload into its base level) takes one level less than that count as
// its last, which wraps, and the driver draws into levels the texture does not have.

// The target whose bound texture the bound form of a command works on, where textures have
// mipmaps, or 0: a cube map's own target where its levels are generated, and its faces where an
// upload loads them.
static GLenum mipmapTarget(GLenum target, bool upload) {
    if (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z)
        return upload ? GL_TEXTURE_CUBE_MAP : 0;
    if (target == GL_TEXTURE_CUBE_MAP) return upload ? 0 : target;
    for (GLenum t : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_1D_ARRAY, GL_TEXTURE_2D_ARRAY,
                     GL_TEXTURE_CUBE_MAP_ARRAY})
        if (target == t) return target;
    return 0;
}

bool mipmapsWithoutLevels(GLenum target, GLuint texture, GLint level) {
    Context *c = context();
    bool upload = level >= 0;
    // An upload generates levels only under GL_GENERATE_MIPMAP, which the core profile does not
    // have. Between glBegin and glEnd the GL answers no query, which leaves the values below at
    // 0, and refuses the call itself with the same error; the record of a glBegin is not asked,
    // as it stands after one that the GL refused or only compiled into a list.
    if (!c || version() < 42 || (upload && c->core)) return false;
    using GetParam = void(KGL_APIENTRY *)(GLuint, GLenum, GLint *);
    static GetParam getParam = proc<GetParam>("glGetTextureParameteriv");
    if (texture) {
        // A name of no texture, and a buffer texture (which has no levels), the GL refuses
        // without generating, and a query of theirs would be an error of its own.
        if (!glIsTexture(texture) || bufferTexture(texture)) return false;
    } else if (!(target = mipmapTarget(target, upload))) {
        return false;
    }
    auto param = [&](GLenum pname) {
        GLint v = 0;
        if (texture)
            getParam(texture, pname, &v);
        else
            glGetTexParameteriv(target, pname, &v);
        return v;
    };
    // What most calls stop at: for an upload, GL_GENERATE_MIPMAP off; for the others, a texture
    // that is not of immutable format (the default texture among them).
    if (upload && !param(GL_GENERATE_MIPMAP)) return false;
    if (!param(GL_TEXTURE_IMMUTABLE_FORMAT) || param(GL_TEXTURE_IMMUTABLE_LEVELS) != 0) return false;
    // From a base level at the maximum level on there is nothing to generate, and an upload
    // generates the levels only into the base level.
    GLint base = param(GL_TEXTURE_BASE_LEVEL);
    if (base >= param(GL_TEXTURE_MAX_LEVEL) || (upload && level != base)) return false;
    // An upload of the bound form that a list only records does not run.
    return !(upload && !texture && integer(GL_LIST_MODE) == GL_COMPILE);
}

}  // namespace kgl
