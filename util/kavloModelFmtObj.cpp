// Wavefront OBJ and MTL files: reading in two passes over the file held in memory (the first
// counts what the second stores, so every array is allocated once), and writing.
#include "kavloModelFmt.h"
#include "kavloModelScan.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <sys/mman.h>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

using namespace kavloModel;

namespace kavloModel {

bool writable(const GLMmodel *model, bool materials, const char *fn, Failure *failure) {
    char message[kMessageSize];
    unsigned uses = VERTEX_ARRAY | GROUP_LISTS | (materials ? GROUP_MATERIALS : 0u);
    if (checkModel(model, uses, fn, message)) return true;
    failure->set(stderr, "%s", message);
    return false;
}

}  // namespace kavloModel

namespace {

// Large arrays are filled front to back once: huge pages spare the kernel most of the faults.
void hugePages(void *p, size_t bytes) {
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    if (bytes < 2 * kHuge) return;
    uintptr_t a = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    uintptr_t e = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
    if (e > a) madvise(reinterpret_cast<void *>(a), e - a, MADV_HUGEPAGE);
}

char *copySpan(Span s) {
    char *c = static_cast<char *>(std::malloc(s.n + 1));
    if (!c) return nullptr;
    std::memcpy(c, s.p, s.n);
    c[s.n] = '\0';
    return c;
}

// A word of at most 127 characters as the C string the working buffer would hold.
struct Word {
    char s[kChunk + 1];
    explicit Word(Span w) {
        size_t n = w.cLength();
        std::memcpy(s, w.p, n);
        s[n] = '\0';
    }
};

const char *safeName(const char *s) { return s ? s : ""; }

// ---- MTL ----

struct MtlReader {
    GLMmodel *model;
    const char *path;
    Failure *failure;
    Scanner sc;
    GLMmaterial *materials = nullptr;
    GLuint count = 0;

    MtlReader(GLMmodel *m, const char *p, Failure *f, const char *text, size_t n)
        : model(m), path(p), failure(f), sc(text, n) {}

    void firstPass() {
        Span w;
        size_t n = 1;
        while (sc.word(&w)) {
            if (w.p[0] == 'n') ++n;
            sc.restOfLine();
        }
        count = n > UINT_MAX ? UINT_MAX : GLuint(n);
    }

    static void startValues(GLMmaterial *m) {
        m->name = nullptr;
        m->shininess = 65.0f;
        for (int i = 0; i < 3; ++i) {
            m->diffuse[i] = 0.8f;
            m->ambient[i] = 0.2f;
            m->specular[i] = 0.0f;
            m->emmissive[i] = 0.0f;
        }
        m->diffuse[3] = m->ambient[3] = m->specular[3] = 1.0f;
        m->emmissive[3] = 0.0f;
    }

    bool secondPass() {
        sc.p = sc.begin;
        GLuint current = 0;
        Span w;
        while (sc.word(&w)) {
            GLMmaterial &mat = materials[current];
            char c1 = w.n > 1 ? w.p[1] : '\0';
            switch (w.p[0]) {
                case 'n': {
                    const char *at = w.p;
                    Span name = firstWord(sc.restOfLine());
                    if (current + 1 >= count) {
                        failure->set(stderr, "glmReadMTL() failed: \"%s\" line %d: more materials than counted.", path,
                                     sc.lineOf(at));
                        return false;
                    }
                    ++current;
                    materials[current].name = copySpan(name);
                    if (!materials[current].name) return outOfMemory();
                    break;
                }
                case 'N':
                    sc.readFloat(&mat.shininess);
                    // The file's scale runs to 1000, OpenGL's to 128.
                    mat.shininess = float(double(mat.shininess) / 1000.0);
                    mat.shininess = float(double(mat.shininess) * 128.0);
                    break;
                case 'K':
                    if (c1 == 'd') readColour(mat.diffuse);
                    else if (c1 == 's') readColour(mat.specular);
                    else if (c1 == 'a') readColour(mat.ambient);
                    else sc.restOfLine();
                    break;
                default:
                    sc.restOfLine();
                    break;
            }
        }
        return true;
    }

    void readColour(GLfloat *rgb) {
        if (sc.readFloat(&rgb[0]) == 1 && sc.readFloat(&rgb[1]) == 1) sc.readFloat(&rgb[2]);
    }

    bool outOfMemory() {
        failure->set(stderr, "glmReadMTL() failed: out of memory reading \"%s\".", path);
        return false;
    }

    void release() {
        if (!materials) return;
        for (GLuint i = 0; i < count; ++i) std::free(materials[i].name);
        std::free(materials);
        materials = nullptr;
    }
};

// ---- OBJ ----

enum Form { FORM_V, FORM_VT, FORM_VTN, FORM_VN };

// One reference of a face in the face's form; the number of numbers read, as fscanf counts.
template <Form F>
__attribute__((always_inline)) inline int scanReference(Scanner &s, int &v, int &t, int &n) {
    int r = s.readInt(&v);
    if (r != 1) return r;
    if constexpr (F == FORM_V) {
        return 1;
    } else if constexpr (F == FORM_VT) {
        if (!s.literal('/')) return 1;
        return s.readInt(&t) == 1 ? 2 : 1;
    } else if constexpr (F == FORM_VTN) {
        if (!s.literal('/') || s.readInt(&t) != 1) return 1;
        if (!s.literal('/')) return 2;
        return s.readInt(&n) == 1 ? 3 : 2;
    } else {
        if (!s.literal('/') || !s.literal('/')) return 1;
        return s.readInt(&n) == 1 ? 2 : 1;
    }
}

int scanReference(Scanner &s, Form form, int &v, int &t, int &n) {
    switch (form) {
        case FORM_V: return scanReference<FORM_V>(s, v, t, n);
        case FORM_VT: return scanReference<FORM_VT>(s, v, t, n);
        case FORM_VTN: return scanReference<FORM_VTN>(s, v, t, n);
        case FORM_VN: return scanReference<FORM_VN>(s, v, t, n);
    }
    return 0;
}

// The form of a face from its first reference, which is read as a word and then with the
// form's pattern; v, t and n receive what that pattern stores.
// The plain first reference at q: numbers of at most nine digits with slashes in the places of
// one form, ended by a blank or by e. Gives the form and sets v, t and n as the form's pattern
// stores them, with q past the reference; false (q anywhere) for any other text.
__attribute__((always_inline)) inline bool plainReference(const char *&q, const char *e, int &v, int &t, int &n,
                                                          Form &form) {
    auto number = [&](int &out) __attribute__((always_inline)) {
        const char *d = q;
        int acc = 0;
        while (q < e && isDigit((unsigned char)*q) && q - d < 9) acc = acc * 10 + (*q++ - '0');
        out = acc;
        return q > d && (q == e || !isDigit((unsigned char)*q));
    };
    auto ends = [&] { return q == e || isBlank((unsigned char)*q); };
    int a, b, c;
    if (!number(a)) return false;
    if (ends()) {
        v = a, form = FORM_V;
        return true;
    }
    if (*q++ != '/' || q == e) return false;
    if (*q == '/') {
        ++q;
        if (!number(b) || !ends()) return false;
        v = a, n = b, form = FORM_VN;
        return true;
    }
    if (!number(b)) return false;
    if (ends()) {
        v = a, t = b, form = FORM_VT;
        return true;
    }
    if (*q++ != '/' || !number(c) || !ends()) return false;
    v = a, t = b, n = c, form = FORM_VTN;
    return true;
}

Form firstReference(Span w, int &v, int &t, int &n) {
    const char *q = w.p;
    Form form;
    if (plainReference(q, w.p + w.n, v, t, n, form)) return form;
    Span first{w.p, w.cLength()};
    Scanner ws(first.p, first.n);
    int t0 = 0, n0 = 0, v0 = 0;
    if (std::string_view(first.p, first.n).find("//") != std::string_view::npos) form = FORM_VN;
    else if (scanReference(ws, FORM_VTN, v0, t0, n0) == 3) form = FORM_VTN;
    else if ((ws.p = ws.begin, scanReference(ws, FORM_VT, v0, t0, n0)) == 2) form = FORM_VT;
    else form = FORM_V;
    ws.p = ws.begin;
    scanReference(ws, form, v, t, n);
    return form;
}

struct Corner {
    GLuint v, t, n;
};

struct GroupSlot {
    GLMgroup *group;
    size_t capacity;
};

// How a reading goes: the first pass counts, the second stores into arrays of the counted
// sizes. ONE_PASS does both at once into growing arrays; it gives the same model as long as
// every v, vn and vt line ends where the first pass would resume (only blanks after the
// numbers within the 127-character chunk), and it gives up (DIVERGED) at the first line that
// does not, or at any failure, so that the two passes read the file from the start.
enum Mode { COUNT, STORE, ONE_PASS };

struct ObjReader {
    GLMmodel *model;
    const char *filename;
    Failure *failure;
    Scanner sc;
    // Counts of the first pass, then the slots filled by the second.
    size_t numvertices = 0, numnormals = 0, numtexcoords = 0, numtriangles = 0;
    GLMgroup *group = nullptr;
    GroupSlot *slot = nullptr;
    GLuint material = 0;
    std::unordered_map<std::string_view, GroupSlot> groups;
    // ONE_PASS: capacities of the growing arrays, whether an index pointed past the elements
    // read so far, and the usemtl and group lines whose materials wait for the last library.
    size_t capVertices = 0, capNormals = 0, capTexcoords = 0, capTriangles = 0;
    bool forward = false;
    bool diverged = false;
    struct MaterialEvent {
        GLMgroup *group;  // a group line, or NULL for a usemtl line
        std::string name;
    };
    std::vector<MaterialEvent> events;
    // ONE_PASS may read the file through a window instead of the whole text: the window is
    // refilled between lines once fewer than refillBelow bytes are left in it, and a line that
    // reaches the window's end before the file's makes the reading give up (only the whole
    // text can tell how it goes on).
    FileStream *stream = nullptr;
    size_t refillBelow = 0;

    ObjReader(GLMmodel *m, const char *f, Failure *fl, const char *text, size_t n)
        : model(m), filename(f), failure(fl), sc(text, n) {}

    bool fail(const char *at, const char *what) {
        failure->set(stderr, "glmReadOBJ() failed: \"%s\" line %d: %s", filename, sc.lineOf(at), what);
        return false;
    }

    bool outOfMemory() {
        failure->set(stderr, "glmReadOBJ() failed: out of memory reading \"%s\".", filename);
        return false;
    }

    bool diverge() {
        diverged = true;
        return false;
    }

    // The group of that name, made at the head of the list when it is new.
    bool useGroup(const char *name) {
        auto it = groups.find(std::string_view(name));
        if (it == groups.end()) {
            GLMgroup *g = static_cast<GLMgroup *>(std::calloc(1, sizeof(GLMgroup)));
            if (!g) return outOfMemory();
            g->name = copySpan(Span{name, std::strlen(name)});
            if (!g->name) {
                std::free(g);
                return outOfMemory();
            }
            g->next = model->groups;
            model->groups = g;
            model->numgroups++;
            it = groups.emplace(std::string_view(g->name), GroupSlot{g, 0}).first;
        }
        group = it->second.group;
        slot = &it->second;
        return true;
    }

    // The group name: the rest of the line less its last character, blanks and all.
    static Word groupName(Span rest) {
        size_t n = rest.cLength();
        Word w(Span{rest.p, n ? n - 1 : 0});
        return w;
    }

    template <Mode M>
    bool pass();

    template <Mode M>
    bool face(const char *at);

    template <Mode M, Form F>
    bool faceRest(const char *at, int v, int t, int n);

    template <Mode M>
    bool vertex(const char *at, char kind);

    // ONE_PASS: the common lines read whole where the text goes on for kMargin bytes past the
    // line's start and began kBefore bytes before it, so that nothing is checked against its
    // ends: plain numbers single blanks apart, the line's end right after them, indices among
    // the elements read so far, room in the arrays. They store what vertex() and face() store
    // for such a line and leave the scanner past it; for any other line they store nothing and
    // give false.
    static constexpr size_t kMargin = 1024, kBefore = 16;
    static constexpr size_t kQuickReferences = 16;

    template <char C1>
    __attribute__((noinline)) bool quickVertex(const char *at);

    __attribute__((noinline)) bool quickFace(const char *at);

    template <Form F>
    bool quickFaceRest(const char *q, Corner first);

    bool resolve(int raw, size_t soFar, size_t total, const char *kind, const char *at, GLuint *out) {
        long long k = raw;
        if (k < 0) k += (long long)soFar + 1;
        if (k >= 1 && (unsigned long long)k <= total) {
            *out = GLuint(k);
            return true;
        }
        char what[96];
        std::snprintf(what, sizeof what, "%s index %d is out of range.", kind, raw);
        return fail(at, what);
    }

    // ONE_PASS: indices past the elements read so far are checked once all are read.
    bool resolveSoFar(int raw, size_t soFar, GLuint *out) {
        long long k = raw;
        if (k < 0) k += (long long)soFar + 1;
        if (k < 1 || k > (long long)UINT_MAX - 1) return diverge();
        if ((unsigned long long)k > soFar) forward = true;
        *out = GLuint(k);
        return true;
    }

    template <class T>
    bool grow(T *&array, size_t &cap, size_t need, size_t unit) {
        if (need <= cap) return true;
        size_t n = cap ? 2 * cap : 16;
        while (n < need) n *= 2;
        T *bigger = static_cast<T *>(std::realloc(array, n * unit * sizeof(T)));
        if (!bigger) return diverge();
        array = bigger;
        cap = n;
        hugePages(bigger, n * unit * sizeof(T));
        return true;
    }

    bool read();
    bool readOnce();
    bool reserve();
    bool allocate();
    bool finishOnce();
};

template <Mode M>
bool ObjReader::vertex(const char *at, char c1) {
    if constexpr (M == COUNT) {
        sc.restOfLine();
        size_t &count = c1 == 'n' ? numnormals : c1 == 't' ? numtexcoords : numvertices;
        if (++count >= UINT_MAX) return fail(at, "too many vertices.");
        return true;
    }
    GLfloat *s;
    int dims = c1 == 't' ? 2 : 3;
    const char *start = sc.p;
    if constexpr (M == STORE) {
        if (c1 == 't') {
            if (numtexcoords >= model->numtexcoords) return fail(at, "more texture coordinates than counted.");
            s = &model->texcoords[2 * ++numtexcoords];
        } else {
            bool normal = c1 == 'n';
            size_t &filled = normal ? numnormals : numvertices;
            if (filled >= (normal ? model->numnormals : model->numvertices))
                return fail(at, normal ? "more normals than counted." : "more vertices than counted.");
            s = &(normal ? model->normals : model->vertices)[3 * ++filled];
        }
    } else {
        size_t &filled = c1 == 'n' ? numnormals : c1 == 't' ? numtexcoords : numvertices;
        size_t &cap = c1 == 'n' ? capNormals : c1 == 't' ? capTexcoords : capVertices;
        GLfloat *&array = c1 == 'n' ? model->normals : c1 == 't' ? model->texcoords : model->vertices;
        if (filled + 2 >= UINT_MAX || !grow(array, cap, filled + 2, size_t(dims))) return diverge();
        ++filled;
        s = &array[size_t(dims) * filled];
        s[0] = s[1] = 0.0f;
        if (dims == 3) s[2] = 0.0f;
    }
    unsigned skips = sc.longSkips;
    if (sc.readFloat(&s[0]) == 1 && sc.readFloat(&s[1]) == 1 && dims == 3) sc.readFloat(&s[2]);
    if constexpr (M == ONE_PASS) {
        // Single spaces before the numbers and the line's end right after them, within the
        // chunk: the chunk ends at that line end.
        if (sc.longSkips == skips && sc.p < sc.end && *sc.p == '\n' && size_t(sc.p - start) < kChunk) return true;
        // The first pass would skip a chunk of the line from start: only blanks may lie
        // between the numbers' end and the chunk's end.
        Scanner chunk = sc;
        chunk.p = start;
        const char *stop = chunk.restOfLine().p;
        stop = chunk.p;
        if (sc.p > stop) return diverge();
        for (const char *q = sc.p; q < stop; ++q)
            if (!isBlank((unsigned char)*q)) return diverge();
    }
    return true;
}

template <char C1>
bool ObjReader::quickVertex(const char *at) {
    constexpr int dims = C1 == 't' ? 2 : 3;
    const char *q = at + (C1 ? 2 : 1);
    float x[dims];
    for (int i = 0; i < dims; ++i) {
        if (*q != ' ') return false;
        q = quickFloat(q + 1, &x[i]);
        if (!q) return false;
    }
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
    if (*q != ' ') return false;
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
        if (*q == '\n') break;
        if (*q++ != ' ' || count == kQuickReferences) return false;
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
    unsigned char next = (unsigned char)q[1];
    if (count < 3 || isBlank(next) || isDigit(next) || next == '-' || next == '+') return false;
    numtriangles += count - 2;
    group->numtriangles += GLuint(count - 2);
    sc.p = q + 1;
    return true;
}

template <Mode M>
bool ObjReader::face(const char *at) {
    int v = 0, t = 0, n = 0;
    // The first reference is read as a word; most are plain and read in place.
    sc.skipBlanks();
    const char *q = sc.p;
    Form form;
    if (plainReference(q, sc.end, v, t, n, form)) {
        sc.p = q;
    } else {
        Span w;
        v = t = n = 0;
        if (!sc.word(&w)) return M == ONE_PASS ? diverge() : fail(at, "a face needs at least three vertices.");
        form = firstReference(w, v, t, n);
    }
    switch (form) {
        case FORM_V: return faceRest<M, FORM_V>(at, v, t, n);
        case FORM_VT: return faceRest<M, FORM_VT>(at, v, t, n);
        case FORM_VTN: return faceRest<M, FORM_VTN>(at, v, t, n);
        case FORM_VN: return faceRest<M, FORM_VN>(at, v, t, n);
    }
    return false;
}

// The rest of a face after its first reference, whose numbers v, t and n hold.
template <Mode M, Form form>
bool ObjReader::faceRest(const char *at, int v, int t, int n) {
    Corner c[3] = {};
    auto corner = [&](Corner *out) __attribute__((always_inline)) {
        if constexpr (M == COUNT) return true;
        *out = Corner{0, 0, 0};
        if constexpr (M == ONE_PASS) {
            if (!resolveSoFar(v, numvertices, &out->v)) return false;
            if ((form == FORM_VT || form == FORM_VTN) && !resolveSoFar(t, numtexcoords, &out->t)) return false;
            if ((form == FORM_VN || form == FORM_VTN) && !resolveSoFar(n, numnormals, &out->n)) return false;
            return true;
        }
        if (!resolve(v, numvertices, model->numvertices, "vertex", at, &out->v)) return false;
        if ((form == FORM_VT || form == FORM_VTN) &&
            !resolve(t, numtexcoords, model->numtexcoords, "texture coordinate", at, &out->t))
            return false;
        if ((form == FORM_VN || form == FORM_VTN) && !resolve(n, numnormals, model->numnormals, "normal", at, &out->n))
            return false;
        return true;
    };
    auto emit = [&](const Corner &a, const Corner &b, const Corner &d) __attribute__((always_inline)) {
        if constexpr (M == COUNT) {
            ++numtriangles;
            if (group->numtriangles == UINT_MAX - 1 || numtriangles >= UINT_MAX) return fail(at, "too many triangles.");
            group->numtriangles++;
            return true;
        }
        if constexpr (M == STORE) {
            if (numtriangles >= model->numtriangles || group->numtriangles >= slot->capacity)
                return fail(at, "more triangles than the first reading counted.");
        } else {
            if (numtriangles + 1 >= UINT_MAX || !grow(model->triangles, capTriangles, numtriangles + 1, 1) ||
                !grow(group->triangles, slot->capacity, size_t(group->numtriangles) + 1, 1))
                return false;
        }
        GLMtriangle *tri = &model->triangles[numtriangles];
        const Corner *k[3] = {&a, &b, &d};
        for (int i = 0; i < 3; ++i) {
            tri->vindices[i] = k[i]->v;
            tri->tindices[i] = k[i]->t;
            tri->nindices[i] = k[i]->n;
        }
        tri->findex = 0;
        group->triangles[group->numtriangles++] = GLuint(numtriangles);
        ++numtriangles;
        return true;
    };

    if (!corner(&c[0])) return false;
    for (int i = 1; i < 3; ++i) {
        if (scanReference<form>(sc, v, t, n) < 1)
            return M == ONE_PASS ? diverge() : fail(at, "a face needs at least three vertices.");
        if (!corner(&c[i])) return false;
    }
    if (!emit(c[0], c[1], c[2])) return false;
    // A fan around the first corner: each further reference closes one more triangle.
    while (scanReference<form>(sc, v, t, n) > 0) {
        Corner next;
        if (!corner(&next)) return false;
        c[1] = c[2];
        c[2] = next;
        if (!emit(c[0], c[1], c[2])) return false;
    }
    return true;
}

template <Mode M>
bool ObjReader::pass() {
    sc.p = sc.begin;
    if (!useGroup("default")) return false;
    material = 0;
    Span w;
    // ONE_PASS: where the whole-line readers may look, the lines that start right where the one
    // before ended.
    const char *quickFrom = sc.begin + kBefore;
    const char *quickTo = size_t(sc.end - sc.begin) >= kMargin ? sc.end - kMargin : sc.begin;
    const char *tried = nullptr;  // the line they gave up on
    for (;;) {
        if constexpr (M == ONE_PASS) {
            if (stream && !stream->atEnd()) {
                if (sc.p >= sc.end) return diverge();
                if (size_t(sc.end - sc.p) < refillBelow) {
                    if (!stream->refill(sc.begin, sc.p, sc.end)) return diverge();
                    sc.p = sc.begin;
                    quickFrom = sc.begin + kBefore;
                    quickTo = size_t(sc.end - sc.begin) >= kMargin ? sc.end - kMargin : sc.begin;
                    tried = nullptr;
                }
            }
            for (const char *at = sc.p; at >= quickFrom && at <= quickTo; at = sc.p) {
                char c0 = at[0], c1 = at[1];
                bool read = false;
                if (c1 == ' ') read = c0 == 'v' ? quickVertex<'\0'>(at) : c0 == 'f' && quickFace(at);
                else if (c0 == 'v' && at[2] == ' ')
                    read = c1 == 't' ? quickVertex<'t'>(at) : c1 == 'n' && quickVertex<'n'>(at);
                if (!read) {
                    tried = at;
                    break;
                }
            }
        }
        // The common lines, a keyword of one or two letters and a space, known at a glance
        // (most lines start right where the line before left the scanner).
        if (sc.p >= sc.end || (unsigned char)*sc.p <= ' ') sc.skipBlanks();
        if (size_t(sc.end - sc.p) > 2) {
            const char *at = sc.p;
            char c0 = at[0], c1 = at[1];
            bool quick = M == ONE_PASS && at >= quickFrom && at <= quickTo && at != tried;
            if (c0 == 'v' && c1 == ' ') {
                if (quick && quickVertex<'\0'>(at)) continue;
                sc.p += 1;
                if (!vertex<M>(at, '\0')) return false;
                continue;
            }
            if (c0 == 'v' && (c1 == 'n' || c1 == 't') && at[2] == ' ') {
                if (quick && (c1 == 'n' ? quickVertex<'n'>(at) : quickVertex<'t'>(at))) continue;
                sc.p += 2;
                if (!vertex<M>(at, c1)) return false;
                continue;
            }
            if (c0 == 'f' && c1 == ' ') {
                if (quick && quickFace(at)) continue;
                sc.p += 1;
                if (!face<M>(at)) return false;
                continue;
            }
        }
        if (!sc.word(&w)) break;
        const char *at = w.p;
        char c1 = w.n > 1 ? w.p[1] : '\0';
        switch (w.p[0]) {
            case '#':
                sc.restOfLine();
                break;
            case 'v':
                if (c1 != '\0' && c1 != 'n' && c1 != 't') {
                    if (M == ONE_PASS) return diverge();
                    Word token(w);
                    failure->set(stdout, "glmFirstPass(): Unknown token \"%s\".", token.s);
                    return false;
                }
                if (!vertex<M>(at, c1)) return false;
                break;
            case 'm': {
                Span rest = sc.restOfLine();
                if (M == STORE) break;
                Span name = firstWord(rest);
                char *copy = copySpan(name);
                if (!copy) return M == ONE_PASS ? diverge() : outOfMemory();
                std::free(model->mtllibname);
                model->mtllibname = copy;
                if (M == ONE_PASS) {
                    Failure quiet(true);
                    if (!readMTL(model, copy, &quiet)) return diverge();
                } else if (!readMTL(model, copy, failure)) {
                    return false;
                }
                break;
            }
            case 'u': {
                Span rest = sc.restOfLine();
                if (M == COUNT) break;
                Word name(firstWord(rest));
                if (M == ONE_PASS) events.push_back(MaterialEvent{nullptr, name.s});
                else group->material = material = glmFindMaterial(model, name.s);
                break;
            }
            case 'g': {
                Word name = groupName(sc.restOfLine());
                if (M != STORE) {
                    if (!useGroup(name.s)) return M == ONE_PASS ? diverge() : false;
                    if (M == ONE_PASS) events.push_back(MaterialEvent{group, std::string()});
                } else {
                    auto it = groups.find(std::string_view(name.s));
                    if (it == groups.end()) return fail(at, "a group that the first reading did not see.");
                    group = it->second.group;
                    slot = &it->second;
                    group->material = material;
                }
                break;
            }
            case 'f':
                if (!face<M>(at)) return false;
                break;
            default:
                sc.restOfLine();
                break;
        }
    }
    if (M == ONE_PASS && stream && !stream->atEnd()) return diverge();
    return true;
}

bool ObjReader::allocate() {
    model->numvertices = GLuint(numvertices);
    model->numnormals = GLuint(numnormals);
    model->numtexcoords = GLuint(numtexcoords);
    model->numtriangles = GLuint(numtriangles);
    for (auto &entry : groups) {
        GLMgroup *g = entry.second.group;
        entry.second.capacity = g->numtriangles;
        g->triangles = static_cast<GLuint *>(std::malloc(sizeof(GLuint) * (size_t(g->numtriangles) + 1)));
        g->numtriangles = 0;
        if (!g->triangles) return outOfMemory();
    }
    model->vertices = static_cast<GLfloat *>(std::calloc(3 * (numvertices + 1), sizeof(GLfloat)));
    model->triangles = static_cast<GLMtriangle *>(std::calloc(numtriangles + 1, sizeof(GLMtriangle)));
    if (numnormals) model->normals = static_cast<GLfloat *>(std::calloc(3 * (numnormals + 1), sizeof(GLfloat)));
    if (numtexcoords)
        model->texcoords = static_cast<GLfloat *>(std::calloc(2 * (numtexcoords + 1), sizeof(GLfloat)));
    if (!model->vertices || !model->triangles || (numnormals && !model->normals) ||
        (numtexcoords && !model->texcoords))
        return outOfMemory();
    numvertices = numnormals = numtexcoords = numtriangles = 0;
    return true;
}

// The arrays cut to their counts, forward indices checked, the materials given out as the
// second pass would give them, with the last library read.
bool ObjReader::finishOnce() {
    auto fit = [](auto *&array, size_t n) {
        using T = std::remove_reference_t<decltype(*array)>;
        T *fitted = static_cast<T *>(std::realloc(array, n * sizeof(T)));
        if (fitted) array = fitted;
    };
    if (!model->vertices && !grow(model->vertices, capVertices, 1, 3)) return false;
    if (!model->triangles && !grow(model->triangles, capTriangles, 1, 1)) return false;
    model->vertices[0] = model->vertices[1] = model->vertices[2] = 0.0f;
    fit(model->vertices, 3 * (numvertices + 1));
    if (model->normals) {
        model->normals[0] = model->normals[1] = model->normals[2] = 0.0f;
        fit(model->normals, 3 * (numnormals + 1));
    }
    if (model->texcoords) {
        model->texcoords[0] = model->texcoords[1] = 0.0f;
        fit(model->texcoords, 2 * (numtexcoords + 1));
    }
    fit(model->triangles, numtriangles + 1);
    model->numvertices = GLuint(numvertices);
    model->numnormals = GLuint(numnormals);
    model->numtexcoords = GLuint(numtexcoords);
    model->numtriangles = GLuint(numtriangles);
    if (forward) {
        for (size_t k = 0; k < numtriangles; ++k) {
            const GLMtriangle &t = model->triangles[k];
            for (int i = 0; i < 3; ++i)
                if (t.vindices[i] > numvertices || t.tindices[i] > numtexcoords || t.nindices[i] > numnormals)
                    return diverge();
        }
    }
    for (auto &entry : groups) {
        GLMgroup *g = entry.second.group;
        if (!g->triangles && !grow(g->triangles, entry.second.capacity, 1, 1)) return false;
        fit(g->triangles, size_t(g->numtriangles) + 1);
    }
    GLMgroup *current = groups.find("default")->second.group;
    material = 0;
    for (const MaterialEvent &e : events) {
        if (e.group) {
            current = e.group;
            current->material = material;
        } else {
            current->material = material = glmFindMaterial(model, const_cast<char *>(e.name.c_str()));
        }
    }
    return true;
}

// Room for what the lines of the file suggest, so that the arrays seldom grow (growing copies
// them): the lines of three 64 KiB windows (the start, the middle, the end) are counted, a v, vn
// or vt line as one element, a face line as one triangle per reference past the second, and
// each kind is given the room of its densest window spread over the whole file. Lines that read
// differently, or a mix the windows miss, only make the arrays grow or end up smaller.
bool ObjReader::reserve() {
    constexpr size_t kWindow = size_t(64) << 10;
    size_t size = stream ? stream->size() : size_t(sc.end - sc.begin);
    double most[4] = {0, 0, 0, 0};  // v, vn, vt, triangles per byte
    size_t offsets[3] = {0, size > 2 * kWindow ? size / 2 - kWindow / 2 : 0, size > kWindow ? size - kWindow : 0};
    std::vector<char> sample;
    for (size_t offset : offsets) {
        const char *w, *stop;
        if (stream) {
            sample.resize(std::min(kWindow, size - offset));
            w = sample.data();
            stop = w + stream->sample(sample.data(), sample.size(), offset);
        } else {
            w = sc.begin + offset;
            stop = size_t(sc.end - w) > kWindow ? w + kWindow : sc.end;
        }
        // From the first whole line of the window.
        if (offset != 0) {
            const void *nl = std::memchr(w, '\n', size_t(stop - w));
            if (!nl) continue;
            w = static_cast<const char *>(nl) + 1;
        }
        if (w >= stop) continue;
        size_t n[4] = {0, 0, 0, 0};
        const char *q = w;
        while (q < stop) {
            while (q < stop && (*q == ' ' || *q == '\t')) ++q;
            if (q == stop) break;
            const void *nl = std::memchr(q, '\n', size_t(stop - q));
            const char *e = nl ? static_cast<const char *>(nl) : stop;
            if (*q == 'v') {
                char c1 = q + 1 < e ? q[1] : ' ';
                ++n[c1 == 'n' ? 1 : c1 == 't' ? 2 : 0];
            } else if (*q == 'f') {
                size_t words = 0;
                for (const char *r = q + 1; r < e; ++r)
                    if (!isBlank((unsigned char)*r) && isBlank((unsigned char)r[-1])) ++words;
                if (words > 2) n[3] += words - 2;
            }
            q = e + (e < stop);
        }
        for (int k = 0; k < 4; ++k) most[k] = std::max(most[k], double(n[k]) / double(stop - w));
    }
    auto room = [&](int k) { return most[k] > 0 ? size_t(most[k] * double(size) * 1.125) + 16 : 0; };
    if (!grow(model->vertices, capVertices, room(0) + 1, 3) || !grow(model->triangles, capTriangles, room(3) + 1, 1))
        return false;
    if (room(1) && !grow(model->normals, capNormals, room(1) + 1, 3)) return false;
    if (room(2) && !grow(model->texcoords, capTexcoords, room(2) + 1, 2)) return false;
    if (!useGroup("default")) return false;
    return grow(group->triangles, slot->capacity, room(3) + 1, 1);
}

bool ObjReader::readOnce() {
    if (!reserve()) return false;
    if (stream && !stream->refill(sc.begin, nullptr, sc.end)) return diverge();
    sc.p = sc.begin;
    return pass<ONE_PASS>() && finishOnce();
}

bool ObjReader::read() {
    if (!pass<COUNT>() || !allocate() || !pass<STORE>()) return false;
    if (numtriangles != model->numtriangles) return fail(sc.end, "fewer triangles than the first reading counted.");
    return true;
}

}  // namespace

namespace kavloModel {

bool readMTL(GLMmodel *model, const char *name, Failure *failure) {
    char *dir = glmDirName(model->pathname);
    size_t n = dir ? std::strlen(dir) + std::strlen(name) + 1 : 0;
    char *path = dir ? static_cast<char *>(std::malloc(n)) : nullptr;
    if (!path) {
        std::free(dir);
        failure->set(stderr, "glmReadMTL() failed: out of memory.");
        return false;
    }
    std::snprintf(path, n, "%s%s", dir, name);
    std::free(dir);
    FileText text;
    if (FileText::Result loaded = text.load(path); loaded != FileText::LOADED) {
        if (loaded == FileText::OUT_OF_MEMORY)
            failure->set(stderr, "glmReadMTL() failed: out of memory reading \"%s\".", path);
        else
            failure->set(stderr, "glmReadMTL() failed: can't open material file \"%s\".", path);
        std::free(path);
        return false;
    }
    MtlReader r(model, path, failure, text.data(), text.size());
    r.firstPass();
    r.materials = static_cast<GLMmaterial *>(std::calloc(r.count, sizeof(GLMmaterial)));
    bool ok = r.materials != nullptr;
    if (ok) {
        for (GLuint i = 0; i < r.count; ++i) MtlReader::startValues(&r.materials[i]);
        r.materials[0].name = copySpan(Span{"default", 7});
        ok = r.materials[0].name ? r.secondPass() : r.outOfMemory();
    } else {
        r.outOfMemory();
    }
    std::free(path);
    if (!ok) {
        r.release();
        return false;
    }
    // A later library replaces the materials of an earlier one.
    if (model->materials) {
        for (GLuint i = 0; i < model->nummaterials; ++i) std::free(model->materials[i].name);
        std::free(model->materials);
    }
    model->materials = r.materials;
    model->nummaterials = r.count;
    return true;
}

namespace {

bool cannotLoad(FileText::Result loaded, const char *filename, Failure *failure) {
    if (loaded == FileText::LOADED) return false;
    if (loaded == FileText::OUT_OF_MEMORY)
        failure->set(stderr, "glmReadOBJ() failed: out of memory reading \"%s\".", filename);
    else
        failure->set(stderr, "glmReadOBJ() failed: can't open data file \"%s\".", filename);
    return true;
}

// The one-pass reading's window: 16 MiB, or KAVLO_OBJ_WINDOW bytes (the suites' small windows
// make every few lines a refill).
size_t windowSize() {
    const char *w = std::getenv("KAVLO_OBJ_WINDOW");
    if (w && *w) {
        char *end;
        unsigned long long n = std::strtoull(w, &end, 10);
        if (!*end && n >= 64 && n <= (size_t(1) << 30)) return size_t(n);
    }
    return size_t(16) << 20;
}

}  // namespace

GLMmodel *readOBJ(const char *filename, Failure *failure, bool onePass) {
    std::optional<FileStream> stream;
    if (onePass) {
        size_t window = windowSize();
        if (cannotLoad(stream.emplace().open(filename, window), filename, failure)) return nullptr;
    }
    GLMmodel *model = glmNewModel(const_cast<char *>(filename));
    bool ok = false;
    if (model) {
        try {
            bool diverged = false;
            if (onePass) {
                size_t window = windowSize();
                ObjReader once(model, filename, failure, nullptr, 0);
                once.stream = &*stream;
                once.refillBelow = std::min(window / 4, size_t(256) << 10);
                ok = once.readOnce();
                diverged = !ok;
                stream.reset();
            }
            if (!onePass || diverged) {
                // The file reads differently in the two passes, or fails somewhere: the
                // two passes from the start over the whole text on a fresh model decide what
                // it gives.
                if (diverged) {
                    glmDeleteModel(model);
                    model = glmNewModel(const_cast<char *>(filename));
                }
                FileText text;
                if (!model) {
                    failure->set(stderr, "glmReadOBJ() failed: out of memory reading \"%s\".", filename);
                } else if (!cannotLoad(text.load(filename), filename, failure)) {
                    ObjReader r(model, filename, failure, text.data(), text.size());
                    ok = r.read();
                }
            }
        } catch (const std::bad_alloc &) {
            failure->set(stderr, "glmReadOBJ() failed: out of memory reading \"%s\".", filename);
        }
    } else {
        failure->set(stderr, "glmReadOBJ() failed: out of memory reading \"%s\".", filename);
    }
    if (!ok) {
        glmDeleteModel(model);
        return nullptr;
    }
    return model;
}

bool writeMTL(GLMmodel *model, const char *objPath, const char *name, Failure *failure) {
    char *dir = glmDirName(objPath);
    size_t n = dir ? std::strlen(dir) + std::strlen(name) + 1 : 0;
    char *path = dir ? static_cast<char *>(std::malloc(n)) : nullptr;
    if (!path) {
        std::free(dir);
        failure->set(stderr, "glmWriteMTL() failed: out of memory.");
        return false;
    }
    std::snprintf(path, n, "%s%s", dir, name);
    std::free(dir);
    FILE *file = std::fopen(path, "w");
    if (!file) {
        failure->set(stderr, "glmWriteMTL() failed: can't open file \"%s\".", path);
        std::free(path);
        return false;
    }
    std::fprintf(file, "#  \n#  Wavefront MTL generated by GLM library\n#  \n#  GLM library\n#  \n\n");
    for (GLuint i = 0; i < model->nummaterials; ++i) {
        const GLMmaterial &m = model->materials[i];
        std::fprintf(file, "newmtl %s\n", safeName(m.name));
        std::fprintf(file, "Ka %f %f %f\n", m.ambient[0], m.ambient[1], m.ambient[2]);
        std::fprintf(file, "Kd %f %f %f\n", m.diffuse[0], m.diffuse[1], m.diffuse[2]);
        std::fprintf(file, "Ks %f %f %f\n", m.specular[0], m.specular[1], m.specular[2]);
        std::fprintf(file, "Ns %f\n", m.shininess / 128.0 * 1000.0);
        std::fprintf(file, "\n");
    }
    bool ok = !std::ferror(file);
    if (std::fclose(file) != 0) ok = false;
    if (!ok) failure->set(stderr, "glmWriteMTL() failed: error writing file \"%s\".", path);
    std::free(path);
    return ok;
}

int writeOBJ(GLMmodel *model, const char *filename, GLuint mode, Failure *failure) {
    if ((mode & GLM_FLAT) && !model->facetnorms) {
        std::printf("glmWriteOBJ() warning: flat normal output requested with no facet normals defined.\n");
        mode &= ~GLM_FLAT;
    }
    if ((mode & GLM_SMOOTH) && !model->normals) {
        std::printf("glmWriteOBJ() warning: smooth normal output requested with no normals defined.\n");
        mode &= ~GLM_SMOOTH;
    }
    if ((mode & GLM_TEXTURE) && !model->texcoords) {
        std::printf("glmWriteOBJ() warning: texture coordinate output requested with no texture coordinates "
                    "defined.\n");
        mode &= ~GLM_TEXTURE;
    }
    if ((mode & GLM_FLAT) && (mode & GLM_SMOOTH)) {
        std::printf("glmWriteOBJ() warning: flat normal output requested and smooth normal output requested "
                    "(using smooth).\n");
        mode &= ~GLM_FLAT;
    }
    if ((mode & GLM_COLOR) && !model->materials) {
        std::printf("glmWriteOBJ() warning: color output requested with no colors (materials) defined.\n");
        mode &= ~GLM_COLOR;
    }
    if ((mode & GLM_MATERIAL) && !model->materials) {
        std::printf("glmWriteOBJ() warning: material output requested with no materials defined.\n");
        mode &= ~GLM_MATERIAL;
    }
    if ((mode & GLM_COLOR) && (mode & GLM_MATERIAL)) {
        std::printf("glmWriteOBJ() warning: color and material output requested outputting only materials.\n");
        mode &= ~GLM_COLOR;
    }
    std::fflush(stdout);
    if (!writable(model, (mode & GLM_MATERIAL) != 0, "glmWriteOBJ", failure)) return 1;

    FILE *file = std::fopen(filename, "w");
    if (!file) {
        failure->set(stderr, "glmWriteOBJ() failed: can't open file \"%s\" to write.", filename);
        return 1;
    }
    // A large buffer: the writer makes many short calls.
    char *buffer = static_cast<char *>(std::malloc(1 << 16));
    if (buffer) std::setvbuf(file, buffer, _IOFBF, 1 << 16);
    std::fprintf(file, "#  \n#  Wavefront OBJ generated by GLM library\n#  \n#  GLM library\n#  \n");
    if ((mode & GLM_MATERIAL) && model->mtllibname) {
        std::fprintf(file, "\nmtllib %s\n\n", model->mtllibname);
        if (!writeMTL(model, filename, model->mtllibname, failure)) {
            std::fclose(file);
            std::free(buffer);
            return 1;
        }
    }
    std::fprintf(file, "\n# %d vertices\n", int(model->numvertices));
    for (GLuint i = 1; i <= model->numvertices; ++i) {
        const GLfloat *v = &model->vertices[3 * i];
        std::fprintf(file, "v %f %f %f\n", v[0], v[1], v[2]);
    }
    const GLfloat *normals = nullptr;
    GLuint numnormals = 0;
    if (mode & GLM_SMOOTH) normals = model->normals, numnormals = model->numnormals;
    else if (mode & GLM_FLAT) normals = model->facetnorms, numnormals = model->numfacetnorms;
    if (normals) {
        std::fprintf(file, "\n# %d normals\n", int(numnormals));
        for (GLuint i = 1; i <= numnormals; ++i) {
            const GLfloat *n = &normals[3 * i];
            std::fprintf(file, "vn %f %f %f\n", n[0], n[1], n[2]);
        }
    }
    if (mode & GLM_TEXTURE) {
        std::fprintf(file, "\n# %d texcoords\n", int(model->numtexcoords));
        for (GLuint i = 1; i <= model->numtexcoords; ++i) {
            const GLfloat *t = &model->texcoords[2 * i];
            std::fprintf(file, "vt %f %f\n", t[0], t[1]);
        }
    }
    std::fprintf(file, "\n# %d groups\n# %d faces (triangles)\n\n", int(model->numgroups), int(model->numtriangles));
    GLuint length = groupChainLength(model->groups);
    const GLMgroup *g = model->groups;
    for (GLuint k = 0; k < length; ++k, g = g->next) {
        std::fprintf(file, "g %s\n", safeName(g->name));
        if (mode & GLM_MATERIAL) std::fprintf(file, "usemtl %s\n", safeName(model->materials[g->material].name));
        for (GLuint j = 0; j < g->numtriangles; ++j) {
            const GLMtriangle &t = model->triangles[g->triangles[j]];
            const int *v = reinterpret_cast<const int *>(t.vindices);
            const int *tx = reinterpret_cast<const int *>(t.tindices);
            const int *n = reinterpret_cast<const int *>(t.nindices);
            int f = int(t.findex);
            if ((mode & GLM_SMOOTH) && (mode & GLM_TEXTURE))
                std::fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", v[0], tx[0], n[0], v[1], tx[1], n[1], v[2], tx[2],
                             n[2]);
            else if ((mode & GLM_FLAT) && (mode & GLM_TEXTURE))
                // The vn lines hold the facet normals: each corner names its triangle's.
                std::fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", v[0], tx[0], f, v[1], tx[1], f, v[2], tx[2], f);
            else if (mode & GLM_TEXTURE)
                std::fprintf(file, "f %d/%d %d/%d %d/%d\n", v[0], tx[0], v[1], tx[1], v[2], tx[2]);
            else if (mode & GLM_SMOOTH)
                std::fprintf(file, "f %d//%d %d//%d %d//%d\n", v[0], n[0], v[1], n[1], v[2], n[2]);
            else if (mode & GLM_FLAT)
                std::fprintf(file, "f %d//%d %d//%d %d//%d\n", v[0], f, v[1], f, v[2], f);
            else
                std::fprintf(file, "f %d %d %d\n", v[0], v[1], v[2]);
        }
        std::fprintf(file, "\n");
    }
    bool written = !std::ferror(file);
    if (std::fclose(file) != 0) written = false;
    std::free(buffer);
    if (!written) {
        failure->set(stderr, "glmWriteOBJ() failed: error writing file \"%s\".", filename);
        return 1;
    }
    return 0;
}

}  // namespace kavloModel

extern "C" {

GLMmodel *glmReadOBJ(char *filename) {
    Failure failure;
    return readOBJ(filename, &failure);
}

int glmWriteOBJ(GLMmodel *model, char *filename, GLuint mode) {
    Failure failure;
    return writeOBJ(model, filename, mode, &failure);
}

}  // extern "C"
