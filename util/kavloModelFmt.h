// What the model file formats share with each other and with the command table, unexported.
#pragma once

#include "kavloModelInt.h"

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

// A whole file in memory: mapped when it is a regular file, read otherwise.
class FileText {
  public:
    FileText() = default;
    FileText(const FileText &) = delete;
    FileText &operator=(const FileText &) = delete;
    ~FileText();
    // False when the file cannot be opened or read (a directory, for one).
    bool load(const char *path);
    const char *data() const { return data_; }
    size_t size() const { return size_; }

  private:
    char *data_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
};

// onePass reads in one pass where that gives what the two passes give; false forces the two.
GLMmodel *readOBJ(const char *filename, Failure *failure, bool onePass = true);
int writeOBJ(GLMmodel *model, const char *filename, GLuint mode, Failure *failure);
// Reads the library into the model, replacing its materials; false after a failure.
bool readMTL(GLMmodel *model, const char *name, Failure *failure);
bool writeMTL(GLMmodel *model, const char *objPath, const char *name, Failure *failure);
int writeSAB(GLMmodel *model, const char *filename, Failure *failure);
int writePOF(GLMmodel *model, const char *filename, Failure *failure);
GLMmodel *readPOF(const char *filename, Failure *failure);
GLMmodel *readSAB(const char *filename, Failure *failure);

// Refuses, with the index check's message on failure, a model whose group lists or the arrays
// a writer follows lie outside its arrays.
bool writable(const GLMmodel *model, bool materials, const char *fn, Failure *failure);

}  // namespace kavloModel
