/* Baseline: clear, draw the benchmark scene and swap a 400 x 400 double-buffered window through
 * GLX directly, the work of one widget frame. Prints the frames per second of the loop.
 * Usage: plio_glx_baseline frames triangles */
#include <GL/gl.h>
#include <GL/glx.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "../glxWindow.h"

#include "scene.h"

int main(int argc, char **argv) {
    int frames = argc > 1 ? atoi(argv[1]) : 2000;
    int triangles = argc > 2 ? atoi(argv[2]) : 4000;
    Display *dpy;
    Window win;
    GLXContext ctx;
    if (!benchGlxWindow(400, 400, 0, &dpy, &win, &ctx)) return 1;
    GLuint scene = benchScene(triangles);
    for (int i = 0; i < 50; i++) {
        glClear(GL_COLOR_BUFFER_BIT);
        glCallList(scene);
        glXSwapBuffers(dpy, win);
    }
    glFinish();
    double t0 = benchNow();
    for (int i = 0; i < frames; i++) {
        glClear(GL_COLOR_BUFFER_BIT);
        glCallList(scene);
        glXSwapBuffers(dpy, win);
    }
    glFinish();
    benchGlxReport(frames, t0, dpy, win, ctx);
    return 0;
}
