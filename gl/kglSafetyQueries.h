// The sizes of the queries whose output length the GL state alone fixes (a uniform's type, a
// map's order, the lists of subroutines, atomic counters and block members), of the indirect
// draws' commands against the client arrays, and of a buffer where the named queries are missing.
// Each reads the state without leaving a GL error behind: an argument the GL refuses gives 0, as
// the GL then writes nothing.
#pragma once

namespace kgl {

// Values glGetUniform*v writes for the uniform at location of program; unknown when the uniform
// cannot be found among the program's active uniforms (16, a dmat4, bounds every uniform).
long uniformValues(GLuint program, GLint location, long unknown);
// Values glGetMap*v writes for the map target under query (GL_COEFF, GL_ORDER, GL_DOMAIN).
long mapValues(GLenum target, GLenum query);
// Values of the list queries: GL_COMPATIBLE_SUBROUTINES, the active atomic counter indices of a
// buffer, the active uniform indices of a block; 1 for their other pnames.
long subroutineUniformValues(GLuint program, GLenum shadertype, GLuint index, GLenum pname);
long atomicCounterBufferValues(GLuint program, GLuint bufferIndex, GLenum pname);
long uniformBlockValues(GLuint program, GLuint blockIndex, GLenum pname);

// An indirect draw from client arrays: its drawcount commands (stride apart, 0: packed) are read
// from the draw indirect buffer or from client memory and checked as the direct draws are;
// elements says whether they are element commands of index type. With parameter (not -1) the
// number of commands, at most drawcount, is read at that offset in the parameter buffer.
int checkIndirect(Tcl_Interp *ip, const char *name, const Data &indirect, long drawcount, long stride, bool elements,
                  GLenum type, long parameter);

// The size of a buffer object, learned through a binding where the named query is missing (before
// OpenGL 4.5); -1 when buffer names none.
long bufferSize(GLuint buffer);

}  // namespace kgl
