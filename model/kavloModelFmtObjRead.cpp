// The OBJ reader's general path: every line as the C library's stream conversions read it
// (kavloModelScan.h). Each line is classified once (nextLine) and handed to the sink of the
// reading under way. Growing reads the file once through a window (FileStream), storing into
// arrays that grow, and hands the common lines to the whole-line readers first
// (kavloModelFmtObjQuick.cpp); where a file would read differently in two passes or fails
// anywhere it gives up, and Counting then Storing read the whole text (FileText): the first
// counts what the second stores, so every array is allocated once, and they give the messages
// of failures with their line numbers. A large file is first tried by several threads
// (readPieces), each growing from a piece of the file through a window of its own into its
// ranges of shared arrays; where any piece gives up, the reading in one piece decides. Last,
// readOBJ, which chooses among these readings.
#include "kavloModelFmtObjRead.h"

#include <algorithm>
#include <deque>
#include <new>
#include <optional>
#include <exception>
#include <thread>
#include <type_traits>

namespace kavloModel::obj {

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
    if (std::string_view(first.p, first.n).find("//") != std::string_view::npos)
        form = FORM_VN;
    else if (scanReference(ws, FORM_VTN, v0, t0, n0) == 3)
        form = FORM_VTN;
    else if ((ws.p = ws.begin, scanReference(ws, FORM_VT, v0, t0, n0)) == 2)
        form = FORM_VT;
    else
        form = FORM_V;
    ws.p = ws.begin;
    scanReference(ws, form, v, t, n);
    return form;
}

// ---- what a line is ----

// The common lines at q, where a line starts that goes on for at least three characters: a
// keyword of one or two letters and a separator (v, vn, vt, f); OTHER for any other line.
__attribute__((always_inline)) inline LineKind commonKind(const char *q) {
    if (isSeparator(q[1])) return q[0] == 'v' ? VERTEX : q[0] == 'f' ? FACE : OTHER;
    if (q[0] != 'v' || !isSeparator(q[2])) return OTHER;
    return q[1] == 'n' ? NORMAL : q[1] == 't' ? TEXCOORD : OTHER;
}

// The same for the line [q, e) of any length.
inline LineKind commonKind(const char *q, const char *e) {
    if (e - q >= 3) return commonKind(q);
    return e - q == 2 && isSeparator(q[1]) && (q[0] == 'v' || q[0] == 'f') ? (q[0] == 'v' ? VERTEX : FACE) : OTHER;
}

// The kind of line a keyword read as a word starts: by its first character, a v by its second.
inline LineKind keywordKind(Span w) {
    char c1 = w.n > 1 ? w.p[1] : '\0';
    switch (w.p[0]) {
        case '#': return COMMENT;
        case 'v': return c1 == '\0' ? VERTEX : c1 == 'n' ? NORMAL : c1 == 't' ? TEXCOORD : UNKNOWN;
        case 'm': return LIBRARY;
        case 'u': return USE_MATERIAL;
        case 'g': return GROUP;
        case 'f': return FACE;
        default: return OTHER;
    }
}

// The common lines are known at a glance (most lines start right where the line before left
// the scanner); any other by its first word, which is what the common keywords read as too.
__attribute__((always_inline)) inline Line ObjReader::nextLine() {
    if (sc.p >= sc.end || (unsigned char)*sc.p <= ' ') sc.skipBlanks();
    const char *at = sc.p;
    if (size_t(sc.end - at) > 2) {
        LineKind kind = commonKind(at);
        if (kind != OTHER) {
            size_t n = kind == NORMAL || kind == TEXCOORD ? 2 : 1;
            sc.p += n;
            return Line{kind, at, Span{at, n}};
        }
    }
    Span w;
    if (!sc.word(&w)) return Line{END, sc.p, Span{sc.p, 0}};
    return Line{keywordKind(w), w.p, w};
}

// Sixteen characters at a time while the text goes on for sixteen.
size_t faceWords(const char *q, const char *e, const char *stop) {
    size_t words = 0;
    const char *r = q + 1;
    unsigned before = isBlank((unsigned char)*q);  // whether the character before r is a blank
    for (; r < e && stop - r >= 16; r += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r));
        __m128i low = _mm_sub_epi8(x, _mm_set1_epi8('\t'));
        __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')),
                                     _mm_cmpeq_epi8(_mm_min_epu8(low, _mm_set1_epi8('\r' - '\t')), low));
        unsigned b = unsigned(_mm_movemask_epi8(blank));
        unsigned starts = ~b & ((b << 1) | before) & 0xFFFFu;
        if (e - r < 16) starts &= (1u << (e - r)) - 1;
        // The bits set, counted in place (no instruction for it is sure to be there).
        starts = starts - ((starts >> 1) & 0x5555u);
        starts = (starts & 0x3333u) + ((starts >> 2) & 0x3333u);
        starts = (starts + (starts >> 4)) & 0x0F0Fu;
        words += (starts + (starts >> 8)) & 0x1Fu;
        before = b >> 15;
    }
    for (; r < e; ++r)
        if (!isBlank((unsigned char)*r) && isBlank((unsigned char)r[-1])) ++words;
    return words;
}

// The end of the line at q: its line end, or stop. Sixteen characters at a time in place (most
// lines are short), the library's search past them.
__attribute__((always_inline)) inline const char *lineEnd(const char *q, const char *stop) {
    for (int k = 0; k < 4 && stop - q >= 16; ++k, q += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
        unsigned m = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n'))));
        if (m) return q + __builtin_ctz(m);
    }
    const void *nl = std::memchr(q, '\n', size_t(stop - q));
    return nl ? static_cast<const char *>(nl) : stop;
}

// The elements and triangles the lines [q, stop) hold, each line told by commonKind: a v, vn
// or vt line one element, a face line one triangle per word past the second.
void countLines(const char *q, const char *stop, Counts &n) {
    while (q < stop) {
        while (q < stop && (*q == ' ' || *q == '\t')) ++q;
        if (q == stop) break;
        const char *e = lineEnd(q, stop);
        switch (commonKind(q, e)) {
            case VERTEX: ++n.vertices; break;
            case NORMAL: ++n.normals; break;
            case TEXCOORD: ++n.texcoords; break;
            case FACE: {
                size_t words = faceWords(q, e, stop);
                if (words > 2) n.triangles += words - 2;
                break;
            }
            default: break;
        }
        q = e + (e < stop);
    }
}

// ---- what every sink shares ----

ObjReader::Elements ObjReader::elements(LineKind kind) {
    switch (kind) {
        case NORMAL:
            return {numnormals, capNormals, model->normals, model->numnormals, 3, "more normals than counted."};
        case TEXCOORD:
            return {numtexcoords,
                    capTexcoords,
                    model->texcoords,
                    model->numtexcoords,
                    2,
                    "more texture coordinates than counted."};
        default:
            return {numvertices, capVertices, model->vertices, model->numvertices, 3, "more vertices than counted."};
    }
}

// A vertex's numbers as far as they read, into s (which holds dims of them).
__attribute__((always_inline)) inline void ObjReader::readNumbers(GLfloat *s, size_t dims) {
    if (sc.readFloat(&s[0]) == 1 && sc.readFloat(&s[1]) == 1 && dims == 3) sc.readFloat(&s[2]);
}

void ObjReader::putTriangle(const Corner &a, const Corner &b, const Corner &d) {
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
}

bool ObjReader::unknownToken(Span w) {
    Word token(w);
    failure->set(stdout, "glmFirstPass(): Unknown token \"%s\".", token.s);
    return false;
}

// ---- the sinks: what each reading does with a line ----

// The first of two passes: counts the elements of each kind, the triangles of the model and of
// each group, makes the groups and reads the material libraries.
struct ObjReader::Counting {
    ObjReader &r;

    bool beforeLine() { return true; }
    bool whole(const Line &) { return false; }
    bool vertex(LineKind kind, const char *at) {
        r.sc.restOfLine();
        size_t &count = kind == NORMAL     ? r.counted.normals
                        : kind == TEXCOORD ? r.counted.texcoords
                                           : r.counted.vertices;
        if (++count >= UINT_MAX) return r.fail(at, "too many vertices.");
        return true;
    }
    template <Form F>
    bool corner(const char *, int, int, int, Corner *) {
        return true;
    }
    bool triangle(const char *at, const Corner &, const Corner &, const Corner &) {
        ++r.counted.triangles;
        if (r.slot->counted == UINT_MAX - 1 || r.counted.triangles >= UINT_MAX)
            return r.fail(at, "too many triangles.");
        r.slot->counted++;
        return true;
    }
    bool shortFace(const char *at) { return r.fail(at, "a face needs at least three vertices."); }
    bool group(const Word &name, const char *) { return r.useGroup(name.s); }
    bool useMaterial(Span) { return true; }
    bool library(Span rest) {
        char *copy = copySpan(firstWord(rest));
        if (!copy) return r.outOfMemory();
        std::free(r.model->mtllibname);
        r.model->mtllibname = copy;
        return readMTL(r.model, copy, r.failure);
    }
    bool unknown(Span w) { return r.unknownToken(w); }
    bool end() { return true; }
};

// The second of two passes: stores every element, triangle and material into the arrays that
// allocate() made of the counted sizes; a line that reads otherwise than it counted fails.
struct ObjReader::Storing {
    ObjReader &r;

    bool beforeLine() { return true; }
    bool whole(const Line &) { return false; }
    bool vertex(LineKind kind, const char *at) {
        Elements e = r.elements(kind);
        if (e.filled >= e.counted) return r.fail(at, e.tooMany);
        r.readNumbers(&e.array[e.dims * ++e.filled], e.dims);
        return true;
    }
    template <Form F>
    bool corner(const char *at, int v, int t, int n, Corner *out) {
        *out = Corner{0, 0, 0};
        GLMmodel *m = r.model;
        if (!r.resolve(v, r.numvertices, m->numvertices, "vertex", at, &out->v)) return false;
        if ((F == FORM_VT || F == FORM_VTN) &&
            !r.resolve(t, r.numtexcoords, m->numtexcoords, "texture coordinate", at, &out->t))
            return false;
        if ((F == FORM_VN || F == FORM_VTN) && !r.resolve(n, r.numnormals, m->numnormals, "normal", at, &out->n))
            return false;
        return true;
    }
    bool triangle(const char *at, const Corner &a, const Corner &b, const Corner &d) {
        if (r.numtriangles >= r.model->numtriangles || r.group->numtriangles >= r.slot->capacity)
            return r.fail(at, "more triangles than the first reading counted.");
        r.putTriangle(a, b, d);
        return true;
    }
    bool shortFace(const char *at) { return r.fail(at, "a face needs at least three vertices."); }
    bool group(const Word &name, const char *at) {
        auto it = r.groups.find(std::string_view(name.s));
        if (it == r.groups.end()) return r.fail(at, "a group that the first reading did not see.");
        r.group = it->second.group;
        r.slot = &it->second;
        r.group->material = r.material;
        return true;
    }
    bool useMaterial(Span rest) {
        Word name(firstWord(rest));
        r.group->material = r.material = glmFindMaterial(r.model, name.s);
        return true;
    }
    bool library(Span) { return true; }
    bool unknown(Span w) { return r.unknownToken(w); }
    bool end() { return true; }
};

// The reading in one pass: stores into arrays that grow (or, for a piece, into its ranges of
// shared arrays), hands the lines to the whole-line readers first, refills the window between
// lines, and keeps the material events for finishOnce(). It gives up (diverge) wherever the two
// passes could read otherwise: a vertex line that does not end where the counting resumes, an
// index past what can be checked, a line cut by the window's end, a failure of any kind.
struct ObjReader::Growing {
    ObjReader &r;
    // Where the whole-line readers may look, and the line they gave up on.
    const char *quickFrom = nullptr, *quickTo = nullptr, *tried = nullptr;

    explicit Growing(ObjReader &reader) : r(reader) { window(); }

    void window() {
        quickFrom = r.sc.begin + kBefore;
        quickTo = size_t(r.sc.end - r.sc.begin) >= kMargin ? r.sc.end - kMargin : r.sc.begin;
        tried = nullptr;
    }
    __attribute__((always_inline)) bool quick(LineKind kind, const char *at) {
        switch (kind) {
            case VERTEX: return r.quickVertex<'\0'>(at);
            case NORMAL: return r.quickVertex<'n'>(at);
            case TEXCOORD: return r.quickVertex<'t'>(at);
            case FACE: return r.quickFace(at);
            default: return false;
        }
    }
    __attribute__((always_inline)) bool beforeLine() {
        if (r.stream && !r.stream->atEnd()) {
            if (r.sc.p >= r.sc.end) return r.diverge();
            if (size_t(r.sc.end - r.sc.p) < r.refillBelow) {
                if (!r.stream->refill(r.sc.begin, r.sc.p, r.sc.end)) return r.diverge();
                r.sc.p = r.sc.begin;
                window();
            }
        }
        // The lines that start right where the one before ended, read whole while they can be.
        for (const char *at = r.sc.p; at >= quickFrom && at <= quickTo; at = r.sc.p) {
            if (!quick(commonKind(at), at)) {
                tried = at;
                break;
            }
        }
        return true;
    }
    // A line that began after blanks, read whole where it can be.
    __attribute__((always_inline)) bool whole(const Line &line) {
        return line.at >= quickFrom && line.at <= quickTo && line.at != tried && quick(line.kind, line.at);
    }
    bool vertex(LineKind kind, const char *) {
        Elements e = r.elements(kind);
        if (e.filled + 2 >= UINT_MAX || !r.growModel(e.array, e.capacity, e.filled + 2, e.dims)) return r.diverge();
        GLfloat *s = &e.array[e.dims * ++e.filled];
        s[0] = s[1] = 0.0f;
        if (e.dims == 3) s[2] = 0.0f;
        const char *start = r.sc.p;
        unsigned skips = r.sc.longSkips;
        r.readNumbers(s, e.dims);
        Scanner &sc = r.sc;
        // Single spaces before the numbers and the line's end right after them, within the
        // chunk: the chunk ends at that line end.
        if (sc.longSkips == skips && sc.p < sc.end && *sc.p == '\n' && size_t(sc.p - start) < kChunk) return true;
        // The counting would skip a chunk of the line from start: only blanks may lie between
        // the numbers' end and the chunk's end.
        Scanner chunk = sc;
        chunk.p = start;
        chunk.restOfLine();
        const char *stop = chunk.p;
        if (sc.p > stop) return r.diverge();
        for (const char *q = sc.p; q < stop; ++q)
            if (!isBlank((unsigned char)*q)) return r.diverge();
        return true;
    }
    // Indices past the elements read so far are checked once all are read.
    template <Form F>
    bool corner(const char *, int v, int t, int n, Corner *out) {
        *out = Corner{0, 0, 0};
        if (!r.resolveSoFar(v, r.numvertices, &out->v)) return false;
        if ((F == FORM_VT || F == FORM_VTN) && !r.resolveSoFar(t, r.numtexcoords, &out->t)) return false;
        if ((F == FORM_VN || F == FORM_VTN) && !r.resolveSoFar(n, r.numnormals, &out->n)) return false;
        return true;
    }
    bool triangle(const char *, const Corner &a, const Corner &b, const Corner &d) {
        if (r.numtriangles + 1 >= UINT_MAX || !r.growModel(r.model->triangles, r.capTriangles, r.numtriangles + 1, 1) ||
            !r.grow(r.group->triangles, r.slot->capacity, size_t(r.group->numtriangles) + 1, 1))
            return r.diverge();
        r.putTriangle(a, b, d);
        return true;
    }
    bool shortFace(const char *) { return r.diverge(); }
    bool group(const Word &name, const char *) {
        if (!r.useGroup(name.s)) return r.diverge();
        r.events.push_back(MaterialEvent{r.group, std::string()});
        return true;
    }
    bool useMaterial(Span rest) {
        Word name(firstWord(rest));
        r.events.push_back(MaterialEvent{nullptr, name.s});
        return true;
    }
    bool library(Span rest) {
        char *copy = copySpan(firstWord(rest));
        if (!copy) return r.diverge();
        std::free(r.model->mtllibname);
        r.model->mtllibname = copy;
        Failure quiet(true);
        return readMTL(r.model, copy, &quiet) || r.diverge();
    }
    bool unknown(Span) { return r.diverge(); }
    bool end() { return !(r.stream && !r.stream->atEnd()) || r.diverge(); }
};

// ---- the faces ----

template <class Sink>
bool ObjReader::face(Sink &sink, const char *at) {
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
        if (!sc.word(&w)) return sink.shortFace(at);
        form = firstReference(w, v, t, n);
    }
    switch (form) {
        case FORM_V: return faceRest<Sink, FORM_V>(sink, at, v, t, n);
        case FORM_VT: return faceRest<Sink, FORM_VT>(sink, at, v, t, n);
        case FORM_VTN: return faceRest<Sink, FORM_VTN>(sink, at, v, t, n);
        case FORM_VN: return faceRest<Sink, FORM_VN>(sink, at, v, t, n);
    }
    return false;
}

// The rest of a face after its first reference, whose numbers v, t and n hold: a fan around the
// first corner, each reference past the second closing one more triangle.
template <class Sink, Form F>
bool ObjReader::faceRest(Sink &sink, const char *at, int v, int t, int n) {
    Corner c[3] = {};
    if (!sink.template corner<F>(at, v, t, n, &c[0])) return false;
    for (int i = 1; i < 3; ++i) {
        if (scanReference<F>(sc, v, t, n) < 1) return sink.shortFace(at);
        if (!sink.template corner<F>(at, v, t, n, &c[i])) return false;
    }
    if (!sink.triangle(at, c[0], c[1], c[2])) return false;
    while (scanReference<F>(sc, v, t, n) > 0) {
        Corner next{0, 0, 0};
        if (!sink.template corner<F>(at, v, t, n, &next)) return false;
        c[1] = c[2];
        c[2] = next;
        if (!sink.triangle(at, c[0], c[1], c[2])) return false;
    }
    return true;
}

// ---- the readings ----

// Every line classified once and handed to the sink.
template <class Sink>
bool ObjReader::pass(Sink &sink) {
    sc.p = sc.begin;
    if (!useGroup(firstGroup)) return false;
    material = 0;
    for (;;) {
        if (!sink.beforeLine()) return false;
        Line line = nextLine();
        switch (line.kind) {
            case END: return sink.end();
            case VERTEX:
            case NORMAL:
            case TEXCOORD:
                if (!sink.whole(line) && !sink.vertex(line.kind, line.at)) return false;
                break;
            case FACE:
                if (!sink.whole(line) && !face(sink, line.at)) return false;
                break;
            case GROUP:
                if (!sink.group(groupName(sc.restOfLine()), line.at)) return false;
                break;
            case LIBRARY:
                if (!sink.library(sc.restOfLine())) return false;
                break;
            case USE_MATERIAL:
                if (!sink.useMaterial(sc.restOfLine())) return false;
                break;
            case UNKNOWN: return sink.unknown(line.word);
            case COMMENT:
            case OTHER: sc.restOfLine(); break;
        }
    }
}

bool ObjReader::allocate() {
    model->numvertices = GLuint(counted.vertices);
    model->numnormals = GLuint(counted.normals);
    model->numtexcoords = GLuint(counted.texcoords);
    model->numtriangles = GLuint(counted.triangles);
    for (auto &entry : groups) {
        GroupSlot &s = entry.second;
        s.capacity = s.counted;
        s.group->triangles = static_cast<GLuint *>(std::malloc(sizeof(GLuint) * (s.counted + 1)));
        if (!s.group->triangles) return outOfMemory();
    }
    size_t v = counted.vertices, vn = counted.normals, vt = counted.texcoords;
    model->vertices = static_cast<GLfloat *>(std::calloc(3 * (v + 1), sizeof(GLfloat)));
    model->triangles = static_cast<GLMtriangle *>(std::calloc(counted.triangles + 1, sizeof(GLMtriangle)));
    if (vn) model->normals = static_cast<GLfloat *>(std::calloc(3 * (vn + 1), sizeof(GLfloat)));
    if (vt) model->texcoords = static_cast<GLfloat *>(std::calloc(2 * (vt + 1), sizeof(GLfloat)));
    if (!model->vertices || !model->triangles || (vn && !model->normals) || (vt && !model->texcoords))
        return outOfMemory();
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
        Counts n;
        countLines(w, stop, n);
        size_t each[4] = {n.vertices, n.normals, n.texcoords, n.triangles};
        for (int k = 0; k < 4; ++k) most[k] = std::max(most[k], double(each[k]) / double(stop - w));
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
    Growing growing(*this);
    return pass(growing) && finishOnce();
}

bool ObjReader::readPiece() {
    Growing growing(*this);
    return pass(growing);
}

bool ObjReader::read() {
    Counting counting{*this};
    if (!pass(counting) || !allocate()) return false;
    Storing storing{*this};
    if (!pass(storing)) return false;
    if (numtriangles != model->numtriangles) return fail(sc.end, "fewer triangles than the first reading counted.");
    return true;
}

// ---- several threads ----

namespace {

// The name of the group a piece starts in until the join knows it: longer than any name a
// group line can give (127 characters at most), so no file can name it.
const std::string kInherited(200, '~');

// The counts of a piece's lines, read through its window: false where a line is longer than
// the window, or the file was cut short of the piece's end.
bool countPiece(FileStream &piece, Counts &counts) {
    // Counted on the thread's own stack: the pieces' counts lie side by side.
    Counts n;
    const char *begin = nullptr, *end = nullptr, *keep = nullptr;
    for (;;) {
        if (!piece.refill(begin, keep, end)) return false;
        if (piece.atEnd()) {
            countLines(begin, end, n);
            counts = n;
            return !piece.shortened();
        }
        // The whole lines now; the last, unfinished one goes on in the next refill.
        const void *last = memrchr(begin, '\n', size_t(end - begin));
        if (!last) return false;
        keep = static_cast<const char *>(last) + 1;
        countLines(begin, keep, n);
    }
}

// Where a piece may begin: right after a line end, at a line whose first character cannot go on
// with what the line before it left unread (no digit, sign, point or letter of a number; no
// blank) and that starts a line of its own keyword. The first such place at or after at, or the
// file's size where there is none.
size_t nextCut(const FileStream &file, size_t at, std::vector<char> &look) {
    size_t size = file.size();
    while (at < size) {
        // The byte before at, then the text from at.
        size_t n = file.sample(look.data(), look.size(), at - 1);
        if (n < 2) return size;
        for (const char *q = look.data(), *e = q + n - 1;;) {
            const void *nl = std::memchr(q, '\n', size_t(e - q));
            if (!nl) break;
            q = static_cast<const char *>(nl) + 1;
            if (*q == 'v' || *q == 'f' || *q == 'g' || *q == '#') return at - 1 + size_t(q - look.data());
        }
        at += n - 1;
    }
    return size;
}

}  // namespace

// The model of a file read by several threads: the file cut at line ends into pieces, each
// piece's lines counted, then read in parallel into its ranges of the model's arrays, and the
// pieces' groups, materials and group lists joined in file order. Each piece is read twice
// through a window of its own (the second time from the page cache), so that the threads hold
// no more of the text than their windows. Gives false, the model as it was, where any piece
// gives up, reads other counts than it was given or finds the file cut short, so that the
// reading of the file in one piece decides.
bool readPieces(GLMmodel *model, const char *filename, const FileStream &file, unsigned threads, size_t pieceMin,
                size_t window) {
    size_t size = file.size();
    std::vector<size_t> cuts{0};
    std::vector<char> look(size_t(64) << 10);
    for (unsigned k = 1; k < threads; ++k) {
        size_t at = nextCut(file, std::max(size_t(double(size) * k / threads), cuts.back() + pieceMin), look);
        if (at + pieceMin > size) break;
        cuts.push_back(at);
    }
    cuts.push_back(size);
    size_t pieces = cuts.size() - 1;
    if (pieces < 2) return false;

    std::vector<FileStream> streams(pieces);
    std::vector<char> ok(pieces, 0);
    std::vector<Counts> counts(pieces);
    // A piece whose thread cannot be started (the system's limit of threads) is read by this one.
    auto parallel = [&](auto work) {
        std::vector<std::thread> crew;
        size_t started = 1;
        try {
            crew.reserve(pieces);
            for (; started < pieces; ++started) crew.emplace_back(work, started);
        } catch (const std::exception &) {}
        for (size_t k = started; k < pieces; ++k) work(k);
        work(size_t(0));
        for (auto &t : crew) t.join();
    };
    parallel([&](size_t k) {
        ok[k] = streams[k].open(file, cuts[k], cuts[k + 1], window) == FileText::LOADED &&
                countPiece(streams[k], counts[k]);
    });
    if (!std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; })) return false;
    Counts total;
    std::vector<Counts> base(pieces);
    for (size_t k = 0; k < pieces; ++k) {
        base[k] = total;
        total.vertices += counts[k].vertices, total.normals += counts[k].normals,
            total.texcoords += counts[k].texcoords;
        total.triangles += counts[k].triangles;
    }
    if (total.vertices + 2 >= UINT_MAX || total.normals + 2 >= UINT_MAX || total.texcoords + 2 >= UINT_MAX ||
        total.triangles + 2 >= UINT_MAX)
        return false;

    // The shared arrays, each piece's range in its place.
    GLfloat *vertices = static_cast<GLfloat *>(std::malloc(3 * sizeof(GLfloat) * (total.vertices + 2)));
    GLfloat *normals =
        total.normals ? static_cast<GLfloat *>(std::malloc(3 * sizeof(GLfloat) * (total.normals + 2))) : nullptr;
    GLfloat *texcoords =
        total.texcoords ? static_cast<GLfloat *>(std::malloc(2 * sizeof(GLfloat) * (total.texcoords + 2))) : nullptr;
    GLMtriangle *triangles = static_cast<GLMtriangle *>(std::malloc(sizeof(GLMtriangle) * (total.triangles + 1)));
    auto release = [&] { std::free(vertices), std::free(normals), std::free(texcoords), std::free(triangles); };
    if (!vertices || (total.normals && !normals) || (total.texcoords && !texcoords) || !triangles) {
        release();
        return false;
    }
    hugePages(vertices, 3 * sizeof(GLfloat) * (total.vertices + 2));
    hugePages(triangles, sizeof(GLMtriangle) * (total.triangles + 1));

    // Each piece reads into a model of its own for its groups and materials, whose arrays are
    // the shared ones.
    std::vector<GLMmodel> scratch(pieces);
    std::vector<std::optional<ObjReader>> readers(pieces);
    // Nothing a piece gives up on is reported: the reading in one piece reports it.
    std::deque<Failure> quiet;
    for (size_t k = 0; k < pieces; ++k) {
        quiet.emplace_back(true);
        GLMmodel &m = scratch[k];
        std::memset(&m, 0, sizeof m);
        m.pathname = model->pathname;
        m.vertices = vertices, m.normals = normals, m.texcoords = texcoords, m.triangles = triangles;
        ObjReader &r = readers[k].emplace(&m, filename, &quiet[k], nullptr, 0);
        r.shared = true;
        r.stream = &streams[k];
        r.refillBelow = std::min(window / 4, size_t(256) << 10);
        if (k) r.firstGroup = kInherited.c_str();
        r.numvertices = base[k].vertices, r.capVertices = base[k].vertices + counts[k].vertices + 1;
        r.numnormals = base[k].normals, r.capNormals = normals ? base[k].normals + counts[k].normals + 1 : 0;
        r.numtexcoords = base[k].texcoords,
        r.capTexcoords = texcoords ? base[k].texcoords + counts[k].texcoords + 1 : 0;
        r.numtriangles = base[k].triangles, r.capTriangles = base[k].triangles + counts[k].triangles;
    }
    parallel([&](size_t k) {
        ObjReader &r = *readers[k];
        FileStream &piece = streams[k];
        try {
            piece.rewind();
            ok[k] = piece.refill(r.sc.begin, nullptr, r.sc.end) && r.readPiece() && !piece.shortened() &&
                    r.numvertices == base[k].vertices + counts[k].vertices &&
                    r.numnormals == base[k].normals + counts[k].normals &&
                    r.numtexcoords == base[k].texcoords + counts[k].texcoords &&
                    r.numtriangles == base[k].triangles + counts[k].triangles;
        } catch (const std::bad_alloc &) {
            ok[k] = 0;
        }
    });
    bool all = std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });

    // The join: groups made in the model in the order the file first names them, each group's
    // list the pieces' lists one after the other, the material events in file order, and the
    // materials of the last library read.
    Failure wholeQuiet(true);
    ObjReader whole(model, filename, &wholeQuiet, nullptr, 0);
    bool joined = all;
    if (joined) {
        whole.numvertices = total.vertices, whole.numnormals = total.normals, whole.numtexcoords = total.texcoords;
        whole.numtriangles = total.triangles;
        whole.capVertices = total.vertices + 2, whole.capNormals = normals ? total.normals + 2 : 0;
        whole.capTexcoords = texcoords ? total.texcoords + 2 : 0, whole.capTriangles = total.triangles + 1;
        model->vertices = vertices, model->normals = normals, model->texcoords = texcoords;
        model->triangles = triangles;
        vertices = nullptr, normals = nullptr, texcoords = nullptr, triangles = nullptr;
        joined = whole.useGroup("default");
        GLMgroup *current = whole.group;
        for (size_t k = 0; joined && k < pieces; ++k) {
            ObjReader &r = *readers[k];
            whole.forward = whole.forward || r.forward;
            // The piece's groups in the order it made them (its list has the newest first).
            std::vector<GLMgroup *> made;
            for (GLMgroup *g = scratch[k].groups; g; g = g->next) made.push_back(g);
            std::unordered_map<GLMgroup *, GLMgroup *> into;
            for (auto it = made.rbegin(); joined && it != made.rend(); ++it) {
                GLMgroup *g = *it;
                if (k && kInherited == g->name) {
                    into[g] = current;
                } else {
                    joined = whole.useGroup(g->name);
                    into[g] = whole.group;
                }
                if (!joined) break;
                GLMgroup *to = into[g];
                GroupSlot &slot = whole.groups.find(std::string_view(to->name))->second;
                size_t need = size_t(to->numtriangles) + g->numtriangles;
                if (g->numtriangles) {
                    if (!whole.grow(to->triangles, slot.capacity, need, 1)) {
                        joined = false;
                        break;
                    }
                    std::memcpy(to->triangles + to->numtriangles, g->triangles, sizeof(GLuint) * g->numtriangles);
                    to->numtriangles = GLuint(need);
                }
            }
            if (!joined) break;
            current = into[r.group];
            for (auto &e : r.events) whole.events.push_back({e.group ? into[e.group] : nullptr, std::move(e.name)});
            if (scratch[k].mtllibname) {
                std::free(model->mtllibname);
                model->mtllibname = scratch[k].mtllibname;
                scratch[k].mtllibname = nullptr;
                if (model->materials) {
                    for (GLuint i = 0; i < model->nummaterials; ++i) std::free(model->materials[i].name);
                    std::free(model->materials);
                }
                model->materials = scratch[k].materials, model->nummaterials = scratch[k].nummaterials;
                scratch[k].materials = nullptr, scratch[k].nummaterials = 0;
            }
        }
    }
    // The pieces' own records go; the shared arrays stay with the model when the join was made.
    for (GLMmodel &m : scratch) {
        m.vertices = m.normals = m.texcoords = nullptr;
        m.triangles = nullptr;
        m.pathname = nullptr;
        for (GLMgroup *g = m.groups; g;) {
            GLMgroup *next = g->next;
            std::free(g->name), std::free(g->triangles), std::free(g);
            g = next;
        }
        m.groups = nullptr;
        for (GLuint i = 0; i < m.nummaterials; ++i) std::free(m.materials[i].name);
        std::free(m.materials), std::free(m.mtllibname);
    }
    release();
    return joined && whole.finishOnce();
}

}  // namespace kavloModel::obj

using kavloModel::obj::ObjReader;

namespace kavloModel {

namespace {

bool cannotLoad(FileText::Result loaded, const char *filename, Failure *failure) {
    if (loaded == FileText::LOADED) return false;
    if (loaded == FileText::OUT_OF_MEMORY)
        failure->set(stderr, "glmReadOBJ() failed: out of memory reading \"%s\".", filename);
    else
        failure->set(stderr, "glmReadOBJ() failed: can't open data file \"%s\".", filename);
    return true;
}

// A count from the environment variable, or fallback when it is unset or no count.
size_t countFrom(const char *name, size_t fallback, size_t most) {
    const char *w = std::getenv(name);
    if (w && *w) {
        char *end;
        unsigned long long n = std::strtoull(w, &end, 10);
        if (!*end && n >= 1 && n <= most) return size_t(n);
    }
    return fallback;
}

// The threads that read a large file: KAVLO_OBJ_THREADS, or one a core up to 16. Each reads a
// piece of at least KAVLO_OBJ_PIECE bytes (4 MiB unless the suites ask for small pieces).
unsigned threadCount() {
    unsigned cores = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    return unsigned(countFrom("KAVLO_OBJ_THREADS", cores, 64));
}
size_t pieceSize() { return countFrom("KAVLO_OBJ_PIECE", size_t(4) << 20, size_t(1) << 40); }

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

// Each thread's window over its piece: 16 MiB of text for all threads together, 256 KiB to 2 MiB
// each, or the one-pass reading's window where that is smaller.
size_t pieceWindow(unsigned threads) {
    return std::min(windowSize(), std::clamp((size_t(16) << 20) / threads, size_t(256) << 10, size_t(2) << 20));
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
            unsigned threads = onePass ? threadCount() : 1;
            size_t piece = pieceSize();
            if (threads > 1 && stream->size() >= 2 * piece) {
                // Read by several threads from the whole text; where that gives up, the
                // reading in one piece from a fresh model decides.
                ok = obj::readPieces(model, filename, *stream, threads, piece, pieceWindow(threads));
                if (!ok) {
                    glmDeleteModel(model);
                    model = glmNewModel(const_cast<char *>(filename));
                    if (!model) throw std::bad_alloc();
                }
            }
            if (onePass && !ok) {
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

}  // namespace kavloModel

extern "C" GLMmodel *glmReadOBJ(char *filename) {
    kavloModel::Failure failure;
    return kavloModel::readOBJ(filename, &failure);
}
