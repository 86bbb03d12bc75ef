// Typed vectors: zero-filled heap blocks of one element type, addressed by pointer handles.
// One template serves the twenty element type names; the names that share an underlying C type
// share its handle tag, and messages always name the underlying type.
#pragma once

#include "kb.h"

#include <cstdint>
#include <cstdlib>
#include <type_traits>

namespace kb {

template <class T>
struct Vec {
    static T *create(int nelements) {
        // A negative count becomes an enormous size, which the allocator refuses: "NULL".
        T *p = static_cast<T *>(std::calloc(size_t(nelements), sizeof(T)));
        if (p) blockAdd(p, size_t(nelements) * sizeof(T), true);
        return p;
    }
    // A release requested while another command converts its arguments waits for its end. A block
    // released already, a view into one and a block that is no vector's (a mapped buffer) are
    // refused: freeing any of them would corrupt the heap.
    static Refuse<> destroy(Caller c, T *ary) {
        if (int s = blockReleasable(ary)) return {s, 0};
        releaseWhenFree(c.interp, freeBlock, ary);
        return {OK, 0};
    }
    // An element outside the block the vector lies in is an IndexError, one of a released block a
    // ValueError; a vector of no known block (a handle from C) is trusted.
    static Refuse<T> getitem(T *ary, int index) {
        if (int s = elementCheck(ary, long(index) * long(sizeof(T)), sizeof(T))) return {T(), s, s == ERR_INDEX};
        return {ary[index], OK, 0};
    }
    static Refuse<> setitem(T *ary, int index, T value) {
        if (int s = elementCheck(ary, long(index) * long(sizeof(T)), sizeof(T))) return {s, s == ERR_INDEX};
        ary[index] = value;
        return {OK, 0};
    }
    // Elements startIndex to startIndex + len - 1 (none when len is not positive) against the
    // block: the report names startIndex when it lies outside the block, else len.
    static Refuse<> rangeCheck(T *ary, int startIndex, int len) {
        if (len <= 0) return {OK, 0};
        long start = long(startIndex) * long(sizeof(T));
        if (int s = elementCheck(ary, start, sizeof(T))) return {s, s == ERR_INDEX ? 2 : 0};
        if (int s = elementCheck(ary, start, size_t(len) * sizeof(T))) return {s, 3};
        return {OK, 0};
    }
    static Refuse<> setvector(T *ary, T value, int startIndex, int len) {
        if (Refuse<> r = rangeCheck(ary, startIndex, len); r.code) return r;
        T *p = ary + startIndex;
        int i = 0;
        // Eight stores a turn, which the compiler turns into vector stores.
        for (; i + 8 <= len; i += 8) {
            p[i] = value, p[i + 1] = value, p[i + 2] = value, p[i + 3] = value;
            p[i + 4] = value, p[i + 5] = value, p[i + 6] = value, p[i + 7] = value;
        }
        for (; i < len; ++i) p[i] = value;
        return {OK, 0};
    }

    // Integer elements take the value truncated towards zero and reduced to their width;
    // sums and products wrap. Out-of-range values saturate to the 64-bit range first, NaN is 0.
    static T integerOperand(double value) {
        int64_t i;
        if (!(value == value))
            i = 0;
        else if (value >= 9223372036854775807.0)
            i = INT64_MAX;
        else if (value <= -9223372036854775808.0)
            i = INT64_MIN;
        else
            i = int64_t(value);
        return T(uint64_t(i));
    }

    static Refuse<> addvector(T *ary, double value, int startIndex, int len) {
        if (Refuse<> r = rangeCheck(ary, startIndex, len); r.code) return r;
        if constexpr (std::is_floating_point_v<T>) {
            T v = T(value);
            for (int i = 0; i < len; ++i) ary[startIndex + i] = ary[startIndex + i] + v;
        } else {
            uint64_t v = uint64_t(integerOperand(value));
            for (int i = 0; i < len; ++i) ary[startIndex + i] = T(uint64_t(ary[startIndex + i]) + v);
        }
        return {OK, 0};
    }

    static Refuse<> mulvector(T *ary, double value, int startIndex, int len) {
        if (Refuse<> r = rangeCheck(ary, startIndex, len); r.code) return r;
        if constexpr (std::is_floating_point_v<T>) {
            T v = T(value);
            for (int i = 0; i < len; ++i) ary[startIndex + i] = ary[startIndex + i] * v;
        } else {
            uint64_t v = uint64_t(integerOperand(value));
            for (int i = 0; i < len; ++i) ary[startIndex + i] = T(uint64_t(ary[startIndex + i]) * v);
        }
        return {OK, 0};
    }

    // The element at incr, computed on the address value so that no pointer arithmetic leaves
    // the block in the compiler's eyes.
    static T *ind(T *ary, int incr) {
        return reinterpret_cast<T *>(reinterpret_cast<uintptr_t>(ary) +
                                     uintptr_t(intptr_t(incr) * intptr_t(sizeof(T))));
    }
    static T *convert(void *ary) { return static_cast<T *>(ary); }
};

// The nine commands of one element type name N with underlying C type U.
#define KB_VECTOR_COMMANDS(N, U)                                                                                       \
    ::kb::def<&::kb::Vec<U>::create, "new_" #N, "nelements:int">(),                                                    \
        ::kb::def<&::kb::Vec<U>::destroy, "delete_" #N, "?ary:" #U " *">(),                                            \
        ::kb::def<&::kb::Vec<U>::getitem, #N "_getitem", "ary:" #U " *, index:int">(),                                 \
        ::kb::def<&::kb::Vec<U>::setitem, #N "_setitem", "ary:" #U " *, index:int, value:" #U>(),                      \
        ::kb::def<&::kb::Vec<U>::setvector, #N "_setvector", "ary:" #U " *, value:" #U ", startIndex:int, len:int">(), \
        ::kb::def<&::kb::Vec<U>::addvector, #N "_addvector", "ary:" #U " *, value:double, startIndex:int, len:int">(), \
        ::kb::def<&::kb::Vec<U>::mulvector, #N "_mulvector", "ary:" #U " *, value:double, startIndex:int, len:int">(), \
        ::kb::def<&::kb::Vec<U>::ind, #N "_ind", "?ary:" #U " *, incr:int">(),                                         \
        ::kb::def<&::kb::Vec<U>::convert, #N "_convert", "?ary:void *">()

// The 180 typed-vector commands in table order: for each element type name N of short int ushort
// uint float double GLenum GLboolean GLbitfield GLbyte GLshort GLint GLsizei GLubyte GLushort GLuint
// GLfloat GLclampf GLdouble GLclampd, the commands new_N delete_N N_getitem N_setitem N_setvector
// N_addvector N_mulvector N_ind N_convert: a name such as GLfloat_setitem or new_GLuint is made here.
#define KB_ALL_VECTOR_COMMANDS                                                                                        \
    KB_VECTOR_COMMANDS(short, short), KB_VECTOR_COMMANDS(int, int), KB_VECTOR_COMMANDS(ushort, unsigned short),       \
        KB_VECTOR_COMMANDS(uint, unsigned int), KB_VECTOR_COMMANDS(float, float), KB_VECTOR_COMMANDS(double, double), \
        KB_VECTOR_COMMANDS(GLenum, unsigned int), KB_VECTOR_COMMANDS(GLboolean, unsigned char),                       \
        KB_VECTOR_COMMANDS(GLbitfield, unsigned int), KB_VECTOR_COMMANDS(GLbyte, signed char),                        \
        KB_VECTOR_COMMANDS(GLshort, short), KB_VECTOR_COMMANDS(GLint, int), KB_VECTOR_COMMANDS(GLsizei, int),         \
        KB_VECTOR_COMMANDS(GLubyte, unsigned char), KB_VECTOR_COMMANDS(GLushort, unsigned short),                     \
        KB_VECTOR_COMMANDS(GLuint, unsigned int), KB_VECTOR_COMMANDS(GLfloat, float),                                 \
        KB_VECTOR_COMMANDS(GLclampf, float), KB_VECTOR_COMMANDS(GLdouble, double),                                    \
        KB_VECTOR_COMMANDS(GLclampd, double)

}  // namespace kb
