// Wavefront MTL material libraries: read in two passes over the whole text (the first counts
// the materials, the second stores them), replacing the model's materials.
#include "kavloModelFmt.h"
#include "kavloModelScan.h"

#include <climits>
#include <cstdlib>
#include <cstring>

using namespace kavloModel;

namespace {

// The two passes over one library's text and the array they fill. Nothing is freed on destruction:
// the caller allocates materials between the passes, then either hands the array to the model or
// calls release().
struct MtlReader {
    GLMmodel *model;
    const char *path;
    Failure *failure;
    Scanner sc;
    GLMmaterial *materials = nullptr;
    GLuint count = 0;

    MtlReader(GLMmodel *m, const char *p, Failure *f, const char *text, size_t n)
        : model(m), path(p), failure(f), sc(text, n) {}

    // Starts at 1 for the "default" material in slot 0, so the count is never zero. A text with
    // two words in n at line starts gives 3.
    void firstPass() {
        Span w;
        size_t n = 1;
        while (sc.word(&w)) {
            if (w.p[0] == 'n') ++n;
            sc.restOfLine();
        }
        count = n > UINT_MAX ? UINT_MAX : GLuint(n);
    }

    // The null name lets release() run over a half-filled array, since free() ignores null.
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
        // Statements ahead of the first named material land in slot 0, the default one.
        GLuint current = 0;
        Span w;
        while (sc.word(&w)) {
            GLMmaterial &mat = materials[current];
            char c1 = w.n > 1 ? w.p[1] : '\0';
            switch (w.p[0]) {
                case 'n': {
                    // Kept because restOfLine() moves the scanner on, and the message needs the
                    // line of the keyword itself.
                    const char *at = w.p;
                    Span name = firstWord(sc.restOfLine());
                    // The passes can disagree: the first drops the rest of every line, while this
                    // one reads number lines only as far as their numbers, so a leftover word may
                    // be taken as a keyword. With a count of 3 the slots are 0 to 2, and a third
                    // name is refused here before it writes past the array.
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
                    // The file's scale runs to 1000, OpenGL's to 128. In two steps, each stored
                    // as a float: the quotient by 1000 is rounded once, and the product by 128, a
                    // power of two, is exact, so the result is the float nearest value / 1000
                    // scaled, with no rounded constant 0.128 in between.
                    mat.shininess = float(double(mat.shininess) / 1000.0);
                    // A file value of 500 becomes 0.5, then 64.
                    mat.shininess = float(double(mat.shininess) * 128.0);
                    break;
                case 'K':
                    if (c1 == 'd')
                        readColour(mat.diffuse);
                    else if (c1 == 's')
                        readColour(mat.specular);
                    else if (c1 == 'a')
                        readColour(mat.ambient);
                    else
                        sc.restOfLine();
                    break;
                default: sc.restOfLine(); break;
            }
        }
        return true;
    }

    // The first number that can't be read ends the colour, so later components keep their earlier
    // values. The fourth component is never touched.
    void readColour(GLfloat *rgb) {
        if (sc.readFloat(&rgb[0]) == 1 && sc.readFloat(&rgb[1]) == 1) sc.readFloat(&rgb[2]);
    }

    // Returns false so that a caller can report and fail in one statement.
    bool outOfMemory() {
        failure->set(stderr, "glmReadMTL() failed: out of memory reading \"%s\".", path);
        return false;
    }

    // The null test matters after a failed allocation, when count is already set but there is no
    // array to walk.
    void release() {
        if (!materials) return;
        for (GLuint i = 0; i < count; ++i) std::free(materials[i].name);
        std::free(materials);
        materials = nullptr;
    }
};

}  // namespace

namespace kavloModel {

// The new array is built apart from the model, which changes only once both passes succeed; after
// a failure it keeps the materials it had.
bool readMTL(GLMmodel *model, const char *name, Failure *failure) {
    char *path = besidePath(model->pathname, name, "glmReadMTL", failure);
    if (!path) return false;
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
    // Freed only now because the reader's messages use the path through its own pointer.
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
    // Ownership passes to the model here, and the count changes with the array because freeing the
    // names relies on it.
    model->materials = r.materials;
    model->nummaterials = r.count;
    return true;
}

}  // namespace kavloModel
