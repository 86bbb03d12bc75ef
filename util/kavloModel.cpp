// The model records: construction, groups, materials, deletion, the index check shared with
// the command table, the geometry operations and drawing.
#include "kavloModelInt.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace kavloModel;

namespace {

// Returns a malloc'ed copy, or null when memory runs out. The copy belongs to the caller and is
// released with free, as glmDeleteModel does. The source must not be null, since strlen reads it.
char *copyString(const char *s) {
    size_t n = std::strlen(s) + 1;
    char *c = static_cast<char *>(std::malloc(n));
    if (c) std::memcpy(c, s, n);
    return c;
}

// Fails a C call that meets a model the check refuses: the message goes to standard error.
bool usable(const GLMmodel *model, unsigned uses, const char *fn) {
    // Written only when checkModel refuses, so it may be read only after a false return.
    char message[kMessageSize];
    if (checkModel(model, uses, fn, message)) return true;
    std::fprintf(stderr, "%s\n", message);
    return false;
}

}  // namespace

// ---- the index check ----

namespace kavloModel {

// Counts the distinct groups reachable from head, even when the list loops back into itself, so
// callers can walk by count instead of waiting for a null link. For A -> B -> C -> B, the first
// loop finds a cycle of 2, the second a lead-in of 1, and the result is 3.
GLuint groupChainLength(const GLMgroup *head) {
    // Brent's cycle finding: the length of the cycle, if any, then where it starts.
    if (!head) return 0;
    const GLMgroup *tortoise = head, *hare = head->next;
    unsigned long power = 1, lambda = 1;
    while (hare && hare != tortoise) {
        // The tortoise jumps to the hare each time the step count reaches a power of two. Once it
        // stands inside the cycle with power at least the cycle's length, the hare meets it after
        // exactly lambda steps.
        if (power == lambda) {
            tortoise = hare;
            power *= 2;
            lambda = 0;
        }
        hare = hare->next;
        ++lambda;
    }
    // The chain ends normally. It is counted afresh because lambda was reset along the way and no
    // longer holds the full length.
    if (!hare) {
        GLuint n = 0;
        for (const GLMgroup *g = head; g; g = g->next) ++n;
        return n;
    }
    // With b started lambda nodes ahead, both pointers first coincide at the node where the cycle
    // begins, so mu is the number of groups before it.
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

namespace {

// Runs one check of one model. Its tests return true to go on; the first failure writes the
// message and its false is passed straight up, so later problems are not reported.
struct Checker {
    const GLMmodel *m;
    const char *fn;
    char *message;

    bool fail(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
        // The prefix length n is where the formatted text continues, and it is taken off the space
        // left in the buffer.
        int n = std::snprintf(message, kMessageSize, "%s(): ", fn);
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(message + n, kMessageSize - size_t(n), fmt, ap);
        va_end(ap);
        return false;
    }

    // A null array is accepted as long as its count is zero.
    bool array(const void *p, GLuint count, const char *what) {
        if (count && !p) return fail("the model has %u %s but no array for them.", count, what);
        return true;
    }

    // Indices here count from 1: with a count of 8, 1 to 8 pass while 0 and 9 fail. An index
    // within the count but without an array gets its own message.
    bool index(GLuint t, GLuint k, GLuint count, const void *array, const char *what, const char *plural) {
        if (k >= 1 && k <= count && array) return true;
        if (k >= 1 && k <= count) return fail("triangle %u names %s %u but the model has no array for them.", t, what, k);
        return fail("triangle %u names %s %u but the model has %u %s.", t, what, k, count, plural);
    }

    // Reads m->triangles[t] unchecked, so run() makes sure that the array exists and t is in range
    // before calling.
    bool triangle(GLuint t, unsigned uses) {
        const GLMtriangle &tri = m->triangles[t];
        for (int c = 0; c < 3; ++c) {
            if ((uses & CORNER_VERTICES) &&
                !index(t, tri.vindices[c], m->numvertices, m->vertices, "vertex", "vertices"))
                return false;
            if ((uses & CORNER_NORMALS) &&
                !index(t, tri.nindices[c], m->numnormals, m->normals, "normal", "normals"))
                return false;
            if ((uses & CORNER_TEXCOORDS) &&
                !index(t, tri.tindices[c], m->numtexcoords, m->texcoords, "texture coordinate",
                       "texture coordinates"))
                return false;
        }
        if ((uses & FACET_INDEX) &&
            !index(t, tri.findex, m->numfacetnorms, m->facetnorms, "facet normal", "facet normals"))
            return false;
        return true;
    }

    static const char *nameOf(const GLMgroup *g) { return g->name ? g->name : ""; }

    bool run(unsigned uses) {
        if ((uses & VERTEX_ARRAY) && !array(m->vertices, m->numvertices, "vertices")) return false;
        if ((uses & NORMAL_ARRAY) && !array(m->normals, m->numnormals, "normals")) return false;
        if ((uses & FACET_ARRAY) && !array(m->facetnorms, m->numfacetnorms, "facet normals")) return false;
        // These bits say what to check in a triangle, not which triangles to visit; without
        // ALL_TRIANGLES or GROUP_LISTS they have no effect.
        const unsigned corners = CORNER_VERTICES | CORNER_NORMALS | CORNER_TEXCOORDS | FACET_INDEX;
        if (uses & ALL_TRIANGLES) {
            if (!array(m->triangles, m->numtriangles, "triangles")) return false;
            if (uses & corners)
                for (GLuint t = 0; t < m->numtriangles; ++t)
                    if (!triangle(t, uses)) return false;
        }
        if (uses & (GROUP_LISTS | GROUP_MATERIALS)) {
            GLuint length = groupChainLength(m->groups);
            const GLMgroup *g = m->groups;
            for (GLuint i = 0; i < length; ++i, g = g->next) {
                // Material indices count from 0, unlike the corner indices: with 2 materials, 0
                // and 1 pass and 2 fails. A group in a model without materials fails even with
                // index 0.
                if ((uses & GROUP_MATERIALS) && (g->material >= m->nummaterials || !m->materials))
                    return fail("group \"%.80s\" names material %u but the model has %u materials.", nameOf(g),
                                g->material, m->materials ? m->nummaterials : 0);
                if (!(uses & GROUP_LISTS)) continue;
                if (g->numtriangles && !g->triangles)
                    return fail("group \"%.80s\" has %u triangles but no list of them.", nameOf(g), g->numtriangles);
                for (GLuint j = 0; j < g->numtriangles; ++j) {
                    GLuint t = g->triangles[j];
                    if (t >= m->numtriangles || !m->triangles)
                        return fail("group \"%.80s\" names triangle %u but the model has %u triangles.", nameOf(g),
                                    t, m->triangles ? m->numtriangles : 0);
                    // With ALL_TRIANGLES set, the earlier loop has already checked every triangle,
                    // so the group's members are not checked again.
                    if (!(uses & ALL_TRIANGLES) && (uses & corners) && !triangle(t, uses)) return false;
                }
            }
            // After length steps g is null for a list that ends, and back at the cycle's first
            // group for one that doesn't. A check of GROUP_MATERIALS alone lets a circular list
            // pass.
            if (g && (uses & GROUP_LISTS)) {
                // The list runs into itself: a walk would never end.
                return fail("the group list of the model runs in a circle.");
            }
        }
        return true;
    }
};

}  // namespace

// The message buffer must hold kMessageSize bytes; it is left untouched when the model passes.
bool checkModel(const GLMmodel *model, unsigned uses, const char *fn, char *message) {
    Checker c{model, fn, message};
    return c.run(uses);
}

}  // namespace kavloModel

// ---- construction ----

extern "C" {

GLMmodel *glmNewModel(char *pathname) {
    // Zeroed memory gives null arrays, zero counts and an empty group list, the state that
    // glmAddGroup and glmDeleteModel can start from.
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
        // The names are separate allocations reached through the array, so they go before it.
        for (GLuint i = 0; i < model->nummaterials; ++i) std::free(model->materials[i].name);
    }
    std::free(model->materials);
    // A list that a script made cyclic is released up to where it closes.
    GLuint length = groupChainLength(model->groups);
    // The length was measured while all groups were still alive. Looping by count matters because
    // the last group of a circular list points to one already freed.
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

// Returns the first group with this name, or null. Unnamed groups are skipped, and the walk by
// count also ends on a circular list.
GLMgroup *glmFindGroup(GLMmodel *model, char *name) {
    GLuint length = groupChainLength(model->groups);
    GLMgroup *group = model->groups;
    for (GLuint i = 0; i < length; ++i, group = group->next)
        if (group->name && std::strcmp(name, group->name) == 0) return group;
    return nullptr;
}

GLMgroup *glmAddGroup(GLMmodel *model, char *name) {
    // Adding a name that exists returns the existing group, so a null result means only that
    // memory ran out.
    if (GLMgroup *found = glmFindGroup(model, name)) return found;
    GLMgroup *group = static_cast<GLMgroup *>(std::calloc(1, sizeof(GLMgroup)));
    if (!group) return nullptr;
    group->name = copyString(name);
    if (!group->name) {
        std::free(group);
        return nullptr;
    }
    // The group is linked in at the head, and only once nothing can fail any more, so a failed
    // call leaves the list and numgroups as they were. The list therefore runs from newest to
    // oldest.
    group->next = model->groups;
    model->groups = group;
    model->numgroups++;
    return group;
}

// These four test the array pointer, not the count that goes with it.
int glmHaveFacetNormals(GLMmodel *model) { return model->facetnorms != nullptr; }
int glmHaveVertexNormals(GLMmodel *model) { return model->normals != nullptr; }
int glmHaveTexCoords(GLMmodel *model) { return model->texcoords != nullptr; }
int glmHaveMaterials(GLMmodel *model) { return model->materials != nullptr; }

}  // extern "C"

// Returns the zero-based index of the first material with this name. A miss prints a notice on
// standard output and returns 0, which is also the index of the first material, so the result
// alone doesn't tell the two apart.
GLuint glmFindMaterial(GLMmodel *model, char *name) {
    if (model->materials) {
        for (GLuint i = 0; i < model->nummaterials; ++i) {
            const char *n = model->materials[i].name;
            if (n && std::strcmp(n, name) == 0) return i;
        }
    }
    std::printf("glmFindMaterial():  can't find material \"%s\".\n", name);
    return 0;
}
