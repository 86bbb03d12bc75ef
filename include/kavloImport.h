/* kavloimport: model files of the formats assimp reads (PLY, STL, glTF, COLLADA, FBX, ...) into
 * GLMmodel records, and models written through assimp's exporters.
 *
 * An imported model is like one glmReadOBJ makes: 1-based arrays, one group per mesh of the
 * scene (named after the mesh), material 0 "default" and then one material per material of the
 * file. Every mesh is triangulated and the node transforms are applied to its vertices and
 * normals. glmDeleteModel releases it. */
#ifndef KAVLO_IMPORT_H
#define KAVLO_IMPORT_H

#include "glm.h"

#include <stddef.h>

KAVLO_BEGIN_DECLS

#define KAVLO_IMPORT_NORMALS_NONE 0   /* only the normals the file has */
#define KAVLO_IMPORT_NORMALS_FLAT 1   /* one facet normal per triangle where the file has none */
#define KAVLO_IMPORT_NORMALS_SMOOTH 2 /* smoothed vertex normals where the file has none */

typedef struct KavloImportOptions {
    int weld;    /* nonzero: identical vertices of a mesh become one */
    int normals; /* one of KAVLO_IMPORT_NORMALS_* */
    int unitize; /* nonzero: centred and scaled into [-1, 1] as glmUnitize does */
} KavloImportOptions;

/* Reads a model; options NULL means weld, the file's normals only, no unitize. On failure
 * returns NULL and writes a message naming the file and the reason into message (when
 * messageSize is not 0). */
KAVLO_API GLMmodel *kavloImport(const char *filename, const KavloImportOptions *options, char *message,
                                size_t messageSize);

/* Writes the model in one of assimp's export formats ("plyb", "stlb", "glb2", "collada", ...).
 * Returns 0 on success; otherwise nonzero with the reason in message. The model is not changed. */
KAVLO_API int kavloExport(GLMmodel *model, const char *filename, const char *formatId, char *message,
                          size_t messageSize);

KAVLO_END_DECLS

#endif
