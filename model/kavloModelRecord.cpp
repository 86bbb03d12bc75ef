// The model record's making and release, and the walk of its group list that never runs in a
// circle: the piece of the model library that kavloimport, which builds records of its own,
// links as well.
#include "kavloModelInt.h"

#include <cstdlib>
#include <cstring>

namespace kavloModel {

char *copyString(const char *s) {
    size_t n = std::strlen(s) + 1;
    char *c = static_cast<char *>(std::malloc(n));
    if (c) std::memcpy(c, s, n);
    return c;
}

GLuint groupChainLength(const GLMgroup *head) {
    // Brent's cycle finding: the length of the cycle, if any, then where it starts.
    if (!head) return 0;
    const GLMgroup *tortoise = head, *hare = head->next;
    unsigned long power = 1, lambda = 1;
    GLuint before = 1;  // the groups before hare
    while (hare && hare != tortoise) {
        if (power == lambda) {
            tortoise = hare;
            power *= 2;
            lambda = 0;
        }
        hare = hare->next;
        ++lambda;
        ++before;
    }
    if (!hare) return before;
    const GLMgroup *a = head, *b = head;
    for (unsigned long i = 0; i < lambda; ++i) b = b->next;
    GLuint mu = 0;
    while (a != b) {
        a = a->next;
        b = b->next;
        ++mu;
    }
    return GLuint(mu + lambda);
}

}  // namespace kavloModel

using namespace kavloModel;

extern "C" {

GLMmodel *glmNewModel(char *pathname) {
    GLMmodel *model = static_cast<GLMmodel *>(std::calloc(1, sizeof(GLMmodel)));
    if (!model) return nullptr;
    model->pathname = copyString(pathname);
    if (!model->pathname) {
        std::free(model);
        return nullptr;
    }
    return model;
}

void glmDeleteModel(GLMmodel *model) {
    if (!model) return;
    std::free(model->pathname);
    std::free(model->mtllibname);
    std::free(model->vertices);
    std::free(model->normals);
    std::free(model->texcoords);
    std::free(model->facetnorms);
    std::free(model->triangles);
    if (model->materials) {
        for (GLuint i = 0; i < model->nummaterials; ++i) std::free(model->materials[i].name);
    }
    std::free(model->materials);
    // A list that a script made cyclic is released up to where it closes.
    GLuint length = groupChainLength(model->groups);
    for (GLuint i = 0; i < length; ++i) {
        GLMgroup *group = model->groups;
        model->groups = group->next;
        std::free(group->name);
        std::free(group->triangles);
        std::free(group);
    }
    std::free(model);
}

void glmDelete(GLMmodel *model) { glmDeleteModel(model); }

}  // extern "C"
