// The format functions as commands: a failure that the C functions report by their result
// fails the command with the message they printed, less its line end.
#pragma once

#include "kavloModelFmt.h"
#include "kb.h"

namespace kavloModel {

inline Tcl_Obj *failureValue(const Failure &f) { return Tcl_NewStringObj(f.text(), -1); }

inline kb::Checked<GLMmodel *> readOBJCommand(char *filename) {
    Failure f;
    GLMmodel *model = readOBJ(filename, &f);
    if (!model) return {nullptr, failureValue(f)};
    return {model, nullptr};
}

inline kb::Checked<void> writeOBJCommand(GLMmodel *model, char *filename, GLuint mode) {
    Failure f;
    if (writeOBJ(model, filename, mode, &f) != 0) return {failureValue(f)};
    return {nullptr};
}

inline kb::Checked<void> writeSABCommand(GLMmodel *model, char *filename) {
    Failure f;
    if (writeSAB(model, filename, &f) != 0) return {failureValue(f)};
    return {nullptr};
}

inline kb::Checked<void> writePOFCommand(GLMmodel *model, char *filename) {
    Failure f;
    if (writePOF(model, filename, &f) != 0) return {failureValue(f)};
    return {nullptr};
}

}  // namespace kavloModel
