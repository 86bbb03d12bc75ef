// Colour-index colours, the overlay answers, the stereo frustum, the swap interval and swapping.
#include "plioInt.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace {

unsigned short toX(float c) {
    if (!(c > 0.0f)) return 0;
    if (c >= 1.0f) return 65535;
    return (unsigned short)(c * 65535.0f);
}

void recordColor(Plio *plio, unsigned long pixel, const XColor &c) {
    if (pixel >= (unsigned long)plio->mapSize || !plio->redMap) return;
    plio->redMap[pixel] = c.red / 65535.0f;
    plio->greenMap[pixel] = c.green / 65535.0f;
    plio->blueMap[pixel] = c.blue / 65535.0f;
}

// The refusals print the texts that callers of this interface have always seen.
bool refusedInRgba(Plio *plio) {
    if (!plio->rgba) return false;
    fputs("Error: Plio_AllocColor illegal in RGBA mode.\n", stderr);
    return true;
}

// Allocating and freeing work on a shared colormap only.
bool refusedOnShared(Plio *plio) {
    if (refusedInRgba(plio)) return true;
    if (!plio->privateCmap) return false;
    fputs("Error: Plio_FreeColor illegal with private colormap\n", stderr);
    return true;
}

}  // namespace

using plio::XErrorTrap;

extern "C" {

unsigned long Plio_AllocColor(Plio *plio, float red, float green, float blue) {
    if (refusedOnShared(plio)) return 0;
    Display *dpy = Tk_Display(plio->tkwin);
    Colormap cmap = Tk_Colormap(plio->tkwin);
    XColor want;
    want.red = toX(red);
    want.green = toX(green);
    want.blue = toX(blue);
    want.flags = DoRed | DoGreen | DoBlue;
    XColor got = want;
    if (!XAllocColor(dpy, cmap, &got)) {
        int n = Tk_Visual(plio->tkwin)->map_entries;
        if (n <= 0) return 0;
        XColor *cells = (XColor *)ckalloc(sizeof(XColor) * n);
        for (int i = 0; i < n; i++) {
            cells[i].pixel = (unsigned long)i;
            cells[i].flags = DoRed | DoGreen | DoBlue;
        }
        XQueryColors(dpy, cmap, cells, n);
        int best = 0;
        double bestDist = 0.0;
        for (int i = 0; i < n; i++) {
            double dr = (double)cells[i].red - want.red;
            double dg = (double)cells[i].green - want.green;
            double db = (double)cells[i].blue - want.blue;
            double d = dr * dr + dg * dg + db * db;
            if (i == 0 || d < bestDist) {
                best = i;
                bestDist = d;
            }
        }
        got = cells[best];
        ckfree(cells);
        XColor exact = got;
        if (XAllocColor(dpy, cmap, &exact)) got = exact;
    }
    recordColor(plio, got.pixel, got);
    return got.pixel;
}

void Plio_FreeColor(Plio *plio, unsigned long pixel) {
    if (refusedOnShared(plio)) return;
    XFreeColors(Tk_Display(plio->tkwin), Tk_Colormap(plio->tkwin), &pixel, 1, 0);
}

void Plio_SetColor(Plio *plio, unsigned long index, float red, float green, float blue) {
    if (refusedInRgba(plio)) return;
    if (!plio->privateCmap) {
        fputs("Error: Plio_SetColor requires a private colormap\n", stderr);
        return;
    }
    XColor c;
    c.pixel = index;
    c.red = toX(red);
    c.green = toX(green);
    c.blue = toX(blue);
    c.flags = DoRed | DoGreen | DoBlue;
    XStoreColor(Tk_Display(plio->tkwin), Tk_Colormap(plio->tkwin), &c);
    recordColor(plio, index, c);
}

// Overlay planes are never created, so these answer for a widget without them.
void Plio_UseLayer(Plio *, int) {}
void Plio_ShowOverlay(Plio *) {}
void Plio_HideOverlay(Plio *) {}
void Plio_PostOverlayRedisplay(Plio *) {}
int Plio_ExistsOverlay(Plio *plio) { return plio->overlay; }
int Plio_GetOverlayTransparentValue(Plio *plio) { return plio->overlayTransparentPixel; }
int Plio_IsMappedOverlay(Plio *plio) { return plio->overlay && plio->overlayMapped; }
unsigned long Plio_AllocColorOverlay(Plio *, float, float, float) { return (unsigned long)-1; }
void Plio_FreeColorOverlay(Plio *, unsigned long) {}

// ---- stereo and swapping ----------------------------------------------------------------------

void Plio_StereoFrustum(GLfloat left, GLfloat right, GLfloat bottom, GLfloat top, GLfloat zNear, GLfloat zFar,
                        GLfloat eyeDist, GLfloat eyeOffset) {
    GLfloat eyeShift = (eyeDist - zNear) * (eyeOffset / eyeDist);
    glFrustum(left + eyeShift, right + eyeShift, bottom, top, zNear, zFar);
    glTranslatef(-eyeShift, 0.0f, 0.0f);
}

typedef int (*SwapIntervalFn)(int);

int Plio_SwapInterval(Plio *plio, int interval) {
    plio::ThreadState &ts = plio::threadState();
    SwapIntervalFn &fn = ts.swapInterval;
    if (!ts.swapLooked) {
        ts.swapLooked = true;
        const char *ext = glXQueryExtensionsString(plio->display, Tk_ScreenNumber(plio->tkwin));
        if (ext && strstr(ext, "GLX_SGI_swap_control"))
            fn = (SwapIntervalFn)glXGetProcAddressARB((const GLubyte *)"glXSwapIntervalSGI");
        else if (ext && strstr(ext, "GLX_MESA_swap_control"))
            fn = (SwapIntervalFn)glXGetProcAddressARB((const GLubyte *)"glXSwapIntervalMESA");
    }
    if (!fn) return 0;
    return fn(interval) == 0 ? 1 : 0;
}

void Plio_SwapBuffers(Plio *plio) {
    // A widget whose creation failed has a plain X window, which GLX refuses to swap.
    if (!plio->doubleBuffer || !plio->context) {
        glFlush();
        return;
    }
    Display *dpy = Tk_Display(plio->tkwin);
    Window win = Tk_WindowId(plio->tkwin);
    if (glXGetCurrentContext() == plio->context && glXGetCurrentDrawable() == win) {
        glXSwapBuffers(dpy, win);
        return;
    }
    // While a shared context is bound to another widget's window, this window is not known to
    // the client side of GLX any more and the server refuses the swap with an error.
    XErrorTrap trap(dpy);
    glXSwapBuffers(dpy, win);
}

}  // extern "C"
