/* Baseline: clear, draw the benchmark scene and swap a 400 x 400 double-buffered window through
 * GLX directly, the work of one widget frame. Prints the frames per second of the loop.
 * Usage: plio_glx_baseline frames triangles */
#include <GL/gl.h>
#include <GL/glx.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "scene.h"

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

int main(int argc, char **argv) {
    int frames = argc > 1 ? atoi(argv[1]) : 2000;
    int triangles = argc > 2 ? atoi(argv[2]) : 4000;
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "cannot open display\n");
        return 1;
    }
    int attrs[] = {GLX_RGBA, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1, GLX_DOUBLEBUFFER, None};
    XVisualInfo *vi = glXChooseVisual(dpy, DefaultScreen(dpy), attrs);
    if (!vi) {
        fprintf(stderr, "no visual\n");
        return 1;
    }
    XSetWindowAttributes a;
    a.colormap = XCreateColormap(dpy, RootWindow(dpy, vi->screen), vi->visual, AllocNone);
    a.border_pixel = 0;
    Window win = XCreateWindow(dpy, RootWindow(dpy, vi->screen), 0, 0, 400, 400, 0, vi->depth, InputOutput, vi->visual,
                               CWColormap | CWBorderPixel, &a);
    XMapWindow(dpy, win);
    GLXContext ctx = glXCreateContext(dpy, vi, NULL, True);
    glXMakeCurrent(dpy, win, ctx);
    XSync(dpy, False);
    GLuint scene = benchScene(triangles);
    for (int i = 0; i < 50; i++) {
        glClear(GL_COLOR_BUFFER_BIT);
        glCallList(scene);
        glXSwapBuffers(dpy, win);
    }
    glFinish();
    double t0 = now();
    for (int i = 0; i < frames; i++) {
        glClear(GL_COLOR_BUFFER_BIT);
        glCallList(scene);
        glXSwapBuffers(dpy, win);
    }
    glFinish();
    double t1 = now();
    printf("%.3f\n", frames / (t1 - t0));
    glXMakeCurrent(dpy, None, NULL);
    glXDestroyContext(dpy, ctx);
    XDestroyWindow(dpy, win);
    XCloseDisplay(dpy);
    return 0;
}
