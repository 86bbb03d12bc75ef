/* The baselines' window: a mapped double-buffered RGBA window of the given size on the default
 * screen with a current GLX context, and the monotonic clock they time their loops with. */
#ifndef KAVLO_BENCH_GLXWINDOW_H
#define KAVLO_BENCH_GLXWINDOW_H

#include <GL/glx.h>
#include <stdio.h>
#include <time.h>

static double benchNow(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

/* Opens the display and makes the window and its context current; depthBits 0 asks for no depth
 * buffer. Says why on stderr and returns 0 when it cannot. */
static int benchGlxWindow(int width, int height, int depthBits, Display **dpyOut, Window *winOut, GLXContext *ctxOut) {
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "cannot open display\n");
        return 0;
    }
    int attrs[] = {GLX_RGBA, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1, GLX_DOUBLEBUFFER, None, None, None};
    if (depthBits > 0) {
        attrs[8] = GLX_DEPTH_SIZE;
        attrs[9] = depthBits;
    }
    XVisualInfo *vi = glXChooseVisual(dpy, DefaultScreen(dpy), attrs);
    if (!vi) {
        fprintf(stderr, "no visual\n");
        return 0;
    }
    XSetWindowAttributes a;
    a.colormap = XCreateColormap(dpy, RootWindow(dpy, vi->screen), vi->visual, AllocNone);
    a.border_pixel = 0;
    Window win = XCreateWindow(dpy, RootWindow(dpy, vi->screen), 0, 0, width, height, 0, vi->depth, InputOutput,
                               vi->visual, CWColormap | CWBorderPixel, &a);
    XMapWindow(dpy, win);
    GLXContext ctx = glXCreateContext(dpy, vi, NULL, True);
    glXMakeCurrent(dpy, win, ctx);
    XSync(dpy, False);
    *dpyOut = dpy;
    *winOut = win;
    *ctxOut = ctx;
    return 1;
}

/* Prints the frames per second of a loop of the given frames that started at t0, and releases
 * what benchGlxWindow made. */
static void benchGlxReport(int frames, double t0, Display *dpy, Window win, GLXContext ctx) {
    printf("%.3f\n", frames / (benchNow() - t0));
    glXMakeCurrent(dpy, None, NULL);
    glXDestroyContext(dpy, ctx);
    XDestroyWindow(dpy, win);
    XCloseDisplay(dpy);
}

#endif
