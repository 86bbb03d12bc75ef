/* The model library's exported functions as a table, through which an extension built with
 * USE_GLM_STUBS calls them (see Glm_InitStubs in glm.h). The table's order is fixed: new
 * functions go at its end, so that an extension keeps working with a newer package.
 * Included by glm.h, which declares the functions. */
#ifndef KAVLO_GLM_DECLS_H
#define KAVLO_GLM_DECLS_H

/* The table's entries in order: F(return type, name, parameters) for each function. */
/* clang-format off */
#define GLM_STUB_FUNCTIONS(F)                                           \
    F(GLMmodel *, glmNewModel, (char *pathname))                        \
    F(void, glmDeleteModel, (GLMmodel *model))                          \
    F(void, glmDelete, (GLMmodel *model))                               \
    F(GLMgroup *, glmFindGroup, (GLMmodel *model, char *name))          \
    F(GLMgroup *, glmAddGroup, (GLMmodel *model, char *name))           \
    F(int, glmHaveFacetNormals, (GLMmodel *model))                      \
    F(int, glmHaveVertexNormals, (GLMmodel *model))                     \
    F(int, glmHaveTexCoords, (GLMmodel *model))                         \
    F(int, glmHaveMaterials, (GLMmodel *model))                         \
    F(GLfloat, glmUnitize, (GLMmodel *model))                           \
    F(void, glmDimensions, (GLMmodel *model, GLfloat *dimensions))     \
    F(void, glmScale, (GLMmodel *model, GLfloat scale))                 \
    F(void, glmReverseWinding, (GLMmodel *model))                       \
    F(void, glmFacetNormals, (GLMmodel *model))                         \
    F(void, glmVertexNormals, (GLMmodel *model, GLfloat angle))         \
    F(void, glmLinearTexture, (GLMmodel *model))                        \
    F(void, glmSpheremapTexture, (GLMmodel *model))                     \
    F(void, glmWeld, (GLMmodel *model, GLfloat epsilon))                \
    F(GLMmodel *, glmReadOBJ, (char *filename))                         \
    F(int, glmWriteOBJ, (GLMmodel *model, char *filename, GLuint mode)) \
    F(GLMmodel *, glmReadSAB, (char *filename))                         \
    F(int, glmWriteSAB, (GLMmodel *model, char *filename))              \
    F(GLMmodel *, glmReadPOF, (char *filename))                         \
    F(int, glmWritePOF, (GLMmodel *model, char *filename))              \
    F(void, glmDraw, (GLMmodel *model, GLuint mode))                    \
    F(GLuint, glmList, (GLMmodel *model, GLuint mode))
/* clang-format on */

/* Identifies the table that the package hands to Tcl_PkgProvideEx. */
#define GLM_STUBS_MAGIC 0x476c6d53u

/* Turns one list entry into a function pointer member: F(int, glmHaveMaterials, (GLMmodel *model))
   becomes int (*glmHaveMaterials)(GLMmodel *model);. The parameter list brings its own
   parentheses, so the commas inside it do not split the macro's arguments. */
#define GLM_STUB_FIELD(type, name, params) type(*name) params;
/* Extensions compile member offsets into their calls, so moving, removing or retyping an entry
   breaks those already built, while appending leaves the earlier offsets as they were. */
typedef struct GlmStubs {
    /* Stays first, at offset 0, so it can be compared with GLM_STUBS_MAGIC before any pointer
       behind it is used. */
    unsigned int magic;
    /* Holds the same place as in Tcl's own stub tables; taking it out would shift the function
       pointers. */
    void *hooks;
    /* Expands to 26 pointers in list order; the field macro supplies each semicolon. */
    GLM_STUB_FUNCTIONS(GLM_STUB_FIELD)
} GlmStubs;
#undef GLM_STUB_FIELD

#ifdef USE_GLM_STUBS
/* Must be set, through Glm_InitStubs, before the first glm call, because the macros below
   dereference it without a check. Hidden visibility gives each extension its own pointer. */
KAVLO_STUB_SCOPE const GlmStubs *glmStubsPtr;
/* These macros have to follow both the prototypes in glm.h and the struct above, whose names they
   would otherwise rewrite. A macro is not expanded again inside its own expansion, so the name
   after the arrow remains the member. The trailing number is the entry's position in the list,
   from 0, not counting magic and hooks. */
#define glmNewModel (glmStubsPtr->glmNewModel)                   /* 0 */
#define glmDeleteModel (glmStubsPtr->glmDeleteModel)             /* 1 */
#define glmDelete (glmStubsPtr->glmDelete)                       /* 2 */
#define glmFindGroup (glmStubsPtr->glmFindGroup)                 /* 3 */
#define glmAddGroup (glmStubsPtr->glmAddGroup)                   /* 4 */
#define glmHaveFacetNormals (glmStubsPtr->glmHaveFacetNormals)   /* 5 */
#define glmHaveVertexNormals (glmStubsPtr->glmHaveVertexNormals) /* 6 */
#define glmHaveTexCoords (glmStubsPtr->glmHaveTexCoords)         /* 7 */
#define glmHaveMaterials (glmStubsPtr->glmHaveMaterials)         /* 8 */
#define glmUnitize (glmStubsPtr->glmUnitize)                     /* 9 */
#define glmDimensions (glmStubsPtr->glmDimensions)               /* 10 */
/* Being object-like, these macros replace the bare name everywhere, so &glmScale also works, but
   an extension cannot give its own variable or field such a name. */
#define glmScale (glmStubsPtr->glmScale)                         /* 11 */
#define glmReverseWinding (glmStubsPtr->glmReverseWinding)       /* 12 */
#define glmFacetNormals (glmStubsPtr->glmFacetNormals)           /* 13 */
#define glmVertexNormals (glmStubsPtr->glmVertexNormals)         /* 14 */
#define glmLinearTexture (glmStubsPtr->glmLinearTexture)         /* 15 */
#define glmSpheremapTexture (glmStubsPtr->glmSpheremapTexture)   /* 16 */
#define glmWeld (glmStubsPtr->glmWeld)                           /* 17 */
#define glmReadOBJ (glmStubsPtr->glmReadOBJ)                     /* 18 */
#define glmWriteOBJ (glmStubsPtr->glmWriteOBJ)                   /* 19 */
#define glmReadSAB (glmStubsPtr->glmReadSAB)                     /* 20 */
#define glmWriteSAB (glmStubsPtr->glmWriteSAB)                   /* 21 */
#define glmReadPOF (glmStubsPtr->glmReadPOF)                     /* 22 */
#define glmWritePOF (glmStubsPtr->glmWritePOF)                   /* 23 */
#define glmDraw (glmStubsPtr->glmDraw)                           /* 24 */
/* A further function would take position 26, with an entry at the end of GLM_STUB_FUNCTIONS and a
   macro here. Without the macro, calls would use the plain prototype and need the shared object
   when linking. */
#define glmList (glmStubsPtr->glmList)                           /* 25 */
#endif

#endif
