// Argument and state combinations that OpenGL defines (as errors or as valid calls) and that the
// Mesa driver does not survive: each test says whether the call is to be refused before it
// reaches the driver. They ask the GL only for the state that the combination depends on, so a
// call that is not near one costs a comparison or two.
#include "kglRuntime.h"

namespace kgl {

// Whether a list was being compiled after the last glNewList or glEndList that the GL answered
// the query after.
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
    // Asked even after a glBegin: the GL may have refused it (a mode it does not take, a state it
    // cannot draw in), and then it compiles what follows. Between a glBegin and its glEnd the
    // glNewList or glEndList was the GL's error already, and the query's error is the same one.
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
    // A list compiled without being run only records the copy.
    if (compilingList() && integer(GL_LIST_MODE) == GL_COMPILE) return false;
    // Asked even after a glBegin, which the GL may have refused: between a glBegin and its glEnd
    // it answers no query (and refuses the copy with the query's error), so v stays -1.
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

}  // namespace kgl
