// Argument and state combinations that OpenGL defines (as errors or as valid calls) and that the
// Mesa driver does not survive: each test says whether the call is to be refused before it
// reaches the driver. They ask the GL only for the state that the combination depends on, so a
// call that is not near one costs a comparison or two.
#include "kglRuntime.h"

namespace kgl {

// Whether a list was being compiled after the last glNewList or glEndList made outside glBegin
// and glEnd, where the GL answers the query.
static bool listRecord = false;

// The list being compiled, or -1 where the GL answers no query (between a glBegin and its glEnd,
// a list that was called included).
static GLint listIndex() {
    GLint v = -1;
    glGetIntegerv(GL_LIST_INDEX, &v);
    return v;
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
    // Between glBegin and glEnd (compiled or made) the record stands.
    if (inBegin) return listRecord;
    GLint v = listIndex();
    return v < 0 ? listRecord : v != 0;
}

bool compressedFromBufferInList(const Data &data) {
    return data.kind == Data::OFFSET && pixelBufferBound(false) && compilingList();
}

bool singleLevelTarget(GLenum target) {
    switch (target) {
        case GL_TEXTURE_RECTANGLE:
        case GL_TEXTURE_BUFFER:
        case GL_TEXTURE_2D_MULTISAMPLE:
        case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: return true;
        default: return false;
    }
}

// The textures of one level that scripts made, by context: this driver does not answer
// GL_TEXTURE_TARGET, and a texture keeps the target of its first binding.
struct SingleLevel {
    void *context;
    GLuint texture;
    GLenum target;
};
static SingleLevel *singles = nullptr;
static long singleCount = 0, singleCapacity = 0;

static long findSingle(void *cx, GLuint texture) {
    for (long i = 0; i < singleCount; ++i)
        if (singles[i].texture == texture && singles[i].context == cx) return i;
    return -1;
}

void textureMade(GLenum target, GLuint texture) {
    if (!texture || !singleLevelTarget(target) || !glIsTexture(texture)) return;
    void *cx = currentId();
    if (findSingle(cx, texture) >= 0) return;
    if (!roomForOne(singles, singleCount, singleCapacity, 16)) return;
    singles[singleCount++] = SingleLevel{cx, texture, target};
}

void texturesMade(GLenum target, GLsizei n, const GLuint *textures) {
    if (!textures || !singleLevelTarget(target)) return;
    for (GLsizei i = 0; i < n; ++i) textureMade(target, textures[i]);
}

void texturesDeleted(GLsizei n, const GLuint *textures) {
    if (!textures || singleCount == 0) return;
    void *cx = currentId();
    for (GLsizei i = 0; i < n; ++i) {
        long k = findSingle(cx, textures[i]);
        if (k >= 0) singles[k] = singles[--singleCount];
    }
}

bool levelPastSingle(GLuint texture, GLint level) { return level != 0 && findSingle(currentId(), texture) >= 0; }

bool levelPastStorage(GLuint texture, GLint level) {
    if (version() < 45) return false;
    // A buffer texture has no storage of its own, and asking for it would be the GL's error.
    long k = findSingle(currentId(), texture);
    if (k >= 0 && singles[k].target == GL_TEXTURE_BUFFER) return false;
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

static bool readBufferNone() {
    GLint v = -1;
    glGetIntegerv(GL_READ_BUFFER, &v);
    return v == GL_NONE;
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

}  // namespace kgl
