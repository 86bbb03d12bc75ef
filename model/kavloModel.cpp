// The model records: construction, groups, materials, deletion, the index check shared with
// the command table, the geometry operations and drawing.
#include "kavloModelInt.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

using namespace kavloModel;

namespace {

// Fails a C call that meets a model the check refuses: the message goes to standard error.
bool usable(const GLMmodel *model, unsigned uses, const char *fn) {
    char message[kMessageSize];
    if (checkModel(model, uses, fn, message)) return true;
    std::fprintf(stderr, "%s\n", message);
    return false;
}

}  // namespace

// ---- the index check ----

namespace kavloModel {

namespace {

struct Checker {
    const GLMmodel *m;
    const char *fn;
    char *message;

    bool fail(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
        int n = std::snprintf(message, kMessageSize, "%s(): ", fn);
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(message + n, kMessageSize - size_t(n), fmt, ap);
        va_end(ap);
        return false;
    }

    bool array(const void *p, GLuint count, const char *what) {
        if (count && !p) return fail("the model has %u %s but no array for them.", count, what);
        return true;
    }

    bool index(GLuint t, GLuint k, GLuint count, const void *array, const char *what, const char *plural) {
        if (k >= 1 && k <= count && array) return true;
        if (k >= 1 && k <= count)
            return fail("triangle %u names %s %u but the model has no array for them.", t, what, k);
        return fail("triangle %u names %s %u but the model has %u %s.", t, what, k, count, plural);
    }

    bool triangle(GLuint t, unsigned uses) {
        const GLMtriangle &tri = m->triangles[t];
        for (int c = 0; c < 3; ++c) {
            if ((uses & CORNER_VERTICES) &&
                !index(t, tri.vindices[c], m->numvertices, m->vertices, "vertex", "vertices"))
                return false;
            if ((uses & CORNER_NORMALS) && !index(t, tri.nindices[c], m->numnormals, m->normals, "normal", "normals"))
                return false;
            if ((uses & CORNER_TEXCOORDS) &&
                !index(t, tri.tindices[c], m->numtexcoords, m->texcoords, "texture coordinate", "texture coordinates"))
                return false;
        }
        if ((uses & FACET_INDEX) &&
            !index(t, tri.findex, m->numfacetnorms, m->facetnorms, "facet normal", "facet normals"))
            return false;
        return true;
    }

    // The fast test of one triangle: an index k is good when k - 1 (wrapping for 0) lies below
    // the count of an array that exists; only a failure takes the path that names it.
    GLuint vlim = 0, nlim = 0, tlim = 0, flim = 0;
    void limits() {
        vlim = m->vertices ? m->numvertices : 0;
        nlim = m->normals ? m->numnormals : 0;
        tlim = m->texcoords ? m->numtexcoords : 0;
        flim = m->facetnorms ? m->numfacetnorms : 0;
    }
    bool good(const GLMtriangle &t, unsigned uses) const {
        bool ok = true;
        if (uses & CORNER_VERTICES)
            ok &= (t.vindices[0] - 1u < vlim) & (t.vindices[1] - 1u < vlim) & (t.vindices[2] - 1u < vlim);
        if (uses & CORNER_NORMALS)
            ok &= (t.nindices[0] - 1u < nlim) & (t.nindices[1] - 1u < nlim) & (t.nindices[2] - 1u < nlim);
        if (uses & CORNER_TEXCOORDS)
            ok &= (t.tindices[0] - 1u < tlim) & (t.tindices[1] - 1u < tlim) & (t.tindices[2] - 1u < tlim);
        if (uses & FACET_INDEX) ok &= t.findex - 1u < flim;
        return ok;
    }

    static const char *nameOf(const GLMgroup *g) { return g->name ? g->name : ""; }

    bool run(unsigned uses) {
        limits();
        if ((uses & VERTEX_ARRAY) && !array(m->vertices, m->numvertices, "vertices")) return false;
        if ((uses & NORMAL_ARRAY) && !array(m->normals, m->numnormals, "normals")) return false;
        if ((uses & FACET_ARRAY) && !array(m->facetnorms, m->numfacetnorms, "facet normals")) return false;
        const unsigned corners = CORNER_VERTICES | CORNER_NORMALS | CORNER_TEXCOORDS | FACET_INDEX;
        if (uses & ALL_TRIANGLES) {
            if (!array(m->triangles, m->numtriangles, "triangles")) return false;
            if (uses & corners)
                for (GLuint t = 0; t < m->numtriangles; ++t)
                    if (!good(m->triangles[t], uses)) return triangle(t, uses);
        }
        if (uses & (GROUP_LISTS | GROUP_MATERIALS)) {
            GLuint length = groupChainLength(m->groups);
            const GLMgroup *g = m->groups;
            for (GLuint i = 0; i < length; ++i, g = g->next) {
                if ((uses & GROUP_MATERIALS) && (g->material >= m->nummaterials || !m->materials))
                    return fail("group \"%.80s\" names material %u but the model has %u materials.", nameOf(g),
                                g->material, m->materials ? m->nummaterials : 0);
                if (!(uses & GROUP_LISTS)) continue;
                if (g->numtriangles && !g->triangles)
                    return fail("group \"%.80s\" has %u triangles but no list of them.", nameOf(g), g->numtriangles);
                for (GLuint j = 0; j < g->numtriangles; ++j) {
                    GLuint t = g->triangles[j];
                    if (t >= m->numtriangles || !m->triangles)
                        return fail("group \"%.80s\" names triangle %u but the model has %u triangles.", nameOf(g), t,
                                    m->triangles ? m->numtriangles : 0);
                    if (!(uses & ALL_TRIANGLES) && (uses & corners) && !good(m->triangles[t], uses))
                        return triangle(t, uses);
                }
            }
            if (g && (uses & GROUP_LISTS)) {
                // The list runs into itself: a walk would never end.
                return fail("the group list of the model runs in a circle.");
            }
        }
        return true;
    }
};

}  // namespace

bool checkModel(const GLMmodel *model, unsigned uses, const char *fn, char *message) {
    Checker c{model, fn, message};
    return c.run(uses);
}

}  // namespace kavloModel

// ---- construction ----

extern "C" {

GLMgroup *glmFindGroup(GLMmodel *model, char *name) {
    GLuint length = groupChainLength(model->groups);
    GLMgroup *group = model->groups;
    for (GLuint i = 0; i < length; ++i, group = group->next)
        if (group->name && std::strcmp(name, group->name) == 0) return group;
    return nullptr;
}

GLMgroup *glmAddGroup(GLMmodel *model, char *name) {
    if (GLMgroup *found = glmFindGroup(model, name)) return found;
    GLMgroup *group = static_cast<GLMgroup *>(std::calloc(1, sizeof(GLMgroup)));
    if (!group) return nullptr;
    group->name = copyString(name);
    if (!group->name) {
        std::free(group);
        return nullptr;
    }
    group->next = model->groups;
    model->groups = group;
    model->numgroups++;
    return group;
}

int glmHaveFacetNormals(GLMmodel *model) { return model->facetnorms != nullptr; }
int glmHaveVertexNormals(GLMmodel *model) { return model->normals != nullptr; }
int glmHaveTexCoords(GLMmodel *model) { return model->texcoords != nullptr; }
int glmHaveMaterials(GLMmodel *model) { return model->materials != nullptr; }

}  // extern "C"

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

// ---- geometry ----

namespace {

// The library's own max and abs: max keeps a unless b is strictly larger; abs leaves -0 alone.
inline GLfloat maxOf(GLfloat a, GLfloat b) { return b > a ? b : a; }
inline GLfloat absOf(GLfloat a) { return a < 0 ? -a : a; }

struct Extents {
    GLfloat maxx, minx, maxy, miny, maxz, minz;
};

// The extents from vertex 1 on; all 0 for a model without vertices.
Extents extents(const GLMmodel *m) {
    Extents e{0, 0, 0, 0, 0, 0};
    if (m->numvertices < 1) return e;
    const GLfloat *v = m->vertices;
    e.maxx = e.minx = v[3];
    e.maxy = e.miny = v[4];
    e.maxz = e.minz = v[5];
    for (GLuint i = 2; i <= m->numvertices; ++i) {
        const GLfloat *p = v + 3 * i;
        if (e.maxx < p[0]) e.maxx = p[0];
        if (e.minx > p[0]) e.minx = p[0];
        if (e.maxy < p[1]) e.maxy = p[1];
        if (e.miny > p[1]) e.miny = p[1];
        if (e.maxz < p[2]) e.maxz = p[2];
        if (e.minz > p[2]) e.minz = p[2];
    }
    return e;
}

void dimensions(const Extents &e, GLfloat *w, GLfloat *h, GLfloat *d) {
    *w = absOf(e.maxx) + absOf(e.minx);
    *h = absOf(e.maxy) + absOf(e.miny);
    *d = absOf(e.maxz) + absOf(e.minz);
}

// A zero-length vector stays as it is rather than becoming not-a-number.
void normalize(GLfloat *v) {
    GLfloat l = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l == 0) return;
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
}

bool isZero(const GLfloat *v) { return v[0] == 0 && v[1] == 0 && v[2] == 0; }

GLfloat *newArray(GLuint count, int components) {
    return static_cast<GLfloat *>(std::calloc(size_t(count) + 1, components * sizeof(GLfloat)));
}

// The scratch blocks of one computation go back together.
void freeAll(std::initializer_list<void *> blocks) {
    for (void *b : blocks) std::free(b);
}

}  // namespace

extern "C" {

GLfloat glmUnitize(GLMmodel *model) {
    if (!usable(model, kVertexArrayUses, "glmUnitize")) return 1;
    Extents e = extents(model);
    GLfloat w, h, d;
    dimensions(e, &w, &h, &d);
    GLfloat cx = (e.maxx + e.minx) * 0.5f;
    GLfloat cy = (e.maxy + e.miny) * 0.5f;
    GLfloat cz = (e.maxz + e.minz) * 0.5f;
    GLfloat largest = maxOf(maxOf(w, h), d);
    // A model without extent keeps its size.
    GLfloat scale = largest == 0 ? 1.0f : 2.0f / largest;
    GLfloat *v = model->vertices;
    for (GLuint i = 1; i <= model->numvertices; ++i) {
        GLfloat *p = v + 3 * i;
        p[0] -= cx;
        p[1] -= cy;
        p[2] -= cz;
        p[0] *= scale;
        p[1] *= scale;
        p[2] *= scale;
    }
    return scale;
}

void glmDimensions(GLMmodel *model, GLfloat *dims) {
    if (!usable(model, kVertexArrayUses, "glmDimensions")) return;
    dimensions(extents(model), &dims[0], &dims[1], &dims[2]);
}

void glmScale(GLMmodel *model, GLfloat scale) {
    if (!usable(model, kVertexArrayUses, "glmScale")) return;
    GLfloat *v = model->vertices;
    for (GLuint i = 1; i <= model->numvertices; ++i) {
        v[3 * i] *= scale;
        v[3 * i + 1] *= scale;
        v[3 * i + 2] *= scale;
    }
}

void glmReverseWinding(GLMmodel *model) {
    if (!usable(model, kReverseWindingUses, "glmReverseWinding")) return;
    for (GLuint i = 0; i < model->numtriangles; ++i) {
        GLMtriangle &t = model->triangles[i];
        std::swap(t.vindices[0], t.vindices[2]);
        if (model->numnormals) std::swap(t.nindices[0], t.nindices[2]);
        if (model->numtexcoords) std::swap(t.tindices[0], t.tindices[2]);
    }
    for (GLuint i = 1; i <= model->numfacetnorms; ++i)
        for (int c = 0; c < 3; ++c) model->facetnorms[3 * i + c] = -model->facetnorms[3 * i + c];
    for (GLuint i = 1; i <= model->numnormals; ++i)
        for (int c = 0; c < 3; ++c) model->normals[3 * i + c] = -model->normals[3 * i + c];
}

void glmFacetNormals(GLMmodel *model) {
    if (!usable(model, kFacetNormalsUses, "glmFacetNormals")) return;
    GLfloat *fn = newArray(model->numtriangles, 3);
    if (!fn) return;
    std::free(model->facetnorms);
    model->facetnorms = fn;
    model->numfacetnorms = model->numtriangles;
    const GLfloat *v = model->vertices;
    for (GLuint i = 0; i < model->numtriangles; ++i) {
        GLMtriangle &t = model->triangles[i];
        t.findex = i + 1;
        const GLfloat *p0 = v + 3 * t.vindices[0], *p1 = v + 3 * t.vindices[1], *p2 = v + 3 * t.vindices[2];
        GLfloat u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        GLfloat w[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        GLfloat *n = fn + 3 * (i + 1);
        n[0] = u[1] * w[2] - u[2] * w[1];
        n[1] = u[2] * w[0] - u[0] * w[2];
        n[2] = u[0] * w[1] - u[1] * w[0];
        normalize(n);
    }
}

void glmVertexNormals(GLMmodel *model, GLfloat angle) {
    if (!usable(model, kVertexNormalsUses, "glmVertexNormals")) return;
    GLfloat cosAngle = GLfloat(std::cos(double(angle) * 3.141592653589793 / 180.0));
    const GLuint nv = model->numvertices, nt = model->numtriangles;
    const size_t corners = size_t(3) * nt;

    // Each vertex's list of (triangle, corner) uses as one run of a shared array. Filling the
    // runs from the last corner backwards gives each the order of insertion at the front:
    // the highest-numbered triangle first.
    // Each use remembers its corner too: a triangle that names a vertex twice (f 1 1 2) uses
    // it at two corners, and each needs its own normal index.
    GLuint *start = static_cast<GLuint *>(std::calloc(size_t(nv) + 2, sizeof(GLuint)));
    GLuint *uses = static_cast<GLuint *>(std::malloc((corners ? corners : 1) * sizeof(GLuint)));
    unsigned char *averaged = static_cast<unsigned char *>(std::malloc(corners ? corners : 1));
    unsigned char *cornerOf = static_cast<unsigned char *>(std::malloc(corners ? corners : 1));
    GLfloat *normals = static_cast<GLfloat *>(std::malloc((corners + 1) * 3 * sizeof(GLfloat)));
    // fill[i]: where the next use of vertex i goes
    GLuint *fill = static_cast<GLuint *>(std::malloc((size_t(nv) + 1) * sizeof(GLuint)));
    if (!start || !uses || !averaged || !cornerOf || !normals || !fill) {
        freeAll({start, uses, averaged, cornerOf, normals, fill});
        return;
    }
    for (GLuint t = 0; t < nt; ++t)
        for (int c = 0; c < 3; ++c) start[model->triangles[t].vindices[c] + 1]++;
    for (GLuint i = 1; i <= nv; ++i) start[i + 1] += start[i];
    for (GLuint i = 1; i <= nv; ++i) fill[i] = start[i];
    for (GLuint t = nt; t-- > 0;)
        for (int c = 3; c-- > 0;) {
            GLuint vi = model->triangles[t].vindices[c];
            cornerOf[fill[vi]] = (unsigned char)c;
            uses[fill[vi]++] = t;
        }
    std::free(fill);
    std::free(model->normals);
    normals[0] = normals[1] = normals[2] = 0;
    const GLfloat *fn = model->facetnorms;
    GLuint n = 1;
    for (GLuint i = 1; i <= nv; ++i) {
        GLuint b = start[i], e = start[i + 1];
        if (b == e) {
            std::fprintf(stderr, "glmVertexNormals(): vertex w/o a triangle\n");
            continue;
        }
        // A degenerate triangle (its facet normal is zero) has no direction of its own: it is
        // never the reference while another triangle is there, and its corners take the
        // vertex's shared normal when there is one, its own zero normal otherwise.
        GLuint r = b;
        while (r < e && isZero(fn + 3 * model->triangles[uses[r]].findex)) ++r;
        const GLfloat *ref = fn + 3 * model->triangles[uses[r < e ? r : b]].findex;
        GLfloat sum[3] = {0, 0, 0};
        bool any = false, degenerate = false;
        for (GLuint k = b; k < e; ++k) {
            const GLfloat *f = fn + 3 * model->triangles[uses[k]].findex;
            GLfloat dot = f[0] * ref[0] + f[1] * ref[1] + f[2] * ref[2];
            if (r == e) {
                // Only degenerate triangles: the point shares one zero normal.
                averaged[k] = 1;
                any = true;
            } else if (isZero(f)) {
                averaged[k] = 2;
                degenerate = true;
            } else if (dot > cosAngle) {
                averaged[k] = 1;
                sum[0] += f[0];
                sum[1] += f[1];
                sum[2] += f[2];
                any = true;
            } else {
                averaged[k] = 0;
            }
        }
        if (degenerate)
            for (GLuint k = b; k < e; ++k)
                if (averaged[k] == 2) averaged[k] = any ? 1 : 0;
        GLuint avg = 0;
        if (any) {
            normalize(sum);
            normals[3 * n] = sum[0];
            normals[3 * n + 1] = sum[1];
            normals[3 * n + 2] = sum[2];
            avg = n++;
        }
        for (GLuint k = b; k < e; ++k) {
            GLMtriangle &t = model->triangles[uses[k]];
            int corner = cornerOf[k];
            if (averaged[k]) {
                t.nindices[corner] = avg;
            } else {
                const GLfloat *f = fn + 3 * t.findex;
                normals[3 * n] = f[0];
                normals[3 * n + 1] = f[1];
                normals[3 * n + 2] = f[2];
                t.nindices[corner] = n++;
            }
        }
    }
    freeAll({start, uses, averaged, cornerOf});
    model->numnormals = n - 1;
    GLfloat *exact = static_cast<GLfloat *>(std::realloc(normals, size_t(n) * 3 * sizeof(GLfloat)));
    model->normals = exact ? exact : normals;
}

}  // extern "C"

extern "C" {

void glmLinearTexture(GLMmodel *model) {
    if (!usable(model, kLinearTextureUses, "glmLinearTexture")) return;
    GLfloat *tc = newArray(model->numvertices, 2);
    if (!tc) return;
    std::free(model->texcoords);
    model->texcoords = tc;
    model->numtexcoords = model->numvertices;
    GLfloat w, h, d;
    dimensions(extents(model), &w, &h, &d);
    GLfloat largest = absOf(maxOf(maxOf(w, h), d));
    GLfloat scale = largest == 0 ? 1.0f : 2.0f / largest;
    const GLfloat *v = model->vertices;
    for (GLuint i = 1; i <= model->numvertices; ++i) {
        GLfloat x = v[3 * i] * scale, z = v[3 * i + 2] * scale;
        tc[2 * i] = GLfloat((double(x) + 1.0) * 0.5);
        tc[2 * i + 1] = GLfloat((double(z) + 1.0) * 0.5);
    }
    GLuint length = groupChainLength(model->groups);
    GLMgroup *g = model->groups;
    for (GLuint k = 0; k < length; ++k, g = g->next)
        for (GLuint j = 0; j < g->numtriangles; ++j) {
            GLMtriangle &t = model->triangles[g->triangles[j]];
            for (int c = 0; c < 3; ++c) t.tindices[c] = t.vindices[c];
        }
}

void glmSpheremapTexture(GLMmodel *model) {
    if (!usable(model, kSpheremapUses, "glmSpheremapTexture")) return;
    GLfloat *tc = newArray(model->numnormals, 2);
    if (!tc) return;
    std::free(model->texcoords);
    model->texcoords = tc;
    model->numtexcoords = model->numnormals;
    const GLfloat *nrm = model->normals;
    for (GLuint i = 1; i <= model->numnormals; ++i) {
        // The axes are crossed on purpose: the first component plays z, the third x.
        GLfloat z = nrm[3 * i], y = nrm[3 * i + 1], x = nrm[3 * i + 2];
        GLfloat r = sqrtf(x * x + y * y);
        GLfloat rho = sqrtf(r * r + z * z);
        GLfloat s = 0, t = 0;
        if (r != 0) {
            GLfloat phi = z == 0 ? 1.5707964f : acosf(z / rho);
            GLfloat theta = y == 0 ? 1.5707964f : GLfloat(std::asin(double(y / r)) + 1.570796325);
            s = GLfloat(double(theta) / 3.14159265);
            t = GLfloat(double(phi) / 3.14159265);
        }
        tc[2 * i] = s;
        tc[2 * i + 1] = t;
    }
    GLuint length = groupChainLength(model->groups);
    GLMgroup *g = model->groups;
    for (GLuint k = 0; k < length; ++k, g = g->next)
        for (GLuint j = 0; j < g->numtriangles; ++j) {
            GLMtriangle &t = model->triangles[g->triangles[j]];
            for (int c = 0; c < 3; ++c) t.tindices[c] = t.nindices[c];
        }
}

}  // extern "C"

// ---- weld ----
//
// The result is exactly that of comparing each vertex with every kept vertex in order, first
// match winning, but each vertex meets only the kept vertices near it. Space is cut into cubes
// of side 4 epsilon and each kept vertex is entered in its cube. A match lies less than epsilon
// away on every axis, a quarter of a cube. The cube coordinate u = x / (4 epsilon) is computed
// in double precision with an error below 2^-13 wherever |u| < 2^40, so a vertex whose u lies
// in the middle half of its cube on an axis can only match in its own layer of cubes on that
// axis, and otherwise also in the one neighbouring layer on its side. Beyond 2^40, epsilon is
// far below the spacing of floats, so only equal coordinates can match: such an axis is keyed
// by the coordinate's bits and has no neighbour. Not-a-number and infinite coordinates land
// there too and, as in the comparison, match nothing.

namespace {

constexpr double kExactCells = 1099511627776.0;  // 2^40
constexpr double kMargin = 1.0 / 1024;           // well above twice the error of u

struct CellKey {
    int64_t k[3];
    bool operator==(const CellKey &o) const { return k[0] == o.k[0] && k[1] == o.k[1] && k[2] == o.k[2]; }
};

struct AxisCells {
    int64_t cell[3];  // own layer first, then the neighbouring layers to look in
    int count;
};

AxisCells axisCells(GLfloat x, double width) {
    double u = double(x) / width;
    if (!(std::fabs(u) < kExactCells)) {
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        return {{(int64_t(1) << 60) + int64_t(bits)}, 1};
    }
    double c = std::floor(u);
    double f = u - c;  // exact below 2^52
    AxisCells a{{int64_t(c)}, 1};
    if (f < 0.25 + kMargin) a.cell[a.count++] = int64_t(c) - 1;
    if (f > 0.75 - kMargin) a.cell[a.count++] = int64_t(c) + 1;
    return a;
}

uint64_t hashKey(const CellKey &key) {
    uint64_t h = uint64_t(key.k[0]) * 0x9E3779B97F4A7C15ull;
    h ^= uint64_t(key.k[1]) * 0xC2B2AE3D27D4EB4Full + (h >> 29);
    h ^= uint64_t(key.k[2]) * 0x165667B19E3779F9ull + (h >> 32);
    h ^= h >> 31;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

// Cubes that hold kept vertices: open addressing over cube numbers; each cube heads a chain
// of its kept vertices, newest first.
struct CellTable {
    std::vector<uint32_t> slots;  // cube number + 1, or 0
    std::vector<CellKey> keys;
    std::vector<uint32_t> heads;  // newest kept vertex of each cube
    std::vector<uint32_t> next;   // per kept vertex: the one before it in its cube, or 0
    uint64_t mask = 0;

    explicit CellTable(size_t expected) : next(expected + 1, 0) {
        size_t size = 16;
        while (size < 2 * expected) size *= 2;
        slots.assign(size, 0);
        mask = size - 1;
    }

    // The newest kept vertex of the cube, or 0.
    uint32_t head(const CellKey &key) const {
        for (uint64_t h = hashKey(key) & mask;; h = (h + 1) & mask) {
            uint32_t s = slots[h];
            if (!s) return 0;
            if (keys[s - 1] == key) return heads[s - 1];
        }
    }

    // Cubes never outnumber the kept vertices, so the table (twice the vertex count) never fills.
    void add(const CellKey &key, uint32_t vertex) {
        for (uint64_t h = hashKey(key) & mask;; h = (h + 1) & mask) {
            uint32_t s = slots[h];
            if (!s) {
                keys.push_back(key);
                heads.push_back(vertex);
                slots[h] = uint32_t(keys.size());
                return;
            }
            if (keys[s - 1] == key) {
                next[vertex] = heads[s - 1];
                heads[s - 1] = vertex;
                return;
            }
        }
    }
};

}  // namespace

extern "C" void glmWeld(GLMmodel *model, GLfloat epsilon) {
    if (!usable(model, kWeldUses, "glmWeld")) return;
    // Nothing is closer than 0 (or than not-a-number): every vertex is kept where it is.
    if (!(epsilon > 0)) return;
    const GLuint nv = model->numvertices;
    const GLfloat *v = model->vertices;
    GLfloat *kept = newArray(nv, 3);
    if (!kept) return;
    std::vector<GLuint> map(size_t(nv) + 1, 0);
    CellTable table(nv);
    const double width = 4.0 * double(epsilon);
    GLuint numKept = 0;
    for (GLuint i = 1; i <= nv; ++i) {
        const GLfloat *p = v + 3 * i;
        AxisCells ax[3] = {axisCells(p[0], width), axisCells(p[1], width), axisCells(p[2], width)};
        GLuint match = 0;
        for (int a = 0; a < ax[0].count; ++a)
            for (int b = 0; b < ax[1].count; ++b)
                for (int c = 0; c < ax[2].count; ++c) {
                    CellKey key{{ax[0].cell[a], ax[1].cell[b], ax[2].cell[c]}};
                    for (uint32_t j = table.head(key); j; j = table.next[j]) {
                        // Only an earlier kept vertex than the best so far can win.
                        if (match && j > match) continue;
                        const GLfloat *q = kept + 3 * j;
                        if (fabsf(p[0] - q[0]) < epsilon && fabsf(p[1] - q[1]) < epsilon &&
                            fabsf(p[2] - q[2]) < epsilon)
                            match = j;
                    }
                }
        if (!match) {
            match = ++numKept;
            std::memcpy(kept + 3 * match, p, 3 * sizeof(GLfloat));
            table.add(CellKey{{ax[0].cell[0], ax[1].cell[0], ax[2].cell[0]}}, match);
        }
        map[i] = match;
    }
    for (GLuint t = 0; t < model->numtriangles; ++t)
        for (int c = 0; c < 3; ++c) {
            GLuint &vi = model->triangles[t].vindices[c];
            vi = map[vi];
        }
    std::free(model->vertices);
    GLfloat *exact = static_cast<GLfloat *>(std::realloc(kept, (size_t(numKept) + 1) * 3 * sizeof(GLfloat)));
    model->vertices = exact ? exact : kept;
    model->numvertices = numKept;
}

// ---- drawing ----

// The three "both" rules come last, after the flags without data are gone.
namespace {

// The rules in the order they apply: the flag dropped, when it is dropped, and the warning of
// the drawing and of the OBJ writer.
struct ModeRule {
    GLuint flag;
    bool (*drops)(const GLMmodel *m, GLuint mode);
    const char *draw;
    const char *writeObj;
};

const ModeRule kModeRules[] = {
    {GLM_FLAT, [](const GLMmodel *m, GLuint) { return !m->facetnorms; },
     "flat render mode requested with no facet normals defined.",
     "flat normal output requested with no facet normals defined."},
    {GLM_SMOOTH, [](const GLMmodel *m, GLuint) { return !m->normals; },
     "smooth render mode requested with no normals defined.",
     "smooth normal output requested with no normals defined."},
    {GLM_TEXTURE, [](const GLMmodel *m, GLuint) { return !m->texcoords; },
     "texture render mode requested with no texture coordinates defined.",
     "texture coordinate output requested with no texture coordinates defined."},
    {GLM_FLAT, [](const GLMmodel *, GLuint mode) { return (mode & GLM_SMOOTH) != 0; },
     "flat render mode requested and smooth render mode requested (using smooth).",
     "flat normal output requested and smooth normal output requested (using smooth)."},
    {GLM_COLOR, [](const GLMmodel *m, GLuint) { return !m->materials; },
     "color render mode requested with no materials defined.",
     "color output requested with no colors (materials) defined."},
    {GLM_MATERIAL, [](const GLMmodel *m, GLuint) { return !m->materials; },
     "material render mode requested with no materials defined.",
     "material output requested with no materials defined."},
    {GLM_COLOR, [](const GLMmodel *, GLuint mode) { return (mode & GLM_MATERIAL) != 0; },
     "color and material render mode requested using only material mode.",
     "color and material output requested outputting only materials."},
};

}  // namespace

GLuint kavloModel::cleanMode(const GLMmodel *m, GLuint mode, ModeUse use, bool print) {
    for (const ModeRule &r : kModeRules) {
        if (!(mode & r.flag) || !r.drops(m, mode)) continue;
        if (print) {
            if (use == ModeUse::Draw)
                std::printf("glmDraw() warning: %s\n", r.draw);
            else
                std::printf("glmWriteOBJ() warning: %s\n", r.writeObj);
        }
        mode &= ~r.flag;
    }
    return mode;
}

namespace {

// One group's triangles; the mode tests are hoisted out of the corner loop.
template <bool Flat, bool Smooth, bool Texture, bool Line>
void drawTriangles(const GLMmodel *m, const GLMgroup *g) {
    const GLfloat *v = m->vertices, *n = m->normals, *tc = m->texcoords, *fn = m->facetnorms;
    if (!Line) glBegin(GL_TRIANGLES);
    for (GLuint j = 0; j < g->numtriangles; ++j) {
        const GLMtriangle &t = m->triangles[g->triangles[j]];
        if (Line) glBegin(GL_LINE_LOOP);
        if (Flat) glNormal3fv(fn + 3 * t.findex);
        for (int c = 0; c < 3; ++c) {
            if (Smooth) glNormal3fv(n + 3 * t.nindices[c]);
            if (Texture) glTexCoord2fv(tc + 2 * t.tindices[c]);
            glVertex3fv(v + 3 * t.vindices[c]);
        }
        if (Line) glEnd();
    }
    if (!Line) glEnd();
}

using DrawFn = void (*)(const GLMmodel *, const GLMgroup *);

template <unsigned Bits>
constexpr DrawFn drawVariant() {
    return &drawTriangles<(Bits & 1) != 0, (Bits & 2) != 0, (Bits & 4) != 0, (Bits & 8) != 0>;
}

template <unsigned... B>
constexpr auto variants(std::integer_sequence<unsigned, B...>) {
    return std::array<DrawFn, sizeof...(B)>{drawVariant<B>()...};
}

constexpr auto kDrawVariants = variants(std::make_integer_sequence<unsigned, 16>{});

}  // namespace

unsigned kavloModel::drawUses(GLuint mode) {
    unsigned uses = GROUP_LISTS | CORNER_VERTICES;
    if (mode & GLM_FLAT) uses |= FACET_INDEX;
    if (mode & GLM_SMOOTH) uses |= CORNER_NORMALS;
    if (mode & GLM_TEXTURE) uses |= CORNER_TEXCOORDS;
    if (mode & (GLM_COLOR | GLM_MATERIAL)) uses |= GROUP_MATERIALS;
    return uses;
}

void kavloModel::drawChecked(const GLMmodel *model, GLuint mode) {
    if (mode & GLM_COLOR)
        glEnable(GL_COLOR_MATERIAL);
    else if (mode & GLM_MATERIAL)
        glDisable(GL_COLOR_MATERIAL);
    DrawFn draw = kDrawVariants[(mode & GLM_FLAT ? 1 : 0) | (mode & GLM_SMOOTH ? 2 : 0) | (mode & GLM_TEXTURE ? 4 : 0) |
                                (mode & GLM_LINE ? 8 : 0)];
    GLuint length = groupChainLength(model->groups);
    const GLMgroup *g = model->groups;
    for (GLuint k = 0; k < length; ++k, g = g->next) {
        if (mode & GLM_MATERIAL) {
            const GLMmaterial &mat = model->materials[g->material];
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, mat.ambient);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, mat.diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, mat.specular);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, mat.shininess);
        }
        if (mode & GLM_COLOR) glColor3fv(model->materials[g->material].diffuse);
        draw(model, g);
    }
}

extern "C" {

void glmDraw(GLMmodel *model, GLuint mode) {
    mode = cleanDrawMode(model, mode, true);
    if (usable(model, drawUses(mode), "glmDraw")) drawChecked(model, mode);
}

GLuint glmList(GLMmodel *model, GLuint mode) {
    GLuint list = glGenLists(1);
    // Without a name (no current context, or none left) nothing is compiled.
    if (!list) return 0;
    glNewList(list, GL_COMPILE);
    glmDraw(model, mode);
    glEndList();
    return list;
}

}  // extern "C"
