// The photo bridge: pixels between Tk photo images and image vectors, and the channel
// operations on image vectors.
#include "kavloUtilPhoto.h"

#include <tk.h>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// The channel conversion of one byte: v * scale and + offset each rounded to float, truncated
// towards zero to 16 bits, the low 8 bits kept. A sum outside the 16-bit range is clamped to
// it first (NaN becomes 0), so the conversion to an integer is always defined.
unsigned char convertChannel(unsigned char v, float scale, float offset) {
    float p = float(v) * scale;
    float q = p + offset;
    int i;
    if (!(q == q))
        i = 0;
    else if (q >= 32767.0f)
        i = 32767;
    else if (q <= -32768.0f)
        i = -32768;
    else
        i = int(q);
    return (unsigned char)(i & 0xFF);
}

// The conversion depends on the byte alone, so one table of 256 answers serves a whole image.
// Returns whether the table is the identity.
bool conversionTable(unsigned char table[256], float scale, float offset) {
    bool identity = true;
    for (int v = 0; v < 256; ++v) {
        table[v] = convertChannel((unsigned char)v, scale, offset);
        identity = identity && table[v] == v;
    }
    return identity;
}

}  // namespace

int kavloPhotoChans(Tcl_Interp *interp, char *imgName) {
    Tk_PhotoHandle photo = Tk_FindPhoto(interp, imgName);
    if (!photo) return 0;
    Tk_PhotoImageBlock block;
    Tk_PhotoGetImage(photo, &block);
    return block.pixelSize;
}

int kavloPhotoToVector(Tcl_Interp *interp, char *photoName, void *vec, int numChans, float scale, float offset) {
    Tk_PhotoHandle photo = Tk_FindPhoto(interp, photoName);
    if (!photo) return 1;
    Tk_PhotoImageBlock block;
    Tk_PhotoGetImage(photo, &block);
    if (block.width <= 0 || block.height <= 0 || block.pixelSize <= 0) return 0;
    const size_t w = size_t(block.width), h = size_t(block.height), P = size_t(block.pixelSize);
    // A pixel wider than four bytes gives at most red, green, blue and alpha.
    const size_t maxChans = P < 4 ? P : 4;
    const size_t N = (numChans >= 1 && size_t(numChans) <= maxChans) ? size_t(numChans) : maxChans;
    unsigned char table[256];
    const bool identity = conversionTable(table, scale, offset);
    const unsigned char *src = block.pixelPtr;
    unsigned char *dst = static_cast<unsigned char *>(vec);
    // The source is read as packed rows of w * P bytes from the top; the vector runs bottom-up.
    for (size_t r = 0; r < h; ++r) {
        const unsigned char *s = src + r * w * P;
        unsigned char *d = dst + (h - 1 - r) * w * N;
        if (identity && N == P) {
            std::memcpy(d, s, w * N);
        } else if (identity && N == 3 && P == 4) {
            for (size_t x = 0; x < w; ++x, s += 4, d += 3) d[0] = s[0], d[1] = s[1], d[2] = s[2];
        } else if (N == 4 && P == 4) {
            for (size_t x = 0; x < w; ++x, s += 4, d += 4)
                d[0] = table[s[0]], d[1] = table[s[1]], d[2] = table[s[2]], d[3] = table[s[3]];
        } else {
            for (size_t x = 0; x < w; ++x, s += P, d += N)
                for (size_t c = 0; c < N; ++c) d[c] = table[s[c]];
        }
    }
    return 0;
}

int kavloPhoto2Vector(Tcl_Interp *interp, char *imgName, void *imgVec) {
    return kavloPhotoToVector(interp, imgName, imgVec, -1, 1.0f, 0.0f);
}

int kavloVectorToPhoto(Tcl_Interp *interp, void *vec, char const *photoName, int width, int height, int numChans) {
    Tk_PhotoHandle photo = Tk_FindPhoto(interp, photoName);
    if (!photo) return 1;
    if (numChans < 1 || numChans > 4) return 1;
    const int Q = (numChans == 2 || numChans == 4) ? 4 : 3;
    // The scanline's pitch is an int: a wider row cannot be described to Tk.
    if (width > INT_MAX / Q) return 1;
    if (Tk_PhotoSetSize(interp, photo, width, height) != TCL_OK) return 1;
    if (width <= 0 || height <= 0) return 0;
    const size_t w = size_t(width), n = size_t(numChans);
    unsigned char *line = static_cast<unsigned char *>(std::malloc(w * Q));
    if (!line) return 1;
    Tk_PhotoImageBlock block;
    block.pixelPtr = line;
    block.width = width;
    block.height = 1;
    block.pitch = width * Q;
    block.pixelSize = Q;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    block.offset[3] = Q == 4 ? 3 : 0;
    const unsigned char *row = static_cast<const unsigned char *>(vec);
    int status = 0;
    for (int v = 0; v < height; ++v, row += w * n) {
        const unsigned char *s = row;
        unsigned char *d = line;
        switch (numChans) {
            case 1:
                for (size_t x = 0; x < w; ++x, s += 1, d += 3) d[0] = d[1] = d[2] = s[0];
                break;
            case 2:
                for (size_t x = 0; x < w; ++x, s += 2, d += 4) d[0] = d[1] = d[2] = s[0], d[3] = s[1];
                break;
            default: std::memcpy(d, s, w * n); break;
        }
        if (Tk_PhotoPutBlock(interp, photo, &block, 0, height - 1 - v, width, 1, TK_PHOTO_COMPOSITE_OVERLAY) !=
            TCL_OK) {
            status = 1;
            break;
        }
    }
    std::free(line);
    return status;
}

int kavloVector2Photo(Tcl_Interp *interp, void *imgVec, char const *photoName, int width, int height, int numChans) {
    return kavloVectorToPhoto(interp, imgVec, photoName, width, height, numChans);
}

// A vector of no pixels, or a channel count or number below zero, leaves the bytes alone.
int kavloVectorManipChannel(Tcl_Interp *, void *vec, int width, int height, int numChans, int chanNum, float scale,
                            float offset) {
    if (width <= 0 || height <= 0 || numChans <= 0 || chanNum < 0) return 0;
    unsigned char table[256];
    if (conversionTable(table, scale, offset)) return 0;
    const size_t total = size_t(width) * size_t(height) * size_t(numChans);
    unsigned char *p = static_cast<unsigned char *>(vec);
    for (size_t off = size_t(chanNum); off < total; off += size_t(numChans)) p[off] = table[p[off]];
    return 0;
}

int kavloVectorManip(Tcl_Interp *interp, void *imgVector, int width, int height, int numChans, float scale,
                     float offset) {
    for (int c = 0; c < numChans; ++c)
        kavloVectorManipChannel(interp, imgVector, width, height, numChans, c, scale, offset);
    return 0;
}

int kavloVectorCopyChannel(Tcl_Interp *, const void *src, void *dst, int srcChan, int dstChan, int width, int height,
                           int numSrcChans, int numDstChans) {
    if (width <= 0 || height <= 0 || numSrcChans <= 0 || numDstChans <= 0 || srcChan < 0 || dstChan < 0) return 0;
    const size_t total = size_t(width) * size_t(height) * size_t(numSrcChans);
    const unsigned char *s = static_cast<const unsigned char *>(src);
    unsigned char *d = static_cast<unsigned char *>(dst);
    for (size_t off = size_t(srcChan), to = size_t(dstChan); off < total;
         off += size_t(numSrcChans), to += size_t(numDstChans))
        d[to] = s[off];
    return 0;
}

int kavloVectorCopy(Tcl_Interp *interp, void *srcVector, void *dstVector, int width, int height, int numChans) {
    for (int c = 0; c < numChans; ++c)
        kavloVectorCopyChannel(interp, srcVector, dstVector, c, c, width, height, numChans, numChans);
    return 0;
}
