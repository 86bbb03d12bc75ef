// The OBJ reader's whole-line readers: the common v, vt, vn and f lines in their plain
// spellings, read in one go with SSE2 masks of their bytes where the text goes on for
// ObjReader::kMargin bytes past the line's start and began kBefore bytes before it. The rule
// they keep: a line is taken whole, storing exactly what the general path would store for it
// and leaving the scanner where the general path would, or it is left untouched (nothing stored,
// the scanner where it was) for the general path to read. So every model is the general
// path's by construction, and the suites' and fuzzer's differential checks hold them to it.
#include "kavloModelFmtObjRead.h"

#include <emmintrin.h>

namespace kavloModel::obj {

template <char C1>
bool ObjReader::quickVertex(const char *at) {
    constexpr int dims = C1 == 't' ? 2 : 3;
    const char *q = at + (C1 ? 2 : 1);
    float x[dims];
    for (int i = 0; i < dims; ++i) {
        if (!isSeparator(*q)) return false;
        const char *r = quickAnyFloat(q + 1, &x[i]);
        if (!r) return false;
        q = r;
    }
    // The line is short (at most 3 x 25 characters of numbers), so its end lies within the
    // chunk the first pass would skip, and a carriage return before it is one more blank.
    if (*q == '\r') ++q;
    if (*q != '\n') return false;
    size_t &filled = C1 == 'n' ? numnormals : C1 == 't' ? numtexcoords : numvertices;
    size_t cap = C1 == 'n' ? capNormals : C1 == 't' ? capTexcoords : capVertices;
    GLfloat *array = C1 == 'n' ? model->normals : C1 == 't' ? model->texcoords : model->vertices;
    if (filled + 2 > cap || filled + 2 >= UINT_MAX) return false;
    ++filled;
    std::memcpy(&array[size_t(dims) * filled], x, sizeof x);
    sc.p = q + 1;
    return true;
}

// A plain positive index of one to seven digits at q naming one of the soFar elements read (no
// digit gives 0, which names none).
__attribute__((always_inline)) inline bool quickIndex(const char *&q, size_t soFar, GLuint &out) {
    uint64_t x;
    unsigned k = leadingDigits(q, &x);
    if (k == 8 || x - 1 >= soFar) return false;
    out = GLuint(x);
    q += k;
    return true;
}

// The blanks (and control characters) and the digits of the 16 x Blocks bytes at q, a bit each.
template <int Blocks>
__attribute__((always_inline)) inline void referenceMasks(const char *q, uint32_t &stops, uint32_t &digits) {
    stops = digits = 0;
    for (int b = 0; b < Blocks; ++b) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 16 * b));
        __m128i k = _mm_sub_epi8(x, _mm_set1_epi8('0'));
        stops |= uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(' ')), x))) << (16 * b);
        digits |= uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(k, _mm_set1_epi8(9)), k))) << (16 * b);
    }
}

// The reference "v/t" or "v/t/n" at q, each number of one to seven digits, from the masks of the
// bytes at q (16 of them for two numbers, 32 for three; the 8 bytes before q are read too): its
// length (to the blank or control character after it, which the caller looks at), or 0 where the
// text is something else or names an element not read so far.
template <Form F>
__attribute__((always_inline)) inline unsigned slashedReference(const char *q, uint32_t stops, uint32_t digits,
                                                                size_t vertices, size_t texcoords, size_t normals,
                                                                Corner &k) {
    constexpr uint32_t none = uint32_t(1) << 31;
    unsigned end = unsigned(__builtin_ctz(stops | none));
    uint32_t others = ((uint32_t(1) << end) - 1) & ~digits;
    unsigned slash = unsigned(__builtin_ctz(others | none));
    uint32_t rest = others & (others - 1);
    unsigned second = F == FORM_VT ? slash : unsigned(__builtin_ctz(rest | none));
    unsigned last = end - second - 1;
    bool shape = F == FORM_VT ? rest == 0 : rest == (uint32_t(1) << second) && q[second] == '/';
    if (!shape || q[slash] != '/' || slash - 1 > 6 || last - 1 > 6 || (F == FORM_VTN && second - slash - 2 > 6))
        return 0;
    uint64_t a, b;
    twoNumbers(q + slash, slash, q + end, last, a, b);
    if (a - 1 >= vertices) return 0;
    k.v = GLuint(a);
    if constexpr (F == FORM_VT) {
        if (b - 1 >= texcoords) return 0;
        k.t = GLuint(b);
    } else {
        uint64_t c = digitsValue(q + slash + 1, second - slash - 1);
        if (c - 1 >= texcoords || b - 1 >= normals) return 0;
        k.t = GLuint(c);
        k.n = GLuint(b);
    }
    return end;
}

template <Form F>
__attribute__((always_inline)) inline unsigned quickSlashed(const char *q, size_t vertices, size_t texcoords,
                                                            size_t normals, Corner &k) {
    uint32_t stops, digits;
    referenceMasks<F == FORM_VT ? 1 : 2>(q, stops, digits);
    return slashedReference<F>(q, stops, digits, vertices, texcoords, normals, k);
}

bool ObjReader::quickFace(const char *at) {
    const char *q = at + 1;
    if (!isSeparator(*q)) return false;
    ++q;
    // The form from the first reference's shape, as face() tells it: no slash, one, two apart
    // or two together.
    uint32_t stops, digits;
    referenceMasks<1>(q, stops, digits);
    if (!stops) {
        // Only a reference of three numbers goes on past 16 bytes.
        uint32_t moreStops, moreDigits;
        referenceMasks<1>(q + 16, moreStops, moreDigits);
        stops = moreStops << 16;
        digits |= moreDigits << 16;
    }
    unsigned end = unsigned(__builtin_ctz(stops | (uint32_t(1) << 31)));
    uint32_t others = ((uint32_t(1) << end) - 1) & ~digits;
    uint32_t rest = others & (others - 1);
    Corner first{0, 0, 0};
    if (others == 0) {
        if (end - 1 > 6) return false;
        uint64_t v = digitsValue(q, end);
        if (v - 1 >= numvertices) return false;
        first.v = GLuint(v);
        return quickFaceRest<FORM_V>(q + end, first);
    }
    if (rest == 0) {
        unsigned n = slashedReference<FORM_VT>(q, stops, digits, numvertices, numtexcoords, numnormals, first);
        return n && quickFaceRest<FORM_VT>(q + n, first);
    }
    unsigned slash = unsigned(__builtin_ctz(others));
    if (rest == (uint32_t(2) << slash)) {
        unsigned nn = end - slash - 2;
        if (q[slash] != '/' || q[slash + 1] != '/' || slash - 1 > 6 || nn - 1 > 6) return false;
        uint64_t v, n;
        twoNumbers(q + slash, slash, q + end, nn, v, n);
        if (v - 1 >= numvertices || n - 1 >= numnormals) return false;
        first.v = GLuint(v);
        first.n = GLuint(n);
        return quickFaceRest<FORM_VN>(q + end, first);
    }
    unsigned n = slashedReference<FORM_VTN>(q, stops, digits, numvertices, numtexcoords, numnormals, first);
    return n && quickFaceRest<FORM_VTN>(q + n, first);
}

// The rest of a face from q, past its first reference, which first holds. Each reference past the second closes a triangle of
// the fan, written at once past the model's triangles; the counts take them in only once the
// whole line has read well.
template <Form F>
bool ObjReader::quickFaceRest(const char *q, Corner first) {
    constexpr size_t most = kQuickReferences - 2;
    if (numtriangles + most + 1 >= UINT_MAX || numtriangles + most > capTriangles ||
        size_t(group->numtriangles) + most > slot->capacity)
        return false;
    GLMtriangle *tri = &model->triangles[numtriangles];
    GLuint *listed = &group->triangles[group->numtriangles];
    Corner last = first;
    size_t count = 1;
    for (;;) {
        if (*q == '\n' || (*q == '\r' && q[1] == '\n')) break;
        if (!isSeparator(*q++) || count == kQuickReferences) return false;
        Corner k{0, 0, 0};
        if constexpr (F == FORM_VT || F == FORM_VTN) {
            unsigned n = quickSlashed<F>(q, numvertices, numtexcoords, numnormals, k);
            if (!n) return false;
            q += n;
        } else {
            if (!quickIndex(q, numvertices, k.v)) return false;
        }
        if constexpr (F == FORM_VN) {
            if (q[0] != '/' || q[1] != '/') return false;
            q += 2;
            if (!quickIndex(q, numnormals, k.n)) return false;
        }
        if (count >= 2) {
            GLMtriangle &t = tri[count - 2];
            t.vindices[0] = first.v, t.vindices[1] = last.v, t.vindices[2] = k.v;
            t.nindices[0] = first.n, t.nindices[1] = last.n, t.nindices[2] = k.n;
            t.tindices[0] = first.t, t.tindices[1] = last.t, t.tindices[2] = k.t;
            t.findex = 0;
            listed[count - 2] = GLuint(numtriangles + count - 2);
        }
        last = k;
        ++count;
    }
    // The fan ends at the line's end only where the next line cannot go on with it: a number
    // (or a sign) there, after any blanks, would be read as one more reference.
    if (*q == '\r') ++q;
    unsigned char next = (unsigned char)q[1];
    if (count < 3 || isBlank(next) || isDigit(next) || next == '-' || next == '+') return false;
    numtriangles += count - 2;
    group->numtriangles += GLuint(count - 2);
    sc.p = q + 1;
    return true;
}

template bool ObjReader::quickVertex<'\0'>(const char *);
template bool ObjReader::quickVertex<'t'>(const char *);
template bool ObjReader::quickVertex<'n'>(const char *);

}  // namespace kavloModel::obj
