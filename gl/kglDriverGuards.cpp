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

}  // namespace kgl
