/* Single-precision 3-vectors and 4x4 matrices.
 *
 * A vector is three consecutive floats x, y, z. A matrix is sixteen floats in column-major
 * order, the layout OpenGL takes: row i, column j is at index 4j + i, the translation at
 * indices 12, 13, 14. Every operation works on caller arrays in place and allocates nothing.
 * Rotation builders take degrees; the angle extractors answer in radians. */
#ifndef KAVLO_VECMATH_H
#define KAVLO_VECMATH_H

#include "kavloUtil.h"

KAVLO_BEGIN_DECLS

KAVLO_API void kavloVec3fIdentity(float *res);
KAVLO_API void kavloVec3fCopy(float *v, float *res);
KAVLO_API float kavloVec3fLength(float *v);
/* Returns 0, and scales by 2^103 instead of dividing, when the length is below 2^-103. */
KAVLO_API int kavloVec3fNormalize(float *v);
KAVLO_API float kavloVec3fDistance(float *v1, float *v2);
KAVLO_API float kavloVec3fDotProduct(float *v1, float *v2);
/* res must not be v1 or v2. */
KAVLO_API void kavloVec3fCrossProduct(float *v1, float *v2, float *res);
KAVLO_API void kavloVec3fAdd(float *v1, float *v2, float *res);
KAVLO_API void kavloVec3fSubtract(float *v1, float *v2, float *res);
KAVLO_API void kavloVec3fScale(float scalar, float *v, float *res);
/* (p1 - p2) x (p2 - p3), normalized; counter-clockwise points give a normal towards the viewer. */
KAVLO_API void kavloVec3fPlaneNormal(float *p1, float *p2, float *p3, float *res);

KAVLO_API void kavloMatfIdentity(float *res);
KAVLO_API void kavloMatfCopy(float *m, float *res);
KAVLO_API void kavloMatfTranslatev(float *v, float *m);
KAVLO_API void kavloMatfTranslate(float tx, float ty, float tz, float *m);
/* Normalizes the caller's axis in place. */
KAVLO_API void kavloMatfRotate(float angle, float *axis, float *m);
KAVLO_API void kavloMatfRotateX(float angle, float *m);
KAVLO_API void kavloMatfRotateY(float angle, float *m);
KAVLO_API void kavloMatfRotateZ(float angle, float *m);
KAVLO_API void kavloMatfScalev(float *v, float *m);
KAVLO_API void kavloMatfScale(float sx, float sy, float sz, float *m);
KAVLO_API void kavloMatfTransformPoint(float *v, float *m, float *res);
KAVLO_API void kavloMatfTransformVector(float *v, float *m, float *res);
/* res = m1 * m2; res must not be m1 or m2. */
KAVLO_API void kavloMatfMult(float *m1, float *m2, float *res);
/* A singular matrix prints a warning line on standard output and yields the identity.
 * res may be m. */
KAVLO_API void kavloMatfInvert(float *m, float *res);
/* res must not be m. */
KAVLO_API void kavloMatfTranspose(float *m, float *res);
/* Angles (x, y, z) with the rotation block, read row by row, equal to Rx(x) Ry(y) Rz(z).
 * Returns 0 in gimbal lock. */
KAVLO_API int kavloMatfGetAngles(float *m, float *res);
/* The same decomposition with x and z of the opposite sign and a cosine test for gimbal lock. */
KAVLO_API int kavloMatfGetAngles1(float *m, float *res);
/* Smallest power of two not below val in 32-bit arithmetic: 0 for 0 and above 2^31. */
KAVLO_API unsigned int kavloRoundUpPow2(unsigned int val);
KAVLO_API unsigned int kavloIsPow2(unsigned int val);

KAVLO_END_DECLS

#endif
