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

// A model file's whole text in memory, read with read() in pieces into memory of its own (no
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

}  // namespace kavloModel
