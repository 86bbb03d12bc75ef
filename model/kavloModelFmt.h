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

}  // namespace kavloModel
