/* Test-only extension "glcapture": lets a suite see what OpenGL was really asked to draw.
 *
 * With a context current (inside a widget's display script, or after "$w makecurrent"):
 *   glcapture::feedback ?-type T? ?-size N? script
 *       runs the script in feedback mode and returns what the pipeline produced: a list of
 *       primitives {kind vertex ...}, kind one of point, line, linereset, polygon, bitmap,
 *       drawpixel, copypixel, passthrough; each vertex a list of floats whose layout follows
 *       T: 2d (x y), 3d (x y z), 3dcolor (x y z r g b a), 3dcolortexture (x y z r g b a s t r q,
 *       the default) or 4dcolortexture (x y z w r g b a s t r q). A passthrough carries its
 *       token value instead of a vertex. Coordinates are window coordinates.
 *   glcapture::get name        a piece of state as a list of numbers (see kStates)
 *   glcapture::material face pname   glGetMaterialfv (face front or back)
 *   glcapture::enable cap / disable cap / isenabled cap   (see kCaps)
 *   glcapture::identity        identity modelview, projection and texture matrices
 *   glcapture::ortho l r b t n f / glcapture::viewport x y w h / glcapture::matrixmode m
 *   glcapture::clear ?r g b a? clears colour and depth
 *   glcapture::readpixels x y w h   RGBA bytes as a list, rows bottom to top
 *   glcapture::islist n / glcapture::finish / glcapture::error (the GL error names, drained)
 *
 * Recording: when this library is preloaded into the process (LD_PRELOAD), the immediate-mode
 * entry points below are interposed for every library that calls them, logged while recording
 * is on, and passed on to the real OpenGL:
 *   glcapture::interposed      1 when the process resolves these entry points to this layer
 *                              (preloaded; loading it is not enough for libraries that were
 *                              bound to OpenGL before it, so suites preload it)
 *   glcapture::record script   runs the script, returns the calls made, each {name args...}
 */
#define _GNU_SOURCE
#include <GL/gl.h>
#include <dlfcn.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <tcl.h>

/* ---- recording layer ---- */

static int recording;
/* Holds one reference of its own while glcapture::record runs its script and is NULL the rest of
   the time. RecordCmd creates and releases it; logCall appends to it. */
static Tcl_Obj *recordLog;

/* Finds the OpenGL function that a wrapper below hides. RTLD_NEXT searches the libraries after
   this one in the lookup order, so it skips the wrapper of the same name, which would otherwise
   call itself without end. If no later library in that order defines it, an OpenGL library is
   opened by name. */
static void *realEntry(const char *name) {
    void *sym = dlsym(RTLD_NEXT, name);
    if (!sym) {
        /* The handle is kept for the life of the process, so later lookups reuse it. It stays NULL
           when neither library opens; the result is then NULL and FORWARD drops the call. */
        static void *lib;
        if (!lib) lib = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) lib = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (lib) sym = dlsym(lib, name);
    }
    return sym;
}

/* Appends {name values...}; 'i' takes an int argument, 'f' a double (floats are promoted). */
static void logCall(const char *name, int n, const double *v, const char *kinds) {
    /* Outside a recording the wrappers only forward, so drawing costs this one test. The values in
       v are ignored then, and also when n is 0, which is why glEnd and its like may pass NULL. */
    if (!recording || !recordLog) return;
    Tcl_Obj *entry = Tcl_NewListObj(0, NULL);
    Tcl_ListObjAppendElement(NULL, entry, Tcl_NewStringObj(name, -1));
    for (int i = 0; i < n; i++) {
        /* The values travel as doubles, which hold every 32-bit GLenum and GLuint exactly, so the
           cast back to an integer loses nothing. The kinds string needs at least n characters and
           may have more, as glMaterialfv's does. */
        Tcl_Obj *o = kinds[i] == 'i' ? Tcl_NewWideIntObj((Tcl_WideInt)v[i]) : Tcl_NewDoubleObj(v[i]);
        Tcl_ListObjAppendElement(NULL, entry, o);
    }
    Tcl_ListObjAppendElement(NULL, recordLog, entry);
}

#define EXPORT __attribute__((visibility("default")))
/* Each expansion has its own static pointer, so a wrapper looks its function up on the first call
   and reuses the address; a failed lookup is tried again on the next call. The proto and args
   arguments bring their own parentheses. It expands to several statements, one of them a
   declaration, so it belongs at the end of a function body and not under an if without braces. */
#define FORWARD(name, proto, args)                     \
    static void(*real) proto;                          \
    if (!real) real = (void(*) proto)realEntry(#name); \
    if (real) real args

/* This wrapper sets the pattern for those below: copy the arguments into doubles, log them, then
   forward the untouched originals. Logging comes first, so the log follows the order in which the
   calls were made. For example, glBegin(GL_TRIANGLES) adds {glBegin 4}. */
EXPORT void glBegin(GLenum mode) {
    double v[] = {mode};
    logCall("glBegin", 1, v, "i");
    FORWARD(glBegin, (GLenum), (mode));
}
EXPORT void glEnd(void) {
    logCall("glEnd", 0, NULL, "");
    FORWARD(glEnd, (void), ());
}
EXPORT void glVertex2f(GLfloat x, GLfloat y) {
    double v[] = {x, y};
    logCall("glVertex2f", 2, v, "ff");
    FORWARD(glVertex2f, (GLfloat, GLfloat), (x, y));
}
EXPORT void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    double v[] = {x, y, z};
    logCall("glVertex3f", 3, v, "fff");
    FORWARD(glVertex3f, (GLfloat, GLfloat, GLfloat), (x, y, z));
}
/* The vector forms log the values behind the pointer and not the pointer itself, so the entry
   stays right when the caller reuses its array for the next vertex. They keep their own names in
   the log: a suite that expects glVertex3f won't find a glVertex3fv call under it. */
EXPORT void glVertex3fv(const GLfloat *p) {
    double v[] = {p[0], p[1], p[2]};
    logCall("glVertex3fv", 3, v, "fff");
    FORWARD(glVertex3fv, (const GLfloat *), (p));
}
EXPORT void glNormal3f(GLfloat x, GLfloat y, GLfloat z) {
    double v[] = {x, y, z};
    logCall("glNormal3f", 3, v, "fff");
    FORWARD(glNormal3f, (GLfloat, GLfloat, GLfloat), (x, y, z));
}
EXPORT void glNormal3fv(const GLfloat *p) {
    double v[] = {p[0], p[1], p[2]};
    logCall("glNormal3fv", 3, v, "fff");
    FORWARD(glNormal3fv, (const GLfloat *), (p));
}
EXPORT void glTexCoord2f(GLfloat s, GLfloat t) {
    double v[] = {s, t};
    logCall("glTexCoord2f", 2, v, "ff");
    FORWARD(glTexCoord2f, (GLfloat, GLfloat), (s, t));
}
EXPORT void glTexCoord2fv(const GLfloat *p) {
    double v[] = {p[0], p[1]};
    logCall("glTexCoord2fv", 2, v, "ff");
    FORWARD(glTexCoord2fv, (const GLfloat *), (p));
}
EXPORT void glColor3f(GLfloat r, GLfloat g, GLfloat b) {
    double v[] = {r, g, b};
    logCall("glColor3f", 3, v, "fff");
    FORWARD(glColor3f, (GLfloat, GLfloat, GLfloat), (r, g, b));
}
EXPORT void glColor3fv(const GLfloat *p) {
    double v[] = {p[0], p[1], p[2]};
    logCall("glColor3fv", 3, v, "fff");
    FORWARD(glColor3fv, (const GLfloat *), (p));
}
EXPORT void glColor4fv(const GLfloat *p) {
    double v[] = {p[0], p[1], p[2], p[3]};
    logCall("glColor4fv", 4, v, "ffff");
    FORWARD(glColor4fv, (const GLfloat *), (p));
}
EXPORT void glMaterialfv(GLenum face, GLenum pname, const GLfloat *p) {
    /* Shininess is one value; the colours are four. */
    int n = pname == GL_SHININESS ? 1 : 4;
    /* Two enums and at most four parameters. For shininess only p[0] is read, since the caller may
       have passed the address of a single float; the entry then has three values after the name
       instead of six. */
    double v[6] = {face, pname, p[0], 0, 0, 0};
    for (int i = 1; i < n; i++) v[2 + i] = p[i];
    logCall("glMaterialfv", 2 + n, v, "iiffff");
    FORWARD(glMaterialfv, (GLenum, GLenum, const GLfloat *), (face, pname, p));
}
EXPORT void glMaterialf(GLenum face, GLenum pname, GLfloat x) {
    double v[] = {face, pname, x};
    logCall("glMaterialf", 3, v, "iif");
    FORWARD(glMaterialf, (GLenum, GLenum, GLfloat), (face, pname, x));
}
EXPORT void glShadeModel(GLenum mode) {
    double v[] = {mode};
    logCall("glShadeModel", 1, v, "i");
    FORWARD(glShadeModel, (GLenum), (mode));
}
EXPORT void glEnable(GLenum cap) {
    double v[] = {cap};
    logCall("glEnable", 1, v, "i");
    FORWARD(glEnable, (GLenum), (cap));
}
EXPORT void glDisable(GLenum cap) {
    double v[] = {cap};
    logCall("glDisable", 1, v, "i");
    FORWARD(glDisable, (GLenum), (cap));
}
/* Calls made between glNewList and glEndList pass through the same wrappers, so they appear in the
   log at the point where the list is compiled. */
EXPORT void glNewList(GLuint list, GLenum mode) {
    double v[] = {list, mode};
    logCall("glNewList", 2, v, "ii");
    FORWARD(glNewList, (GLuint, GLenum), (list, mode));
}
EXPORT void glEndList(void) {
    logCall("glEndList", 0, NULL, "");
    FORWARD(glEndList, (void), ());
}
/* Logs just the list number. To see what the list draws, look at the calls logged while it was
   compiled, or run it under glcapture::feedback. */
EXPORT void glCallList(GLuint list) {
    double v[] = {list};
    logCall("glCallList", 1, v, "i");
    FORWARD(glCallList, (GLuint), (list));
}
EXPORT void glPushMatrix(void) {
    logCall("glPushMatrix", 0, NULL, "");
    FORWARD(glPushMatrix, (void), ());
}
EXPORT void glPopMatrix(void) {
    logCall("glPopMatrix", 0, NULL, "");
    FORWARD(glPopMatrix, (void), ());
}
EXPORT void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    double v[] = {x, y, z};
    logCall("glTranslatef", 3, v, "fff");
    FORWARD(glTranslatef, (GLfloat, GLfloat, GLfloat), (x, y, z));
}
/* The angle, in degrees, comes first in the log entry, ahead of the axis, as in the call. */
EXPORT void glRotatef(GLfloat a, GLfloat x, GLfloat y, GLfloat z) {
    double v[] = {a, x, y, z};
    logCall("glRotatef", 4, v, "ffff");
    FORWARD(glRotatef, (GLfloat, GLfloat, GLfloat, GLfloat), (a, x, y, z));
}
EXPORT void glScalef(GLfloat x, GLfloat y, GLfloat z) {
    double v[] = {x, y, z};
    logCall("glScalef", 3, v, "fff");
    FORWARD(glScalef, (GLfloat, GLfloat, GLfloat), (x, y, z));
}

/* ---- name tables ---- */

typedef struct {
    /* Must stay the first field: Tcl_GetIndexFromObjStruct reads a string pointer at the start of
       each entry and steps by the size of the struct. */
    const char *name;
    GLenum value;
} Name;

/* The NULL name ends the table for Tcl's search. Tables given to Tcl_GetIndexFromObjStruct must be
   static, because Tcl caches the table's address and the index found in the argument object. */
static const Name kCaps[] = {
    {"lighting", GL_LIGHTING},
    {"light0", GL_LIGHT0},
    {"light1", GL_LIGHT1},
    {"texture2d", GL_TEXTURE_2D},
    {"depthtest", GL_DEPTH_TEST},
    {"normalize", GL_NORMALIZE},
    {"colormaterial", GL_COLOR_MATERIAL},
    {"cullface", GL_CULL_FACE},
    {"blend", GL_BLEND},
    {"texgens", GL_TEXTURE_GEN_S},
    {"texgent", GL_TEXTURE_GEN_T},
    {NULL, 0},
};

/* Describes one glcapture::get query: the word, the GL state it reads, how many numbers GL returns
   for it, and whether they are fetched as integers or floats. The name comes first for the same
   reason as in Name. */
typedef struct {
    const char *name;
    GLenum pname;
    /* At most 16, the size of the buffers in GetCmd. It must match what GL writes for pname, since
       GL isn't told the buffer's length. */
    int count;
    int isInt;
} State;

/* Matrices come back in GL's column-major order, so the translation of a modelview matrix is at
   indices 12, 13 and 14 of the list. Enum-valued states such as matrixmode and frontface are
   returned as plain numbers, not names. */
static const State kStates[] = {
    {"modelview", GL_MODELVIEW_MATRIX, 16, 0},
    {"projection", GL_PROJECTION_MATRIX, 16, 0},
    {"texture", GL_TEXTURE_MATRIX, 16, 0},
    {"normal", GL_CURRENT_NORMAL, 3, 0},
    {"color", GL_CURRENT_COLOR, 4, 0},
    {"texcoord", GL_CURRENT_TEXTURE_COORDS, 4, 0},
    {"viewport", GL_VIEWPORT, 4, 1},
    {"matrixmode", GL_MATRIX_MODE, 1, 1},
    {"shademodel", GL_SHADE_MODEL, 1, 1},
    {"modelviewdepth", GL_MODELVIEW_STACK_DEPTH, 1, 1},
    {"listindex", GL_LIST_INDEX, 1, 1},
    {"texturebinding", GL_TEXTURE_BINDING_2D, 1, 1},
    {"frontface", GL_FRONT_FACE, 1, 1},
    {"colormaterialface", GL_COLOR_MATERIAL_FACE, 1, 1},
    {"colormaterialparameter", GL_COLOR_MATERIAL_PARAMETER, 1, 1},
    {NULL, 0, 0, 0},
};

/* Shininess has one value and the others four. MaterialCmd relies on that split to size its
   result, so a parameter of another length needs a change there too. */
static const Name kMaterial[] = {
    {"ambient", GL_AMBIENT},   {"diffuse", GL_DIFFUSE},     {"specular", GL_SPECULAR},
    {"emission", GL_EMISSION}, {"shininess", GL_SHININESS}, {NULL, 0},
};

/* Turns a word into its GL constant. With flags 0 Tcl also accepts an unambiguous abbreviation:
   among the capabilities "b" means blend, while "light" fails because it begins three names. On
   failure the interpreter holds a message built from what and the valid words, and *out is left
   alone. */
static int lookupName(Tcl_Interp *interp, Tcl_Obj *obj, const Name *table, const char *what, GLenum *out) {
    int i;
    if (Tcl_GetIndexFromObjStruct(interp, obj, table, sizeof(Name), what, 0, &i) != TCL_OK) return TCL_ERROR;
    *out = table[i].value;
    return TCL_OK;
}

/* Checks for an exact word count, not just for none. The command's own name is counted in want, so
   1 means no arguments and 3 means two. */
static int noArgs(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], int want, const char *usage) {
    if (objc != want) {
        Tcl_WrongNumArgs(interp, 1, objv, usage);
        return TCL_ERROR;
    }
    return TCL_OK;
}

/* Reads n doubles starting at objv[0], so callers pass objv + 1 to skip the command name. It stops
   at the first word that isn't a number, with Tcl's message in the interpreter and the earlier
   entries of out already filled. */
static int getFloats(Tcl_Interp *interp, Tcl_Obj *const objv[], int n, double *out) {
    for (int i = 0; i < n; i++)
        if (Tcl_GetDoubleFromObj(interp, objv[i], &out[i]) != TCL_OK) return TCL_ERROR;
    return TCL_OK;
}

/* The list returned has no references yet: the caller must give it to a result or another list, or
   release it. */
static Tcl_Obj *floatList(const GLfloat *v, int n) {
    Tcl_Obj *list = Tcl_NewListObj(0, NULL);
    for (int i = 0; i < n; i++) Tcl_ListObjAppendElement(NULL, list, Tcl_NewDoubleObj(v[i]));
    return list;
}

/* ---- commands ---- */

static int FeedbackCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    static const Name types[] = {
        {"2d", GL_2D},
        {"3d", GL_3D},
        {"3dcolor", GL_3D_COLOR},
        {"3dcolortexture", GL_3D_COLOR_TEXTURE},
        {"4dcolortexture", GL_4D_COLOR_TEXTURE},
        {NULL, 0},
    };
    /* Floats per vertex, in the same order as types, so one index serves both tables. For
       3dcolortexture that is 3 coordinates + 4 colour + 4 texture = 11. The counts hold for an
       RGBA context. */
    static const int sizes[] = {2, 3, 7, 11, 12};
    GLenum type = GL_3D_COLOR_TEXTURE;
    /* The size counts floats, not bytes or vertices: 1 << 20 is 1048576 floats, or 4 MiB.
       perVertex starts at 11 to match the default type, and the two must change together. */
    int size = 1 << 20, perVertex = 11, i = 1;
    /* Options are taken in pairs while at least two words remain, so a lone last word is left as
       the script. With "-type 2d script" objc is 4 and i goes from 1 to 3, the script's index. An
       unknown option stops the loop, and the check after it reports the usage. */
    for (; i + 1 < objc; i += 2) {
        const char *opt = Tcl_GetString(objv[i]);
        if (strcmp(opt, "-type") == 0) {
            int k;
            if (Tcl_GetIndexFromObjStruct(interp, objv[i + 1], types, sizeof(Name), "type", 0, &k) != TCL_OK)
                return TCL_ERROR;
            type = types[k].value;
            perVertex = sizes[k];
        } else if (strcmp(opt, "-size") == 0) {
            if (Tcl_GetIntFromObj(interp, objv[i + 1], &size) != TCL_OK) return TCL_ERROR;
            if (size < 1) {
                Tcl_SetResult(interp, "feedback size must be positive", TCL_STATIC);
                return TCL_ERROR;
            }
        } else {
            break;
        }
    }
    if (i != objc - 1) {
        Tcl_WrongNumArgs(interp, 1, objv, "?-type type? ?-size n? script");
        return TCL_ERROR;
    }
    GLfloat *buf = (GLfloat *)malloc(sizeof(GLfloat) * (size_t)size);
    if (!buf) {
        Tcl_SetResult(interp, "cannot allocate the feedback buffer", TCL_STATIC);
        return TCL_ERROR;
    }
    /* GL requires the buffer to be set before feedback mode is entered, and it keeps the pointer,
       so buf must live until the mode is left. While in this mode primitives go to the buffer and
       not to the framebuffer. */
    glFeedbackBuffer(size, type, buf);
    glRenderMode(GL_FEEDBACK);
    int code = Tcl_EvalObjEx(interp, objv[objc - 1], 0);
    /* Leaves feedback mode before the script's outcome is looked at, so GL has stopped using buf
       on the error path as well, where it is freed at once. The return value is the number of
       floats written, or negative if they didn't fit. */
    GLint n = glRenderMode(GL_RENDER);
    /* Any code other than TCL_OK, including break and return, is passed on with the script's own
       result, and what was captured is dropped. */
    if (code != TCL_OK) {
        free(buf);
        return code;
    }
    if (n < 0) {
        free(buf);
        Tcl_SetResult(interp, "feedback buffer overflow", TCL_STATIC);
        return TCL_ERROR;
    }
    Tcl_Obj *result = Tcl_NewListObj(0, NULL);
    GLint k = 0;
    /* The buffer is a run of records, each a token followed by its data, with k at the next unread
       float. A triangle in the default layout takes 35 floats: the polygon token, the count 3, and
       3 * 11 values. */
    while (k < n) {
        /* Tokens are stored as floats like everything else; they are small integers, so the
           conversion back is exact. */
        GLenum token = (GLenum)buf[k++];
        const char *kind;
        int vertices;
        switch (token) {
            case GL_POINT_TOKEN:
                kind = "point";
                vertices = 1;
                break;
            case GL_LINE_TOKEN:
                kind = "line";
                vertices = 2;
                break;
            case GL_LINE_RESET_TOKEN:
                kind = "linereset";
                vertices = 2;
                break;
            case GL_BITMAP_TOKEN:
                kind = "bitmap";
                vertices = 1;
                break;
            case GL_DRAW_PIXEL_TOKEN:
                kind = "drawpixel";
                vertices = 1;
                break;
            case GL_COPY_PIXEL_TOKEN:
                kind = "copypixel";
                vertices = 1;
                break;
            case GL_POLYGON_TOKEN:
                kind = "polygon";
                /* Polygon is the one kind whose vertex count is in the buffer; the others have a
                   fixed number. If the data ended at the token, the count is taken as 0. */
                vertices = k < n ? (int)buf[k++] : 0;
                break;
            case GL_PASS_THROUGH_TOKEN:
                kind = "passthrough";
                /* Marks a record that carries one bare value instead of vertices; the branch below
                   tests for a negative count. */
                vertices = -1;
                break;
            default:
                free(buf);
                /* The list has no other owner yet, so this frees it and the primitives gathered so
                   far. Without a known token the length of the record is unknown too, so the walk
                   can't go on. */
                Tcl_DecrRefCount(result);
                Tcl_SetObjResult(interp, Tcl_ObjPrintf("unknown feedback token %g", (double)token));
                return TCL_ERROR;
        }
        Tcl_Obj *prim = Tcl_NewListObj(0, NULL);
        Tcl_ListObjAppendElement(NULL, prim, Tcl_NewStringObj(kind, -1));
        if (vertices < 0) {
            if (k < n) Tcl_ListObjAppendElement(NULL, prim, Tcl_NewDoubleObj(buf[k++]));
        } else {
            /* Takes only whole vertices that lie within the n floats GL reported, so a record cut
               short yields fewer vertices and not stale memory. */
            for (int v = 0; v < vertices && k + perVertex <= n; v++, k += perVertex)
                Tcl_ListObjAppendElement(NULL, prim, floatList(buf + k, perVertex));
        }
        Tcl_ListObjAppendElement(NULL, result, prim);
    }
    free(buf);
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

static int GetCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    int i;
    if (noArgs(interp, objc, objv, 2, "name") != TCL_OK) return TCL_ERROR;
    if (Tcl_GetIndexFromObjStruct(interp, objv[1], kStates, sizeof(State), "state", 0, &i) != TCL_OK) return TCL_ERROR;
    /* The table entry decides everything from here on: "viewport" fetches 4 integers and
       "modelview" 16 floats. */
    const State *s = &kStates[i];
    Tcl_Obj *list = Tcl_NewListObj(0, NULL);
    if (s->isInt) {
        GLint v[16];
        glGetIntegerv(s->pname, v);
        for (int k = 0; k < s->count; k++) Tcl_ListObjAppendElement(NULL, list, Tcl_NewIntObj(v[k]));
    } else {
        GLfloat v[16];
        glGetFloatv(s->pname, v);
        /* floatList builds its own list, so the empty one made above is released first. */
        Tcl_DecrRefCount(list);
        list = floatList(v, s->count);
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

static int MaterialCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    static const Name faces[] = {{"front", GL_FRONT}, {"back", GL_BACK}, {NULL, 0}};
    GLenum face, pname;
    if (noArgs(interp, objc, objv, 3, "face pname") != TCL_OK) return TCL_ERROR;
    if (lookupName(interp, objv[1], faces, "face", &face) != TCL_OK) return TCL_ERROR;
    if (lookupName(interp, objv[2], kMaterial, "parameter", &pname) != TCL_OK) return TCL_ERROR;
    /* GL fills one entry for shininess and four for the colours, and the length of the list below
       follows the same rule. */
    GLfloat v[4] = {0, 0, 0, 0};
    glGetMaterialfv(face, pname, v);
    Tcl_SetObjResult(interp, floatList(v, pname == GL_SHININESS ? 1 : 4));
    return TCL_OK;
}

/* enable, disable and isenabled share the capability table; the client data says which. */
static int CapCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    GLenum cap;
    if (noArgs(interp, objc, objv, 2, "cap") != TCL_OK) return TCL_ERROR;
    if (lookupName(interp, objv[1], kCaps, "capability", &cap) != TCL_OK) return TCL_ERROR;
    /* The client data is a small number stored in the pointer, set in the command table of
       Glcapture_Init: 0 enables, 1 disables and 2 queries. When this library is preloaded,
       glEnable and glDisable here go through the wrappers above, so a recorded script's log shows
       them too. */
    switch ((int)(intptr_t)cd) {
        case 0: glEnable(cap); break;
        case 1: glDisable(cap); break;
        default: Tcl_SetObjResult(interp, Tcl_NewIntObj(glIsEnabled(cap) == GL_TRUE)); break;
    }
    return TCL_OK;
}

static int IdentityCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    if (noArgs(interp, objc, objv, 1, "") != TCL_OK) return TCL_ERROR;
    /* Modelview comes last on purpose: the command leaves it as the current matrix mode, whatever
       the mode was before. OrthoCmd, by contrast, restores the caller's mode. */
    static const GLenum modes[] = {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW};
    for (int i = 0; i < 3; i++) {
        glMatrixMode(modes[i]);
        glLoadIdentity();
    }
    return TCL_OK;
}

static int MatrixModeCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    static const Name modes[] = {
        {"modelview", GL_MODELVIEW},
        {"projection", GL_PROJECTION},
        {"texture", GL_TEXTURE},
        {NULL, 0},
    };
    GLenum mode;
    if (noArgs(interp, objc, objv, 2, "mode") != TCL_OK) return TCL_ERROR;
    if (lookupName(interp, objv[1], modes, "mode", &mode) != TCL_OK) return TCL_ERROR;
    /* The mode stays in force for whatever the script does next; glcapture::get matrixmode reads
       it back as a number. */
    glMatrixMode(mode);
    return TCL_OK;
}

static int OrthoCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    double v[6];
    if (noArgs(interp, objc, objv, 7, "left right bottom top near far") != TCL_OK) return TCL_ERROR;
    if (getFloats(interp, objv + 1, 6, v) != TCL_OK) return TCL_ERROR;
    /* Remembers the caller's matrix mode, since the projection has to be selected to change it,
       and puts it back at the end. */
    GLint mode;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_PROJECTION);
    /* glOrtho multiplies the current matrix, so without this reset repeated calls would compound.
       With bounds 0 100 0 100 -1 1, x = 50 maps to 2 * 50 / 100 - 1 = 0, the centre. */
    glLoadIdentity();
    glOrtho(v[0], v[1], v[2], v[3], v[4], v[5]);
    glMatrixMode((GLenum)mode);
    return TCL_OK;
}

/* The integer counterpart of getFloats, with the same rules for the starting word and for failure. */
static int getInts(Tcl_Interp *interp, Tcl_Obj *const objv[], int n, int *out) {
    for (int i = 0; i < n; i++)
        if (Tcl_GetIntFromObj(interp, objv[i], &out[i]) != TCL_OK) return TCL_ERROR;
    return TCL_OK;
}

static int ViewportCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    int v[4];
    if (noArgs(interp, objc, objv, 5, "x y width height") != TCL_OK) return TCL_ERROR;
    if (getInts(interp, objv + 1, 4, v) != TCL_OK) return TCL_ERROR;
    /* A negative width or height isn't caught here: GL ignores the call and raises
       GL_INVALID_VALUE, which glcapture::error then lists. */
    glViewport(v[0], v[1], v[2], v[3]);
    return TCL_OK;
}

static int ClearCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    /* Without arguments the clear colour is black with zero alpha. */
    double c[4] = {0, 0, 0, 0};
    if (objc != 1 && objc != 5) {
        Tcl_WrongNumArgs(interp, 1, objv, "?r g b a?");
        return TCL_ERROR;
    }
    if (objc == 5 && getFloats(interp, objv + 1, 4, c) != TCL_OK) return TCL_ERROR;
    /* The colour is GL state and outlives this command, so a later glClear elsewhere uses it until
       it is set again. The depth buffer is cleared to whatever clear depth the context has. */
    glClearColor((GLfloat)c[0], (GLfloat)c[1], (GLfloat)c[2], (GLfloat)c[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return TCL_OK;
}

static int ReadPixelsCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    int v[4];
    if (noArgs(interp, objc, objv, 5, "x y width height") != TCL_OK) return TCL_ERROR;
    if (getInts(interp, objv + 1, 4, v) != TCL_OK) return TCL_ERROR;
    /* Keeps the allocation bounded: the largest request is 8192 * 8192 * 4 = 268435456 bytes. Zero
       is allowed and gives an empty list. */
    if (v[2] < 0 || v[3] < 0 || v[2] > 8192 || v[3] > 8192) {
        Tcl_SetResult(interp, "width and height must lie in 0..8192", TCL_STATIC);
        return TCL_ERROR;
    }
    size_t count = (size_t)v[2] * (size_t)v[3] * 4;
    /* malloc(0) may return NULL, which the check below would take for a failure, so an empty
       rectangle still asks for one byte. */
    unsigned char *px = (unsigned char *)malloc(count ? count : 1);
    if (!px) {
        Tcl_SetResult(interp, "cannot allocate the pixel buffer", TCL_STATIC);
        return TCL_ERROR;
    }
    /* Packs rows without padding, so they take exactly width * 4 bytes, as count assumes. With an
       alignment of 8, a row of 3 pixels would grow from 12 to 16 bytes and GL would write past the
       buffer. The setting stays in the context afterwards. */
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(v[0], v[1], v[2], v[3], GL_RGBA, GL_UNSIGNED_BYTE, px);
    Tcl_Obj *list = Tcl_NewListObj(0, NULL);
    /* Component c of the pixel at (x, y) within the rectangle is at index 4 * (y * width + x) + c.
       In a rectangle 10 wide, the red of pixel (2, 1) is at 48. */
    for (size_t i = 0; i < count; i++) Tcl_ListObjAppendElement(NULL, list, Tcl_NewIntObj(px[i]));
    free(px);
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

static int IsListCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    int n;
    if (noArgs(interp, objc, objv, 2, "list") != TCL_OK) return TCL_ERROR;
    if (Tcl_GetIntFromObj(interp, objv[1], &n) != TCL_OK) return TCL_ERROR;
    Tcl_SetObjResult(interp, Tcl_NewIntObj(glIsList((GLuint)n) == GL_TRUE));
    return TCL_OK;
}

static int FinishCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    if (noArgs(interp, objc, objv, 1, "") != TCL_OK) return TCL_ERROR;
    /* Blocks until GL has carried out all the commands issued so far. */
    glFinish();
    return TCL_OK;
}

static int ErrorCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    static const Name errors[] = {
        {"GL_INVALID_ENUM", GL_INVALID_ENUM},
        {"GL_INVALID_VALUE", GL_INVALID_VALUE},
        {"GL_INVALID_OPERATION", GL_INVALID_OPERATION},
        {"GL_STACK_OVERFLOW", GL_STACK_OVERFLOW},
        {"GL_STACK_UNDERFLOW", GL_STACK_UNDERFLOW},
        {"GL_OUT_OF_MEMORY", GL_OUT_OF_MEMORY},
        {NULL, 0},
    };
    if (noArgs(interp, objc, objv, 1, "") != TCL_OK) return TCL_ERROR;
    Tcl_Obj *list = Tcl_NewListObj(0, NULL);
    /* GL keeps at most one flag per kind, so the loop ends. */
    for (int guard = 0; guard < 16; guard++) {
        /* Each call returns one pending flag and clears it, so a second glcapture::error right
           after this one gives an empty list unless something new went wrong. */
        GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        const char *name = NULL;
        for (const Name *n = errors; n->name; n++)
            if (n->value == e) name = n->name;
        /* A code without a name in the table is listed as its number, so it isn't lost. */
        Tcl_ListObjAppendElement(NULL, list, name ? Tcl_NewStringObj(name, -1) : Tcl_NewIntObj((int)e));
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

static int InterposedCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    if (noArgs(interp, objc, objv, 1, "") != TCL_OK) return TCL_ERROR;
    /* One entry point stands for all of them: RTLD_DEFAULT gives the first definition in the
       process's global lookup order. */
    void *seen = dlsym(RTLD_DEFAULT, "glVertex3f");
    Tcl_SetObjResult(interp, Tcl_NewIntObj(seen == (void *)glVertex3f));
    return TCL_OK;
}

static int RecordCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    if (noArgs(interp, objc, objv, 2, "script") != TCL_OK) return TCL_ERROR;
    /* There is one log for the whole process, so a nested recording is refused rather than allowed
       to replace the outer one. The outer recording goes on. */
    if (recording) {
        Tcl_SetResult(interp, "already recording", TCL_STATIC);
        return TCL_ERROR;
    }
    recordLog = Tcl_NewListObj(0, NULL);
    /* Our own reference keeps the log alive while the script runs. The flag is raised only once
       the log is ready. */
    Tcl_IncrRefCount(recordLog);
    recording = 1;
    int code = Tcl_EvalObjEx(interp, objv[1], 0);
    recording = 0;
    /* The interpreter's result takes its own reference, so the release below leaves the returned
       list intact. If the script fails, its error stays as the result and the log is freed. */
    if (code == TCL_OK) Tcl_SetObjResult(interp, recordLog);
    Tcl_DecrRefCount(recordLog);
    recordLog = NULL;
    return code;
}

EXPORT int Glcapture_Init(Tcl_Interp *interp) {
    /* Has to come before the other Tcl calls: in a build that uses stubs they go through the table
       this fills in. */
    if (Tcl_InitStubs(interp, "8.6", 0) == NULL) return TCL_ERROR;
    static const struct {
        const char *name;
        Tcl_ObjCmdProc *proc;
        /* Passed to the command as its client data. Only CapCmd reads it, to tell its three
           commands apart. */
        intptr_t data;
    } cmds[] = {
        {"feedback", FeedbackCmd, 0}, {"get", GetCmd, 0},
        {"material", MaterialCmd, 0}, {"enable", CapCmd, 0},
        {"disable", CapCmd, 1},       {"isenabled", CapCmd, 2},
        {"identity", IdentityCmd, 0}, {"matrixmode", MatrixModeCmd, 0},
        {"ortho", OrthoCmd, 0},       {"viewport", ViewportCmd, 0},
        {"clear", ClearCmd, 0},       {"readpixels", ReadPixelsCmd, 0},
        {"islist", IsListCmd, 0},     {"finish", FinishCmd, 0},
        {"error", ErrorCmd, 0},       {"interposed", InterposedCmd, 0},
        {"record", RecordCmd, 0},
    };
    Tcl_CreateNamespace(interp, "::glcapture", NULL, NULL);
    for (size_t i = 0; i < sizeof cmds / sizeof cmds[0]; i++) {
        /* Initialised afresh on each pass, so strcat starts from the bare prefix. The prefix takes
           13 characters, which leaves room for a command name of up to 50 and the terminator. */
        char name[64] = "::glcapture::";
        strcat(name, cmds[i].name);
        Tcl_CreateObjCommand(interp, name, cmds[i].proc, (ClientData)cmds[i].data, NULL);
    }
    return Tcl_PkgProvide(interp, "glcapture", "1.0");
}
