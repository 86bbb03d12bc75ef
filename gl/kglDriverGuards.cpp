// Argument and state combinations that OpenGL defines (as errors or as valid calls) and that the
// Mesa driver does not survive: each test says whether the call is to be refused before it
// reaches the driver. They ask the GL only for the state that the combination depends on, so a
// call that is not near one costs a comparison or two.
#include "kglRuntime.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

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
    if (!c || c->core || inBegin) return;
    GLint v = listIndex();
    if (v >= 0) listRecord = v != 0;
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

bool copyWithoutReadBuffer(GLenum internalformat) {
    switch (internalformat) {
        // a depth or stencil image is copied from the depth and stencil buffers, which the read
        // buffer does not choose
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
        default: break;
    }
    // Between glBegin and glEnd the GL refuses the copy, and answers no query.
    if (inBegin) return false;
    // A list compiled without being run only records the copy.
    if (compilingList() && integer(GL_LIST_MODE) == GL_COMPILE) return false;
    GLint v = -1;
    glGetIntegerv(GL_READ_BUFFER, &v);
    return v == GL_NONE;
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
struct ListRecord {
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

std::vector<void *> outsideContexts;                      // contexts whose current stack is a missing one
std::unordered_multimap<GLuint, ListRecord> listRecords;  // lists that touch the matrix state
std::vector<Recording> recordings;                        // lists being compiled, one per context at most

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
            const ListRecord &r = i->second;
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

// kavlogl's record of glBegin may stand where the GL is not between glBegin and glEnd (a glBegin
// compiled into a list, or one that the GL refused): a query with a value it cannot give tells.
// Where the GL is between them the query is an error, so it is asked only around commands that
// are errors there themselves.
constexpr GLint kNoAnswer = -2147483647 - 1;
bool answers(GLenum pname, GLint &v) {
    v = kNoAnswer;
    glGetIntegerv(pname, &v);
    return v != kNoAnswer;
}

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
    listRecords.emplace(r->list, ListRecord{r->context, std::move(r->events), usesOnly});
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

}  // namespace kgl
