// The model benchmark's compiled half: model builders, timers around the library's operations
// and the baselines they are measured against.
//   modelbench::weld n          {weld_ns reference_ns kept}: glmWeld on n vertices of a welded
//                               triangle soup; reference_ns is the quadratic weld (-1 above 3e4)
//   modelbench::normals n       {vertex_normals_ns facet_normals_ns} on a grid of n triangles
//   modelbench::load file       a model from the v and f lines of an OBJ file (positions only)
//   modelbench::smooth model    facet and vertex normals, the lines on standard error discarded
//   modelbench::plaindraw model the same OpenGL calls as glmDraw with GLM_SMOOTH, in a plain loop
//   modelbench::calllist n / modelbench::finish
#include "glm.h"

#include <tcl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Builds or loads triangle models and times library operations on them, all through one Tcl
// handler that picks its branch by the command name stored as client data. The weld and normals
// commands make a synthetic model, time the work and delete it. A loaded model travels between
// commands as a textual pointer handle; it has positions only, so its normals must be computed
// before it is drawn by the plain loop. Vertex indices start at 1 throughout, while triangle
// indices start at 0. The drawing commands need a current OpenGL context.
double nowNs() {
    return double(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Makes the arrays for the given counts and one group that lists every triangle. Slot 0 of the
// vertices stays unused, hence nv + 1; the callers fill in coordinates and vertex indices.
GLMmodel *emptyModel(GLuint nv, GLuint nt) {
    GLMmodel *m = glmNewModel(const_cast<char *>("bench"));
    m->numvertices = nv;
    m->vertices = static_cast<GLfloat *>(std::calloc(3 * (size_t(nv) + 1), sizeof(GLfloat)));
    m->numtriangles = nt;
    // At least one element is asked for, so a model without triangles still gets an array.
    m->triangles = static_cast<GLMtriangle *>(std::calloc(nt ? nt : 1, sizeof(GLMtriangle)));
    GLMgroup *g = glmAddGroup(m, const_cast<char *>("default"));
    g->numtriangles = nt;
    g->triangles = static_cast<GLuint *>(std::malloc(sizeof(GLuint) * (nt ? nt : 1)));
    for (GLuint t = 0; t < nt; ++t) g->triangles[t] = t;
    return m;
}

// A k x k grid of quads, each corner its own vertex as a reader without shared vertices
// gives them: about n vertices, every grid point repeated up to six times with a jitter
// far below the weld tolerance.
GLMmodel *soup(GLuint n) {
    // Each quad writes six vertices, so n = 600 gives k = 10 with 200 triangles and 600 vertices,
    // and n = 1000 gives k = 12 and 864 vertices.
    GLuint k = GLuint(std::sqrt(n / 6.0));
    if (k < 1) k = 1;
    GLuint nt = 2 * k * k;
    GLMmodel *m = emptyModel(3 * nt, nt);
    // The fixed seed makes every call with the same n build the same soup, which lets the weld
    // command compare two separate runs.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> jitter(-1e-6f, 1e-6f);
    GLuint v = 1;
    // Writes one vertex and returns its index. Braced lists are evaluated left to right, so the
    // first quad gets 1, 2, 3 and then 4, 5, 6.
    auto put = [&](GLuint x, GLuint y) {
        GLfloat *p = m->vertices + 3 * v;
        p[0] = float(x) / float(k) + jitter(rng);
        p[1] = float(y) / float(k) + jitter(rng);
        p[2] = 0.25f * std::sin(float(x + y) / float(k)) + jitter(rng);
        return v++;
    };
    GLuint t = 0;
    for (GLuint y = 0; y < k; ++y)
        for (GLuint x = 0; x < k; ++x) {
            GLuint a[3] = {put(x, y), put(x + 1, y), put(x + 1, y + 1)};
            GLuint b[3] = {put(x, y), put(x + 1, y + 1), put(x, y + 1)};
            std::memcpy(m->triangles[t++].vindices, a, sizeof a);
            std::memcpy(m->triangles[t++].vindices, b, sizeof b);
        }
    return m;
}

// The weld as defined: every vertex against every kept vertex.
void quadraticWeld(GLMmodel *m, GLfloat eps) {
    std::vector<GLfloat> kept;
    // Maps each old index to its kept one; both start at 1, so slot 0 is unused and 0 can mean not
    // found.
    std::vector<GLuint> map(m->numvertices + 1);
    for (GLuint i = 1; i <= m->numvertices; ++i) {
        const GLfloat *p = m->vertices + 3 * i;
        GLuint found = 0;
        // The scan stops at the first kept vertex within eps on all three axes, so the earliest
        // one wins and the result depends on vertex order.
        for (size_t j = 0; j < kept.size() / 3 && !found; ++j) {
            const GLfloat *q = &kept[3 * j];
            if (std::fabs(p[0] - q[0]) < eps && std::fabs(p[1] - q[1]) < eps && std::fabs(p[2] - q[2]) < eps)
                found = GLuint(j + 1);
        }
        if (!found) {
            // p points into the model's array and not into kept, so it stays valid when kept
            // grows.
            kept.insert(kept.end(), p, p + 3);
            found = GLuint(kept.size() / 3);
        }
        map[i] = found;
    }
    for (GLuint t = 0; t < m->numtriangles; ++t)
        for (int c = 0; c < 3; ++c) m->triangles[t].vindices[c] = map[m->triangles[t].vindices[c]];
    // The kept coordinates are not copied back to m->vertices: after this the model serves for its
    // count, and the caller deletes it.
    m->numvertices = GLuint(kept.size() / 3);
}

// A k x k grid of quads over shared vertices: about n triangles.
GLMmodel *grid(GLuint n) {
    // Two triangles per quad: n = 200 gives k = 10, with 121 shared vertices and 200 triangles.
    GLuint k = GLuint(std::sqrt(n / 2.0));
    if (k < 1) k = 1;
    GLMmodel *m = emptyModel((k + 1) * (k + 1), 2 * k * k);
    for (GLuint y = 0; y <= k; ++y)
        for (GLuint x = 0; x <= k; ++x) {
            // Rows of k + 1 points, starting at index 1: with k = 10 the point x = 2, y = 1 is
            // vertex 14.
            GLfloat *p = m->vertices + 3 * (1 + y * (k + 1) + x);
            p[0] = float(x);
            p[1] = float(y);
            p[2] = std::sin(0.3f * float(x)) * std::cos(0.2f * float(y));
        }
    GLuint t = 0;
    for (GLuint y = 0; y < k; ++y)
        for (GLuint x = 0; x < k; ++x) {
            // b is the next point in x, c the next in y and d the one diagonally across; with k =
            // 10 the first cell has 1, 2, 12 and 13.
            GLuint a = 1 + y * (k + 1) + x, b = a + 1, c = a + k + 1, d = c + 1;
            GLuint t0[3] = {a, b, d}, t1[3] = {a, d, c};
            std::memcpy(m->triangles[t++].vindices, t0, sizeof t0);
            std::memcpy(m->triangles[t++].vindices, t1, sizeof t1);
        }
    return m;
}

GLMmodel *loadObj(const char *path) {
    FILE *f = std::fopen(path, "r");
    if (!f) return nullptr;
    std::vector<GLfloat> v;
    std::vector<GLuint> tri;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        // The space after the v keeps vn and vt lines out.
        if (line[0] == 'v' && line[1] == ' ') {
            float x, y, z;
            if (std::sscanf(line + 2, "%f %f %f", &x, &y, &z) == 3) v.insert(v.end(), {x, y, z});
        } else if (line[0] == 'f' && line[1] == ' ') {
            std::vector<GLuint> refs;
            char *p = line + 2;
            while (*p) {
                char *end;
                // Takes only the vertex number of each reference: for 5/2/7 it reads 5 and the
                // loop below skips the rest. At the line's end no digits are left, end equals p
                // and the scan stops.
                long r = std::strtol(p, &end, 10);
                if (end == p) break;
                refs.push_back(GLuint(r));
                p = end;
                while (*p && *p != ' ' && *p != '\t' && *p != '\n') ++p;
            }
            // Splits a polygon into a fan around its first corner: 1 2 3 4 becomes 1 2 3 and 1 3
            // 4. Fewer than three references add nothing.
            for (size_t i = 2; i < refs.size(); ++i) tri.insert(tri.end(), {refs[0], refs[i - 1], refs[i]});
        }
    }
    std::fclose(f);
    GLMmodel *m = emptyModel(GLuint(v.size() / 3), GLuint(tri.size() / 3));
    // Skipping slot 0 lets the file's references, which count from 1, be used as indices
    // unchanged.
    std::memcpy(m->vertices + 3, v.data(), v.size() * sizeof(GLfloat));
    for (GLuint t = 0; t < m->numtriangles; ++t) std::memcpy(m->triangles[t].vindices, &tri[3 * t], 3 * sizeof(GLuint));
    return m;
}

// Writes the pointer's bytes in memory order as hex, between an underscore and a type suffix;
// fromHandle reads the same layout back. With 8-byte pointers the text takes 29 characters.
Tcl_Obj *handle(const void *p) {
    unsigned char bytes[sizeof p];
    std::memcpy(bytes, &p, sizeof p);
    char buf[64];
    int n = 0;
    buf[n++] = '_';
    for (unsigned char b : bytes) n += std::snprintf(buf + n, sizeof buf - n, "%02x", b);
    std::snprintf(buf + n, sizeof buf - n, "_p__GLMmodel");
    return Tcl_NewStringObj(buf, -1);
}

// Gives nullptr for text without the underscore or with too few characters; the type suffix is not
// compared.
GLMmodel *fromHandle(Tcl_Obj *o) {
    const char *s = Tcl_GetString(o);
    if (s[0] != '_' || std::strlen(s) < 1 + 2 * sizeof(void *)) return nullptr;
    unsigned char bytes[sizeof(void *)];
    for (size_t i = 0; i < sizeof bytes; ++i) {
        unsigned x = 0;
        std::sscanf(s + 1 + 2 * i, "%2x", &x);
        bytes[i] = (unsigned char)x;
    }
    GLMmodel *m;
    std::memcpy(&m, bytes, sizeof m);
    return m;
}

// The calls glmDraw makes for GLM_SMOOTH, written out as a plain loop over the model.
void plainDraw(const GLMmodel *m) {
    for (const GLMgroup *g = m->groups; g; g = g->next) {
        glBegin(GL_TRIANGLES);
        for (GLuint j = 0; j < g->numtriangles; ++j) {
            const GLMtriangle *t = &m->triangles[g->triangles[j]];
            // Each normal has to precede its vertex, because glVertex takes the normal current at
            // that moment.
            glNormal3fv(&m->normals[3 * t->nindices[0]]);
            glVertex3fv(&m->vertices[3 * t->vindices[0]]);
            glNormal3fv(&m->normals[3 * t->nindices[1]]);
            glVertex3fv(&m->vertices[3 * t->vindices[1]]);
            glNormal3fv(&m->normals[3 * t->nindices[2]]);
            glVertex3fv(&m->vertices[3 * t->vindices[2]]);
        }
        glEnd();
    }
}

int Cmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    const char *what = static_cast<const char *>(cd);
    int n = 0;
    if (!std::strcmp(what, "weld") || !std::strcmp(what, "normals") || !std::strcmp(what, "calllist")) {
        if (objc != 2 || Tcl_GetIntFromObj(interp, objv[1], &n) != TCL_OK) return TCL_ERROR;
    }
    // Stays an empty list for the commands that have nothing to report.
    Tcl_Obj *r = Tcl_NewListObj(0, nullptr);
    if (!std::strcmp(what, "weld")) {
        GLMmodel *m = soup(GLuint(n));
        double t0 = nowNs();
        glmWeld(m, 1e-4f);
        double weld = nowNs() - t0;
        // Saved before the model is deleted, to be held against the reference weld's count.
        GLuint kept = m->numvertices;
        glmDeleteModel(m);
        double ref = -1;
        if (n <= 30000) {
            // glmWeld has changed the first model, so the reference gets a freshly built copy of
            // the same soup.
            m = soup(GLuint(n));
            t0 = nowNs();
            quadraticWeld(m, 1e-4f);
            ref = nowNs() - t0;
            // A reference time of -2 says that the two welds kept different numbers of vertices.
            if (m->numvertices != kept) ref = -2;
            glmDeleteModel(m);
        }
        Tcl_ListObjAppendElement(nullptr, r, Tcl_NewDoubleObj(weld));
        Tcl_ListObjAppendElement(nullptr, r, Tcl_NewDoubleObj(ref));
        Tcl_ListObjAppendElement(nullptr, r, Tcl_NewIntObj(int(kept)));
    } else if (!std::strcmp(what, "normals")) {
        GLMmodel *m = grid(GLuint(n));
        double t0 = nowNs();
        // The facet normals come first because the vertex normals are built from them.
        glmFacetNormals(m);
        double facet = nowNs() - t0;
        t0 = nowNs();
        glmVertexNormals(m, 90);
        double vertex = nowNs() - t0;
        // The vertex time is listed first although it is measured second; the actual triangle
        // count follows as a third element, since the grid only approximates n.
        Tcl_ListObjAppendElement(nullptr, r, Tcl_NewDoubleObj(vertex));
        Tcl_ListObjAppendElement(nullptr, r, Tcl_NewDoubleObj(facet));
        Tcl_ListObjAppendElement(nullptr, r, Tcl_NewIntObj(int(m->numtriangles)));
        glmDeleteModel(m);
    } else if (!std::strcmp(what, "load")) {
        GLMmodel *m = objc == 2 ? loadObj(Tcl_GetString(objv[1])) : nullptr;
        if (!m) {
            Tcl_SetResult(interp, const_cast<char *>("cannot read the model"), TCL_STATIC);
            return TCL_ERROR;
        }
        r = handle(m);
    } else if (!std::strcmp(what, "smooth")) {
        // Facet and vertex normals without the library's line for each vertex no face uses.
        GLMmodel *m = objc == 2 ? fromHandle(objv[1]) : nullptr;
        if (!m) return TCL_ERROR;
        // Flushing before the switch sends earlier text to the real stream; the flush after the
        // normals pushes their lines into /dev/null before descriptor 2 is restored.
        std::fflush(stderr);
        int saved = dup(2);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        glmFacetNormals(m);
        glmVertexNormals(m, 90);
        std::fflush(stderr);
        dup2(saved, 2);
        close(devnull);
        close(saved);
    } else if (!std::strcmp(what, "plaindraw")) {
        GLMmodel *m = objc == 2 ? fromHandle(objv[1]) : nullptr;
        if (!m) return TCL_ERROR;
        plainDraw(m);
    } else if (!std::strcmp(what, "calllist")) {
        glCallList(GLuint(n));
    } else if (!std::strcmp(what, "cullall")) {
        // Culling both sides drops every polygon before rasterization, though its vertices are
        // still processed. The setting stays on until something else changes it.
        glCullFace(GL_FRONT_AND_BACK);
        glEnable(GL_CULL_FACE);
    } else if (!std::strcmp(what, "finish")) {
        // Blocks until the OpenGL commands issued so far are complete, so a timer read afterwards
        // includes their execution.
        glFinish();
    }
    Tcl_SetObjResult(interp, r);
    return TCL_OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Modelbench_Init(Tcl_Interp *interp) {
    if (!Tcl_InitStubs(interp, "8.6", 0)) return TCL_ERROR;
    Tcl_Eval(interp, "namespace eval modelbench {}");
    // Each name needs its own branch in Cmd; one without a branch would just return the empty
    // list.
    static const char *names[] = {"weld", "normals", "load", "smooth", "plaindraw", "calllist", "cullall", "finish"};
    for (const char *name : names) {
        char full[64];
        std::snprintf(full, sizeof full, "modelbench::%s", name);
        // The name itself becomes the client data. It is a string literal, so the pointer stays
        // valid as long as the command can be called, whereas full is only a scratch buffer.
        Tcl_CreateObjCommand(interp, full, Cmd, const_cast<char *>(name), nullptr);
    }
    return TCL_OK;
}
