/* Three solids drawn in immediate mode into the current OpenGL context. Each issues only
 * glBegin/glEnd pairs with glNormal3f, glTexCoord2f and glVertex3f between them, changes no
 * other state and keeps none. (cx, cy, cz) is the centre. */
#ifndef KAVLO_SHAPES_H
#define KAVLO_SHAPES_H

#include "kavloUtil.h"

KAVLO_BEGIN_DECLS

/* An axis-aligned cube of edge size as one GL_QUADS group: six faces, each a normal of length
 * 0.5 and four texture-coordinate and vertex pairs, counter-clockwise seen from outside. */
KAVLO_API void kavloCube(float cx, float cy, float cz, float size);
/* A latitude/longitude sphere of radius |r| with |p| slices: |p|/2 triangle strips from the
 * south pole up, s running from 0 to -1 around. |p| <= 3 or r = 0 draws one point. */
KAVLO_API void kavloSphere(float cx, float cy, float cz, float r, int p);
/* A tube of radius r wound around the z axis at radius 2r, twists turns, rising 2 pi r per turn,
 * as one GL_QUADS group of 19 * (18 * twists + 1) flat-shaded quads; nothing for twists < 0. */
KAVLO_API void kavloHelix(float cx, float cy, float cz, float r, int twists);

KAVLO_END_DECLS

#endif
