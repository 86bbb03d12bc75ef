// The model formats' shared pieces: the failure record and the file loader (see
// kavloModelFile.h), and the directory part of a path.
#include "kavloModelFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

char *glmDirName(const char *path) {
    const char *slash = std::strrchr(path, '/');
    size_t n = slash ? size_t(slash - path) + 1 : 0;
    char *dir = static_cast<char *>(std::malloc(n + 1));
    if (!dir) return nullptr;
    std::memcpy(dir, path, n);
    dir[n] = '\0';
    return dir;
}

namespace kavloModel {

Failure::~Failure() { std::free(text_); }

void Failure::set(FILE *stream, const char *fmt, ...) {
    if (failed_) return;
    failed_ = true;
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    text_ = static_cast<char *>(std::malloc(size_t(n) + 1));
    if (!text_) return;
    va_start(ap, fmt);
    std::vsnprintf(text_, size_t(n) + 1, fmt, ap);
    va_end(ap);
    if (quiet_) return;
    std::fprintf(stream, "%s\n", text_);
    std::fflush(stream);
}

FileText::~FileText() { std::free(data_); }

namespace {

// The pieces each read() asks for.
constexpr size_t kPiece = size_t(4) << 20;

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

FileText::Result FileText::load(const char *path) {
    // Not waiting for a FIFO's writer, nor taking a terminal as the controlling one.
    Descriptor file{open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) return CANNOT_OPEN;
    struct stat st;
    if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return CANNOT_OPEN;
    size_t size = size_t(st.st_size);
    if (uintmax_t(st.st_size) != uintmax_t(size) || size == SIZE_MAX) return OUT_OF_MEMORY;
    char *buf = static_cast<char *>(std::malloc(size ? size : 1));
    if (!buf) return OUT_OF_MEMORY;
    // The buffer is filled front to back once: huge pages spare the kernel most of the faults.
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    if (size >= 2 * kHuge) {
        uintptr_t a = (reinterpret_cast<uintptr_t>(buf) + kHuge - 1) & ~(kHuge - 1);
        uintptr_t e = (reinterpret_cast<uintptr_t>(buf) + size) & ~(kHuge - 1);
        if (e > a) madvise(reinterpret_cast<void *>(a), e - a, MADV_HUGEPAGE);
    }
    size_t n = 0;
    while (n < size) {
        ssize_t got = read(file.fd, buf + n, std::min(kPiece, size - n));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            std::free(buf);
            return CANNOT_OPEN;
        }
        // The file was cut short while it was read: its text is what was there.
        if (got == 0) break;
        n += size_t(got);
    }
    data_ = buf;
    size_ = n;
    return LOADED;
}

}  // namespace kavloModel
