/* Baselines for the demo package's benchmark: the heightmap as a plain C loop over the photo's
 * pixel block, and a replay from C of the OpenGL calls that one logo draw makes. */
#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tcl.h>
#include <tk.h>

/* Registers Tcl commands that give C baselines: two turn a Tk photo's pixels into vertex and
   texture-coordinate arrays, and the others load a list of OpenGL calls, issue it, and reset the
   view. Both heightmap commands parse their arguments through one helper, which turns the textual
   handles into raw pointers before any pixel is read. The loader turns the Tcl list into an array
   held in file-level state, and the replay walks that array without touching Tcl values, so the
   list has to be loaded first. The OpenGL commands act on whatever context is current. */
static int handleAddress(Tcl_Interp *interp, Tcl_Obj *obj, void **out) {
    const char *h = Tcl_GetString(obj);
    /* A handle is an underscore followed by two hex digits per pointer byte, so with 8-byte
       pointers at least 17 characters are needed. Text after the digits is ignored, which leaves
       room for a type suffix. */
    if (strlen(h) < 1 + 2 * sizeof(void *) || h[0] != '_') {
        Tcl_SetResult(interp, "not a handle", TCL_STATIC);
        return TCL_ERROR;
    }
    unsigned char bytes[sizeof(void *)];
    for (size_t i = 0; i < sizeof bytes; ++i) {
        unsigned v;
        char pair[3] = {h[1 + 2 * i], h[2 + 2 * i], 0};
        if (sscanf(pair, "%2x", &v) != 1) return TCL_ERROR;
        bytes[i] = (unsigned char)v;
    }
    /* The digits are in memory order, the first pair being the byte at the lowest address, so
       copying them back needs no knowledge of the byte order. */
    memcpy(out, bytes, sizeof *out);
    return TCL_OK;
}

/* The arguments of both heightmap baselines: photo vtx tex heightScale resolution. */
typedef struct {
    Tk_PhotoImageBlock b;
    float *vtx, *tex, hs, r;
    int s, w, h;  /* the cell step, the photo's width and height */
    float hw, hh; /* half the width and height, in whole pixels */
} HeightmapArgs;

/* Every check comes before the first write to *a, so after TCL_ERROR the struct is untouched. */
static int heightmapArgs(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], HeightmapArgs *a) {
    if (objc != 6) {
        Tcl_WrongNumArgs(interp, 1, objv, "photo vtx tex heightScale resolution");
        return TCL_ERROR;
    }
    void *vp, *tp;
    double hsd, rd;
    if (handleAddress(interp, objv[2], &vp) != TCL_OK || handleAddress(interp, objv[3], &tp) != TCL_OK ||
        Tcl_GetDoubleFromObj(interp, objv[4], &hsd) != TCL_OK || Tcl_GetDoubleFromObj(interp, objv[5], &rd) != TCL_OK)
        return TCL_ERROR;
    Tk_PhotoHandle photo = Tk_FindPhoto(interp, Tcl_GetString(objv[1]));
    if (!photo) return TCL_ERROR;
    /* This fills in a description only: pixelPtr refers to the photo's own storage, so the block
       is for use within the same command. */
    Tk_PhotoGetImage(photo, &a->b);
    a->vtx = vp;
    a->tex = tp;
    a->hs = (float)hsd;
    a->r = (float)rd;
    /* The loops advance by this truncated step, while corners are offset by the float r. With a
       resolution of 4 both are 4 and neighbouring cells meet. */
    a->s = (int)a->r;
    a->w = a->b.width;
    a->h = a->b.height;
    /* The division is done on integers, so a width of 5 gives 2.0, not 2.5. */
    a->hw = (float)(a->w / 2);
    a->hh = (float)(a->h / 2);
    return TCL_OK;
}

/* benchHeightmap photo vtx tex heightScale resolution: each of the six vertices of a cell
 * computed on its own, the way the rule reads. */
static int heightmapCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    HeightmapArgs a;
    if (heightmapArgs(interp, objc, objv, &a) != TCL_OK) return TCL_ERROR;
    Tk_PhotoImageBlock b = a.b;
    float hs = a.hs, r = a.r, hw = a.hw, hh = a.hh;
    int s = a.s, w = a.w, h = a.h;
    /* Corner offsets in units of r for the triangles (0,0) (1,0) (1,1) and (0,0) (0,1) (1,1). */
    static const float dx[6] = {0, 1, 1, 0, 0, 1}, dz[6] = {0, 0, 1, 0, 1, 1};
    float *vtx = a.vtx, *tex = a.tex;
    for (int z = 0; z < h; z += s) {
        for (int x = 0; x < w; x += s) {
            for (int v = 0; v < 6; v++) {
                float px = (float)x + dx[v] * r, pz = (float)z + dz[v] * r;
                /* Only the sample wraps at the far edge. With w = 64, x = 60 and r = 4, px is 64
                   and reads column 0, yet the position and the texture coordinate still use 64,
                   giving u = 1. */
                const unsigned char *p = b.pixelPtr + ((int)pz % h) * b.pitch + ((int)px % w) * b.pixelSize;
                /* offset says where red, green and blue lie within a pixel. The additions are
                   grouped as in LUM below, so that both commands round alike. */
                float l = (0.299f * p[b.offset[0]] + 0.587f * p[b.offset[1]]) + 0.114f * p[b.offset[2]];
                *vtx++ = px - hw;
                *vtx++ = hs * l;
                *vtx++ = pz - hh;
                *tex++ = px / (float)w;
                *tex++ = pz / (float)h;
            }
        }
    }
    return TCL_OK;
}

/* benchHeightmapCorners: the same output with the four corner samples of a cell taken once and
 * the six vertices written from them, the loop a careful C writer makes. */
static int heightmapCornersCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    HeightmapArgs a;
    if (heightmapArgs(interp, objc, objv, &a) != TCL_OK) return TCL_ERROR;
    Tk_PhotoImageBlock b = a.b;
    float hs = a.hs, r = a.r, hw = a.hw, hh = a.hh;
    int s = a.s, w = a.w, h = a.h;
    float *vtx = a.vtx, *tex = a.tex;
#define LUM(p) ((0.299f * (p)[b.offset[0]] + 0.587f * (p)[b.offset[1]]) + 0.114f * (p)[b.offset[2]])
    for (int z = 0; z < h; z += s) {
        float z0 = (float)z, z1 = (float)z + r;
        /* The far row wraps like the far column: with h = 64, z = 60 and r = 4, r1 is row 0. */
        const unsigned char *r0 = b.pixelPtr + ((int)z0 % h) * b.pitch, *r1 = b.pixelPtr + ((int)z1 % h) * b.pitch;
        for (int x = 0; x < w; x += s) {
            float x0 = (float)x, x1 = (float)x + r;
            int c0 = ((int)x0 % w) * b.pixelSize, c1 = ((int)x1 % w) * b.pixelSize;
            /* The first digit stands for x and the second for z, so h10 is the sample at x1, z0. */
            float h00 = hs * LUM(r0 + c0), h10 = hs * LUM(r0 + c1), h11 = hs * LUM(r1 + c1), h01 = hs * LUM(r1 + c0);
            /* The vertex order has to stay that of dx and dz in benchHeightmap, or the two outputs
               no longer match. */
            float v[18] = {x0 - hw, h00, z0 - hh, x1 - hw, h10, z0 - hh, x1 - hw, h11, z1 - hh,
                           x0 - hw, h00, z0 - hh, x0 - hw, h01, z1 - hh, x1 - hw, h11, z1 - hh};
            float u0 = x0 / (float)w, u1 = x1 / (float)w, t0 = z0 / (float)h, t1 = z1 / (float)h;
            float t[12] = {u0, t0, u1, t0, u1, t1, u0, t0, u0, t1, u1, t1};
            /* Each cell writes 18 and 12 floats, and the caller's blocks must have room for them:
               a 64 by 64 photo at step 4 has 256 cells, so 4608 and 3072 floats. */
            memcpy(vtx, v, sizeof v);
            memcpy(tex, t, sizeof t);
            vtx += 18;
            tex += 12;
        }
    }
#undef LUM
    return TCL_OK;
}

/* The order must match names and nenums in loadCallsCmd, since the index found in names is stored
   as the op. */
enum Op { MATERIALFV, MATERIALF, ENABLE, TRANSLATE, PUSH, POP, ROTATE, BEGIN, END, NORMALV, NORMAL, VERTEXV, VERTEX };
typedef struct {
    int op;
    GLenum e[2];
    GLfloat f[4];
} Call;

/* Owned here: each load frees the previous array and starts a new one. */
static Call *calls;
static int ncalls;

/* benchLoadCalls list: the calls as the recording layer lists them, {name args...}. */
static int loadCallsCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    static const char *names[] = {
        "glMaterialfv", "glMaterialf", "glEnable",    "glTranslatef", "glPushMatrix", "glPopMatrix", "glRotatef",
        "glBegin",      "glEnd",       "glNormal3fv", "glNormal3f",   "glVertex3fv",  "glVertex3f",  NULL};
    /* How many leading arguments of each call are enums; the rest are floats. */
    static const int nenums[] = {2, 2, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    Tcl_Obj **items;
    int n;
    if (objc != 2 || Tcl_ListObjGetElements(interp, objv[1], &n, &items) != TCL_OK) return TCL_ERROR;
    free(calls);
    /* The extra element keeps the size above zero for an empty list, and the zeroing makes
       arguments that were not given read as 0. */
    calls = calloc((size_t)n + 1, sizeof(Call));
    ncalls = 0;
    for (int i = 0; i < n; i++) {
        Tcl_Obj **a;
        int na, op;
        if (Tcl_ListObjGetElements(interp, items[i], &na, &a) != TCL_OK ||
            Tcl_GetIndexFromObj(interp, a[0], names, "call", TCL_EXACT, &op) != TCL_OK)
            return TCL_ERROR;
        Call *c = &calls[ncalls++];
        c->op = op;
        for (int k = 1; k < na && k <= 6; k++) {
            double d;
            if (Tcl_GetDoubleFromObj(interp, a[k], &d) != TCL_OK) return TCL_ERROR;
            /* For glMaterialfv with six arguments, k = 1 and 2 go to e[0] and e[1], and k = 3 to 6
               go to f[0] to f[3]. */
            if (k <= nenums[op])
                c->e[k - 1] = (GLenum)d;
            else if (k - 1 - nenums[op] < 4)
                c->f[k - 1 - nenums[op]] = (GLfloat)d;
        }
    }
    Tcl_SetObjResult(interp, Tcl_NewIntObj(ncalls));
    return TCL_OK;
}

/* benchReplay: issues the loaded calls once. */
static int replayCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    (void)interp;
    (void)objc;
    (void)objv;
    /* Before the first load ncalls is 0, so nothing is issued. */
    for (const Call *c = calls, *end = calls + ncalls; c < end; c++) {
        switch (c->op) {
            case MATERIALFV: glMaterialfv(c->e[0], c->e[1], c->f); break;
            case MATERIALF: glMaterialf(c->e[0], c->e[1], c->f[0]); break;
            case ENABLE: glEnable(c->e[0]); break;
            case TRANSLATE: glTranslatef(c->f[0], c->f[1], c->f[2]); break;
            case PUSH: glPushMatrix(); break;
            case POP: glPopMatrix(); break;
            case ROTATE: glRotatef(c->f[0], c->f[1], c->f[2], c->f[3]); break;
            case BEGIN: glBegin(c->e[0]); break;
            case END: glEnd(); break;
            case NORMALV: glNormal3fv(c->f); break;
            case NORMAL: glNormal3f(c->f[0], c->f[1], c->f[2]); break;
            case VERTEXV: glVertex3fv(c->f); break;
            case VERTEX: glVertex3f(c->f[0], c->f[1], c->f[2]); break;
        }
    }
    return TCL_OK;
}

/* benchResetView: identity modelview, the logo's view, and a finished pipeline. */
static int resetViewCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    (void)interp;
    (void)objc;
    (void)objv;
    /* Waits for earlier drawing to complete, so its cost does not run into what is timed next. */
    glFinish();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-25, 25, -5, 20, -10, 10);
    /* The modelview matrix stays selected, so the translations, rotations and pushes of a replay
       act on it. */
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    return TCL_OK;
}

__attribute__((visibility("default"))) int Kavlobenchdemo_Init(Tcl_Interp *interp) {
    /* Tcl comes first because Tk_InitStubs itself goes through Tcl. */
    if (!Tcl_InitStubs(interp, "8.1", 0) || !Tk_InitStubs(interp, "8.4", 0)) return TCL_ERROR;
    Tcl_CreateObjCommand(interp, "benchHeightmap", heightmapCmd, NULL, NULL);
    Tcl_CreateObjCommand(interp, "benchHeightmapCorners", heightmapCornersCmd, NULL, NULL);
    Tcl_CreateObjCommand(interp, "benchLoadCalls", loadCallsCmd, NULL, NULL);
    Tcl_CreateObjCommand(interp, "benchReplay", replayCmd, NULL, NULL);
    Tcl_CreateObjCommand(interp, "benchResetView", resetViewCmd, NULL, NULL);
    return TCL_OK;
}
