// The cube, sphere and helix. Coordinates are floats: the angle constants are the floats nearest
// 2 pi, pi / 2 and pi, and each product and sum of floats is rounded to float in source order.
#include "kavloShapes.h"
#include "kavloVecMath.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;

float radians(float degrees) { return (degrees / 180.0f) * kPi; }

// A point of the helix's tube for the angles t (around the z axis) and f (around the tube), in
// radians: the trigonometry and the products run in double and the point is rounded once.
void helixPoint(float r, float t, float f, float out[3]) {
    const double ring = 2.0 + std::cos(double(f));
    out[0] = float(double(r) * std::cos(double(t)) * ring);
    out[1] = float(double(r) * std::sin(double(t)) * ring);
    out[2] = float(double(r) * (double(t - kTwoPi) + std::sin(double(f))));
}

}  // namespace

extern "C" {

void kavloCube(float cx, float cy, float cz, float size) {
    const float h = size * 0.5f;
    const float x0 = cx - h, x1 = cx + h, y0 = cy - h, y1 = cy + h, z0 = cz - h, z1 = cz + h;
    struct Corner {
        float s, t, x, y, z;
    };
    struct Face {
        float nx, ny, nz;
        Corner c[4];
    };
    const Face faces[6] = {
        {0, 0, 0.5f, {{0, 0, x0, y0, z1}, {1, 0, x1, y0, z1}, {1, 1, x1, y1, z1}, {0, 1, x0, y1, z1}}},
        {0, 0, -0.5f, {{1, 0, x0, y0, z0}, {1, 1, x0, y1, z0}, {0, 1, x1, y1, z0}, {0, 0, x1, y0, z0}}},
        {0, 0.5f, 0, {{0, 1, x0, y1, z0}, {0, 0, x0, y1, z1}, {1, 0, x1, y1, z1}, {1, 1, x1, y1, z0}}},
        {0, -0.5f, 0, {{1, 1, x0, y0, z0}, {0, 1, x1, y0, z0}, {0, 0, x1, y0, z1}, {1, 0, x0, y0, z1}}},
        {0.5f, 0, 0, {{1, 0, x1, y0, z0}, {1, 1, x1, y1, z0}, {0, 1, x1, y1, z1}, {0, 0, x1, y0, z1}}},
        {-0.5f, 0, 0, {{0, 0, x0, y0, z0}, {1, 0, x0, y0, z1}, {1, 1, x0, y1, z1}, {0, 1, x0, y1, z0}}},
    };
    glBegin(GL_QUADS);
    for (const Face &f : faces) {
        glNormal3f(f.nx, f.ny, f.nz);
        for (const Corner &c : f.c) {
            glTexCoord2f(c.s, c.t);
            glVertex3f(c.x, c.y, c.z);
        }
    }
    glEnd();
}

void kavloSphere(float cx, float cy, float cz, float r, int p) {
    if (r < 0) r = -r;
    // In 64 bits so that the count of INT_MIN slices stays positive.
    const int64_t n = p < 0 ? -int64_t(p) : int64_t(p);
    if (n <= 3 || r == 0) {
        glBegin(GL_POINTS);
        glVertex3f(cx, cy, cz);
        glEnd();
        return;
    }
    const float nf = float(n);
    for (int64_t j = 0; j < n / 2; ++j) {
        const float theta1 = float(j) * kTwoPi / nf - kHalfPi;
        const float theta2 = float(j + 1) * kTwoPi / nf - kHalfPi;
        const float tUpper = float(2 * (j + 1)) / nf, tLower = float(2 * j) / nf;
        glBegin(GL_TRIANGLE_STRIP);
        for (int64_t i = 0; i <= n; ++i) {
            const float theta3 = float(i) * kTwoPi / nf;
            const float s = -(float(i) / nf);
            const double c3 = std::cos(double(theta3)), s3 = std::sin(double(theta3));
            const float lat[2] = {theta2, theta1};
            const float t[2] = {tUpper, tLower};
            for (int k = 0; k < 2; ++k) {
                const double cl = std::cos(double(lat[k]));
                const float ex = float(cl * c3), ey = sinf(lat[k]), ez = float(cl * s3);
                glNormal3f(ex, ey, ez);
                glTexCoord2f(s, t[k]);
                glVertex3f(cx + r * ex, cy + r * ey, cz + r * ez);
            }
        }
        glEnd();
    }
}

void kavloHelix(float cx, float cy, float cz, float r, int twists) {
    const float limit = float(twists) * 360.0f;
    glBegin(GL_QUADS);
    for (int phiDeg = 0; phiDeg <= 360; phiDeg += 20) {
        const float phi = radians(float(phiDeg)), phiNext = radians(float(phiDeg + 20));
        // Whole degrees counted in 64 bits: a float counter would stop growing on a long helix.
        for (int64_t thetaDeg = 0; limit >= 0 && double(thetaDeg) <= double(limit); thetaDeg += 20) {
            const float theta = radians(float(thetaDeg)), thetaNext = radians(float(thetaDeg + 20));
            float a[3], b[3], c[3], d[3], normal[3];
            helixPoint(r, theta, phi, a);
            helixPoint(r, thetaNext, phi, b);
            helixPoint(r, thetaNext, phiNext, c);
            helixPoint(r, theta, phiNext, d);
            kavloVec3fPlaneNormal(a, b, c, normal);
            glNormal3f(normal[0], normal[1], normal[2]);
            glVertex3f(a[0] + cx, a[1] + cy, a[2] + cz);
            glVertex3f(b[0] + cx, b[1] + cy, b[2] + cz);
            glVertex3f(c[0] + cx, c[1] + cy, c[2] + cz);
            glVertex3f(d[0] + cx, d[1] + cy, d[2] + cz);
        }
    }
    glEnd();
}

}  // extern "C"
