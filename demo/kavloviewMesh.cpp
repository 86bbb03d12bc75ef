// kavloviewmesh: the viewer's vertex buffers made from a model in one pass, and the gallery's
// fractal picture and heightmap, PNG pictures read and GIF pictures written, without Tk
// (kavloviewFractal, kavloviewHeightmap, kavloviewPng, kavloviewGif below).
//
//   kavloviewWeld model flags
//
// welds the corners of the model's triangles, each a vertex with its normal (the vertex normal
// when flags hold GLM_SMOOTH, the facet normal when they hold GLM_FLAT) and, when flags hold
// GLM_TEXTURE, its texture coordinate, into one list of distinct vertices, and returns
// {count positions normals texcoords indices ranges}: the number of distinct vertices, typed
// vectors (kavloutil's GLfloat and GLuint vectors, on the same heap, freed with delete_GLfloat
// and delete_GLuint) of 3, 3 and 2 floats per vertex (texcoords NULL without GLM_TEXTURE) and of
// three indices per triangle, grouped by the model's groups, and one {first count material}
// range of indices per group that has triangles.
//
// A corner whose index points outside its array is refused with an error before anything is
// made, so a model that the drawing commands would refuse is refused here too.

#include <tcl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "glm.h"
#include "kavloFractalRender.h"
#include "kavloHeightmapGrid.h"

namespace {

// A pointer handle as the kavlo packages write it: an underscore, the pointer's bytes in memory
// order as hex digits, then the type tag.
std::string handle(const void *p, const char *tag) {
    if (!p) return "NULL";
    unsigned char bytes[sizeof p];
    std::memcpy(bytes, &p, sizeof p);
    std::string s = "_";
    char hex[3];
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        s += hex;
    }
    return s + tag;
}

bool parseHandle(const char *s, const char *tag, void **out) {
    size_t n = std::strlen(s);
    size_t digits = 2 * sizeof(void *);
    if (n != 1 + digits + std::strlen(tag) || s[0] != '_' || std::strcmp(s + 1 + digits, tag) != 0) return false;
    unsigned char bytes[sizeof(void *)];
    for (size_t i = 0; i < sizeof(void *); ++i) {
        unsigned v;
        if (std::sscanf(s + 1 + 2 * i, "%2x", &v) != 1) return false;
        bytes[i] = static_cast<unsigned char>(v);
    }
    std::memcpy(out, bytes, sizeof(void *));
    return *out != nullptr;
}

struct CornerKey {
    GLuint v, n, t;
    bool operator==(const CornerKey &o) const { return v == o.v && n == o.n && t == o.t; }
};

struct CornerHash {
    size_t operator()(const CornerKey &k) const {
        uint64_t h = (uint64_t(k.v) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(k.n) * 0xC2B2AE3D27D4EB4Full) ^
                     (uint64_t(k.t) * 0x165667B19E3779F9ull);
        return size_t(h ^ (h >> 29));
    }
};

int fail(Tcl_Interp *interp, const std::string &message) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(message.c_str(), -1));
    return TCL_ERROR;
}

int Weld(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 3) {
        Tcl_WrongNumArgs(interp, 1, objv, "model flags");
        return TCL_ERROR;
    }
    void *p;
    if (!parseHandle(Tcl_GetString(objv[1]), "_p__GLMmodel", &p))
        return fail(interp, std::string("kavloviewWeld: \"") + Tcl_GetString(objv[1]) + "\" is not a model");
    int flags;
    if (Tcl_GetIntFromObj(interp, objv[2], &flags) != TCL_OK) return TCL_ERROR;
    const GLMmodel *m = static_cast<const GLMmodel *>(p);
    bool flat = !(flags & GLM_SMOOTH) && (flags & GLM_FLAT);
    bool smooth = (flags & GLM_SMOOTH) != 0;
    bool texture = (flags & GLM_TEXTURE) != 0;
    if (smooth && !m->normals) return fail(interp, "kavloviewWeld: the model has no vertex normals");
    if (flat && !m->facetnorms) return fail(interp, "kavloviewWeld: the model has no facet normals");
    if (texture && !m->texcoords) return fail(interp, "kavloviewWeld: the model has no texture coordinates");

    // Every index is checked before anything is made.
    size_t total = 0;
    for (const GLMgroup *g = m->groups; g; g = g->next) {
        for (GLuint i = 0; i < g->numtriangles; ++i) {
            GLuint t = g->triangles[i];
            if (t >= m->numtriangles)
                return fail(interp, "kavloviewWeld: group \"" + std::string(g->name ? g->name : "") +
                                        "\" names triangle " + std::to_string(t) + " of " +
                                        std::to_string(m->numtriangles));
            const GLMtriangle &tri = m->triangles[t];
            for (int c = 0; c < 3; ++c) {
                if (tri.vindices[c] < 1 || tri.vindices[c] > m->numvertices)
                    return fail(interp, "kavloviewWeld: triangle " + std::to_string(t) + " has vertex index " +
                                            std::to_string(tri.vindices[c]) + " of " + std::to_string(m->numvertices));
                if (smooth && (tri.nindices[c] < 1 || tri.nindices[c] > m->numnormals))
                    return fail(interp, "kavloviewWeld: triangle " + std::to_string(t) + " has normal index " +
                                            std::to_string(tri.nindices[c]) + " of " + std::to_string(m->numnormals));
                if (texture && (tri.tindices[c] < 1 || tri.tindices[c] > m->numtexcoords))
                    return fail(interp, "kavloviewWeld: triangle " + std::to_string(t) + " has texture index " +
                                            std::to_string(tri.tindices[c]) + " of " + std::to_string(m->numtexcoords));
            }
            if (flat && (tri.findex < 1 || tri.findex > m->numfacetnorms))
                return fail(interp, "kavloviewWeld: triangle " + std::to_string(t) + " has facet normal " +
                                        std::to_string(tri.findex) + " of " + std::to_string(m->numfacetnorms));
        }
        total += g->numtriangles;
    }

    std::unordered_map<CornerKey, GLuint, CornerHash> seen;
    seen.reserve(size_t(m->numvertices) * 2 + 16);
    std::vector<CornerKey> corners;
    corners.reserve(size_t(m->numvertices) + 16);
    GLuint *indices = static_cast<GLuint *>(std::calloc(total * 3 + 1, sizeof(GLuint)));
    if (!indices) return fail(interp, "kavloviewWeld: out of memory");
    Tcl_Obj *ranges = Tcl_NewListObj(0, nullptr);
    size_t k = 0;
    // Groups from the head of the list, the order the model's own drawing takes.
    for (const GLMgroup *g = m->groups; g; g = g->next) {
        if (!g->numtriangles) continue;
        size_t first = k;
        for (GLuint i = 0; i < g->numtriangles; ++i) {
            const GLMtriangle &tri = m->triangles[g->triangles[i]];
            for (int c = 0; c < 3; ++c) {
                CornerKey key{tri.vindices[c],
                              smooth ? tri.nindices[c]
                              : flat ? tri.findex
                                     : 0,
                              texture ? tri.tindices[c] : 0};
                auto [at, added] = seen.try_emplace(key, GLuint(corners.size()));
                if (added) corners.push_back(key);
                indices[k++] = at->second;
            }
        }
        Tcl_Obj *range[3] = {Tcl_NewWideIntObj(Tcl_WideInt(first)), Tcl_NewWideIntObj(Tcl_WideInt(k - first)),
                             Tcl_NewWideIntObj(g->material)};
        Tcl_ListObjAppendElement(nullptr, ranges, Tcl_NewListObj(3, range));
    }

    size_t n = corners.size();
    GLfloat *positions = static_cast<GLfloat *>(std::calloc(n * 3 + 1, sizeof(GLfloat)));
    GLfloat *normals = static_cast<GLfloat *>(std::calloc(n * 3 + 1, sizeof(GLfloat)));
    GLfloat *texcoords = texture ? static_cast<GLfloat *>(std::calloc(n * 2 + 1, sizeof(GLfloat))) : nullptr;
    if (!positions || !normals || (texture && !texcoords)) {
        std::free(indices);
        std::free(positions);
        std::free(normals);
        std::free(texcoords);
        Tcl_DecrRefCount(ranges);
        return fail(interp, "kavloviewWeld: out of memory");
    }
    const GLfloat *normalSource = smooth ? m->normals : flat ? m->facetnorms : nullptr;
    for (size_t i = 0; i < n; ++i) {
        const CornerKey &c = corners[i];
        std::memcpy(positions + 3 * i, m->vertices + 3 * size_t(c.v), 3 * sizeof(GLfloat));
        if (normalSource) std::memcpy(normals + 3 * i, normalSource + 3 * size_t(c.n), 3 * sizeof(GLfloat));
        if (texture) std::memcpy(texcoords + 2 * i, m->texcoords + 2 * size_t(c.t), 2 * sizeof(GLfloat));
    }

    Tcl_Obj *result[6] = {
        Tcl_NewWideIntObj(Tcl_WideInt(n)),
        Tcl_NewStringObj(handle(positions, "_p_float").c_str(), -1),
        Tcl_NewStringObj(handle(normals, "_p_float").c_str(), -1),
        Tcl_NewStringObj(handle(texcoords, "_p_float").c_str(), -1),
        Tcl_NewStringObj(handle(indices, "_p_unsigned_int").c_str(), -1),
        ranges,
    };
    Tcl_SetObjResult(interp, Tcl_NewListObj(6, result));
    return TCL_OK;
}

// kavloviewMaterials model: {ambient diffuse specular shininess} of each material in order,
// the colours as four numbers each.
int Materials(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "model");
        return TCL_ERROR;
    }
    void *p;
    if (!parseHandle(Tcl_GetString(objv[1]), "_p__GLMmodel", &p))
        return fail(interp, std::string("kavloviewMaterials: \"") + Tcl_GetString(objv[1]) + "\" is not a model");
    const GLMmodel *m = static_cast<const GLMmodel *>(p);
    Tcl_Obj *all = Tcl_NewListObj(0, nullptr);
    for (GLuint i = 0; m->materials && i < m->nummaterials; ++i) {
        const GLMmaterial &mat = m->materials[i];
        Tcl_Obj *entry = Tcl_NewListObj(0, nullptr);
        for (const GLfloat *colour : {mat.ambient, mat.diffuse, mat.specular}) {
            Tcl_Obj *c = Tcl_NewListObj(0, nullptr);
            for (int j = 0; j < 4; ++j) Tcl_ListObjAppendElement(nullptr, c, Tcl_NewDoubleObj(colour[j]));
            Tcl_ListObjAppendElement(nullptr, entry, c);
        }
        Tcl_ListObjAppendElement(nullptr, entry, Tcl_NewDoubleObj(mat.shininess));
        Tcl_ListObjAppendElement(nullptr, all, entry);
    }
    Tcl_SetObjResult(interp, all);
    return TCL_OK;
}

// ---- the gallery's pictures without Tk ----

int intArg(Tcl_Interp *interp, Tcl_Obj *o, int lo, int hi, const char *what, int *out) {
    if (Tcl_GetIntFromObj(interp, o, out) != TCL_OK) return TCL_ERROR;
    if (*out < lo || *out > hi) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s %d is outside %d to %d", what, *out, lo, hi));
        return TCL_ERROR;
    }
    return TCL_OK;
}

// Where the rows of kavloutil's fractal image go: a byte array from the bottom row (row 0) up.
struct FractalBytes {
    unsigned char *pixels;
    size_t rowBytes;
};

bool copyRow(void *data, int row, const unsigned char *rgb) {
    const FractalBytes &to = *static_cast<const FractalBytes *>(data);
    std::memcpy(to.pixels + size_t(row) * to.rowBytes, rgb, to.rowBytes);
    return true;
}

// kavloviewFractal width height cx cy size numIter bandFrequ bgR bgG bgB inR inG inB outR outG outB
//
// The smooth-coloured Mandelbrot image that kavloUtilFractalToPhoto paints with the same
// arguments, as a byte array of RGB rows from the bottom row (the photo's last) up, the order
// OpenGL takes a texture in: kavloutil's own computation, so each pixel is the same.
int Fractal(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 17) {
        Tcl_WrongNumArgs(interp, 1, objv,
                         "width height cx cy size numIter bandFrequ bgR bgG bgB inR inG inB outR outG outB");
        return TCL_ERROR;
    }
    KavloFractalImage image = {};
    if (intArg(interp, objv[1], 1, 4096, "width", &image.width) != TCL_OK ||
        intArg(interp, objv[2], 1, 4096, "height", &image.height) != TCL_OK ||
        Tcl_GetDoubleFromObj(interp, objv[3], &image.cx) != TCL_OK ||
        Tcl_GetDoubleFromObj(interp, objv[4], &image.cy) != TCL_OK ||
        Tcl_GetDoubleFromObj(interp, objv[5], &image.size) != TCL_OK ||
        intArg(interp, objv[6], 0, 1000000, "numIter", &image.numIter) != TCL_OK ||
        Tcl_GetDoubleFromObj(interp, objv[7], &image.bandFrequ) != TCL_OK)
        return TCL_ERROR;
    unsigned char *colours[3] = {image.bg, image.in, image.out};
    for (int k = 0; k < 9; ++k) {
        int v;
        if (intArg(interp, objv[8 + k], 0, 255, "colour channel", &v) != TCL_OK) return TCL_ERROR;
        colours[k / 3][k % 3] = static_cast<unsigned char>(v);
    }
    Tcl_Obj *result = Tcl_NewByteArrayObj(nullptr, 0);
    Tcl_IncrRefCount(result);
    FractalBytes to = {Tcl_SetByteArrayLength(result, 3 * image.width * image.height), 3 * size_t(image.width)};
    const KavloFractalStatus status = kavloFractalRender(image, copyRow, &to);
    if (status != KavloFractalStatus::done) {
        Tcl_DecrRefCount(result);
        return fail(interp, "kavloviewFractal: out of memory");
    }
    Tcl_SetObjResult(interp, result);
    Tcl_DecrRefCount(result);
    return TCL_OK;
}

// kavloviewHeightmap pixels width height heightScale resolution
//
// The triangles that kavloDemoUtilPhoto2Heightmap makes from a photo, made from RGB pixels
// given top row first: {positions texcoords}, byte arrays of 18 and 12 floats per grid cell,
// the cells row after row, by that command's own computation.
int Heightmap(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 6) {
        Tcl_WrongNumArgs(interp, 1, objv, "pixels width height heightScale resolution");
        return TCL_ERROR;
    }
    int width, height, length;
    double scaleD, resD;
    const unsigned char *pix = Tcl_GetByteArrayFromObj(objv[1], &length);
    if (intArg(interp, objv[2], 1, 4096, "width", &width) != TCL_OK ||
        intArg(interp, objv[3], 1, 4096, "height", &height) != TCL_OK ||
        Tcl_GetDoubleFromObj(interp, objv[4], &scaleD) != TCL_OK ||
        Tcl_GetDoubleFromObj(interp, objv[5], &resD) != TCL_OK)
        return TCL_ERROR;
    if (int64_t(length) != int64_t(width) * height * 3)
        return fail(interp, "kavloviewHeightmap: the pixels are not width x height x 3 bytes");
    const float heightScale = float(scaleD), r = float(resD);
    if (!(r >= 1.0f) || !(r <= 4096.0f)) return fail(interp, "kavloviewHeightmap: the resolution is outside 1 to 4096");
    const int64_t cells = kavloHeightmapCells(width, height, r);
    Tcl_Obj *vObj = Tcl_NewByteArrayObj(nullptr, 0), *tObj = Tcl_NewByteArrayObj(nullptr, 0);
    float *vtx = reinterpret_cast<float *>(Tcl_SetByteArrayLength(vObj, int(cells * 18 * sizeof(float))));
    float *tex = reinterpret_cast<float *>(Tcl_SetByteArrayLength(tObj, int(cells * 12 * sizeof(float))));
    static const int rgb[3] = {0, 1, 2};
    kavloHeightmapGrid(pix, width, height, int64_t(width) * 3, 3, rgb, heightScale, r, vtx, tex);
    Tcl_Obj *pair[2] = {vObj, tObj};
    Tcl_SetObjResult(interp, Tcl_NewListObj(2, pair));
    return TCL_OK;
}

// ---- PNG pictures without Tk ----

uint32_t be32(const unsigned char *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

unsigned char paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<unsigned char>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// kavloviewPng bytes
//
// The picture of a PNG file's bytes as {width height rgb}: RGB bytes, rows from the bottom up
// as OpenGL takes a texture (and as kavloPhotoToVector gives a photo's), alpha left out. Grey,
// grey with alpha, RGB, RGBA and palette pictures of 8 bits a sample (16 bits: the high byte)
// are read; other depths, interlaced files and damaged ones are refused with a message.
int Png(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "bytes");
        return TCL_ERROR;
    }
    int length;
    const unsigned char *p = Tcl_GetByteArrayFromObj(objv[1], &length);
    const size_t n = size_t(length);
    if (n < 8 || std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) != 0) return fail(interp, "not a PNG file");
    uint32_t width = 0, height = 0;
    int depth = 0, type = -1;
    std::string palette, idat;
    bool ended = false;
    for (size_t at = 8; at + 12 <= n && !ended;) {
        const uint32_t len = be32(p + at);
        if (len > n - at - 12) return fail(interp, "a PNG chunk runs past the end of the file");
        const unsigned char *data = p + at + 8;
        const std::string type4(reinterpret_cast<const char *>(p + at + 4), 4);
        if (type4 == "IHDR") {
            if (len != 13) return fail(interp, "a PNG header of the wrong length");
            width = be32(data);
            height = be32(data + 4);
            depth = data[8];
            type = data[9];
            if (data[12] != 0) return fail(interp, "interlaced PNG files are not read");
        } else if (type4 == "PLTE") {
            palette.assign(reinterpret_cast<const char *>(data), len);
        } else if (type4 == "IDAT") {
            idat.append(reinterpret_cast<const char *>(data), len);
        } else if (type4 == "IEND") {
            ended = true;
        }
        at += 12 + size_t(len);
    }
    if (!ended) return fail(interp, "a PNG file that ends before its last chunk");
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || uint64_t(width) * height > (uint64_t(1) << 24))
        return fail(interp, "a PNG picture of no size or of more than 16384 pixels a side or 2^24 in all");
    static const int channelsOf[] = {1, 0, 3, 1, 2, 0, 4};
    const int channels = type >= 0 && type <= 6 ? channelsOf[type] : 0;
    if (!channels || (depth != 8 && depth != 16) || (type == 3 && depth != 8))
        return fail(interp, "PNG pictures of " + std::to_string(depth) + "-bit samples of colour type " +
                                std::to_string(type) + " are not read");
    if (type == 3 && palette.empty()) return fail(interp, "a PNG palette picture without its palette");
    const size_t bpp = size_t(channels) * size_t(depth / 8), row = size_t(width) * bpp;
    Tcl_Obj *compressed = Tcl_NewByteArrayObj(reinterpret_cast<const unsigned char *>(idat.data()), int(idat.size()));
    Tcl_IncrRefCount(compressed);
    // The size the header promises is only a hint to the inflater, and a small one at most: a
    // header can promise far more than its data holds.
    const size_t expected = (row + 1) * height, hint = expected < (size_t(1) << 24) ? expected : size_t(1) << 24;
    int code = Tcl_ZlibInflate(interp, TCL_ZLIB_FORMAT_ZLIB, compressed, int(hint), nullptr);
    Tcl_DecrRefCount(compressed);
    if (code != TCL_OK) return fail(interp, std::string("damaged PNG data: ") + Tcl_GetStringResult(interp));
    Tcl_Obj *raw = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(raw);
    int rawLength;
    unsigned char *f = Tcl_GetByteArrayFromObj(raw, &rawLength);
    if (size_t(rawLength) < expected) {
        Tcl_DecrRefCount(raw);
        return fail(interp, "damaged PNG data: fewer rows than the header says");
    }
    // Undoes each row's filter in place, against the row above (zeros above the first).
    std::vector<unsigned char> zero(row, 0);
    for (uint32_t y = 0; y < height; ++y) {
        unsigned char *line = f + size_t(y) * (row + 1);
        const int filter = line[0];
        unsigned char *cur = line + 1;
        const unsigned char *up = y ? f + size_t(y - 1) * (row + 1) + 1 : zero.data();
        if (filter > 4) {
            Tcl_DecrRefCount(raw);
            return fail(interp, "damaged PNG data: a row filter " + std::to_string(filter));
        }
        for (size_t i = 0; i < row; ++i) {
            const int a = i >= bpp ? cur[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
            switch (filter) {
                case 1: cur[i] = static_cast<unsigned char>(cur[i] + a); break;
                case 2: cur[i] = static_cast<unsigned char>(cur[i] + b); break;
                case 3: cur[i] = static_cast<unsigned char>(cur[i] + ((a + b) >> 1)); break;
                case 4: cur[i] = static_cast<unsigned char>(cur[i] + paeth(a, b, c)); break;
                default: break;
            }
        }
    }
    Tcl_Obj *rgb = Tcl_NewByteArrayObj(nullptr, 0);
    unsigned char *out = Tcl_SetByteArrayLength(rgb, int(size_t(width) * height * 3));
    const size_t step = size_t(depth / 8);
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char *src = f + size_t(height - 1 - y) * (row + 1) + 1;
        unsigned char *dst = out + size_t(y) * width * 3;
        for (uint32_t x = 0; x < width; ++x, src += bpp, dst += 3) {
            if (type == 3) {
                const size_t k = size_t(src[0]) * 3;
                if (k + 3 > palette.size()) {
                    Tcl_DecrRefCount(raw);
                    Tcl_DecrRefCount(rgb);
                    return fail(interp, "damaged PNG data: a colour past the palette");
                }
                std::memcpy(dst, palette.data() + k, 3);
            } else if (channels <= 2) {
                dst[0] = dst[1] = dst[2] = src[0];
            } else {
                dst[0] = src[0], dst[1] = src[step], dst[2] = src[2 * step];
            }
        }
    }
    Tcl_DecrRefCount(raw);
    Tcl_Obj *result[3] = {Tcl_NewIntObj(int(width)), Tcl_NewIntObj(int(height)), rgb};
    Tcl_SetObjResult(interp, Tcl_NewListObj(3, result));
    return TCL_OK;
}

// ---- GIF pictures without Tk ----

// Writes LZW codes of growing width, least significant bit first, into GIF's sub-blocks.
struct CodeWriter {
    std::string &out;
    std::string block;
    uint32_t bits = 0;
    int count = 0;
    explicit CodeWriter(std::string &o) : out(o) {}
    void put(int code, int width) {
        bits |= uint32_t(code) << count;
        count += width;
        while (count >= 8) {
            byte(static_cast<char>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    void byte(char c) {
        block += c;
        if (block.size() == 255) flush();
    }
    void flush() {
        if (block.empty()) return;
        out += static_cast<char>(block.size());
        out += block;
        block.clear();
    }
    void finish() {
        if (count > 0) byte(static_cast<char>(bits & 0xFF));
        count = 0;
        flush();
        out += '\0';
    }
};

// kavloviewGif width height rgb
//
// A GIF file of RGB bytes given top row first, which must hold at most 256 colours (the
// snapshot reduces them to 252 first): its palette, in the order the colours first occur, and
// its LZW-coded pixels.
int Gif(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 4) {
        Tcl_WrongNumArgs(interp, 1, objv, "width height rgb");
        return TCL_ERROR;
    }
    int width, height, length;
    if (intArg(interp, objv[1], 1, 65535, "width", &width) != TCL_OK ||
        intArg(interp, objv[2], 1, 65535, "height", &height) != TCL_OK)
        return TCL_ERROR;
    const unsigned char *rgb = Tcl_GetByteArrayFromObj(objv[3], &length);
    const size_t n = size_t(width) * size_t(height);
    if (size_t(length) != n * 3) return fail(interp, "kavloviewGif: the pixels are not width x height x 3 bytes");
    std::unordered_map<uint32_t, int> index;
    std::string palette;
    std::vector<unsigned char> pixels(n);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char *p = rgb + 3 * i;
        const uint32_t key = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        auto found = index.find(key);
        if (found == index.end()) {
            if (index.size() == 256) return fail(interp, "kavloviewGif: the picture has more than 256 colours");
            found = index.emplace(key, int(index.size())).first;
            palette.append(reinterpret_cast<const char *>(p), 3);
        }
        pixels[i] = static_cast<unsigned char>(found->second);
    }
    palette.resize(256 * 3, '\0');
    std::string out = "GIF89a";
    auto word = [&out](int v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    word(width);
    word(height);
    out += static_cast<char>(0xF7);  // a global table of 256 colours of 8 bits
    out += '\0';
    out += '\0';
    out += palette;
    out += ',';
    word(0);
    word(0);
    word(width);
    word(height);
    out += '\0';
    out += '\x08';  // the codes start from 8-bit pixels
    const int clear = 256, end = 257;
    CodeWriter w(out);
    // The code of each string seen: its prefix's code and the next pixel.
    std::unordered_map<uint32_t, int> table;
    int next = 258, width0 = 9;
    w.put(clear, width0);
    int prefix = pixels[0];
    for (size_t i = 1; i < n; ++i) {
        const int c = pixels[i];
        const uint32_t key = (uint32_t(prefix) << 8) | uint32_t(c);
        auto found = table.find(key);
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        w.put(prefix, width0);
        table.emplace(key, next);
        if (next >= (1 << width0)) ++width0;
        // A full table starts again after a clear code, at once.
        if (next == 4095) {
            w.put(clear, width0);
            table.clear();
            next = 257;
            width0 = 9;
        }
        ++next;
        prefix = c;
    }
    w.put(prefix, width0);
    w.put(end, width0);
    w.finish();
    out += ';';
    Tcl_SetObjResult(interp, Tcl_NewByteArrayObj(reinterpret_cast<const unsigned char *>(out.data()), int(out.size())));
    return TCL_OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Kavloviewmesh_Init(Tcl_Interp *interp) {
    if (!Tcl_InitStubs(interp, "8.6", 0)) return TCL_ERROR;
    Tcl_CreateObjCommand(interp, "kavloviewWeld", Weld, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "kavloviewMaterials", Materials, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "kavloviewFractal", Fractal, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "kavloviewHeightmap", Heightmap, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "kavloviewPng", Png, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "kavloviewGif", Gif, nullptr, nullptr);
    return Tcl_PkgProvide(interp, "kavloviewmesh", KAVLO_VERSION);
}
