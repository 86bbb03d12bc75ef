// What the model file readers and writers share: the record of why one failed, the loader that
// brings a model file's text into memory, and the directory part of a path.
#pragma once

#include <cstddef>
#include <cstdio>

// The path up to and including its last "/", or "" when it has none; a new heap string that
// the caller frees (NULL when memory runs out).
char *glmDirName(const char *path);

namespace kavloModel {

// Why a format function failed. The message is printed where it belongs the moment it is
// set, and kept without its line end so that a command can fail with exactly that text.
class Failure {
public:
    // A quiet failure prints nothing.
    explicit Failure(bool quiet = false) : quiet_(quiet) {}
    Failure(const Failure &) = delete;
    Failure &operator=(const Failure &) = delete;
    ~Failure();
    // Prints fmt's text and a line end on stream (only the first failure counts).
    void set(FILE *stream, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
    bool failed() const { return failed_; }
    const char *text() const { return text_ ? text_ : "out of memory"; }

private:
    bool quiet_;
    bool failed_ = false;
    char *text_ = nullptr;
};

// A model file's whole text in memory, read with pread() in pieces into memory of its own (no
// mapping: a file that another process shrinks or grows meanwhile gives the text read, never a
// signal). Only regular files are read: a FIFO, a device or a directory is refused at once,
// without waiting for a writer or reading without end. A file is read to the size it had when
// it was opened, or to its end when it shrinks before that.
class FileText {
public:
    enum Result { LOADED, CANNOT_OPEN, OUT_OF_MEMORY };
    FileText() = default;
    FileText(const FileText &) = delete;
    FileText &operator=(const FileText &) = delete;
    ~FileText();
    Result load(const char *path);
    const char *data() const { return data_; }
    size_t size() const { return size_; }

private:
    char *data_ = nullptr;
    size_t size_ = 0;
};

// A model file's text read front to back through a window of memory of its own, so that a large
// file never sits in memory whole. The same rules as FileText: regular files only, read with
// pread() to the size the file had when it was opened (or to its end when it shrinks first).
class FileStream {
public:
    FileStream() = default;
    FileStream(const FileStream &) = delete;
    FileStream &operator=(const FileStream &) = delete;
    ~FileStream();
    // window: the bytes the text is read into at a time.
    FileText::Result open(const char *path, size_t window);
    // The bytes [from, to) of the file that another stream has open, as a stream of their own
    // with a window of its own (several may read one file at once).
    FileText::Result open(const FileStream &file, size_t from, size_t to, size_t window);
    // The stream back at its first byte.
    void rewind();
    // The file's size when it was opened (the range's length).
    size_t size() const { return size_; }
    // True when the file ended before that size: it was cut while it was read.
    bool shortened() const { return atEnd_ && read_ < size_; }
    // Up to n bytes from offset at into out, without moving the stream: how many.
    size_t sample(char *out, size_t n, size_t at) const;
    // The window's text [begin, end): the bytes from keep to end move to the window's front and
    // the file's next bytes follow them until the window is full; false on a read error.
    bool refill(const char *&begin, const char *keep, const char *&end);
    // True once the file has nothing more to give.
    bool atEnd() const { return atEnd_; }

private:
    FileText::Result start(int fd, size_t window);
    int fd_ = -1;
    char *buf_ = nullptr;
    size_t window_ = 0, from_ = 0, size_ = 0, read_ = 0;
    bool atEnd_ = false;
};

}  // namespace kavloModel
