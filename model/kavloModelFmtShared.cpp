// What the format readers and writers do alike: loading a file's text, making the one-group
// triangle model a SAB or POF reader fills, naming a material library beside a model file, opening
// and closing a file written.
#include "kavloModelFmt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kavloModel {

// Steps shared by the model readers and writers, which return null or false on failure after
// setting a message that begins with the caller's function name. What they return belongs to the
// caller: a model goes to glmDeleteModel, a joined path to free, and an opened file to
// closeWritten.
bool loadText(FileText *text, const char *filename, const char *fn, const char *what, Failure *failure) {
    FileText::Result loaded = text->load(filename);
    if (loaded == FileText::LOADED) return true;
    if (loaded == FileText::OUT_OF_MEMORY)
        failure->set(stderr, "%s() failed: out of memory reading \"%s\".", fn, filename);
    else
        failure->set(stderr, "%s() failed: can't open %s \"%s\".", fn, what, filename);
    return false;
}

GLMmodel *newTriangleModel(const char *filename, size_t nv, size_t nt, const char *fn, Failure *failure) {
    GLMmodel *model = glmNewModel(const_cast<char *>(filename));
    GLMgroup *group = model ? glmAddGroup(model, const_cast<char *>("default")) : nullptr;
    if (group) {
        model->numvertices = GLuint(nv);
        model->numtriangles = GLuint(nt);
        // Vertices are numbered from 1, so the extra slot stands for number 0 and stays zero.
        model->vertices = static_cast<GLfloat *>(std::calloc(3 * (nv + 1), sizeof(GLfloat)));
        model->triangles = static_cast<GLMtriangle *>(std::calloc(nt + 1, sizeof(GLMtriangle)));
        // With the extra entry an empty model never asks for zero bytes, where a null need not
        // mean failure.
        group->triangles = static_cast<GLuint *>(std::malloc(sizeof(GLuint) * (nt + 1)));
    }
    // group is null whenever model is, so the later tests never reach through a null model.
    if (!group || !model->vertices || !model->triangles || !group->triangles) {
        failure->set(stderr, "%s() failed: out of memory reading \"%s\".", fn, filename);
        glmDeleteModel(model);
        return nullptr;
    }
    return model;
}

char *besidePath(const char *path, const char *name, const char *fn, Failure *failure) {
    char *dir = glmDirName(path);
    // No separator is added, so dir must end in its own: "models/" and "a.mtl" take 7 + 5 + 1 = 13
    // bytes.
    size_t n = dir ? std::strlen(dir) + std::strlen(name) + 1 : 0;
    char *beside = dir ? static_cast<char *>(std::malloc(n)) : nullptr;
    if (beside)
        std::snprintf(beside, n, "%s%s", dir, name);
    else
        failure->set(stderr, "%s() failed: out of memory.", fn);
    std::free(dir);
    return beside;
}

FILE *openToWrite(const char *filename, const char *mode, const char *fn, Failure *failure) {
    FILE *file = std::fopen(filename, mode);
    if (!file) failure->set(stderr, "%s() failed: can't open file \"%s\" to write.", fn, filename);
    return file;
}

bool closeWritten(FILE *file, const char *filename, const char *fn, Failure *failure) {
    // The error flag must be read before fclose ends the stream. fclose still writes out buffered
    // data, so its result counts too.
    bool ok = !std::ferror(file);
    if (std::fclose(file) != 0) ok = false;
    if (!ok) failure->set(stderr, "%s() failed: error writing file \"%s\".", fn, filename);
    return ok;
}

}  // namespace kavloModel
