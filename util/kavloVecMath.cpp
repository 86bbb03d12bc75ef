// Single-precision vector and matrix operations. Each product and partial sum is rounded to
// float and sums run in index order, so results are the same on every build (the library is
// compiled without contraction of multiply-adds).
#include "kavloVecMath.h"

#include <cmath>
#include <cstdio>

namespace {

// pi/180 rounded to single precision; degrees become radians by one float multiplication.
constexpr float kDegToRad = 0.017453292f;
// 2^-103: below this length a vector is scaled by 2^103 instead of divided by its length.
constexpr float kTinyLength = 0x1p-103f;

float radians(float degrees) { return degrees * kDegToRad; }

// Determinant of the 3x3 block of m that leaves out row r and column c (column-major m).
float minor3(const float *m, int r, int c) {
    // Indices are kept in rising order: r = 1 gives rows 0, 2, 3. Swapping two would flip the
    // determinant's sign, which kavloMatfInvert sets by itself.
    int rows[3], cols[3];
    for (int k = 0, n = 0; k < 4; k++)
        if (k != r) rows[n++] = k;
    for (int k = 0, n = 0; k < 4; k++)
        if (k != c) cols[n++] = k;
    // Maps a place in the block back to m: with r = 0 and c = 0, at(0, 1) is m[4 * 2 + 1] = m[9].
    auto at = [&](int i, int j) { return m[4 * cols[j] + rows[i]]; };
    return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
           at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
           at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
}

// The rotation by angle degrees about the third axis, in the plane where axis a turns towards
// axis b (column-major m): the X, Y and Z rotations are the planes (1, 2), (2, 0) and (0, 1).
void planeRotation(float angle, int a, int b, float *m) {
    float rad = radians(angle);
    float sn = sinf(rad), cs = cosf(rad);
    // The identity has to come first because it writes all sixteen entries. For Y, a = 2 and b =
    // 0, so the four stores below hit m[10], m[8], m[2] and m[0].
    kavloMatfIdentity(m);
    m[5 * a] = cs;
    m[4 * a + b] = sn;
    m[4 * b + a] = -sn;
    m[5 * b] = cs;
}

}  // namespace

extern "C" {

void kavloVec3fIdentity(float *res) {
    res[0] = 0.0f;
    res[1] = 0.0f;
    res[2] = 0.0f;
}

void kavloVec3fCopy(float *v, float *res) {
    res[0] = v[0];
    res[1] = v[1];
    res[2] = v[2];
}

// Squares are formed in float: a component beyond about 1.8e19 makes the length infinite, and one
// near 1e-30 counts as 0.
float kavloVec3fLength(float *v) { return sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Works in place and returns 1 for a unit result, 0 for a vector too short to measure. The zero
// vector stays zero instead of becoming NaN; (1e-30, 0, 0) measures 0 and comes out as about
// (10.1, 0, 0) with result 0.
int kavloVec3fNormalize(float *v) {
    float len = kavloVec3fLength(v);
    if (len < kTinyLength) {
        v[0] /= kTinyLength;
        v[1] /= kTinyLength;
        v[2] /= kTinyLength;
        return 0;
    }
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
    return 1;
}

float kavloVec3fDistance(float *v1, float *v2) {
    float d[3];
    kavloVec3fSubtract(v1, v2, d);
    return kavloVec3fLength(d);
}

float kavloVec3fDotProduct(float *v1, float *v2) { return v1[0] * v2[0] + v1[1] * v2[1] + v1[2] * v2[2]; }

// res must not be v1 or v2, since res[0] is stored before the later lines read v1[0] and v2[0].
void kavloVec3fCrossProduct(float *v1, float *v2, float *res) {
    res[0] = v1[1] * v2[2] - v2[1] * v1[2];
    res[1] = v1[2] * v2[0] - v2[2] * v1[0];
    res[2] = v1[0] * v2[1] - v2[0] * v1[1];
}

// Reads each component before writing the same one, so res may be v1 or v2.
void kavloVec3fAdd(float *v1, float *v2, float *res) {
    res[0] = v1[0] + v2[0];
    res[1] = v1[1] + v2[1];
    res[2] = v1[2] + v2[2];
}

void kavloVec3fSubtract(float *v1, float *v2, float *res) {
    res[0] = v1[0] - v2[0];
    res[1] = v1[1] - v2[1];
    res[2] = v1[2] - v2[2];
}

void kavloVec3fScale(float scalar, float *v, float *res) {
    res[0] = scalar * v[0];
    res[1] = scalar * v[1];
    res[2] = scalar * v[2];
}

// The order of the points picks the side: (0,0,0), (1,0,0), (0,1,0) give edges (-1,0,0) and
// (1,-1,0) and the normal (0,0,1). Three equal points give the zero vector.
void kavloVec3fPlaneNormal(float *p1, float *p2, float *p3, float *res) {
    float a[3], b[3];
    kavloVec3fSubtract(p1, p2, a);
    kavloVec3fSubtract(p2, p3, b);
    kavloVec3fCrossProduct(a, b, res);
    kavloVec3fNormalize(res);
}

void kavloMatfIdentity(float *res) {
    for (int k = 0; k < 16; k++) res[k] = (k % 5 == 0) ? 1.0f : 0.0f;
}

void kavloMatfCopy(float *m, float *res) {
    for (int k = 0; k < 16; k++) res[k] = m[k];
}

void kavloMatfTranslatev(float *v, float *m) { kavloMatfTranslate(v[0], v[1], v[2], m); }

void kavloMatfTranslate(float tx, float ty, float tz, float *m) {
    kavloMatfIdentity(m);
    // Entries 12 to 14 are the fourth column, which kavloMatfTransformPoint adds and
    // kavloMatfTransformVector leaves out.
    m[12] = tx;
    m[13] = ty;
    m[14] = tz;
}

void kavloMatfRotate(float angle, float *axis, float *m) {
    // Changes the caller's axis to unit length. With axis (0,0,2) and 90 degrees it becomes
    // (0,0,1), and m[1] and m[4] come out as 1 and -1, as in kavloMatfRotateZ.
    kavloVec3fNormalize(axis);
    float x = axis[0], y = axis[1], z = axis[2];
    float rad = radians(angle);
    float sn = sinf(rad), cs = cosf(rad);
    float t = 1.0f - cs;
    m[0] = t * x * x + cs;
    m[1] = t * x * y + sn * z;
    m[2] = t * x * z - sn * y;
    m[3] = 0.0f;
    m[4] = t * x * y - sn * z;
    m[5] = t * y * y + cs;
    m[6] = t * y * z + sn * x;
    m[7] = 0.0f;
    m[8] = t * x * z + sn * y;
    m[9] = t * y * z - sn * x;
    m[10] = t * z * z + cs;
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

void kavloMatfRotateX(float angle, float *m) { planeRotation(angle, 1, 2, m); }
void kavloMatfRotateY(float angle, float *m) { planeRotation(angle, 2, 0, m); }
void kavloMatfRotateZ(float angle, float *m) { planeRotation(angle, 0, 1, m); }

void kavloMatfScalev(float *v, float *m) { kavloMatfScale(v[0], v[1], v[2], m); }

void kavloMatfScale(float sx, float sy, float sz, float *m) {
    kavloMatfIdentity(m);
    m[0] = sx;
    m[5] = sy;
    m[10] = sz;
}

void kavloMatfTransformPoint(float *v, float *m, float *res) {
    // Copied first so that res may be v. The bottom row is not read and nothing is divided by w,
    // so m must be affine.
    float x = v[0], y = v[1], z = v[2];
    for (int i = 0; i < 3; i++) res[i] = m[i] * x + m[4 + i] * y + m[8 + i] * z + m[12 + i];
}

void kavloMatfTransformVector(float *v, float *m, float *res) {
    float x = v[0], y = v[1], z = v[2];
    for (int i = 0; i < 3; i++) res[i] = m[i] * x + m[4 + i] * y + m[8 + i] * z;
}

// Column j of res is m1 applied to column j of m2, so the product applies m2 first. Both inputs
// are read until the last column; res must be a separate array.
void kavloMatfMult(float *m1, float *m2, float *res) {
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
            res[4 * j + i] =
                m1[i] * m2[4 * j] + m1[4 + i] * m2[4 * j + 1] + m1[8 + i] * m2[4 * j + 2] + m1[12 + i] * m2[4 * j + 3];
}

void kavloMatfInvert(float *m, float *res) {
    float cof[4][4];  // cof[r][c]: cofactor of row r, column c
    // The cofactors and the determinant are finished before res is written, so res may be m.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            float d = minor3(m, r, c);
            cof[r][c] = ((r + c) & 1) ? -d : d;
        }
    // Expansion along row 0, which in column-major order is entries 0, 4, 8 and 12.
    float det = m[0] * cof[0][0] + m[4] * cof[0][1] + m[8] * cof[0][2] + m[12] * cof[0][3];
    if (det == 0.0f) {
        puts("Warning: Call to invertMatrix produced a Singular matrix.");
        kavloMatfIdentity(res);
        return;
    }
    float inv = 1.0f / det;
    // The inverse is the adjugate (transposed cofactors) over the determinant.
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) res[4 * j + i] = cof[j][i] * inv;
}

// res must not be m: res[1] would be overwritten before it is read for res[4].
void kavloMatfTranspose(float *m, float *res) {
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) res[4 * j + i] = m[4 * i + j];
}

// Angles are in radians. A matrix from kavloMatfRotateX(30) gives x of about -0.5236, because m[6]
// is negated. Returns 0 when y is a quarter turn, where x and z turn about the same axis; z is
// then set to 0 and x takes the whole turn.
int kavloMatfGetAngles(float *m, float *res) {
    // pi/2 rounded to single precision.
    const float halfPi = 1.5707964f;
    float p = m[2];
    float x, y, z;
    int ok;
    // The negated test also catches NaN and values that rounding pushed past 1, keeping both away
    // from asinf.
    if (!(p < 1.0f)) {
        x = (float)std::atan2((double)m[4], (double)m[5]);
        y = halfPi;
        z = 0.0f;
        ok = 0;
    } else if (!(p > -1.0f)) {
        x = (float)-std::atan2((double)m[4], (double)m[5]);
        y = -halfPi;
        z = 0.0f;
        ok = 0;
    } else {
        x = (float)std::atan2((double)-m[6], (double)m[10]);
        y = asinf(p);
        z = (float)std::atan2((double)-m[1], (double)m[0]);
        ok = 1;
    }
    res[0] = x;
    res[1] = y;
    res[2] = z;
    return ok;
}

// Takes m[6] and m[1] without the sign change of kavloMatfGetAngles, so kavloMatfRotateX(30) gives
// x of about +0.5236.
int kavloMatfGetAngles1(float *m, float *res) {
    res[1] = asinf(m[2]);
    // A tolerance is needed: asinf(1) is pi/2 rounded to float, whose cosine is about 4.4e-8 in
    // size, not 0.
    if (std::fabs(std::cos((double)res[1])) > 1e-7) {
        res[0] = (float)std::atan2((double)m[6], (double)m[10]);
        res[2] = (float)std::atan2((double)m[1], (double)m[0]);
        return 1;
    }
    res[0] = 0.0f;
    res[2] = (float)std::atan2((double)m[4], (double)m[5]);
    return 0;
}

// Copies the highest set bit of val - 1 into every lower place, then adds 1: 5 becomes 4, 7, 8.
// Subtracting first keeps 8 at 8. Zero, and values above 2^31, wrap to 0.
unsigned int kavloRoundUpPow2(unsigned int val) {
    unsigned int v = val - 1u;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1u;
}

// val & (val - 1) clears the lowest set bit: 8 & 7 is 0, 12 & 11 is 8. Zero would pass that test
// and is excluded separately.
unsigned int kavloIsPow2(unsigned int val) { return (val != 0u && (val & (val - 1u)) == 0u) ? 1u : 0u; }

}  // extern "C"
