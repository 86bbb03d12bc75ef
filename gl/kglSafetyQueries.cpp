/*
 * Works out how many values certain GL queries write, how large a buffer is, and how many vertices
 * an indirect draw reads from arrays, by asking the current context through GLX entry points. The
 * list and uniform queries share one path: the program is confirmed as made and linked in a recent
 * enough context, the index is compared with the program's active count, and only then is the
 * length itself asked for. The indirect check copies the commands and their indices out of GL
 * buffers, reduces them to one vertex count and hands that to checkArrays. That order matters,
 * because each test stops a later call from raising a GL error or using an entry point the context
 * lacks.
 */
#include "kglRuntime.h"

#include <algorithm>
#include <climits>

namespace kgl {

namespace {

// The entry points past OpenGL 1.1 these checks use, each called only when the current context's
// version has it.
template <class F>
F glProc(const char *fname) {
    // glXGetProcAddress may return a non-null pointer even for a function the context does not
    // support, so the result proves nothing; callers compare versions before they reach the static
    // that holds it.
    return reinterpret_cast<F>(glXGetProcAddress(reinterpret_cast<const GLubyte *>(fname)));
}

// Versions are compared as two digits, 43 for OpenGL 4.3. Without a context the result is 0, which
// fails every minimum asked for here.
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
    // glGetProgramiv raises an error on a name that is not a program, so glIsProgram is asked
    // first.
    if (!isProgram(program)) return false;
    GLint linked = GL_FALSE;
    getProgram(program, GL_LINK_STATUS, &linked);
    return linked == GL_TRUE;
}

// Call it only after linkedProgram has accepted the program for a version that knows pname. The
// preset 0 remains if the GL writes nothing, and callers then see an empty list.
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

// Only the compute stage is tested against the version here. The other stages rely on the caller
// also asking linkedProgram for 4.0, as subroutineUniformValues does before it uses the stage.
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

// For queries that write a single integer; a longer state would overrun v.
GLint integerState(GLenum pname) {
    GLint v = 0;
    glGetIntegerv(pname, &v);
    return v;
}

// 0 marks a type that cannot index elements, and checkIndirect takes it as a draw the GL refuses.
long indexTypeBytes(GLenum type) {
    switch (type) {
        case GL_UNSIGNED_BYTE: return 1;
        case GL_UNSIGNED_SHORT: return 2;
        case GL_UNSIGNED_INT: return 4;
        default: return 0;
    }
}

}  // namespace

// Walks the active uniforms for the one whose range of locations holds location, then sizes its
// type. The result counts one array element: a vec3 array gives 3, whatever its length.
long uniformValues(GLuint program, GLint location, long unknown) {
    if (location < 0 || !linkedProgram(program, 20)) return 0;
    using GetActive = void(KGL_APIENTRY *)(GLuint, GLuint, GLsizei, GLsizei *, GLint *, GLenum *, GLchar *);
    using GetLocation = GLint(KGL_APIENTRY *)(GLuint, const GLchar *);
    static GetActive getActive = glProc<GetActive>("glGetActiveUniform");
    static GetLocation getLocation = glProc<GetLocation>("glGetUniformLocation");
    GLint count = programInteger(program, GL_ACTIVE_UNIFORMS);
    GLint longest = programInteger(program, GL_ACTIVE_UNIFORM_MAX_LENGTH);
    // The longest name length counts its terminator, so 0 means there are no active uniforms to
    // search.
    if (longest <= 0) return unknown;
    char small[256];
    // Names of up to 256 bytes use the stack buffer; a longer one takes an allocation, which the
    // loop leaves by break and not by return so that it is freed below.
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
        // Uniforms without a location, such as members of a uniform block, give -1 and are passed
        // over. An array of size 4 whose first element is at 5 matches locations 5 to 8; the sum
        // is made in long so that it cannot overflow.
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
    // The two-dimensional targets follow the same order as the one-dimensional ones, so shifting
    // by the distance between the two COLOR_4 targets lets one switch serve both. GL_MAP2_VERTEX_3
    // lands on GL_MAP1_VERTEX_3 and gives 3 components.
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
        // A domain is a lower and an upper bound for each parameter.
        case GL_DOMAIN: return two ? 4 : 2;
        case GL_COEFF: {
            GLint order[2] = {0, 0};
            glGetMapiv(target, GL_ORDER, order);
            // A two-dimensional GL_MAP2_VERTEX_3 map of order 4 by 4 has 4 * 4 * 3 = 48
            // coefficients. Starting from a long keeps the product out of int arithmetic.
            return two ? long(order[0]) * order[1] * comps : long(order[0]) * comps;
        }
        default: return 0;
    }
}

long subroutineUniformValues(GLuint program, GLenum shadertype, GLuint index, GLenum pname) {
    if (pname != GL_COMPATIBLE_SUBROUTINES) return 1;
    // Both tests must pass before the stage queries below, which exist from OpenGL 4.0 on.
    if (!shaderStage(shadertype) || !linkedProgram(program, 40)) return 0;
    using GetStage = void(KGL_APIENTRY *)(GLuint, GLenum, GLenum, GLint *);
    using GetSubroutine = void(KGL_APIENTRY *)(GLuint, GLenum, GLuint, GLenum, GLint *);
    static GetStage getStage = glProc<GetStage>("glGetProgramStageiv");
    static GetSubroutine getSubroutine = glProc<GetSubroutine>("glGetActiveSubroutineUniformiv");
    GLint uniforms = 0, n = 0;
    getStage(program, shadertype, GL_ACTIVE_SUBROUTINE_UNIFORMS, &uniforms);
    // An index above the range of GLint turns negative in the cast, so the first test catches it
    // before the comparison with the active count.
    if (GLint(index) < 0 || GLint(index) >= uniforms) return 0;
    getSubroutine(program, shadertype, index, GL_NUM_COMPATIBLE_SUBROUTINES, &n);
    return n > 0 ? n : 0;
}

long atomicCounterBufferValues(GLuint program, GLuint bufferIndex, GLenum pname) {
    if (pname != GL_ATOMIC_COUNTER_BUFFER_ACTIVE_ATOMIC_COUNTER_INDICES) return 1;
    if (!linkedProgram(program, 42)) return 0;
    // The count of active buffers is itself a 4.2 query, so it may be asked only after
    // linkedProgram has passed.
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
    // Uniform blocks are numbered from 0, so an index equal to the active count is already out of
    // range.
    if (GLint(blockIndex) < 0 || GLint(blockIndex) >= programInteger(program, GL_ACTIVE_UNIFORM_BLOCKS)) return 0;
    using GetBlock = void(KGL_APIENTRY *)(GLuint, GLuint, GLenum, GLint *);
    static GetBlock getBlock = glProc<GetBlock>("glGetActiveUniformBlockiv");
    GLint n = 0;
    getBlock(program, blockIndex, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &n);
    return n > 0 ? n : 0;
}

// Uses the named query from 4.5 on and otherwise borrows the array buffer binding for a moment.
long bufferSize(GLuint buffer) {
    int v = contextVersion();
    if (v < 15 || buffer == 0) return -1;
    static IsName isBuffer = glProc<IsName>("glIsBuffer");
    // A name that was generated but never bound is not yet a buffer object, so it gives -1 too.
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
    // The old binding has to be read before the bind below replaces it; 0 is a valid value and
    // restores the unbound state.
    GLint was = integerState(GL_ARRAY_BUFFER_BINDING);
    bind(GL_ARRAY_BUFFER, buffer);
    getParam(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    bind(GL_ARRAY_BUFFER, GLuint(was));
    return size;
}

namespace {

// A copy of bytes of the buffer bound at target from offset on, or null when the GL would refuse a
// draw from the buffer (mapped without persistence) or memory runs out; *refusedByGl tells which.
unsigned char *bufferCopy(GLenum target, uintptr_t offset, long bytes, bool *refusedByGl) {
    using GetParam = void(KGL_APIENTRY *)(GLenum, GLenum, GLint *);
    using GetSub = void(KGL_APIENTRY *)(GLenum, GLintptr, GLsizeiptr, void *);
    static GetParam getParam = glProc<GetParam>("glGetBufferParameteriv");
    static GetSub getSub = glProc<GetSub>("glGetBufferSubData");
    GLint mapped = GL_FALSE, flags = 0;
    getParam(target, GL_BUFFER_MAPPED, &mapped);
    // Storage flags can be queried from 4.4 on. Before that flags stays 0, so a mapped buffer
    // counts as refused.
    if (mapped && contextVersion() >= 44) getParam(target, GL_BUFFER_STORAGE_FLAGS, &flags);
    *refusedByGl = mapped && !(flags & GL_MAP_PERSISTENT_BIT);
    if (*refusedByGl) return nullptr;
    // At least one byte is asked for, so a null result means failure and not an empty range. The
    // caller frees the copy.
    unsigned char *copy = static_cast<unsigned char *>(std::calloc(size_t(bytes > 0 ? bytes : 1), 1));
    if (copy && bytes > 0) getSub(target, GLintptr(offset), GLsizeiptr(bytes), copy);
    return copy;
}

// The fields are long so that sums of 32-bit values do not wrap. first counts indices, not bytes,
// and base may be negative.
struct ElementCommand {
    long count, first, base;
};

// The vertices the element commands read: each command's largest index in the element buffer
// plus its base vertex, the indices read back once for all of them. -1 when a command's indices
// lie past the element buffer's end.
long elementVertices(const ElementCommand *cmds, long n, long size, bool *refusedByGl) {
    // lo and hi bound the bytes all commands use, so n must be at least 1. With 2-byte indices, a
    // command of 6 from 100 and one of 3 from 10 give lo 20 and hi 212, hence one copy of 192
    // bytes.
    long lo = LONG_MAX, hi = 0;
    for (long k = 0; k < n; ++k) {
        lo = std::min(lo, cmds[k].first * size);
        hi = std::max(hi, (cmds[k].first + cmds[k].count) * size);
    }
    using GetParam = void(KGL_APIENTRY *)(GLenum, GLenum, GLint *);
    static GetParam getParam = glProc<GetParam>("glGetBufferParameteriv");
    GLint bufferBytes = 0;
    getParam(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &bufferBytes);
    if (hi > bufferBytes) return -1;
    unsigned char *indices = bufferCopy(GL_ELEMENT_ARRAY_BUFFER, uintptr_t(lo), hi - lo, refusedByGl);
    if (!indices) return 0;
    long vertices = 0;
    const long restart = restartIndex(size);
    for (long k = 0; k < n; ++k) {
        // The copy starts at byte lo of the buffer, so the offset is taken relative to it: the
        // command from index 100 above starts at 200 - 20 = 180.
        const unsigned char *p = indices + (cmds[k].first * size - lo);
        for (long i = 0; i < cmds[k].count; ++i) {
            GLuint index = 0;
            if (size == 1) {
                index = p[i];
            } else if (size == 2) {
                GLushort u;
                std::memcpy(&u, p + 2 * i, 2);
                index = u;
            } else {
                std::memcpy(&index, p + 4 * i, 4);
            }
            // The restart value is compared before the base is added, since it names no vertex.
            // Index 7 with base 10 needs 18 vertices; index 2 with base -5 gives -2 and leaves the
            // maximum alone.
            if (long(index) != restart) vertices = std::max(vertices, long(index) + cmds[k].base + 1);
        }
    }
    std::free(indices);
    return vertices;
}

}  // namespace

int checkIndirect(Tcl_Interp *ip, const char *name, const Data &indirect, long drawcount, long stride, bool elements,
                  GLenum type, long parameter) {
    if (!arraysTouched || drawcount <= 0) return TCL_OK;
    // An element command is five 32-bit words, an array command four.
    const long size = elements ? 20 : 16;
    const long indexSize = indexTypeBytes(type);
    if (stride == 0) stride = size;
    // A stride the GL refuses draws nothing.
    if (stride < size || stride % 4 != 0) return TCL_OK;
    if (parameter >= 0) {
        // The draws of glMultiDraw*IndirectCount: the number in the parameter buffer, at most
        // drawcount; without a parameter buffer the GL refuses the call.
        if (contextVersion() < 46 || integerState(GL_PARAMETER_BUFFER_BINDING) == 0) return TCL_OK;
        bool refusedByGl = false;
        unsigned char *n = bufferCopy(GL_PARAMETER_BUFFER, uintptr_t(parameter), sizeof(GLuint), &refusedByGl);
        if (!n) return refusedByGl ? TCL_OK : refused(ip, name, "no memory to read the indirect commands");
        GLuint counted;
        std::memcpy(&counted, n, sizeof counted);
        std::free(n);
        // The buffer's number can only lower drawcount: with a drawcount of 8, a stored 3 gives 3
        // and a stored 12 leaves 8.
        if (long(counted) < drawcount) drawcount = long(counted);
        if (drawcount <= 0) return TCL_OK;
    }
    if (elements && (indexSize == 0 || integerState(GL_ELEMENT_ARRAY_BUFFER_BINDING) == 0))
        return TCL_OK;  // the GL refuses it: element commands index an element buffer
    // The last command needs only its own size and not a full stride: 3 element commands 32 bytes
    // apart take 2 * 32 + 20 = 84 bytes.
    long bytes = (drawcount - 1) * stride + size;
    // For Data::OFFSET this is an offset in disguise and must not be read through; the copy made
    // below replaces it first.
    const unsigned char *commands = static_cast<const unsigned char *>(indirect.p);
    unsigned char *copy = nullptr;
    bool refusedByGl = false;
    if (indirect.kind == Data::OFFSET) {
        // The commands are in the draw indirect buffer: read back those the draw uses.
        if (bytes > indirect.length) return TCL_OK;  // refused by its own check
        copy = bufferCopy(GL_DRAW_INDIRECT_BUFFER, reinterpret_cast<uintptr_t>(indirect.p), bytes, &refusedByGl);
        if (refusedByGl) return TCL_OK;
        if (!copy) return refused(ip, name, "no memory to read the indirect commands");
        commands = copy;
    }
    // Client memory was checked against its block or byte array already.
    if (!commands) return TCL_OK;
    ElementCommand *drawn = nullptr;
    long drawnCount = 0, vertices = 0;
    if (elements) {
        // Sized for every command, though those that draw nothing are left out, so drawnCount may
        // end below drawcount.
        drawn = static_cast<ElementCommand *>(std::malloc(size_t(drawcount) * sizeof(ElementCommand)));
        if (!drawn) {
            std::free(copy);
            return refused(ip, name, "no memory to read the indirect commands");
        }
    }
    for (long k = 0; k < drawcount; ++k) {
        GLuint c[5];
        // Copies 16 or 20 bytes, so c[4] is left unset for array commands and must not be read for
        // them.
        std::memcpy(c, commands + k * stride, size_t(size));
        // count, instance count, then the first vertex, or the first index and the base vertex
        if (c[0] == 0 || c[1] == 0) continue;
        if (elements)
            drawn[drawnCount++] = ElementCommand{long(c[0]), long(c[2]), long(GLint(c[3]))};
        else
            vertices = std::max(vertices, long(c[2]) + long(c[0]));
    }
    // The commands are no longer needed: elementVertices works from drawn, which holds its own
    // values. For client memory copy is null and the free does nothing.
    std::free(copy);
    if (drawnCount > 0) vertices = elementVertices(drawn, drawnCount, indexSize, &refusedByGl);
    std::free(drawn);
    // Only elementVertices gives a negative count; array commands start from 0 and can only raise
    // it.
    if (vertices < 0) return refused(ip, name, "a command reads indices past the end of the element buffer");
    if (refusedByGl || vertices == 0) return TCL_OK;
    // One check from vertex 0 to the highest end covers all the commands: an array command of 3
    // vertices from 10 asks for 13.
    return checkArrays(ip, name, 0, vertices);
}

}  // namespace kgl
