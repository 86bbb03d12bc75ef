/* Baseline of the viewer's frames: a plain GLX program that draws the indexed vertex buffers the
 * viewer made for a model (positions and normals, three floats each, and three indices per
 * triangle, read from the files the benchmark wrote) in an 800 x 600 double-buffered window with
 * the viewer's projection, turn, light and grey material, clearing and swapping each frame.
 * Prints the frames per second, each frame finished by the GPU before the next starts.
 * Usage: view_draw_buffers positions normals indices distance frames */
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "../glxWindow.h"

static void *readAll(const char *path, long *size) {
    FILE *f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "cannot open %s\n", path);
        exit(1);
    }
    fseek(f, 0, SEEK_END);
    *size = ftell(f);
    fseek(f, 0, SEEK_SET);
    void *data = malloc(*size ? *size : 1);
    if (fread(data, 1, *size, f) != (size_t)*size) {
        fprintf(stderr, "cannot read %s\n", path);
        exit(1);
    }
    fclose(f);
    return data;
}

static GLuint upload(GLenum target, const void *data, long size) {
    GLuint b;
    glGenBuffers(1, &b);
    glBindBuffer(target, b);
    glBufferData(target, size, data, GL_STATIC_DRAW);
    return b;
}

int main(int argc, char **argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: view_draw_buffers positions normals indices distance frames\n");
        return 1;
    }
    double distance = atof(argv[4]);
    int frames = atoi(argv[5]);
    Display *dpy;
    Window win;
    GLXContext ctx;
    if (!benchGlxWindow(800, 600, 1, &dpy, &win, &ctx)) return 1;

    long np, nn, ni;
    void *positions = readAll(argv[1], &np);
    void *normals = readAll(argv[2], &nn);
    void *indices = readAll(argv[3], &ni);
    GLuint vb = upload(GL_ARRAY_BUFFER, positions, np);
    GLuint nb = upload(GL_ARRAY_BUFFER, normals, nn);
    GLuint ib = upload(GL_ELEMENT_ARRAY_BUFFER, indices, ni);
    free(positions);
    free(normals);
    free(indices);
    GLsizei count = (GLsizei)(ni / 4);

    glViewport(0, 0, 800, 600);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_NORMALIZE);
    GLfloat ambient[] = {0.25f, 0.25f, 0.25f, 1}, diffuse[] = {0.85f, 0.85f, 0.85f, 1};
    GLfloat specular[] = {0.5f, 0.5f, 0.5f, 1}, lightAmbient[] = {0.1f, 0.1f, 0.1f, 1};
    GLfloat position[] = {0.4f, 0.6f, 1.0f, 0.0f}, materialSpecular[] = {0.25f, 0.25f, 0.25f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glLightfv(GL_LIGHT0, GL_AMBIENT, lightAmbient);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, materialSpecular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 40);
    glBindBuffer(GL_ARRAY_BUFFER, vb);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, 0);
    glBindBuffer(GL_ARRAY_BUFFER, nb);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib);

    double t0 = 0;
    for (int i = -10; i < frames; i++) {
        if (i == 0) {
            glFinish();
            t0 = benchNow();
        }
        glClearColor(0.11f, 0.12f, 0.15f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(40, 800.0 / 600.0, distance / 50.0, distance * 4.0 + 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glLightfv(GL_LIGHT0, GL_POSITION, position);
        glTranslatef(0, 0, (GLfloat)-distance);
        glRotatef(20, 1, 0, 0);
        glRotatef(-30, 0, 1, 0);
        glColor3f(0.8f, 0.8f, 0.8f);
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, 0);
        glXSwapBuffers(dpy, win);
        glFinish();
    }
    benchGlxReport(frames, t0, dpy, win, ctx);
    return 0;
}
