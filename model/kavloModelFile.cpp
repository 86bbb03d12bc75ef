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

// The most that one read asks for at once.
constexpr size_t kPiece = size_t(4) << 20;

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

// The descriptor of a regular file and its size, or the reason there is none.
FileText::Result openRegular(const char *path, Descriptor &file, size_t &size) {
    // Not waiting for a FIFO's writer, nor taking a terminal as the controlling one.
    file.fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file.fd < 0) return FileText::CANNOT_OPEN;
    struct stat st;
    if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return FileText::CANNOT_OPEN;
    size = size_t(st.st_size);
    if (uintmax_t(st.st_size) != uintmax_t(size) || size == SIZE_MAX) return FileText::OUT_OF_MEMORY;
    return FileText::LOADED;
}

// Reads up to n bytes at offset at into out, through interruptions, without moving the file's
// offset: how many (fewer at the file's end), or -1 on an error.
ssize_t readAt(int fd, char *out, size_t n, size_t at) {
    size_t got = 0;
    while (got < n) {
        ssize_t k = pread(fd, out + got, std::min(kPiece, n - got), off_t(at + got));
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return -1;
        if (k == 0) break;
        got += size_t(k);
    }
    return ssize_t(got);
}

}  // namespace

FileText::Result FileText::load(const char *path) {
    Descriptor file{-1};
    size_t size;
    if (Result r = openRegular(path, file, size); r != LOADED) return r;
    char *buf = static_cast<char *>(std::malloc(size ? size : 1));
    if (!buf) return OUT_OF_MEMORY;
    // The buffer is filled front to back once: huge pages spare the kernel most of the faults.
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    if (size >= 2 * kHuge) {
        uintptr_t a = (reinterpret_cast<uintptr_t>(buf) + kHuge - 1) & ~(kHuge - 1);
        uintptr_t e = (reinterpret_cast<uintptr_t>(buf) + size) & ~(kHuge - 1);
        if (e > a) madvise(reinterpret_cast<void *>(a), e - a, MADV_HUGEPAGE);
    }
    // A file cut short while it is read gives the text that was there.
    ssize_t n = readAt(file.fd, buf, size, 0);
    if (n < 0) {
        std::free(buf);
        return CANNOT_OPEN;
    }
    data_ = buf;
    size_ = size_t(n);
    return LOADED;
}

FileStream::~FileStream() {
    if (fd_ >= 0) close(fd_);
    std::free(buf_);
}

FileText::Result FileStream::open(const char *path, size_t window) {
    Descriptor file{-1};
    if (FileText::Result r = openRegular(path, file, size_); r != FileText::LOADED) return r;
    FileText::Result r = start(file.fd, window);
    if (r == FileText::LOADED) file.fd = -1;
    return r;
}

FileText::Result FileStream::open(const FileStream &file, size_t from, size_t to, size_t window) {
    Descriptor own{fcntl(file.fd_, F_DUPFD_CLOEXEC, 0)};
    if (own.fd < 0) return FileText::CANNOT_OPEN;
    from_ = file.from_ + from;
    size_ = to > from ? to - from : 0;
    FileText::Result r = start(own.fd, window);
    if (r == FileText::LOADED) own.fd = -1;
    return r;
}

FileText::Result FileStream::start(int fd, size_t window) {
    // A file smaller than the window needs no more than its own size.
    window_ = std::max<size_t>(std::min(window, size_ + 1), 16);
    buf_ = static_cast<char *>(std::malloc(window_));
    if (!buf_) return FileText::OUT_OF_MEMORY;
    fd_ = fd;
    rewind();
    return FileText::LOADED;
}

void FileStream::rewind() {
    read_ = 0;
    atEnd_ = size_ == 0;
}

size_t FileStream::sample(char *out, size_t n, size_t at) const {
    ssize_t got = readAt(fd_, out, std::min(n, at < size_ ? size_ - at : 0), from_ + at);
    return got < 0 ? 0 : size_t(got);
}

bool FileStream::refill(const char *&begin, const char *keep, const char *&end) {
    size_t kept = keep && end > keep ? size_t(end - keep) : 0;
    if (kept) std::memmove(buf_, keep, kept);
    size_t room = std::min(window_ - kept, size_ - read_);
    // At the stream's own offset, so that streams sharing a file never move each other.
    ssize_t got = readAt(fd_, buf_ + kept, room, from_ + read_);
    if (got < 0) return false;
    read_ += size_t(got);
    // Short of the size it had: the file was cut while it was read.
    if (size_t(got) < room || read_ == size_) atEnd_ = true;
    begin = buf_;
    end = buf_ + kept + size_t(got);
    return true;
}

}  // namespace kavloModel
