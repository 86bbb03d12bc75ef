/* The file-format functions from a plain C program: failures come back as results (NULL from
 * the readers, non-zero from the writers) with the process still running, and what reads
 * writes back. Under the memory-checked build, a leak on any of these paths fails the run.
 *   kavlo_fmtcapi <fixture folder> <scratch folder> */
#include "glm.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures;

static void check(int ok, const char *what) {
    if (!ok) {
        printf("FAIL: %s\n", what);
        failures++;
    }
}

static char *path(const char *dir, const char *name) {
    static char buf[8][4096];
    static int next;
    char *p = buf[next++ % 8];
    snprintf(p, sizeof buf[0], "%s/%s", dir, name);
    return p;
}

static void writeText(const char *file, const char *text) {
    FILE *f = fopen(file, "w");
    if (f) {
        fputs(text, f);
        fclose(f);
    }
}

int main(int argc, char **argv) {
    const char *data, *tmp;
    GLMmodel *m, *back;

    if (argc != 3) return 2;
    data = argv[1];
    tmp = argv[2];

    check(glmReadOBJ("nosuch.obj") == NULL, "an OBJ file that cannot be opened gives NULL");
    check(glmReadOBJ(path(data, "nomtl.obj")) == NULL, "a library that cannot be opened gives NULL");
    writeText(path(tmp, "vp.obj"), "v 0 0 0\nvp 1 2\n");
    check(glmReadOBJ(path(tmp, "vp.obj")) == NULL, "an unknown v keyword gives NULL");
    writeText(path(tmp, "zero.obj"), "v 0 0 0\nf 1 1 0\n");
    check(glmReadOBJ(path(tmp, "zero.obj")) == NULL, "index 0 gives NULL");
    check(glmReadSAB("nosuch.sab") == NULL && glmReadPOF("nosuch.pof") == NULL, "SAB and POF: NULL");

    m = glmReadOBJ(path(data, "faces.obj"));
    check(m != NULL && m->numtriangles == 15 && m->normals && m->texcoords, "faces.obj reads");
    if (m) {
        /* Some faces of the fixture name no texture coordinates: written with them, their 0 would
         * not read back. */
        glmLinearTexture(m);
        glmFacetNormals(m);
        check(glmWriteOBJ(m, path(tmp, "out.obj"), GLM_FLAT | GLM_TEXTURE) == 0, "glmWriteOBJ gives 0");
        back = glmReadOBJ(path(tmp, "out.obj"));
        check(back && back->numtriangles == 15 && back->numnormals == 15 && back->triangles[4].nindices[2] == 5,
              "what glmWriteOBJ wrote reads back, facet normals as normals");
        glmDeleteModel(back);
        check(glmWriteOBJ(m, "/nonexistent/out.obj", GLM_NONE) != 0, "glmWriteOBJ to no folder");
        check(glmWriteSAB(m, path(tmp, "out.sab")) == 0 && glmWriteSAB(m, "/nonexistent/x.sab") != 0,
              "glmWriteSAB gives 0, then non-zero");
        check(glmWritePOF(m, path(tmp, "out.pof")) == 0 && glmWritePOF(m, "/nonexistent/x.pof") != 0,
              "glmWritePOF gives 0, then non-zero");
        back = glmReadSAB(path(tmp, "out.sab"));
        check(back && back->numtriangles == 15 && back->numvertices == 5, "the SAB file reads back");
        glmDeleteModel(back);
        back = glmReadPOF(path(tmp, "out.pof"));
        check(back && back->numtriangles == 15 && memcmp(back->vertices, m->vertices, 18 * sizeof(GLfloat)) == 0,
              "the POF file reads back");
        glmDeleteModel(back);
        glmDelete(m);
    }
    if (failures) {
        printf("%d check(s) failed\n", failures);
        return 1;
    }
    printf("all checks passed\n");
    return 0;
}
