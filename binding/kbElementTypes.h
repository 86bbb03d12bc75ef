// The element types of the typed vectors: the C types that the twenty vector names stand for.
// Every script package registers them, so that a vector's handle passes the tag checks of its
// commands. One list, in tag order; each line names the C type, its tag, and the second readable
// name each package gives it beside "<C type> *" (the spelling of the package's own declarations,
// or none). A package's table takes its column and merges the list with its own types:
//
//     static constexpr kb::TypeDecl kElementTypes[] = {KB_ELEMENT_TYPES(KB_ELEMENT_TYPE_KAVLOUTIL)};
//     static constexpr auto kTypes = kb::mergedByTag(kOwnTypes, kElementTypes);
#pragma once

#include "kb.h"

// clang-format off
//    C type          tag                  kavloutil       kavlodemoutil     kavlogl
#define KB_ELEMENT_TYPES(X)                                                                                   \
    X(char,           "_p_char",           "|GLcharARB *", "|GLcharARB *",   "|GLchar *")                   \
    X(double,         "_p_double",         "|Float64 *",   "|GLclampd *",    "|GLdouble *")                 \
    X(float,          "_p_float",          "",             "|GLclampf *",    "|GLfloat *")                  \
    X(int,            "_p_int",            "|Int32 *",     "|GLsizei *",     "|GLint *")                    \
    X(short,          "_p_short",          "|Int16 *",     "|GLshort *",     "|GLshort *")                  \
    X(signed char,    "_p_signed_char",    "|Int8 *",      "|GLbyte *",      "|GLbyte *")                   \
    X(unsigned char,  "_p_unsigned_char",  "",             "|GLubyte *",     "|GLubyte *")                  \
    X(unsigned int,   "_p_unsigned_int",   "|GLuint *",    "|GLhandleARB *", "|GLuint *")                   \
    X(unsigned short, "_p_unsigned_short", "|UInt16 *",    "|GLhalfARB *",   "|GLushort *")                 \
    X(void,           "_p_void",           "|GLvoid *",    "|GLvoid *",      "|GLvoid *")

// One line of the list as a type declaration in a package's spelling.
#define KB_ELEMENT_TYPE_KAVLOUTIL(T, tag, util, demoutil, gl) KB_TYPE(T, tag, #T " *" util),
#define KB_ELEMENT_TYPE_KAVLODEMOUTIL(T, tag, util, demoutil, gl) KB_TYPE(T, tag, #T " *" demoutil),
#define KB_ELEMENT_TYPE_KAVLOGL(T, tag, util, demoutil, gl) KB_TYPE(T, tag, #T " *" gl),
// clang-format on
