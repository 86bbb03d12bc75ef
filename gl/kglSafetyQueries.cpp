#include "kglRuntime.h"

#include <climits>

namespace kgl {

namespace {

// The entry points past OpenGL 1.1 these checks use, each called only when the current context's
// version has it.
template <class F>
F glProc(const char *fname) {
    return reinterpret_cast<F>(glXGetProcAddress(reinterpret_cast<const GLubyte *>(fname)));
}

int contextVersion() {
    Context *c = context();
    return c ? c->version : 0;
}

using GetProgram = void(KGL_APIENTRY *)(GLuint, GLenum, GLint *);
using IsName = GLboolean(KGL_APIENTRY *)(GLuint);

// A program that glGet* of its state answers without an error: made and linked.
bool linkedProgram(GLuint program, int needs) {
    if (contextVersion() < needs || contextVersion() < 20 || program == 0) return false;
    static IsName isProgram = glProc<IsName>("glIsProgram");
    static GetProgram getProgram = glProc<GetProgram>("glGetProgramiv");
    if (!isProgram(program)) return false;
    GLint linked = GL_FALSE;
    getProgram(program, GL_LINK_STATUS, &linked);
    return linked == GL_TRUE;
}

GLint programInteger(GLuint program, GLenum pname) {
    static GetProgram getProgram = glProc<GetProgram>("glGetProgramiv");
    GLint v = 0;
    getProgram(program, pname, &v);
    return v;
}

// Values of a uniform of a type: the components of a vector or matrix; an opaque type (a sampler,
// an image, an atomic counter) is one value.
long typeValues(GLenum type) {
    switch (type) {
        case GL_FLOAT_VEC2:
        case GL_DOUBLE_VEC2:
        case GL_INT_VEC2:
        case GL_UNSIGNED_INT_VEC2:
        case GL_BOOL_VEC2: return 2;
        case GL_FLOAT_VEC3:
        case GL_DOUBLE_VEC3:
        case GL_INT_VEC3:
        case GL_UNSIGNED_INT_VEC3:
        case GL_BOOL_VEC3: return 3;
        case GL_FLOAT_VEC4:
        case GL_DOUBLE_VEC4:
        case GL_INT_VEC4:
        case GL_UNSIGNED_INT_VEC4:
        case GL_BOOL_VEC4:
        case GL_FLOAT_MAT2:
        case GL_DOUBLE_MAT2: return 4;
        case GL_FLOAT_MAT2x3:
        case GL_FLOAT_MAT3x2:
        case GL_DOUBLE_MAT2x3:
        case GL_DOUBLE_MAT3x2: return 6;
        case GL_FLOAT_MAT2x4:
        case GL_FLOAT_MAT4x2:
        case GL_DOUBLE_MAT2x4:
        case GL_DOUBLE_MAT4x2: return 8;
        case GL_FLOAT_MAT3:
        case GL_DOUBLE_MAT3: return 9;
        case GL_FLOAT_MAT3x4:
        case GL_FLOAT_MAT4x3:
        case GL_DOUBLE_MAT3x4:
        case GL_DOUBLE_MAT4x3: return 12;
        case GL_FLOAT_MAT4:
        case GL_DOUBLE_MAT4: return 16;
        default: return 1;
    }
}

bool shaderStage(GLenum shadertype) {
    switch (shadertype) {
        case GL_VERTEX_SHADER:
        case GL_TESS_CONTROL_SHADER:
        case GL_TESS_EVALUATION_SHADER:
        case GL_GEOMETRY_SHADER:
        case GL_FRAGMENT_SHADER: return true;
        case GL_COMPUTE_SHADER: return contextVersion() >= 43;
        default: return false;
    }
}

GLint integerState(GLenum pname) {
    GLint v = 0;
    glGetIntegerv(pname, &v);
    return v;
}

long indexTypeBytes(GLenum type) {
    switch (type) {
        case GL_UNSIGNED_BYTE: return 1;
        case GL_UNSIGNED_SHORT: return 2;
        case GL_UNSIGNED_INT: return 4;
        default: return 0;
    }
}

}  // namespace

long uniformValues(GLuint program, GLint location, long unknown) {
    if (location < 0 || !linkedProgram(program, 20)) return 0;
    using GetActive = void(KGL_APIENTRY *)(GLuint, GLuint, GLsizei, GLsizei *, GLint *, GLenum *, GLchar *);
    using GetLocation = GLint(KGL_APIENTRY *)(GLuint, const GLchar *);
    static GetActive getActive = glProc<GetActive>("glGetActiveUniform");
    static GetLocation getLocation = glProc<GetLocation>("glGetUniformLocation");
    GLint count = programInteger(program, GL_ACTIVE_UNIFORMS);
    GLint longest = programInteger(program, GL_ACTIVE_UNIFORM_MAX_LENGTH);
    if (longest <= 0) return unknown;
    char small[256];
    char *text = longest <= GLint(sizeof small) ? small : static_cast<char *>(std::malloc(size_t(longest)));
    if (!text) return unknown;
    long values = unknown;
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        text[0] = '\0';
        getActive(program, GLuint(i), longest, &length, &size, &type, text);
        // An array's elements take consecutive locations from that of its first.
        GLint first = getLocation(program, text);
        if (first >= 0 && location >= first && long(location) < long(first) + size) {
            values = typeValues(type);
            break;
        }
    }
    if (text != small) std::free(text);
    return values;
}

long mapValues(GLenum target, GLenum query) {
    long comps;
    bool two = target >= GL_MAP2_COLOR_4 && target <= GL_MAP2_VERTEX_4;
    switch (two ? target - GL_MAP2_COLOR_4 + GL_MAP1_COLOR_4 : target) {
        case GL_MAP1_INDEX:
        case GL_MAP1_TEXTURE_COORD_1: comps = 1; break;
        case GL_MAP1_TEXTURE_COORD_2: comps = 2; break;
        case GL_MAP1_NORMAL:
        case GL_MAP1_TEXTURE_COORD_3:
        case GL_MAP1_VERTEX_3: comps = 3; break;
        case GL_MAP1_COLOR_4:
        case GL_MAP1_TEXTURE_COORD_4:
        case GL_MAP1_VERTEX_4: comps = 4; break;
        default: return 0;
    }
    switch (query) {
        case GL_ORDER: return two ? 2 : 1;
        case GL_DOMAIN: return two ? 4 : 2;
        case GL_COEFF: {
            GLint order[2] = {0, 0};
            glGetMapiv(target, GL_ORDER, order);
            return two ? long(order[0]) * order[1] * comps : long(order[0]) * comps;
        }
        default: return 0;
    }
}

long subroutineUniformValues(GLuint program, GLenum shadertype, GLuint index, GLenum pname) {
    if (pname != GL_COMPATIBLE_SUBROUTINES) return 1;
    if (!shaderStage(shadertype) || !linkedProgram(program, 40)) return 0;
    using GetStage = void(KGL_APIENTRY *)(GLuint, GLenum, GLenum, GLint *);
    using GetSubroutine = void(KGL_APIENTRY *)(GLuint, GLenum, GLuint, GLenum, GLint *);
    static GetStage getStage = glProc<GetStage>("glGetProgramStageiv");
    static GetSubroutine getSubroutine = glProc<GetSubroutine>("glGetActiveSubroutineUniformiv");
    GLint uniforms = 0, n = 0;
    getStage(program, shadertype, GL_ACTIVE_SUBROUTINE_UNIFORMS, &uniforms);
    if (GLint(index) < 0 || GLint(index) >= uniforms) return 0;
    getSubroutine(program, shadertype, index, GL_NUM_COMPATIBLE_SUBROUTINES, &n);
    return n > 0 ? n : 0;
}

long atomicCounterBufferValues(GLuint program, GLuint bufferIndex, GLenum pname) {
    if (pname != GL_ATOMIC_COUNTER_BUFFER_ACTIVE_ATOMIC_COUNTER_INDICES) return 1;
    if (!linkedProgram(program, 42)) return 0;
    if (GLint(bufferIndex) < 0 || GLint(bufferIndex) >= programInteger(program, GL_ACTIVE_ATOMIC_COUNTER_BUFFERS))
        return 0;
    using GetBuffer = void(KGL_APIENTRY *)(GLuint, GLuint, GLenum, GLint *);
    static GetBuffer getBuffer = glProc<GetBuffer>("glGetActiveAtomicCounterBufferiv");
    GLint n = 0;
    getBuffer(program, bufferIndex, GL_ATOMIC_COUNTER_BUFFER_ACTIVE_ATOMIC_COUNTERS, &n);
    return n > 0 ? n : 0;
}

long uniformBlockValues(GLuint program, GLuint blockIndex, GLenum pname) {
    if (pname != GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES) return 1;
    if (!linkedProgram(program, 31)) return 0;
    if (GLint(blockIndex) < 0 || GLint(blockIndex) >= programInteger(program, GL_ACTIVE_UNIFORM_BLOCKS)) return 0;
    using GetBlock = void(KGL_APIENTRY *)(GLuint, GLuint, GLenum, GLint *);
    static GetBlock getBlock = glProc<GetBlock>("glGetActiveUniformBlockiv");
    GLint n = 0;
    getBlock(program, blockIndex, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &n);
    return n > 0 ? n : 0;
}

long bufferSize(GLuint buffer) {
    int v = contextVersion();
    if (v < 15 || buffer == 0) return -1;
    static IsName isBuffer = glProc<IsName>("glIsBuffer");
    if (!isBuffer(buffer)) return -1;
    GLint size = 0;
    if (v >= 45) {
        using GetNamed = void(KGL_APIENTRY *)(GLuint, GLenum, GLint *);
        static GetNamed getNamed = glProc<GetNamed>("glGetNamedBufferParameteriv");
        getNamed(buffer, GL_BUFFER_SIZE, &size);
        return size;
    }
    // Bound for the query and the binding put back: binding a buffer changes no array that
    // already reads from one.
    using Bind = void(KGL_APIENTRY *)(GLenum, GLuint);
    using GetParam = void(KGL_APIENTRY *)(GLenum, GLenum, GLint *);
    static Bind bind = glProc<Bind>("glBindBuffer");
    static GetParam getParam = glProc<GetParam>("glGetBufferParameteriv");
    GLint was = integerState(GL_ARRAY_BUFFER_BINDING);
    bind(GL_ARRAY_BUFFER, buffer);
    getParam(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    bind(GL_ARRAY_BUFFER, GLuint(was));
    return size;
}

int checkIndirect(Tcl_Interp *ip, const char *name, const Data &indirect, long drawcount, long stride, bool elements,
                  GLenum type) {
    if (!arraysTouched || drawcount <= 0) return TCL_OK;
    const long size = elements ? 20 : 16;
    if (stride == 0) stride = size;
    // A stride the GL refuses draws nothing.
    if (stride < size || stride % 4 != 0) return TCL_OK;
    if (elements && (indexTypeBytes(type) == 0 || integerState(GL_ELEMENT_ARRAY_BUFFER_BINDING) == 0))
        return TCL_OK;  // the GL refuses it: element commands index an element buffer
    long bytes = (drawcount - 1) * stride + size;
    const unsigned char *commands = nullptr;
    unsigned char *copy = nullptr;
    if (indirect.kind == Data::OFFSET) {
        // The commands are in the draw indirect buffer: read back those the draw uses.
        using GetParam = void(KGL_APIENTRY *)(GLenum, GLenum, GLint *);
        using GetSub = void(KGL_APIENTRY *)(GLenum, GLintptr, GLsizeiptr, void *);
        static GetParam getParam = glProc<GetParam>("glGetBufferParameteriv");
        static GetSub getSub = glProc<GetSub>("glGetBufferSubData");
        GLint mapped = GL_FALSE, flags = 0;
        getParam(GL_DRAW_INDIRECT_BUFFER, GL_BUFFER_MAPPED, &mapped);
        if (mapped && contextVersion() >= 44) getParam(GL_DRAW_INDIRECT_BUFFER, GL_BUFFER_STORAGE_FLAGS, &flags);
        if (mapped && !(flags & GL_MAP_PERSISTENT_BIT)) return TCL_OK;  // the GL refuses a draw from it
        if (bytes > indirect.length) return TCL_OK;                     // refused by its own check
        copy = static_cast<unsigned char *>(std::calloc(size_t(bytes), 1));
        if (!copy) return refused(ip, name, "no memory to read the indirect commands");
        getSub(GL_DRAW_INDIRECT_BUFFER, GLintptr(reinterpret_cast<uintptr_t>(indirect.p)), GLsizeiptr(bytes), copy);
        commands = copy;
    } else {
        // Client memory, already checked against its block or byte array.
        commands = static_cast<const unsigned char *>(indirect.p);
        if (!commands) return TCL_OK;
    }
    int status = TCL_OK;
    long end = 0;
    for (long k = 0; k < drawcount && status == TCL_OK; ++k) {
        GLuint c[5];
        std::memcpy(c, commands + k * stride, size_t(size));
        // count, instance count, then the first vertex, or the first index and the base vertex
        if (c[0] == 0 || c[1] == 0) continue;
        if (!elements) {
            if (long(c[2]) + long(c[0]) > end) end = long(c[2]) + long(c[0]);
            continue;
        }
        const void *first = reinterpret_cast<const void *>(uintptr_t(c[2]) * uintptr_t(indexTypeBytes(type)));
        status = checkElements(ip, name, long(c[0]), type, first, long(GLint(c[3])));
    }
    std::free(copy);
    if (status == TCL_OK && end > 0) status = checkArrays(ip, name, 0, end);
    return status;
}

}  // namespace kgl
