/* The scene both sides of the frame benchmark draw: a display list of n coloured triangles in a
 * grid over the whole viewport. */
#ifndef PLIO_BENCH_SCENE_H
#define PLIO_BENCH_SCENE_H
#include <GL/gl.h>

static GLuint benchScene(int n) {
    int side = 1;
    while (side * side * 2 < n) side++;
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < n; i++) {
        int cell = i / 2, x = cell % side, y = cell / side;
        float x0 = -1.0f + 2.0f * x / side, y0 = -1.0f + 2.0f * y / side, d = 2.0f / side;
        glColor3f((float)x / side, (float)y / side, (float)(i & 1));
        if (i & 1) {
            glVertex2f(x0 + d, y0);
            glVertex2f(x0 + d, y0 + d);
            glVertex2f(x0, y0 + d);
        } else {
            glVertex2f(x0, y0);
            glVertex2f(x0 + d, y0);
            glVertex2f(x0, y0 + d);
        }
    }
    glEnd();
    glEndList();
    return list;
}

#endif
