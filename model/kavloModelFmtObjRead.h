// The OBJ reader's parts shared by its general path (kavloModelFmtObjRead.cpp) and its
// whole-line readers (kavloModelFmtObjQuick.cpp): the reader's state, what a line is, and the
// sinks a reading hands its lines to.
#pragma once

#include "kavloModelFmt.h"
#include "kavloModelScan.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unordered_map>
#include <vector>

namespace kavloModel::obj {

// Large arrays are filled front to back once: huge pages spare the kernel most of the faults.
inline void hugePages(void *p, size_t bytes) {
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    if (bytes < 2 * kHuge) return;
    uintptr_t a = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    uintptr_t e = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
    if (e > a) madvise(reinterpret_cast<void *>(a), e - a, MADV_HUGEPAGE);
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

// The blanks that the whole-line readers take between a line's keyword and numbers: one
// space or one tab (the general path takes any run of blanks).
inline bool isSeparator(char c) { return c == ' ' || c == '\t'; }

// The four forms of a face's references: v, v/t, v/t/n, v//n.
enum Form { FORM_V, FORM_VT, FORM_VTN, FORM_VN };

struct Corner {
    GLuint v, t, n;
};

// A group as a reading keeps it: the triangles the counting found in it, and the room its
// list of triangles has.
struct GroupSlot {
    GLMgroup *group;
    size_t capacity;
    size_t counted = 0;
};

// What a line is, as its keyword tells: the common v, vn, vt and f lines, the group, material
// library and usemtl lines, comments, a v keyword of no known kind (UNKNOWN, a failure), any
// other line (OTHER, skipped), and the end of the text.
enum LineKind { END, VERTEX, NORMAL, TEXCOORD, FACE, GROUP, LIBRARY, USE_MATERIAL, COMMENT, UNKNOWN, OTHER };

struct Line {
    LineKind kind;
    const char *at;  // where the keyword begins
    Span word;       // the keyword
};

// The elements and triangles of a text or of a piece of it.
struct Counts {
    size_t vertices = 0, normals = 0, texcoords = 0, triangles = 0;
};

// A reading classifies each line once (nextLine) and hands it to a sink, which says what the
// reading does with it. The two passes are Counting, which counts what Storing then stores into
// arrays of the counted sizes. Growing does both at once into arrays that grow; it gives the
// same model as long as every v, vn and vt line ends where the counting would resume (only
// blanks after the numbers within the 127-character chunk), and it gives up (diverges) at the
// first line that does not, or at any failure, so that the two passes read the file from the
// start. A reader is aligned to cache lines: the readers of several threads lie side by side.
struct alignas(64) ObjReader {
    GLMmodel *model;
    const char *filename;
    Failure *failure;
    Scanner sc;
    // What Counting counted.
    Counts counted;
    // The elements and triangles stored so far (the indices of the last ones filled).
    size_t numvertices = 0, numnormals = 0, numtexcoords = 0, numtriangles = 0;
    GLMgroup *group = nullptr;
    GroupSlot *slot = nullptr;
    GLuint material = 0;
    std::unordered_map<std::string_view, GroupSlot> groups;
    // Growing: capacities of the growing arrays, whether an index pointed past the elements
    // read so far, and the usemtl and group lines whose materials wait for the last library.
    size_t capVertices = 0, capNormals = 0, capTexcoords = 0, capTriangles = 0;
    bool forward = false;
    bool diverged = false;
    struct MaterialEvent {
        GLMgroup *group;  // a group line, or NULL for a usemtl line
        std::string name;
    };
    std::vector<MaterialEvent> events;
    // Growing may read the file through a window instead of the whole text: the window is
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

    struct Counting;
    struct Storing;
    struct Growing;

    // The next line: what it is, with the scanner past its keyword.
    Line nextLine();

    template <class Sink>
    bool pass(Sink &sink);

    template <class Sink>
    bool face(Sink &sink, const char *at);

    template <class Sink, Form F>
    bool faceRest(Sink &sink, const char *at, int v, int t, int n);

    // The array of a kind of element with its counters: the elements stored so far, the room
    // (Growing) or the count (Storing), the message when there are more than counted.
    struct Elements {
        size_t &filled;
        size_t &capacity;
        GLfloat *&array;
        size_t counted;
        size_t dims;
        const char *tooMany;
    };
    Elements elements(LineKind kind);
    void readNumbers(GLfloat *s, size_t dims);
    // The next triangle of the model, listed in the current group.
    void putTriangle(const Corner &a, const Corner &b, const Corner &d);
    bool unknownToken(Span w);

    // Growing: the common lines read whole where the text goes on for kMargin bytes past the
    // line's start and began kBefore bytes before it, so that nothing is checked against its
    // ends: plain numbers single blanks apart, the line's end right after them, indices among
    // the elements read so far, room in the arrays. They store what the general path stores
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

    // Growing: indices past the elements read so far are checked once all are read.
    bool resolveSoFar(int raw, size_t soFar, GLuint *out) {
        long long k = raw;
        if (k < 0) k += (long long)soFar + 1;
        if (k < 1 || k > (long long)UINT_MAX - 1) return diverge();
        if ((unsigned long long)k > soFar) forward = true;
        *out = GLuint(k);
        return true;
    }

    // A piece of a file read by one of several threads (see readPieces): the model's arrays are
    // shared, each piece filling its own range of them, so they never grow; the group where
    // the piece starts is the one the piece before ends in, named firstGroup until the join.
    bool shared = false;
    const char *firstGroup = "default";

    template <class T>
    bool growModel(T *&array, size_t &cap, size_t need, size_t unit) {
        if (shared) return need <= cap || diverge();
        return grow(array, cap, need, unit);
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

    // The two passes over the whole text; the one pass through the stream's window (a file's
    // whole reading, or a piece's).
    bool read();
    bool readOnce();
    bool readPiece();
    bool reserve();
    bool allocate();
    bool finishOnce();
};

// The words of the face line [q, e) past its one-letter keyword, the text readable up to stop:
// each non-blank character after a blank (the keyword's character included) starts one.
size_t faceWords(const char *q, const char *e, const char *stop);

// What the lines [q, stop) hold, as the threads count a piece before reading it: a v, vn or vt
// line (keyword and separator) one element, an f line one triangle per word past the second.
void countLines(const char *q, const char *stop, Counts &n);

// The model of a file read by several threads, each through a window of the given size over its
// piece of at least pieceMin bytes (see kavloModelFmtObjRead.cpp).
bool readPieces(GLMmodel *model, const char *filename, const FileStream &file, unsigned threads, size_t pieceMin,
                size_t window);

}  // namespace kavloModel::obj
