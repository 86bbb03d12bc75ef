/* A virtual trackball of radius 0.4: pointer drags in the caller's plane coordinates become
 * rotation quaternions (x, y, z, w: vector part first), which compose and turn into 4x4
 * matrices in column-major order. Radians throughout. */
#ifndef KAVLO_TRACKBALL_H
#define KAVLO_TRACKBALL_H

#include "kavloUtil.h"

KAVLO_BEGIN_DECLS

/* Rotation for a drag from (p1x, p1y) to (p2x, p2y); identical points give (0, 0, 0, 1). */
KAVLO_API void kavloTrackball(float *q, float p1x, float p1y, float p2x, float p2y);
/* dest = q2 * q1, the rotation q1 followed by q2; dest may be q1 or q2. Every 98th call in
 * the process divides dest by its sum of squares to keep it from drifting. */
KAVLO_API void kavloTrackballAddQuats(float *q1, float *q2, float *dest);
KAVLO_API void kavloTrackballBuildRotMatrix(float *m, float *q);
/* Normalizes a in place (a zero axis turns into not-a-number), then q = rotation by phi. */
KAVLO_API void kavloTrackballAxisToQuat(float a[3], float phi, float q[4]);

KAVLO_API void vzero(float *v);
KAVLO_API void vset(float *v, float x, float y, float z);
KAVLO_API void vsub(const float *a, const float *b, float *r);
KAVLO_API void vadd(const float *a, const float *b, float *r);
KAVLO_API void vcopy(const float *a, float *r);
/* r may be a or b. */
KAVLO_API void vcross(const float *a, const float *b, float *r);
KAVLO_API float vlength(const float *v);
KAVLO_API void vscale(float *v, float s);
KAVLO_API void vnormal(float *v);
KAVLO_API float vdot(const float *a, const float *b);

KAVLO_END_DECLS

#endif
