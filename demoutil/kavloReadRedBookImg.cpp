// The raw RGB image reader.
#include "kavloReadRedBookImg.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static uint32_t bigEndian32(const unsigned char *b) {
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

// Reads exactly n bytes into a new block. A regular file is measured first, so that a header
// that claims more than the file holds allocates nothing; other files grow the block as bytes
// arrive. NULL when the file ends early or memory runs out (*outOfMemory tells which).
static unsigned char *readPixels(FILE *f, size_t n, bool *outOfMemory) {
    *outOfMemory = false;
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) {
        long pos = ftell(f);
        if (pos < 0 || uint64_t(st.st_size) < uint64_t(pos) || uint64_t(st.st_size) - uint64_t(pos) < n) return nullptr;
    }
    // A zero-byte image still gets a block of its own, so that NULL always means failure.
    size_t cap = n < 65536 ? (n ? n : 1) : 65536;
    unsigned char *buf = static_cast<unsigned char *>(std::malloc(cap));
    if (!buf) {
        *outOfMemory = true;
        return nullptr;
    }
    size_t got = 0;
    while (got < n) {
        if (got == cap) {
            size_t next = cap > n / 2 ? n : cap * 2;
            unsigned char *grown = static_cast<unsigned char *>(std::realloc(buf, next));
            if (!grown) {
                std::free(buf);
                *outOfMemory = true;
                return nullptr;
            }
            buf = grown;
            cap = next;
        }
        size_t r = std::fread(buf + got, 1, cap - got, f);
        if (r == 0) {
            std::free(buf);
            return nullptr;
        }
        got += r;
    }
    return buf;
}

extern "C" {

GLubyte *kavloReadRedBookImage(const char *filename, GLsizei *width, GLsizei *height) {
    FILE *f = std::fopen(filename, "rb");
    if (!f) {
        std::fprintf(stderr, "Unable to open file '%s'\n", filename);
        return nullptr;
    }
    unsigned char header[8];
    if (std::fread(header, 1, sizeof header, f) != sizeof header) {
        std::fprintf(stderr, "Unable to read the 8-byte header of file '%s'\n", filename);
        std::fclose(f);
        return nullptr;
    }
    uint32_t w = bigEndian32(header), h = bigEndian32(header + 4);
    // Sizes above 2^31 - 1 wrap to negative values, as the GLsizei holding them must.
    if (width) *width = GLsizei(w);
    if (height) *height = GLsizei(h);

    size_t n;
    if (__builtin_mul_overflow(size_t(w), size_t(h), &n) || __builtin_mul_overflow(n, size_t(3), &n) ||
        n > size_t(PTRDIFF_MAX)) {
        std::fprintf(stderr, "Unable to malloc() bytes for pixels\n");
        std::fclose(f);
        return nullptr;
    }
    bool outOfMemory;
    unsigned char *pixels = readPixels(f, n, &outOfMemory);
    std::fclose(f);
    if (!pixels) {
        if (outOfMemory)
            std::fprintf(stderr, "Unable to malloc() bytes for pixels\n");
        else
            std::fprintf(stderr, "File '%s' holds fewer than the %zu pixel bytes of its header\n", filename, n);
    }
    return pixels;
}

GLubyte *kavloReadImage(const char *filename, GLsizei *width, GLsizei *height) {
    return kavloReadRedBookImage(filename, width, height);
}

}  // extern "C"
