/* Arcball rotation control: window pixels (origin top left) map onto the unit sphere; a click
 * fixes the start vector and each drag yields the quaternion from start to current vector. */
#ifndef KAVLO_ARCBALL_H
#define KAVLO_ARCBALL_H

#include "kavloUtil.h"

KAVLO_BEGIN_DECLS

typedef struct arcBallStruct {
    float stVec[3];     /* point on the sphere under the last click */
    float enVec[3];     /* point on the sphere under the last drag position */
    float adjustWidth;  /* 2 / (width - 1): window x to [-1, 1] */
    float adjustHeight; /* 2 / (height - 1): window y to [-1, 1] */
} ArcBallStruct;

typedef ArcBallStruct *ArcBall;

/* NULL when memory runs out. */
KAVLO_API ArcBall kavloNewArcBall(float newWidth, float newHeight);
KAVLO_API void kavloDeleteArcBall(ArcBall b);
/* The three below do nothing for a NULL record. */
KAVLO_API void kavloSetArcBallBounds(ArcBall b, float newWidth, float newHeight);
KAVLO_API void kavloArcBallClick(ArcBall b, float mx, float my);
/* With newRot NULL only the end vector is updated. The quaternion is not normalized. */
KAVLO_API void kavloArcBallDrag(ArcBall b, float mx, float my, float *newRot);

KAVLO_END_DECLS

#endif
