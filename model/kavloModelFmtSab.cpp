// SAB text models: a header of counts, numbered vertices, numbered polygons of any size.
#include "kavloModelFile.h"
#include "kavloModelFmt.h"
#include "kavloModelScan.h"

#include <climits>
#include <cstdlib>

using namespace kavloModel;

namespace {

// Reads a SAB text model in two passes over the same text in memory, and writes one back. The
// first pass checks the numbers and counts the triangles, so that the model can be allocated once
// at its final size. The second rewinds the scanner and stores the values without checking them
// again, so it may run only after the first has succeeded. Polygons are cut into triangles on
// reading, and the writer puts out triangles only.
struct SabReader {
    Scanner sc;
    int nv = 0, np = 0;
    size_t total = 0;

    SabReader(const char *text, size_t n) : sc(text, n) {}

    bool header() { return sc.readInt(&nv) == 1 && sc.readInt(&np) == 1; }

    // "%d %f %f %f": the number of fields read.
    int vertex(int *k, GLfloat *xyz) {
        if (sc.readInt(k) != 1) return 0;
        int n = 1;
        while (n < 4 && sc.readFloat(&xyz[n - 1]) == 1) ++n;
        return n;
    }

    // The whole text checked and the triangles counted, as the second pass will read it.
    bool firstPass() {
        int line = 2;
        if (!header() || nv < 0 || np < 0) {
            std::printf("glmFirstPass(): Cannot read header\n");
            return false;
        }
        GLfloat xyz[3];
        for (int i = 1; i <= nv; ++i) {
            int k;
            if (vertex(&k, xyz) < 4 || k != i) {
                std::printf("glmFirstPass (Line %d): Inconsistent number of vertices\n", line);
                return false;
            }
            ++line;
        }
        for (int p = 1; p <= np; ++p) {
            // With 3 vertices the loop above leaves line at 5, already the first polygon's, so
            // only later polygons advance it.
            if (p > 1) ++line;
            int number, count;
            // The loop below uses count only while ok holds, that is, once both numbers have been
            // stored.
            bool ok = sc.readInt(&number) == 1 && sc.readInt(&count) == 1 && number == p && count >= 3;
            for (int j = 0; ok && j < count; ++j) {
                int index;
                // Index 0 names the unused slot, and negative ones fail as large unsigned ones.
                ok = sc.readInt(&index) == 1 && index != 0 && unsigned(index) <= unsigned(nv);
            }
            if (!ok) {
                std::printf("glmFirstPass (Line %d): Inconsistent number of polygons\n", line);
                return false;
            }
            // A polygon of 5 corners gives 3 triangles. The sum must stay below UINT_MAX because
            // the model counts and indexes triangles in a GLuint.
            total += size_t(count) - 2;
            if (total >= UINT_MAX) {
                std::printf("glmFirstPass (Line %d): Inconsistent number of polygons\n", line);
                return false;
            }
        }
        return true;
    }

    void secondPass(GLMmodel *model, GLMgroup *group) {
        sc.p = sc.begin;
        header();
        for (int i = 1; i <= nv; ++i) {
            int k;
            // Vertex i fills floats 3i to 3i + 2, so slot 0 is left as allocated.
            vertex(&k, &model->vertices[3 * i]);
        }
        GLuint t = 0;
        for (int p = 1; p <= np; ++p) {
            int number = 0, count = 0, index[3] = {0, 0, 0};
            sc.readInt(&number);
            sc.readInt(&count);
            for (int j = 0; j < 3; ++j) sc.readInt(&index[j]);
            GLMtriangle *tri = &model->triangles[t];
            for (int j = 0; j < 3; ++j) tri->vindices[j] = GLuint(index[j]);
            group->triangles[group->numtriangles++] = t++;
            // Each further corner makes a triangle with the polygon's first corner and the corner
            // before it: 1 2 3 4 5 becomes (1, 2, 3), (1, 3, 4) and (1, 4, 5).
            for (int j = 3; j < count; ++j) {
                int k = 0;
                sc.readInt(&k);
                GLMtriangle *next = &model->triangles[t];
                next->vindices[0] = tri->vindices[0];
                next->vindices[1] = tri->vindices[2];
                next->vindices[2] = GLuint(k);
                tri = next;
                group->triangles[group->numtriangles++] = t++;
            }
        }
    }
};

}  // namespace

namespace kavloModel {

GLMmodel *readSAB(const char *filename, Failure *failure) {
    FileText text;
    if (!loadText(&text, filename, "glmReadSAB", "data file", failure)) return nullptr;
    // r keeps pointers into text, which must therefore outlive both passes.
    SabReader r(text.data(), text.size());
    // firstPass has printed its own message, and there is no model yet to release.
    if (!r.firstPass()) return nullptr;
    GLMmodel *model = newTriangleModel(filename, size_t(r.nv), r.total, "glmReadSAB", failure);
    if (model) r.secondPass(model, model->groups);
    return model;
}

int writeSAB(GLMmodel *model, const char *filename, Failure *failure) {
    return writeModelFile(model, filename, "w", "glmWriteSAB", failure, [model](FILE *file) {
        std::fprintf(file, "%d %d\n", int(model->numvertices), int(model->numtriangles));
        for (GLuint i = 1; i <= model->numvertices; ++i) {
            const GLfloat *v = &model->vertices[3 * i];
            // Seven decimals are kept, so a coordinate of 0.00000001 is written as zero.
            std::fprintf(file, "%6d %15.7f %15.7f %15.7f\n", int(i), v[0], v[1], v[2]);
        }
        int p = 0;
        forEachListedTriangle(model, [file, &p](const GLMtriangle &t) {
            const GLuint *v = t.vindices;
            std::fprintf(file, "%d %d %d %d %d\n", ++p, 3, int(v[0]), int(v[1]), int(v[2]));
        });
    });
}

}  // namespace kavloModel

extern "C" {

GLMmodel *glmReadSAB(char *filename) { return printingFailure<readSAB>(filename); }

int glmWriteSAB(GLMmodel *model, char *filename) { return printingFailure<writeSAB>(model, filename); }

}  // extern "C"
