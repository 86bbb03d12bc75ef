// POF binary models: 16-bit counts and 0-based indices, 32-bit float coordinates, every field
// little-endian. Hosts of the other order convert through the portable byte encodings.
#include "kavloModelFile.h"
#include "kavloModelFmt.h"
#include "kavloPortable.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace kavloModel;

namespace {

constexpr uint32_t kMagic = 0x72CD2569u;
constexpr uint32_t kTrailer = 0x72CD34B2u;

// The portable encodings put the most significant byte first; the file wants it last.
void reversed(const Int8 *in, int n, Int8 *out) {
    for (int i = 0; i < n; ++i) out[i] = in[n - 1 - i];
}

uint16_t get16(const unsigned char *p) {
    if (kavloIsIntel()) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    Int8 b[2];
    reversed(reinterpret_cast<const Int8 *>(p), 2, b);
    return kavloByteToUInt16(b);
}

uint32_t get32(const unsigned char *p) {
    if (kavloIsIntel()) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    Int8 b[4];
    reversed(reinterpret_cast<const Int8 *>(p), 4, b);
    return kavloByteToUInt32(b);
}

float getFloat(const unsigned char *p) {
    if (kavloIsIntel()) {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    Int8 b[4];
    reversed(reinterpret_cast<const Int8 *>(p), 4, b);
    return kavloByteToFloat32(b);
}

void put16(FILE *f, uint16_t v) {
    Int8 b[2];
    if (kavloIsIntel()) {
        std::memcpy(b, &v, 2);
    } else {
        Int8 be[2];
        kavloUInt16ToByte(v, be);
        reversed(be, 2, b);
    }
    std::fwrite(b, 1, 2, f);
}

void put32(FILE *f, uint32_t v) {
    Int8 b[4];
    if (kavloIsIntel()) {
        std::memcpy(b, &v, 4);
    } else {
        Int8 be[4];
        kavloUInt32ToByte(v, be);
        reversed(be, 4, b);
    }
    std::fwrite(b, 1, 4, f);
}

void putFloat(FILE *f, float v) {
    Int8 b[4];
    if (kavloIsIntel()) {
        std::memcpy(b, &v, 4);
    } else {
        Int8 be[4];
        kavloFloat32ToByte(v, be);
        reversed(be, 4, b);
    }
    std::fwrite(b, 1, 4, f);
}

}  // namespace

namespace kavloModel {

GLMmodel *readPOF(const char *filename, Failure *failure) {
    FileText text;
    if (FileText::Result loaded = text.load(filename); loaded != FileText::LOADED) {
        if (loaded == FileText::OUT_OF_MEMORY)
            failure->set(stderr, "glmReadPOF() failed: out of memory reading \"%s\".", filename);
        else
            failure->set(stderr, "glmReadPOF() failed: can't open data file \"%s\".", filename);
        return nullptr;
    }
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data());
    size_t size = text.size();
    GLMmodel *model = nullptr;
    bool ok = false;
    if (size < 4 || get32(p) != kMagic) {
        failure->set(stderr, "glmReadPOF() failed: Magic header of \"%s\" incorrect.", filename);
    } else {
        size_t nv = size >= 8 ? get16(p + 4) : 0, nt = size >= 8 ? get16(p + 6) : 0;
        // The trailer is not checked, so a file that ends after its last triangle is whole.
        size_t need = 8 + 12 * nv + 8 * nt;
        if (size < need || size < 8) {
            failure->set(stderr, "glmReadPOF() failed: \"%s\" has %zu bytes where its counts need %zu.", filename, size,
                         need < 8 ? size_t(8) : need);
        } else {
            model = glmNewModel(const_cast<char *>(filename));
            GLMgroup *group = model ? glmAddGroup(model, const_cast<char *>("default")) : nullptr;
            if (group) {
                model->numvertices = GLuint(nv);
                model->numtriangles = GLuint(nt);
                group->numtriangles = GLuint(nt);
                group->triangles = static_cast<GLuint *>(std::malloc(sizeof(GLuint) * (nt + 1)));
                model->vertices = static_cast<GLfloat *>(std::calloc(3 * (nv + 1), sizeof(GLfloat)));
                model->triangles = static_cast<GLMtriangle *>(std::calloc(nt + 1, sizeof(GLMtriangle)));
            }
            if (!group || !group->triangles || !model->vertices || !model->triangles) {
                failure->set(stderr, "glmReadPOF() failed: out of memory reading \"%s\".", filename);
            } else {
                const unsigned char *q = p + 8;
                for (size_t i = 1; i <= nv; ++i, q += 12)
                    for (int c = 0; c < 3; ++c) model->vertices[3 * i + c] = getFloat(q + 4 * c);
                ok = true;
                for (size_t k = 0; k < nt && ok; ++k, q += 8) {
                    for (int c = 0; c < 3; ++c) {
                        GLuint v = GLuint(get16(q + 2 * c)) + 1;
                        if (v > nv) {
                            failure->set(stderr, "glmReadPOF() failed: triangle %zu of \"%s\" names vertex %u of %zu.",
                                         k, filename, v, nv);
                            ok = false;
                            break;
                        }
                        model->triangles[k].vindices[c] = v;
                    }
                    group->triangles[k] = GLuint(k);
                }
            }
        }
    }
    if (!ok) {
        glmDeleteModel(model);
        return nullptr;
    }
    return model;
}

int writePOF(GLMmodel *model, const char *filename, Failure *failure) {
    if (!writable(model, false, "glmWritePOF", failure)) return 1;
    FILE *file = std::fopen(filename, "wb");
    if (!file) {
        failure->set(stderr, "glmWritePOF() failed: can't open file \"%s\" to write.", filename);
        return 1;
    }
    put32(file, kMagic);
    // The format's counts and indices are 16-bit: larger models keep only the low bits.
    put16(file, uint16_t(model->numvertices));
    put16(file, uint16_t(model->numtriangles));
    for (GLuint i = 1; i <= model->numvertices; ++i)
        for (int c = 0; c < 3; ++c) putFloat(file, model->vertices[3 * i + c]);
    GLuint length = groupChainLength(model->groups);
    const GLMgroup *g = model->groups;
    for (GLuint k = 0; k < length; ++k, g = g->next) {
        for (GLuint j = 0; j < g->numtriangles; ++j) {
            const GLuint *v = model->triangles[g->triangles[j]].vindices;
            for (int c = 0; c < 3; ++c) put16(file, uint16_t(v[c] - 1));
            put16(file, 0xFFFFu);
        }
    }
    put32(file, kTrailer);
    bool ok = !std::ferror(file);
    if (std::fclose(file) != 0) ok = false;
    if (!ok) {
        failure->set(stderr, "glmWritePOF() failed: error writing file \"%s\".", filename);
        return 1;
    }
    return 0;
}

}  // namespace kavloModel

extern "C" {

GLMmodel *glmReadPOF(char *filename) {
    Failure failure;
    return readPOF(filename, &failure);
}

int glmWritePOF(GLMmodel *model, char *filename) {
    Failure failure;
    return writePOF(model, filename, &failure);
}

}  // extern "C"
