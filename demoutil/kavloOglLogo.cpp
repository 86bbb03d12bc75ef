// The logo model: tube tables built by kavloOglLogoDefine, drawn part by part.
#include "kavloOglLogo.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

namespace {

constexpr int kRing = 8;
constexpr float kPi = 3.14159265358979323846f;

typedef float Tube[kRing][3];

float accSIN[kRing], accCOS[kRing];
Tube char_El[49], normal_El[49];
Tube char_O[24], normal_O[24];
Tube char_P[16], normal_P[16];
Tube char_G[24], normal_G[24];
float TRANS[7][3], ROTAXIS[7][3], ROT[7];

const float difmat4[4] = {0.425f, 0.57f, 0.664f, 1.0f};
const float difamb4[4] = {0.425f, 0.57f, 0.664f, 1.0f};
const float matspec4[4] = {0.174f, 0.174f, 0.174f, 1.0f};

// Ring positions of n path points around centres (cx, cy) with radii r; path neighbours wrap
// modulo w, and z is the ring's sine clamped to [-depth, depth], so the faces are flat.
void ringPositions(Tube *pos, int n, int w, const float *cx, const float *cy, const float *r, float depth) {
    for (int j = 0; j < n; ++j) {
        int prev = (j + w - 1) % w, next = (j + 1) % w;
        float dx = cx[next] - cx[prev];
        float dy = cy[next] - cy[prev];
        float len = std::sqrt(dx * dx + dy * dy);
        for (int k = 0; k < kRing; ++k) {
            float c = r[j] * accCOS[k];
            pos[j][k][0] = cx[j] + c * dy / len;
            pos[j][k][1] = cy[j] - c * dx / len;
            float z = accSIN[k];
            pos[j][k][2] = z > depth ? depth : z < -depth ? -depth : z;
        }
    }
}

// The normal at (j, k) is R x T, R around the ring and T along the path, scaled to unit length
// because the material is lit without GL_NORMALIZE.
void ringNormals(Tube *nrm, const Tube *pos, int n, int w) {
    for (int j = 0; j < n; ++j) {
        int prev = (j + w - 1) % w, next = (j + 1) % w;
        for (int k = 0; k < kRing; ++k) {
            const float *a = pos[j][(k + kRing - 1) % kRing], *b = pos[j][(k + 1) % kRing];
            float R[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
            float T[3] = {pos[next][k][0] - pos[prev][k][0], pos[next][k][1] - pos[prev][k][1],
                          pos[next][k][2] - pos[prev][k][2]};
            float N[3] = {R[1] * T[2] - R[2] * T[1], R[2] * T[0] - R[0] * T[2], R[0] * T[1] - R[1] * T[0]};
            float len = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
            if (len > 0.0f) N[0] /= len, N[1] /= len, N[2] /= len;
            nrm[j][k][0] = N[0], nrm[j][k][1] = N[1], nrm[j][k][2] = N[2];
        }
    }
}

// A letter loop of n points: its upper half lifted by `lift`, which opens a straight stretch at
// both sides.
void letterPath(float *cx, float *cy, int n, float rx, float ry, float lift) {
    for (int i = 0; i < n; ++i) {
        float t = 2.0f * kPi * float(i) / float(n);
        float s = std::sin(t) + 1.0f;
        float e = s > 1.01f ? lift : s < -1.01f ? -lift : 0.0f;
        cx[i] = rx * std::cos(t);
        cy[i] = ry * s + lift + e;
    }
}

inline void vertex(const Tube *nrm, const Tube *pos, int j, int k) {
    glNormal3fv(nrm[j][k]);
    glVertex3fv(pos[j][k]);
}

// Vertex (j, k) moved by dy, with its own normal.
inline void vertexLifted(const Tube *nrm, const Tube *pos, int j, int k, float dy) {
    glNormal3fv(nrm[j][k]);
    glVertex3f(pos[j][k][0], pos[j][k][1] + dy, pos[j][k][2]);
}

// One quad strip per ring sector over path points first..last, closed by repeating point 0.
void tubeSection(const Tube *nrm, const Tube *pos, int first, int last, bool closed) {
    for (int k = 0; k < kRing; ++k) {
        int k1 = (k + 1) % kRing;
        glBegin(GL_QUAD_STRIP);
        for (int j = first; j <= last; ++j) {
            vertex(nrm, pos, j, k1);
            vertex(nrm, pos, j, k);
        }
        if (closed) {
            vertex(nrm, pos, 0, k1);
            vertex(nrm, pos, 0, k);
        }
        glEnd();
    }
}

// A vertical stem around the ring of path point 0 of the p tube, moved by dx, from y0 to y1.
void stem(float dx, float y0, float y1) {
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= kRing; ++i) {
        int k = i % kRing;
        glNormal3fv(normal_P[0][k]);
        glVertex3f(char_P[0][k][0] + dx, y0, char_P[0][k][2]);
        glVertex3f(char_P[0][k][0] + dx, y1, char_P[0][k][2]);
    }
    glEnd();
}

void drawSwoosh() { tubeSection(normal_El, char_El, 0, 48, false); }

void drawO() { tubeSection(normal_O, char_O, 0, 23, true); }

void drawP() {
    tubeSection(normal_P, char_P, 0, 15, true);
    stem(-4.3f, -1.6f, 6.0f);
}

void drawE() {
    for (int k = 0; k < kRing; ++k) {
        int k1 = (k + 1) % kRing;
        glBegin(GL_QUAD_STRIP);
        for (int j = 0; j <= 15; ++j) {
            vertex(normal_P, char_P, j, k1);
            vertex(normal_P, char_P, j, k);
        }
        vertexLifted(normal_P, char_P, 0, k1, -0.4f);
        vertexLifted(normal_P, char_P, 0, k, -0.4f);
        glEnd();
    }
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= kRing; ++i) {
        const float *p = char_P[12][i % kRing];
        glNormal3fv(normal_P[12][i % kRing]);
        glVertex3f(-2.0f, p[1] + 2.55f, p[2]);
        glVertex3f(2.0f, p[1] + 2.55f, p[2]);
    }
    glEnd();
}

void drawN() {
    tubeSection(normal_P, char_P, 0, 8, false);
    stem(-4.3f, 0.2f, 6.0f);
    stem(0.0f, 0.2f, 3.4f);
}

void drawG() {
    for (int k = 0; k < kRing; ++k) {
        int k1 = (k + 1) % kRing;
        glBegin(GL_QUAD_STRIP);
        vertexLifted(normal_G, char_G, 0, k1, 1.2f);
        vertexLifted(normal_G, char_G, 0, k, 1.2f);
        for (int j = 1; j <= 23; ++j) {
            vertex(normal_G, char_G, j, k1);
            vertex(normal_G, char_G, j, k);
        }
        glEnd();
    }
    // The spur ends in y = x and the crossbar in y = x too, so they meet in a mitre.
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= kRing; ++i) {
        float s = accSIN[i % kRing], c = accCOS[i % kRing];
        glNormal3f(s, 0.0f, c);
        glVertex3f(4.0f + 0.9f * s, 4.0f + 0.9f * s, 0.9f * c);
        glVertex3f(4.0f + 0.9f * s, 0.0f, 0.9f * c);
    }
    glEnd();
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= kRing; ++i) {
        float s = accSIN[i % kRing], c = accCOS[i % kRing];
        glNormal3f(0.0f, s, c);
        glVertex3f(4.0f - 0.9f * s, 4.0f - 0.9f * s, 0.9f * c);
        glVertex3f(0.0f, 4.0f - 0.9f * s, 0.9f * c);
    }
    glEnd();
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(-1.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 4.0f, 0.0f);
    for (int i = 0; i <= kRing; ++i) glVertex3f(0.0f, 4.0f + 0.9f * accSIN[i % kRing], 0.9f * accCOS[i % kRing]);
    glEnd();
}

void drawL() {
    // The stem ends in y = x + 0.9 and the foot too, so they meet in a mitre.
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= kRing; ++i) {
        float s = accSIN[i % kRing], c = accCOS[i % kRing];
        glNormal3f(s, 0.0f, c);
        glVertex3f(0.9f * s, 9.6f, 0.9f * c);
        glVertex3f(0.9f * s, 0.9f * s + 0.9f, 0.9f * c);
    }
    glEnd();
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= kRing; ++i) {
        float s = accSIN[i % kRing], c = accCOS[i % kRing];
        glNormal3f(0.0f, s, c);
        glVertex3f(0.9f * s, 0.9f * s + 0.9f, 0.9f * c);
        glVertex3f(5.6f, 0.9f * s + 0.9f, 0.9f * c);
    }
    glEnd();
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(1.0f, 0.0f, 0.0f);
    glVertex3f(5.6f, 0.9f, 0.0f);
    for (int i = kRing - 1; i >= -1; --i) {
        int k = (i + kRing) % kRing;
        glVertex3f(5.6f, 0.9f * accSIN[k] + 0.9f, 0.9f * accCOS[k]);
    }
    glEnd();
}

void (*const kParts[7])() = {drawSwoosh, drawO, drawP, drawE, drawN, drawG, drawL};

void drawPart(int t, float progress) {
    glPushMatrix();
    glTranslatef(progress * TRANS[t][0], progress * TRANS[t][1], progress * TRANS[t][2]);
    glRotatef(progress * ROT[t], ROTAXIS[t][0], ROTAXIS[t][1], ROTAXIS[t][2]);
    kParts[t]();
    glPopMatrix();
}

// A random integer from -(n - 1) to n - 1; the two draws are taken in this order.
float spread(int n) {
    int a = std::rand() % n;
    int b = std::rand() % n;
    return float(a - b);
}

}  // namespace

extern "C" {

void kavloOglLogoDefine(void) {
    for (int k = 0; k < kRing; ++k) {
        float a = float(k) * (2.0f * kPi / float(kRing));
        accSIN[k] = std::sin(a);
        accCOS[k] = std::cos(a);
    }

    float cx[49], cy[49], r[49];
    letterPath(cx, cy, 24, 3.8f, 3.8f, 0.8f);
    for (int i = 0; i < 24; ++i) r[i] = 0.6f;
    ringPositions(char_O, 24, 24, cx, cy, r, 0.6f);
    ringNormals(normal_O, char_O, 24, 24);

    // The G shares the O's path; its tube thins over the last five points.
    for (int i = 0; i < 24; ++i) r[i] = i <= 18 ? 0.9f : 0.9f - 0.1125f * float(i - 18);
    ringPositions(char_G, 24, 24, cx, cy, r, 0.6f);
    ringNormals(normal_G, char_G, 24, 24);

    letterPath(cx, cy, 16, 2.15f, 2.1f, 0.7f);
    for (int i = 0; i < 16; ++i) r[i] = 0.5f;
    ringPositions(char_P, 16, 16, cx, cy, r, 0.6f);
    ringNormals(normal_P, char_P, 16, 16);

    // The swoosh runs from 45 to 315 degrees; its neighbours wrap modulo 48 although it has 49
    // points, and the normal rule covers points 0..47 only.
    for (int i = 0; i < 49; ++i) {
        float t = 2.0f * kPi * (0.75f * float(i) + 6.0f) / 48.0f;
        cx[i] = 18.0f * std::cos(t);
        cy[i] = 9.3f * (std::sin(t) + 1.0f);
        r[i] = std::pow(3.5f, std::sin(kPi * float(i) / 48.0f)) - 0.6f;
    }
    ringPositions(char_El, 49, 48, cx, cy, r, 0.8f);
    ringNormals(normal_El, char_El, 48, 48);
    // Point 48 takes the normals of its neighbour, the last the rule defines.
    for (int k = 0; k < kRing; ++k)
        for (int c = 0; c < 3; ++c) normal_El[48][k][c] = normal_El[47][k][c];
}

void kavloOglLogoRandomize(void) {
    for (int t = 0; t < 7; ++t) {
        for (int c = 0; c < 3; ++c) TRANS[t][c] = spread(100);
        for (int c = 0; c < 3; ++c) ROTAXIS[t][c] = spread(100);
        ROT[t] = spread(3600);
    }
}

void kavloOglLogoDraw(float progress) {
    glMaterialfv(GL_FRONT, GL_DIFFUSE, difmat4);
    glMaterialfv(GL_FRONT, GL_AMBIENT, difamb4);
    glMaterialfv(GL_FRONT, GL_SPECULAR, matspec4);
    glMaterialf(GL_FRONT, GL_SHININESS, 35.0f);
    glEnable(GL_CULL_FACE);

    glTranslatef(-2.8f, 0.0f, 0.0f);
    drawPart(0, progress);
    glTranslatef(-12.0f, 4.3f, 0.0f);
    drawPart(1, progress);
    static const float kAdvance[7] = {0.0f, 0.0f, 7.3f, 5.4f, 5.4f, 7.4f, 6.8f};
    for (int t = 2; t < 7; ++t) {
        glTranslatef(kAdvance[t], 0.0f, 0.0f);
        drawPart(t, progress);
    }
}

}  // extern "C"
