// What the model file formats share with each other and with the command table, unexported.
#pragma once

#include "kavloModelFile.h"
#include "kavloModelInt.h"

namespace kavloModel {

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

// What the readers and writers of the formats do alike; fn names the reader or writer in the
// messages ("glmReadSAB").

// The file's text loaded; false with the failure set ("can't open <what>", or out of memory).
bool loadText(FileText *text, const char *filename, const char *fn, const char *what, Failure *failure);

// A new model named filename with the one group "default" and room for nv vertices and nt
// triangles, their counts set and the group's list empty; null with the failure set when memory
// runs out.
GLMmodel *newTriangleModel(const char *filename, size_t nv, size_t nt, const char *fn, Failure *failure);

// The material library name beside the file at path (in its directory), in a block the caller
// frees; null with "<fn>() failed: out of memory." set when memory runs out.
char *besidePath(const char *path, const char *name, const char *fn, Failure *failure);

// The file opened to be written with fopen's mode; null with the failure set.
FILE *openToWrite(const char *filename, const char *mode, const char *fn, Failure *failure);

// Closes a written file; false with the failure set when a write or the close failed.
bool closeWritten(FILE *file, const char *filename, const char *fn, Failure *failure);

// A model without materials written to filename by body(file), the file opened with fopen's
// mode: 0, or 1 with the failure set when the model is refused or the file fails.
template <class Body>
int writeModelFile(GLMmodel *model, const char *filename, const char *mode, const char *fn, Failure *failure,
                   Body body) {
    if (!writable(model, false, fn, failure)) return 1;
    FILE *file = openToWrite(filename, mode, fn, failure);
    if (!file) return 1;
    body(file);
    return closeWritten(file, filename, fn, failure) ? 0 : 1;
}

// The format function F called as an exported C function calls it: its failure is printed only.
template <auto F, class... Args>
auto printingFailure(Args... args) {
    Failure failure;
    return F(args..., &failure);
}

// Calls f with each triangle the group lists name, group by group in the chain's order.
template <class F>
void forEachListedTriangle(const GLMmodel *model, F f) {
    GLuint length = groupChainLength(model->groups);
    const GLMgroup *g = model->groups;
    for (GLuint k = 0; k < length; ++k, g = g->next)
        for (GLuint j = 0; j < g->numtriangles; ++j) f(model->triangles[g->triangles[j]]);
}

}  // namespace kavloModel
