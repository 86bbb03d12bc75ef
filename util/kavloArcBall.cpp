// Arcball: window pixels with the origin at the top left become points on the unit sphere.
#include "kavloArcBall.h"
#include "kavloVecMath.h"

#include <cmath>
#include <cstdlib>

namespace {

// Points outside the unit circle go to the nearest point on the sphere's rim.
void mapToSphere(ArcBall b, float x, float y, float out[3]) {
    float X = x * b->adjustWidth - 1.0f;
    float Y = 1.0f - y * b->adjustHeight;
    float len2 = X * X + Y * Y;
    if (len2 > 1.0f) {
        float n = (float)(1.0 / std::sqrt((double)len2));
        out[0] = X * n;
        out[1] = Y * n;
        out[2] = 0.0f;
    } else {
        out[0] = X;
        out[1] = Y;
        out[2] = sqrtf(1.0f - len2);
    }
}

float adjustFor(float size) { return size > 1.0f ? 1.0f / ((size - 1.0f) * 0.5f) : 2.0f; }

}  // namespace

extern "C" {

void kavloSetArcBallBounds(ArcBall b, float newWidth, float newHeight) {
    if (!b) return;
    b->adjustWidth = adjustFor(newWidth);
    b->adjustHeight = adjustFor(newHeight);
}

ArcBall kavloNewArcBall(float newWidth, float newHeight) {
    ArcBall b = (ArcBall)malloc(sizeof(ArcBallStruct));
    if (!b) return nullptr;
    kavloVec3fIdentity(b->stVec);
    kavloVec3fIdentity(b->enVec);
    kavloSetArcBallBounds(b, newWidth, newHeight);
    return b;
}

void kavloDeleteArcBall(ArcBall b) {
    if (b) free(b);
}

void kavloArcBallClick(ArcBall b, float mx, float my) {
    if (!b) return;
    mapToSphere(b, mx, my, b->stVec);
}

void kavloArcBallDrag(ArcBall b, float mx, float my, float *newRot) {
    if (!b) return;
    mapToSphere(b, mx, my, b->enVec);
    if (!newRot) return;
    float perp[3];
    kavloVec3fCrossProduct(b->enVec, b->stVec, perp);
    if ((double)kavloVec3fLength(perp) > 1e-5) {
        // Not normalized: for unit vectors it turns by twice the angle between them.
        newRot[0] = perp[0];
        newRot[1] = perp[1];
        newRot[2] = perp[2];
        newRot[3] = kavloVec3fDotProduct(b->stVec, b->enVec);
    } else {
        newRot[0] = 0.0f;
        newRot[1] = 0.0f;
        newRot[2] = 0.0f;
        newRot[3] = 0.0f;
    }
}

}  // extern "C"
