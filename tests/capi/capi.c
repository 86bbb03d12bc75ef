/* A plain C client of kavloutil's exported math, encoding and model API: it includes the public
 * headers, links the library and checks a few results that are known exactly. */
#include "glm.h"
#include "kavloArcBall.h"
#include "kavloPortable.h"
#include "kavloTrackball.h"
#include "kavloVecMath.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* check() adds to this count and main() turns any non-zero value into exit status 1. */
static int failures = 0;

/* A failed check is counted and the run goes on, so a caller that needs the checked pointer
   afterwards must still test it and return. */
static void check(int ok, const char *what) {
    if (!ok) {
        printf("FAIL: %s\n", what);
        failures++;
    }
}

/* The cast makes a byte such as 0xFF compare as 255 even where Int8 is signed and would hold it as
   -1. */
static int bytesAre(const Int8 *buf, const unsigned char *want, int n) {
    int i;
    for (i = 0; i < n; i++)
        if ((unsigned char)buf[i] != want[i]) return 0;
    return 1;
}

static void testEncodings(void) {
    static const unsigned char be1234[4] = {1, 2, 3, 4};
    static const unsigned char ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    static const unsigned char f1[4] = {0x3F, 0x80, 0, 0};
    static const unsigned char d1[8] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    static const unsigned char inf3[3] = {0x7F, 0x80, 0};
    static const unsigned char ninf2[2] = {0xFF, 0x80};
    /* The first byte of this short in memory is 1 on a little-endian host and 0 on a big-endian
       one, which gives an answer independent of the library's. */
    unsigned short probe = 1;
    unsigned char nanBytes[4];
    Int8 buf[8];
    float nan = NAN;
    unsigned int nanBits;

    check(kavloIsIntel() == (*(unsigned char *)&probe == 1), "kavloIsIntel matches the host");

    /* 16909060 is 0x01020304, so a swapped byte order would show as 4, 3, 2, 1. */
    kavloUInt32ToByte(16909060u, buf);
    check(bytesAre(buf, be1234, 4), "kavloUInt32ToByte writes the most significant byte first");
    memcpy(buf, ones, 4);
    check(kavloByteToUInt32(buf) == 4294967295u, "kavloByteToUInt32 of FF FF FF FF");
    check(kavloByteToInt32(buf) == -1, "kavloByteToInt32 of FF FF FF FF");

    kavloFloat32ToByte(1.0f, buf);
    check(bytesAre(buf, f1, 4), "kavloFloat32ToByte of 1.0");
    check(kavloByteToFloat32(buf) == 1.0f, "kavloByteToFloat32 reads 1.0 back");
    kavloFloat64ToByte(1.0, buf);
    check(bytesAre(buf, d1, 8), "kavloFloat64ToByte of 1.0");

    /* Infinities keep their sign through the packed forms; not-a-number keeps its upper bits. */
    kavloFloat32To3Byte(INFINITY, buf);
    check(bytesAre(buf, inf3, 3), "kavloFloat32To3Byte of +infinity");
    check(isinf(kavlo3ByteToFloat32(buf)) && kavlo3ByteToFloat32(buf) > 0, "+infinity decodes back");
    kavloFloat32To2Byte(-INFINITY, buf);
    check(bytesAre(buf, ninf2, 2), "kavloFloat32To2Byte of -infinity");
    check(isinf(kavlo2ByteToFloat32(buf)) && kavlo2ByteToFloat32(buf) < 0, "-infinity decodes back");
    /* A not-a-number compares unequal even to itself, so its bits are compared instead. The
       expected bytes come from the host's own NAN, and shifting the integer puts the most
       significant byte first on any host. */
    memcpy(&nanBits, &nan, 4);
    nanBytes[0] = (unsigned char)(nanBits >> 24);
    nanBytes[1] = (unsigned char)(nanBits >> 16);
    nanBytes[2] = (unsigned char)(nanBits >> 8);
    kavloFloat32To3Byte(nan, buf);
    check(bytesAre(buf, nanBytes, 3), "kavloFloat32To3Byte of not-a-number keeps its upper bits");
}

static void testMath(void) {
    float a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, r[3];
    float v[3] = {3, 0, 4};
    float m[16], inv[16];
    /* The 9s make sure that a call which leaves the output untouched fails its check. */
    float q[4] = {9, 9, 9, 9};
    int i;
    /* The inverse of translate(1, 2, 3) * scale(2, 4, 8) is exact in single precision. */
    static const float want[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1};

    kavloVec3fCrossProduct(a, b, r);
    check(r[0] == 0 && r[1] == 0 && r[2] == 1, "kavloVec3fCrossProduct of x and y is z");
    check(kavloVec3fNormalize(v) == 1 && v[0] == 3.0f / 5.0f && v[1] == 0 && v[2] == 4.0f / 5.0f,
          "kavloVec3fNormalize of (3, 0, 4)");

    kavloMatfScale(2, 4, 8, m);
    /* Elements 12 to 14 hold the translation. They are set after kavloMatfScale has filled the
       matrix, and the inverse then carries -1/2, -2/4 and -3/8 there. */
    m[12] = 1;
    m[13] = 2;
    m[14] = 3;
    kavloMatfInvert(m, inv);
    /* The loop stops at the first element that differs, so i reaches 16 only if all of them match
       exactly. */
    for (i = 0; i < 16 && inv[i] == want[i]; i++)
        ;
    check(i == 16, "kavloMatfInvert of a scaled translation");

    /* The next power of two above 0x80000001 is 2^32, which does not fit in 32 bits; the expected
       result is 0. */
    check(kavloRoundUpPow2(3) == 4 && kavloRoundUpPow2(0x80000001u) == 0, "kavloRoundUpPow2");
    check(kavloIsPow2(0x80000000u) == 1 && kavloIsPow2(0) == 0, "kavloIsPow2");

    kavloTrackball(q, 0.25f, -0.5f, 0.25f, -0.5f);
    check(q[0] == 0 && q[1] == 0 && q[2] == 0 && q[3] == 1, "kavloTrackball without motion");
    /* The output overlaps an input, so the product must be complete before a is overwritten. The
       next vdot check relies on a now being (0, 0, 1). */
    vcross(a, b, a);
    check(a[0] == 0 && a[1] == 0 && a[2] == 1, "vcross into its first argument");
    check(vdot(a, a) == 1.0f && vlength(b) == 1.0f, "vdot and vlength");
    for (i = 0; i < 3; i++) r[i] = 7;
    vzero(r);
    check(r[0] == 0 && r[1] == 0 && r[2] == 0, "vzero");
}

static void testArcBall(void) {
    /* Odd sizes give exact numbers: (641 - 1) / 2 = 320 and (481 - 1) / 2 = 240, which are also
       the coordinates of the centre clicked below. */
    ArcBall ball = kavloNewArcBall(641, 481);
    float rot[4] = {9, 9, 9, 9};

    check(ball != NULL, "kavloNewArcBall");
    if (!ball) return;
    check(ball->adjustWidth == 1.0f / 320.0f && ball->adjustHeight == 1.0f / 240.0f, "kavloNewArcBall sets the bounds");
    kavloArcBallClick(ball, 320, 240);
    check(fabsf(ball->stVec[0]) < 1e-6f && fabsf(ball->stVec[1]) < 1e-6f && fabsf(ball->stVec[2] - 1.0f) < 1e-6f,
          "a click at the centre lies on the pole");
    /* Start and end points coincide, and the expected result is all zeros, not the identity (0, 0,
       0, 1) that kavloTrackball gives. */
    kavloArcBallDrag(ball, 320, 240, rot);
    check(rot[0] == 0 && rot[1] == 0 && rot[2] == 0 && rot[3] == 0, "a drag without motion");
    /* The window corner maps to a point at distance sqrt(2) from the centre, outside the unit
       ball, so it is projected onto the rim, where z is 0. */
    kavloArcBallDrag(ball, 0, 0, NULL);
    check(ball->enVec[2] == 0.0f, "a drag without quaternion still moves the end vector");
    kavloDeleteArcBall(ball);

    /* The null record is accepted and ignored. */
    kavloArcBallClick(NULL, 1, 2);
    kavloArcBallDrag(NULL, 1, 2, rot);
    kavloSetArcBallBounds(NULL, 10, 10);
    kavloDeleteArcBall(NULL);
}

/* A unit square in the z = 0 plane as two triangles over four vertices, plus a copy of vertex 1
 * that the weld folds back; all in one group, on the heap as the model owns it. */
static GLMmodel *square(void) {
    static const GLfloat corners[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    /* Vertex numbers count from 1, and 5 is the copy. Both triangles run counter-clockwise seen
       from +z, so their normals are (0, 0, 1). */
    static const GLuint faces[2][3] = {{1, 2, 3}, {5, 3, 4}};
    GLMmodel *model = glmNewModel("square");
    GLMgroup *group;
    int i, c;

    if (!model) return NULL;
    model->numvertices = 5;
    /* Vertex i lives at 3 * i, so one extra slot is allocated and slot 0 stays unused; the corners
       are copied in from element 3. */
    model->vertices = calloc(3 * (5 + 1), sizeof(GLfloat));
    memcpy(model->vertices + 3, corners, sizeof corners);
    model->numtriangles = 2;
    model->triangles = calloc(2, sizeof(GLMtriangle));
    for (i = 0; i < 2; i++)
        for (c = 0; c < 3; c++) model->triangles[i].vindices[c] = faces[i][c];
    group = glmAddGroup(model, "default");
    group->numtriangles = 2;
    group->triangles = calloc(2, sizeof(GLuint));
    /* Unlike vertex numbers, these indices into model->triangles count from 0. */
    group->triangles[0] = 0;
    group->triangles[1] = 1;
    return model;
}

static void testModel(void) {
    GLMmodel *model = square();
    GLfloat dims[3];
    int i, up = 1;

    check(model != NULL && model->numgroups == 1 && strcmp(model->pathname, "square") == 0,
          "glmNewModel and glmAddGroup");
    if (!model) return;
    check(glmAddGroup(model, "default") == model->groups && model->numgroups == 1,
          "glmAddGroup finds an existing group");
    check(glmAddGroup(model, "second") == model->groups && model->numgroups == 2 &&
              glmFindGroup(model, "default") == model->groups->next,
          "glmAddGroup prepends a new group");
    check(!glmHaveFacetNormals(model) && !glmHaveVertexNormals(model), "no normals yet");

    /* Facet normals come first because the vertex normals are built from them. They count from 1,
       so triangles[1] has findex 2. */
    glmFacetNormals(model);
    glmVertexNormals(model, 90);
    check(glmHaveFacetNormals(model) && model->numfacetnorms == 2 && model->triangles[1].findex == 2,
          "glmFacetNormals");
    for (i = 1; i <= (int)model->numnormals; i++)
        up = up && model->normals[3 * i] == 0 && model->normals[3 * i + 1] == 0 && model->normals[3 * i + 2] == 1;
    /* Both facets are coplanar, well within the 90 degree limit, so each vertex gets a single
       normal. The count is 5, not 4, because the copy has not been welded yet. */
    check(glmHaveVertexNormals(model) && model->numnormals == 5 && up, "glmVertexNormals of a flat square");

    glmWeld(model, 0.001f);
    check(model->numvertices == 4 && model->triangles[1].vindices[0] == 1, "glmWeld folds the copy");
    /* The largest side is 1, so the scale is 2 / 1 = 2. With the centre (0.5, 0.5, 0) moved to the
       origin, vertex 1 has x = (0 - 0.5) * 2 = -1, and element 7, the y of vertex 2, is -1 as
       well. */
    check(glmUnitize(model) == 2.0f && model->vertices[3] == -1.0f && model->vertices[6 + 1] == -1.0f,
          "glmUnitize centres the square");
    /* These sizes depend on the unitize step above, which doubled the sides from 1 to 2. */
    glmDimensions(model, dims);
    check(dims[0] == 2 && dims[1] == 2 && dims[2] == 0, "glmDimensions");
    glmDeleteModel(model);
}

int main(void) {
    testEncodings();
    testMath();
    testArcBall();
    testModel();
    if (failures) {
        printf("%d check(s) failed\n", failures);
        return 1;
    }
    printf("all checks passed\n");
    return 0;
}
