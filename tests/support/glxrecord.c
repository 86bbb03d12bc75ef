/* Recording layer, preloaded into a child interpreter: appends every attribute list handed to
 * glXChooseVisual to the file named by PLIO_GLX_LOG, one line per call (flags as their number,
 * other attributes as number=value), then calls GLX. */
#define _GNU_SOURCE
#include <GL/glx.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

/* Attributes that stand alone; every other one is followed by its value. */
static int isFlag(int a) { return a == GLX_USE_GL || a == GLX_RGBA || a == GLX_DOUBLEBUFFER || a == GLX_STEREO; }

__attribute__((visibility("default"))) XVisualInfo *glXChooseVisual(Display *dpy, int screen, int *attribs) {
    static XVisualInfo *(*real)(Display *, int, int *);
    if (!real) {
        /* libGLX may not be in the global scope yet when the widget library is loaded locally. */
        void *sym = dlsym(RTLD_NEXT, "glXChooseVisual");
        if (!sym) sym = dlsym(dlopen("libGLX.so.0", RTLD_NOW | RTLD_LOCAL), "glXChooseVisual");
        real = (XVisualInfo * (*)(Display *, int, int *)) sym;
        if (!real) return NULL;
    }
    const char *path = getenv("PLIO_GLX_LOG");
    FILE *f = path ? fopen(path, "a") : NULL;
    if (f) {
        for (int *p = attribs; *p != None; p++) {
            if (isFlag(*p)) {
                fprintf(f, "%d ", *p);
            } else {
                fprintf(f, "%d=%d ", p[0], p[1]);
                p++;
            }
        }
        fputc('\n', f);
        fclose(f);
    }
    return real(dpy, screen, attribs);
}
