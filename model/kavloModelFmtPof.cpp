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

// A little-endian field of type T read at p; fromBig decodes the portable encoding.
template <class T>
T getField(const unsigned char *p, T (*fromBig)(const Int8 *)) {
    if (kavloIsIntel()) {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    Int8 b[sizeof(T)];
    reversed(reinterpret_cast<const Int8 *>(p), int(sizeof(T)), b);
    return fromBig(b);
}

// A little-endian field of type T written to f; toBig makes the portable encoding.
template <class T>
void putField(FILE *f, T v, void (*toBig)(T, Int8 *)) {
    Int8 b[sizeof(T)];
    if (kavloIsIntel()) {
        std::memcpy(b, &v, sizeof v);
    } else {
        Int8 be[sizeof(T)];
        toBig(v, be);
        reversed(be, int(sizeof(T)), b);
    }
    std::fwrite(b, 1, sizeof b, f);
}

uint16_t get16(const unsigned char *p) { return getField<UInt16>(p, kavloByteToUInt16); }
uint32_t get32(const unsigned char *p) { return getField<UInt32>(p, kavloByteToUInt32); }
float getFloat(const unsigned char *p) { return getField<Float32>(p, kavloByteToFloat32); }
void put16(FILE *f, uint16_t v) { putField<UInt16>(f, v, kavloUInt16ToByte); }
void put32(FILE *f, uint32_t v) { putField<UInt32>(f, v, kavloUInt32ToByte); }
void putFloat(FILE *f, float v) { putField<Float32>(f, v, kavloFloat32ToByte); }

}  // namespace

namespace kavloModel {

GLMmodel *readPOF(const char *filename, Failure *failure) {
    FileText text;
    if (!loadText(&text, filename, "glmReadPOF", "data file", failure)) return nullptr;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data());
    size_t size = text.size();
    if (size < 4 || get32(p) != kMagic) {
        failure->set(stderr, "glmReadPOF() failed: Magic header of \"%s\" incorrect.", filename);
        return nullptr;
    }
    size_t nv = size >= 8 ? get16(p + 4) : 0, nt = size >= 8 ? get16(p + 6) : 0;
    // The trailer is not checked, so a file that ends after its last triangle is whole.
    size_t need = 8 + 12 * nv + 8 * nt;
    if (size < need || size < 8) {
        failure->set(stderr, "glmReadPOF() failed: \"%s\" has %zu bytes where its counts need %zu.", filename, size,
                     need < 8 ? size_t(8) : need);
        return nullptr;
    }
    GLMmodel *model = newTriangleModel(filename, nv, nt, "glmReadPOF", failure);
    if (!model) return nullptr;
    GLMgroup *group = model->groups;
    const unsigned char *q = p + 8;
    for (size_t i = 1; i <= nv; ++i, q += 12)
        for (int c = 0; c < 3; ++c) model->vertices[3 * i + c] = getFloat(q + 4 * c);
    for (size_t k = 0; k < nt; ++k, q += 8) {
        for (int c = 0; c < 3; ++c) {
            GLuint v = GLuint(get16(q + 2 * c)) + 1;
            if (v > nv) {
                failure->set(stderr, "glmReadPOF() failed: triangle %zu of \"%s\" names vertex %u of %zu.", k, filename,
                             v, nv);
                glmDeleteModel(model);
                return nullptr;
            }
            model->triangles[k].vindices[c] = v;
        }
        group->triangles[group->numtriangles++] = GLuint(k);
    }
    return model;
}

int writePOF(GLMmodel *model, const char *filename, Failure *failure) {
    return writeModelFile(model, filename, "wb", "glmWritePOF", failure, [model](FILE *file) {
        put32(file, kMagic);
        // The format's counts and indices are 16-bit: larger models keep only the low bits.
        put16(file, uint16_t(model->numvertices));
        put16(file, uint16_t(model->numtriangles));
        for (GLuint i = 1; i <= model->numvertices; ++i)
            for (int c = 0; c < 3; ++c) putFloat(file, model->vertices[3 * i + c]);
        forEachListedTriangle(model, [file](const GLMtriangle &t) {
            for (int c = 0; c < 3; ++c) put16(file, uint16_t(t.vindices[c] - 1));
            put16(file, 0xFFFFu);
        });
        put32(file, kTrailer);
    });
}

}  // namespace kavloModel

extern "C" {

GLMmodel *glmReadPOF(char *filename) { return printingFailure<readPOF>(filename); }

int glmWritePOF(GLMmodel *model, char *filename) { return printingFailure<writePOF>(model, filename); }

}  // extern "C"
