// glmReadOBJ against fast_obj on the same files in one run, in every spelling real exporters
// write (CRLF line ends, exponents, tabs, integer coordinates, signs, and all of them mixed line
// by line): the readers take turns, the counts of both must agree, and each figure is the ratio
// of the fastest reads with the spread of the ratios of the single rounds. Then a first read of
// the grid in a fresh process, its time and its peak resident memory, and, on the plain files,
// the ratio against Debian's tinyobjloader after both agree on every coordinate.
//   bench_objread <models dir> <temporary dir>
//   bench_objread --once glm|fast <file>     (one read, for the fresh-process figures)
#include "glm.h"

#include <tiny_obj_loader.h>

#ifdef KAVLO_HAVE_FAST_OBJ
#include "fast_obj.h"
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

static double seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// ---- the spellings ----

enum Spelling { PLAIN, CRLF, EXPONENT, TABS, INTEGER, SIGNS, MIXED, SPELLINGS };
static const char *spellingName[SPELLINGS] = {"plain", "crlf", "exponent", "tabs", "integer", "signs", "mixed"};

static std::string respellNumber(const std::string &tok, Spelling s) {
    char buf[64];
    char *end;
    double x = std::strtod(tok.c_str(), &end);
    if (end == tok.c_str() || *end) return tok;
    switch (s) {
        case EXPONENT: std::snprintf(buf, sizeof buf, "%.6e", x); return buf;
        case INTEGER: std::snprintf(buf, sizeof buf, "%ld", std::lround(x * 1000.0)); return buf;
        case SIGNS: return tok[0] == '-' ? tok : "+" + tok;
        default: return tok;
    }
}

// The text with its v, vn and vt numbers, its separators or its line ends spelled another way;
// MIXED picks one of the other spellings for each line.
static std::string respell(const std::string &text, Spelling spelling) {
    if (spelling == PLAIN) return text;
    std::mt19937 rng(20);
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        bool ended = nl != std::string::npos;
        if (!ended) nl = text.size();
        std::string line = text.substr(at, nl - at);
        at = nl + 1;
        Spelling s = spelling == MIXED ? Spelling(1 + rng() % (MIXED - 1)) : spelling;
        bool numbers = line.size() > 2 && line[0] == 'v' && (line[1] == ' ' || line[2] == ' ');
        bool words = numbers || (line.size() > 1 && line[0] == 'f' && line[1] == ' ');
        if (words && s != CRLF) {
            std::vector<std::string> toks;
            size_t p = 0;
            while (p < line.size()) {
                size_t q = line.find(' ', p);
                if (q == std::string::npos) q = line.size();
                if (q > p) toks.push_back(line.substr(p, q - p));
                p = q + 1;
            }
            line.clear();
            for (size_t i = 0; i < toks.size(); ++i) {
                if (i) line += s == TABS ? '\t' : ' ';
                line += numbers && i > 0 ? respellNumber(toks[i], s) : toks[i];
            }
        }
        out += line;
        if (s == CRLF) out += '\r';
        if (ended) out += '\n';
    }
    return out;
}

static std::string slurp(const std::string &path) {
    std::string s;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return s;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

static void spit(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Writes a side x side grid with a normal and a texture coordinate for each vertex. The side must
// be at least 2, as positions are divided by side - 1; 1000 gives a million vertices and 998001
// quads.
static void generate(const std::string &path, int side) {
    FILE *f = std::fopen(path.c_str(), "w");
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            float x = float(i) / float(side - 1), z = float(j) / float(side - 1);
            float y = 0.25f * std::sin(6.0f * x) * std::cos(5.0f * z);
            std::fprintf(f, "v %f %f %f\n", x * 10.0f - 5.0f, y, z * 10.0f - 5.0f);
            std::fprintf(f, "vn %f %f %f\n", -1.5f * std::cos(6.0f * x), 1.0f, 1.25f * std::sin(5.0f * z));
            std::fprintf(f, "vt %f %f\n", x, z);
        }
    for (int j = 0; j + 1 < side; ++j)
        for (int i = 0; i + 1 < side; ++i) {
            // OBJ indices start at 1. With side = 1000 the first quad is 1, 2, 1002, 1001, going
            // round its edge; position, texture coordinate and normal share one index because they
            // are written together.
            int a = j * side + i + 1, b = a + 1, c = a + side + 1, d = a + side;
            std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c, d, d, d);
        }
    std::fclose(f);
}

// ---- the readers ----

struct Counts {
    size_t vertices = 0, normals = 0, texcoords = 0, triangles = 0;
    bool operator==(const Counts &o) const {
        return vertices == o.vertices && normals == o.normals && texcoords == o.texcoords && triangles == o.triangles;
    }
};

static void printCounts(const char *who, const Counts &c) {
    std::printf("    %-8s %zu vertices, %zu normals, %zu texture coordinates, %zu triangles\n", who, c.vertices,
                c.normals, c.texcoords, c.triangles);
}

static bool readGlm(const std::string &path, Counts *c = nullptr) {
    GLMmodel *m = glmReadOBJ(const_cast<char *>(path.c_str()));
    if (!m) return false;
    if (c) *c = Counts{m->numvertices, m->numnormals, m->numtexcoords, m->numtriangles};
    glmDeleteModel(m);
    return true;
}

#ifdef KAVLO_HAVE_FAST_OBJ
static bool readFast(const std::string &path, Counts *c = nullptr) {
    fastObjMesh *m = fast_obj_read(path.c_str());
    if (!m) return false;
    if (c) {
        // Each array has a dummy first element; a face of k corners is k - 2 triangles.
        c->vertices = m->position_count - 1;
        c->normals = m->normal_count ? m->normal_count - 1 : 0;
        c->texcoords = m->texcoord_count ? m->texcoord_count - 1 : 0;
        c->triangles = 0;
        for (unsigned i = 0; i < m->face_count; ++i)
            if (m->face_vertices[i] >= 3) c->triangles += m->face_vertices[i] - 2;
    }
    fast_obj_destroy(m);
    return true;
}
#endif

static bool loadTiny(const std::string &path, tinyobj::attrib_t &attrib, std::vector<tinyobj::shape_t> &shapes) {
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    // Keeps the trailing slash: "m/a.obj" gives "m/". Without a slash rfind returns npos, which
    // wraps to 0 when 1 is added, so the directory is empty.
    std::string dir = path.substr(0, path.rfind('/') + 1);
    // The last argument asks for triangulated faces, which makes the face count comparable with
    // GLM's triangle count.
    return tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), dir.c_str(), true);
}

// Returns 1 at the first difference and 0 if all agree. The sizes are compared first, so the loop
// reads no further than the n elements of b.
static int sameFloats(const char *what, const std::vector<tinyobj::real_t> &a, const GLfloat *b, size_t n, int dim) {
    if (a.size() != n * size_t(dim)) {
        std::printf("  %s: counts differ (%zu and %zu)\n", what, a.size() / size_t(dim), n);
        return 1;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // GLM's arrays start at element 1, so b is read dim floats further on. The comparison is
        // of bits, so 0.0 and -0.0 count as different.
        if (std::memcmp(&a[i], &b[size_t(dim) + i], sizeof(float)) != 0) {
            std::printf("  %s: coordinate %zu differs (%.9g and %.9g)\n", what, i, double(a[i]), double(b[dim + i]));
            return 1;
        }
    }
    return 0;
}

// glmReadOBJ and tinyobjloader: the same counts and every coordinate the same.
static int compareTiny(const std::string &path) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    if (!loadTiny(path, attrib, shapes)) {
        std::printf("  tinyobjloader cannot read %s\n", path.c_str());
        return 1;
    }
    GLMmodel *m = glmReadOBJ(const_cast<char *>(path.c_str()));
    if (!m) return 1;
    int bad = sameFloats("vertices", attrib.vertices, m->vertices, m->numvertices, 3);
    if (m->normals)
        bad += sameFloats("normals", attrib.normals, m->normals, m->numnormals, 3);
    else if (!attrib.normals.empty())
        bad++, std::printf("  normals: only tinyobjloader has them\n");
    if (m->texcoords)
        bad += sameFloats("texcoords", attrib.texcoords, m->texcoords, m->numtexcoords, 2);
    else if (!attrib.texcoords.empty())
        bad++, std::printf("  texcoords: only tinyobjloader has them\n");
    size_t triangles = 0;
    for (auto &s : shapes) triangles += s.mesh.num_face_vertices.size();
    if (triangles != m->numtriangles) {
        std::printf("  triangles: %zu and %u\n", triangles, m->numtriangles);
        bad++;
    }
    glmDeleteModel(m);
    return bad;
}

// ---- timing ----

struct Figure {
    double best[2] = {1e30, 1e30};
    std::vector<double> ratios;  // first reader's time over the second's, round by round
};

// The two readers take turns (the first first in even rounds), so that both see the machine in
// the same states.
template <class A, class B>
static Figure race(int rounds, A a, B b) {
    Figure f;
    for (int r = 0; r < rounds; ++r) {
        double t[2];
        for (int k = 0; k < 2; ++k) {
            int which = (r & 1) ? 1 - k : k;
            auto t0 = Clock::now();
            if (which == 0)
                a();
            else
                b();
            t[which] = seconds(t0);
        }
        f.best[0] = std::min(f.best[0], t[0]);
        f.best[1] = std::min(f.best[1], t[1]);
        f.ratios.push_back(t[0] / t[1]);
    }
    std::sort(f.ratios.begin(), f.ratios.end());
    return f;
}

// The times of both and the ratio of the ratios' figure (the spread: the rounds' ratios).
static void printFigure(const std::string &name, const Figure &times, const Figure &ratio, const char *note) {
    const std::vector<double> &r = ratio.ratios;
    std::printf("%-28s %9.2fms %9.2fms %7.2f   %5.2f %5.2f %5.2f%s\n", name.c_str(), times.best[0] * 1e3,
                times.best[1] * 1e3, ratio.best[0] / ratio.best[1], r.front(), r[r.size() / 2], r.back(), note);
    std::fflush(stdout);
}

// One read in a fresh process: its wall time and peak resident memory (kB).
static bool fresh(const char *self, const char *reader, const std::string &path, double &wall, long &peakKb) {
    auto t0 = Clock::now();
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        execl(self, self, "--once", reader, path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status;
    struct rusage ru;
    if (wait4(pid, &status, 0, &ru) != pid) return false;
    wall = seconds(t0);
    peakKb = ru.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

static double modelMb(const std::string &path) {
    GLMmodel *m = glmReadOBJ(const_cast<char *>(path.c_str()));
    if (!m) return 0;
    double bytes = 12.0 * (m->numvertices + 1) + 12.0 * (m->numnormals ? m->numnormals + 1 : 0) +
                   8.0 * (m->numtexcoords ? m->numtexcoords + 1 : 0) +
                   double(sizeof(GLMtriangle)) * (m->numtriangles + 1) + 4.0 * (m->numtriangles + m->numgroups);
    glmDeleteModel(m);
    return bytes / (1 << 20);
}

// The benchmark's process on one core (the one-thread figures) or on all it may use.
static cpu_set_t allowed;
static void oneCore() {
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed)) {
            CPU_SET(c, &one);
            break;
        }
    sched_setaffinity(0, sizeof one, &one);
}
static void allCores() { sched_setaffinity(0, sizeof allowed, &allowed); }

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "--once") == 0) {
        std::string path = argv[3];
#ifdef KAVLO_HAVE_FAST_OBJ
        if (std::strcmp(argv[2], "fast") == 0) return readFast(path) ? 0 : 1;
#endif
        return readGlm(path) ? 0 : 1;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: objread <models dir> <temporary dir>\n");
        return 2;
    }
    std::string models = argv[1], tmp = argv[2];
    sched_getaffinity(0, sizeof allowed, &allowed);
    // The one-thread figures: the reader on one thread, the process on one core.
    setenv("KAVLO_OBJ_THREADS", "1", 1);
    oneCore();
    std::string grid = tmp + "/grid.obj";
    generate(grid, 1000);
    struct Model {
        std::string name, path;
        int rounds;
    } sources[] = {{"stanford-bunny", models + "/stanford-bunny.obj", 40},
                   {"beast", models + "/beast.obj", 40},
                   {"grid", grid, 7}};
    int bad = 0;

    // Plain files: every coordinate as tinyobjloader reads it.
    std::printf("glmReadOBJ against tinyobjloader (plain files, coordinates compared)\n");
    std::printf("%-28s %11s %11s %7s   %-17s\n", "file", "glmReadOBJ", "tinyobj", "ratio", "spread min/med/max");
    for (auto &m : sources) {
        int b = compareTiny(m.path);
        bad += b;
        Figure f = race(
            m.rounds / 2 + 1, [&] { readGlm(m.path); },
            [&] {
                tinyobj::attrib_t attrib;
                std::vector<tinyobj::shape_t> shapes;
                loadTiny(m.path, attrib, shapes);
            });
        // The ratio the other way round: tinyobjloader's time over glmReadOBJ's.
        Figure g = f;
        for (double &r : g.ratios) r = 1.0 / r;
        std::sort(g.ratios.begin(), g.ratios.end());
        g.best[0] = 1.0 / f.best[0], g.best[1] = 1.0 / f.best[1];
        printFigure(m.name, f, g, b ? "  (results differ)" : "  (tinyobj / glm)");
    }

#ifdef KAVLO_HAVE_FAST_OBJ
    std::printf(
        "\nglmReadOBJ against fast_obj, one thread (ratio: glmReadOBJ's time / fast_obj's, at most 1.0 "
        "wanted)\n");
    std::printf("%-28s %11s %11s %7s   %-17s\n", "file, spelling", "glmReadOBJ", "fast_obj", "ratio",
                "spread min/med/max");
    for (auto &m : sources) {
        std::string text = slurp(m.path);
        for (int s = 0; s < SPELLINGS; ++s) {
            std::string path = tmp + "/" + m.name + "-" + spellingName[s] + ".obj";
            spit(path, respell(text, Spelling(s)));
            Counts cg, cf;
            bool ok = readGlm(path, &cg) && readFast(path, &cf);
            const char *note = "";
            if (!ok || !(cg == cf)) {
                note = "  (counts differ)";
                printCounts("glm", cg);
                printCounts("fast_obj", cf);
                ++bad;
            }
            Figure f = race(
                m.rounds, [&] { readGlm(path); }, [&] { readFast(path); });
            printFigure(m.name + ", " + spellingName[s], f, f, note);
            if (m.path != grid || s != PLAIN) std::remove(path.c_str());
        }
    }

    // Several threads on the grid's spellings, against fast_obj on one; then how the time scales.
    allCores();
    int cores = CPU_COUNT(&allowed);
    std::printf("\nSeveral threads (%d cores; ratio: glmReadOBJ's time / fast_obj's, at most 0.3 wanted)\n", cores);
    std::printf("%-28s %11s %11s %7s   %-17s\n", "file, spelling, threads", "glmReadOBJ", "fast_obj", "ratio",
                "spread min/med/max");
    for (Spelling s : {PLAIN, CRLF, EXPONENT}) {
        std::string path = tmp + "/grid-threads.obj";
        spit(path, respell(slurp(grid), s));
        std::vector<int> counts;
        for (int t = 1; t < cores; t *= 2) counts.push_back(t);
        counts.push_back(cores);
        for (int t : counts) {
            setenv("KAVLO_OBJ_THREADS", std::to_string(t).c_str(), 1);
            Counts cg, cf;
            const char *note = "";
            if (!readGlm(path, &cg) || !readFast(path, &cf) || !(cg == cf)) note = "  (counts differ)", ++bad;
            // fast_obj at its best, on one core as in the one-thread figures.
            Figure f = race(
                7, [&] { readGlm(path); },
                [&] {
                    oneCore();
                    readFast(path);
                    allCores();
                });
            printFigure(std::string("grid, ") + spellingName[s] + ", " + std::to_string(t), f, f, note);
        }
        std::remove(path.c_str());
    }
    setenv("KAVLO_OBJ_THREADS", "1", 1);

    // What the viewer does: one read in a fresh process, the file in the page cache; by one
    // thread and by the default number.
    std::string plainGrid = tmp + "/grid-plain.obj";
    double model = modelMb(plainGrid);
    std::printf("\nA fresh process reading the grid once (the model's arrays: %.1f MB)\n", model);
    for (const char *threads : {"1", ""}) {
        if (*threads)
            setenv("KAVLO_OBJ_THREADS", threads, 1);
        else
            unsetenv("KAVLO_OBJ_THREADS");
        std::string how = *threads ? "one thread" : "default threads";
        double best[2] = {1e30, 1e30};
        long peak[2] = {0, 0};
        std::vector<double> ratios;
        for (int r = 0; r < 7; ++r) {
            double t[2];
            for (int k = 0; k < 2; ++k) {
                int which = (r & 1) ? 1 - k : k;
                long kb = 0;
                // fast_obj's process on one core, glmReadOBJ's on one or all.
                if (which || *threads) oneCore();
                if (!fresh(argv[0], which ? "fast" : "glm", plainGrid, t[which], kb)) ++bad;
                allCores();
                best[which] = std::min(best[which], t[which]);
                peak[which] = std::max(peak[which], kb);
            }
            ratios.push_back(t[0] / t[1]);
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("%-28s %9.2fms %9.2fms %7.2f   %5.2f %5.2f %5.2f\n", ("grid, first read, " + how).c_str(),
                    best[0] * 1e3, best[1] * 1e3, best[0] / best[1], ratios.front(), ratios[ratios.size() / 2],
                    ratios.back());
        std::printf("%-28s %9.1fMB %9.1fMB   (glmReadOBJ's peak less the model: %.1f MB, at most 64 wanted)\n",
                    ("grid, peak, " + how).c_str(), peak[0] / 1024.0, peak[1] / 1024.0, peak[0] / 1024.0 - model);
    }
    std::remove(plainGrid.c_str());
#else
    std::printf("\nfast_obj's header is not beside the project: no figures against it\n");
#endif
    std::remove(grid.c_str());
    return bad ? 1 : 0;
}
