/* The model library: triangle meshes with groups and materials, their geometry operations,
 * the OBJ/MTL, SAB and POF formats, and drawing with OpenGL.
 *
 * Vertex, normal, texture-coordinate and facet-normal arrays are 1-based: entry i of a
 * 3-component array is at float index 3i (2i for texture coordinates) and slot 0 is allocated
 * but unused, so an array of count entries holds count + 1 slots. Triangle indices (in group
 * lists) and material indices (in groups) are 0-based. A model owns every array, string and
 * group it points to; glmDeleteModel releases them all. */
#ifndef KAVLO_GLM_H
#define KAVLO_GLM_H

#include "kavloUtil.h"

#include <GL/gl.h>

KAVLO_BEGIN_DECLS

/* Mode flags of drawing and OBJ writing, ORed together. */
#define GLM_NONE (0)
#define GLM_FLAT (1 << 0)
#define GLM_SMOOTH (1 << 1)
#define GLM_TEXTURE (1 << 2)
#define GLM_COLOR (1 << 3)
#define GLM_MATERIAL (1 << 4)
#define GLM_LINE (1 << 5)

typedef struct _GLMmaterial {
    char *name; /* owned by the model; may be NULL */
    GLfloat diffuse[4];
    GLfloat ambient[4];
    GLfloat specular[4];
    GLfloat emmissive[4]; /* kept for the application; no operation uses it */
    GLfloat shininess;    /* OpenGL's scale, 0 to 128 */
} GLMmaterial;

typedef struct _GLMtriangle {
    GLuint vindices[3]; /* 1-based vertex indices in drawing order */
    GLuint nindices[3]; /* 1-based vertex-normal index per corner */
    GLuint tindices[3]; /* 1-based texture-coordinate index per corner */
    GLuint findex;      /* 1-based facet-normal index */
} GLMtriangle;

typedef struct _GLMgroup {
    char *name; /* owned by the model */
    GLuint numtriangles;
    GLuint *triangles; /* 0-based indices into the model's triangles; owned */
    GLuint material;   /* 0-based index into the model's materials */
    struct _GLMgroup *next;
} GLMgroup;

typedef struct _GLMmodel {
    char *pathname;
    char *mtllibname;
    GLuint numvertices;
    GLfloat *vertices;
    GLuint numnormals;
    GLfloat *normals;
    GLuint numtexcoords;
    GLfloat *texcoords;
    GLuint numfacetnorms;
    GLfloat *facetnorms;
    GLuint numtriangles;
    GLMtriangle *triangles;
    GLuint nummaterials;
    GLMmaterial *materials;
    GLuint numgroups;
    GLMgroup *groups;    /* most recently added first */
    GLfloat position[3]; /* for the application; the library never touches it */
} GLMmodel;

/* ---- construction ---- */

/* A zero-filled model with a copy of pathname; NULL when memory runs out. */
KAVLO_API GLMmodel *glmNewModel(char *pathname);
/* Releases the model and everything it owns. */
KAVLO_API void glmDeleteModel(GLMmodel *model);
KAVLO_API void glmDelete(GLMmodel *model);
/* The first group of that exact name, or NULL. */
KAVLO_API GLMgroup *glmFindGroup(GLMmodel *model, char *name);
/* The group of that name, made and put at the head of the list when it does not exist yet;
 * NULL when memory runs out. */
KAVLO_API GLMgroup *glmAddGroup(GLMmodel *model, char *name);
/* 1 when the array exists (the count is not consulted), else 0. */
KAVLO_API int glmHaveFacetNormals(GLMmodel *model);
KAVLO_API int glmHaveVertexNormals(GLMmodel *model);
KAVLO_API int glmHaveTexCoords(GLMmodel *model);
KAVLO_API int glmHaveMaterials(GLMmodel *model);

/* ---- geometry ----
 * The operations that follow indices (facet and vertex normals, texture coordinates, weld)
 * first check that every index they would follow lies inside its array; when one does not,
 * they print a line naming it on standard error and leave the model unchanged. */

/* Centres the model on the origin and scales it into [-1, 1]; returns the scale applied
 * (1 for a model without extent). */
KAVLO_API GLfloat glmUnitize(GLMmodel *model);
/* Writes width, height and depth (sums of the absolute extents) into dimensions[0..2]. */
KAVLO_API void glmDimensions(GLMmodel *model, GLfloat *dimensions);
KAVLO_API void glmScale(GLMmodel *model, GLfloat scale);
KAVLO_API void glmReverseWinding(GLMmodel *model);
/* One unit normal per triangle; a degenerate triangle gets the zero vector. */
KAVLO_API void glmFacetNormals(GLMmodel *model);
/* Needs facet normals. Faces within angle degrees of a vertex's reference face share a
 * smoothed normal there; the others keep their facet normal at that corner. A degenerate
 * triangle (zero facet normal, such as one that repeats a corner) is never the reference and
 * takes the shared normal at each of its corners, or a zero normal where no other face meets. */
KAVLO_API void glmVertexNormals(GLMmodel *model, GLfloat angle);
/* Texture coordinates from x and z, one per vertex. */
KAVLO_API void glmLinearTexture(GLMmodel *model);
/* Needs vertex normals: sphere-map texture coordinates, one per normal. */
KAVLO_API void glmSpheremapTexture(GLMmodel *model);
/* Merges each vertex into the first earlier kept vertex within epsilon on every axis
 * (strictly); the kept vertices keep their first coordinates and order. */
KAVLO_API void glmWeld(GLMmodel *model, GLfloat epsilon);

/* ---- formats ----
 * Readers return NULL on failure, after printing their message; writers return 0 on success
 * and nonzero on failure, after printing their message. */

KAVLO_API GLMmodel *glmReadOBJ(char *filename);
/* With GLM_MATERIAL the library goes beside the OBJ file under the model's mtllibname, except
 * where that would replace the library the model was read from while writing another file:
 * then it is named after the OBJ file (copy.obj gets copy.mtl). */
KAVLO_API int glmWriteOBJ(GLMmodel *model, char *filename, GLuint mode);
KAVLO_API GLMmodel *glmReadSAB(char *filename);
KAVLO_API int glmWriteSAB(GLMmodel *model, char *filename);
KAVLO_API GLMmodel *glmReadPOF(char *filename);
KAVLO_API int glmWritePOF(GLMmodel *model, char *filename);

/* ---- drawing (a current OpenGL context is required) ---- */

/* Draws the model group by group in immediate mode; flags whose data is missing are dropped
 * with a warning on standard output. */
KAVLO_API void glmDraw(GLMmodel *model, GLuint mode);
/* Compiles glmDraw into a new display list and returns its name. */
KAVLO_API GLuint glmList(GLMmodel *model, GLuint mode);

/* ---- for other extensions ----
 * Binds an extension to the model library of the kavloutil package, loading the package when it
 * is not loaded yet: call it from the extension's init function, after Tcl_InitStubs and before
 * any glm* call. It returns the version found, or NULL with the error in the interpreter. Built
 * with USE_GLM_STUBS (pkg-config kavloutil), the calls go through the package's table and the
 * extension links the static stub library, never the package's shared object, so that it loads
 * before or after the package alike. Built without (pkg-config kavloutil-link, for C programs),
 * the calls link the shared object and this requires the package. */
#ifdef USE_GLM_STUBS
struct Tcl_Interp;
KAVLO_STUB_SCOPE const char *Glm_InitStubs(struct Tcl_Interp *interp, const char *version, int exact);
#else
#define Glm_InitStubs(interp, version, exact) Tcl_PkgRequireEx(interp, "kavloutil", version, exact, NULL)
#endif

#include "glmDecls.h"

KAVLO_END_DECLS

#endif
