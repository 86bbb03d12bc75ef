// Virtual trackball: a pointer position is lifted onto a ball of radius 0.4 that blends into a
// hyperbolic sheet away from the centre, so drags outside the ball still rotate smoothly.
#include "kavloTrackball.h"

#include <cmath>

namespace {

constexpr float kBallRadius = 0.4f;

// Compositions since the last renormalisation, shared by every caller in the process.
int gAddCount = 0;
// Renormalising every so many compositions keeps rounding from growing the quaternion.
constexpr int kRenormCount = 97;

float projectToSphere(float r, float x, float y) {
    float d = sqrtf(x * x + y * y);
    if ((double)r * 0.7071067811865476 > d) return sqrtf(r * r - d * d);
    // The hyperbola z = t^2 / d meets the sphere at d = r / sqrt 2.
    float t = (float)(r / 1.4142135623730951);
    return t * t / d;
}

// Divides by the sum of squares itself, not by its square root.
void normalizeQuat(float q[4]) {
    float mag = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    for (int i = 0; i < 4; i++) q[i] /= mag;
}

}  // namespace

extern "C" {

void vzero(float *v) {
    v[0] = 0.0f;
    v[1] = 0.0f;
    v[2] = 0.0f;
}

void vset(float *v, float x, float y, float z) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

void vsub(const float *a, const float *b, float *r) {
    r[0] = a[0] - b[0];
    r[1] = a[1] - b[1];
    r[2] = a[2] - b[2];
}

void vadd(const float *a, const float *b, float *r) {
    r[0] = a[0] + b[0];
    r[1] = a[1] + b[1];
    r[2] = a[2] + b[2];
}

void vcopy(const float *a, float *r) {
    r[0] = a[0];
    r[1] = a[1];
    r[2] = a[2];
}

void vcross(const float *a, const float *b, float *r) {
    float t[3];
    t[0] = a[1] * b[2] - a[2] * b[1];
    t[1] = a[2] * b[0] - a[0] * b[2];
    t[2] = a[0] * b[1] - a[1] * b[0];
    vcopy(t, r);
}

float vlength(const float *v) { return sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

void vscale(float *v, float s) {
    v[0] *= s;
    v[1] *= s;
    v[2] *= s;
}

void vnormal(float *v) { vscale(v, 1.0f / vlength(v)); }

float vdot(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void kavloTrackball(float *q, float p1x, float p1y, float p2x, float p2y) {
    if (p1x == p2x && p1y == p2y) {
        vzero(q);
        q[3] = 1.0f;
        return;
    }
    float p1[3], p2[3], a[3], d[3];
    vset(p1, p1x, p1y, projectToSphere(kBallRadius, p1x, p1y));
    vset(p2, p2x, p2y, projectToSphere(kBallRadius, p2x, p2y));
    vcross(p2, p1, a);
    vsub(p1, p2, d);
    // The divisor is twice the radius, in double.
    float t = (float)(vlength(d) / 0.8);
    if (t > 1.0f) t = 1.0f;
    if (t < -1.0f) t = -1.0f;
    float phi = (float)(2.0 * std::asin((double)t));
    kavloTrackballAxisToQuat(a, phi, q);
}

void kavloTrackballAxisToQuat(float a[3], float phi, float q[4]) {
    vnormal(a);
    vcopy(a, q);
    double half = (double)phi / 2.0;
    vscale(q, (float)std::sin(half));
    q[3] = (float)std::cos(half);
}

void kavloTrackballAddQuats(float *q1, float *q2, float *dest) {
    float t1[4], t2[4], t3[4], tf[4];
    vcopy(q1, t1);
    vscale(t1, q2[3]);
    vcopy(q2, t2);
    vscale(t2, q1[3]);
    vcross(q2, q1, t3);
    vadd(t1, t2, tf);
    vadd(tf, t3, tf);
    tf[3] = q1[3] * q2[3] - vdot(q1, q2);
    for (int i = 0; i < 4; i++) dest[i] = tf[i];
    if (++gAddCount > kRenormCount) {
        gAddCount = 0;
        normalizeQuat(dest);
    }
}

void kavloTrackballBuildRotMatrix(float *m, float *q) {
    float x = q[0], y = q[1], z = q[2], w = q[3];
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y - z * w);
    m[2] = 2.0f * (z * x + y * w);
    m[3] = 0.0f;
    m[4] = 2.0f * (x * y + z * w);
    m[5] = 1.0f - 2.0f * (z * z + x * x);
    m[6] = 2.0f * (y * z - x * w);
    m[7] = 0.0f;
    m[8] = 2.0f * (z * x - y * w);
    m[9] = 2.0f * (y * z + x * w);
    m[10] = 1.0f - 2.0f * (y * y + x * x);
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

}  // extern "C"
