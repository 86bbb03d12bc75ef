/* The OpenGL widget "Plio": a Tk child window with a GLX rendering context.
 * Compiled extensions drive widgets through the Plio_* functions declared in plioDecls.h. */
#ifndef PLIO_H
#define PLIO_H

#include <tcl.h>
#include <tk.h>
#include <GL/gl.h>
#include <GL/glx.h>

#if defined(__GNUC__)
#define PLIO_API __attribute__((visibility("default")))
/* What the stub library gives an extension stays inside that extension. */
#define PLIO_STUB_SCOPE extern __attribute__((visibility("hidden")))
#else
#define PLIO_API
#define PLIO_STUB_SCOPE extern
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define PLIO_LAYER_NORMAL 1
#define PLIO_LAYER_OVERLAY 2

typedef struct Plio Plio;
typedef void(Plio_WidgetProc)(Plio *plio);
typedef int(Plio_SubcommandProc)(Plio *plio, int argc, const char *argv[]);

/* One record per widget. The option fields are owned by the Tk option parser. */
struct Plio {
    /* The next finished widget in the registry FindPlio searches, newest first. */
    Plio *next;
    /* NULL when the window could not be made, and once the widget is torn down; a context
     * given by -sharecontext belongs to several records. */
    GLXContext context;
    Display *display;
    /* NULL from the moment teardown begins: a record that outlives its window (its release
     * waits for a running command) is recognised by this. */
    Tk_Window tkwin;
    Tcl_Interp *interp;
    Tcl_Command widgetCmd;
    Tk_Cursor cursor;
    /* The -width and -height options; X is given them bounded to 1..65535. */
    int width, height;
    int setGrid;
    /* The timer period in milliseconds (-time). */
    int time;
    /* The armed widget timer, NULL when none is armed. */
    Tcl_TimerToken timerToken;
    int rgba;
    int redSize, greenSize, blueSize;
    int doubleBuffer;
    int depthBuffer;
    int depthSize;
    int accumBuffer;
    int accumRedSize, accumGreenSize, accumBlueSize, accumAlphaSize;
    int alpha;
    int alphaSize;
    int stencilBuffer;
    int stencilSize;
    int privateCmap;
    int overlay;
    int stereo;
    int auxBuffers;
    int indirect;
    int pixelFormat;
    int swapInterval;
    int multisampleBuffers;
    int multisampleSamples;
    char *shareList;
    char *shareContext;
    char *ident;
    ClientData clientData;
    /* Set while a redisplay is queued and while the display callback runs, so that requests
     * made meanwhile are dropped. */
    int updatePending;
    Plio_WidgetProc *createFunc;
    Plio_WidgetProc *displayFunc;
    Plio_WidgetProc *reshapeFunc;
    Plio_WidgetProc *destroyFunc;
    Plio_WidgetProc *timerFunc;
    GLXContext overlayContext;
    Window overlayWindow;
    Plio_WidgetProc *overlayDisplayFunc;
    int overlayUpdatePending;
    Colormap overlayColormap;
    int overlayTransparentPixel;
    int overlayMapped;
    /* The visual of the context; shared, like the context, with -sharecontext widgets. */
    XVisualInfo *visualInfo;
    /* Colour-index mode: the colour of each index as allocated or stored, 0..1 per component,
     * for the EPS dump's pixel maps. mapSize is the number of entries of each table (2 to the
     * power of the index bits), 0 in RGBA mode. */
    float *redMap;
    float *greenMap;
    float *blueMap;
    int mapSize;
    /* The -createproc, -displayproc and -reshapeproc scripts; a script that fails is switched
     * off (set to NULL) so that it is reported once. */
    char *createProc;
    char *displayProc;
    char *reshapeProc;
    /* Private to the widget: the script commands composed from the three options above, kept
     * between calls (NULL until first needed), and the size the reshape command carries. */
    Tcl_Obj *createScript;
    Tcl_Obj *displayScript;
    Tcl_Obj *reshapeScript;
    int scriptWidth, scriptHeight;
    /* The context options -profile, -glversion, -debug and -forwardcompatible, read when the
     * window is made; with all four at their defaults the context is made as glXCreateContext
     * makes it. */
    char *profile;
    char *glVersion;
    int debugContext;
    int forwardCompatible;
    /* Set once the creating command has asked for the window, whether or not a context came
     * of it: the context options can no longer change. */
    int windowMade;
};

PLIO_API int Kavloplio_Init(Tcl_Interp *interp);

#ifdef __cplusplus
}
#endif

#include "plioDecls.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Binds an extension to the widget package, loading the package when it is not loaded yet: call
 * it from the extension's init function, after Tcl_InitStubs and Tk_InitStubs and before any
 * other Plio_* call. It returns the version found, or NULL with the error in the interpreter.
 * Built with USE_PLIO_STUBS (pkg-config kavloplio), the calls go through the package's table and
 * the extension links the static stub library, never the package's shared object, so that it
 * loads before or after the package alike. Built without (pkg-config kavloplio-link, for C
 * programs), the calls link the shared object and this requires the package. */
#ifdef USE_PLIO_STUBS
PLIO_STUB_SCOPE const char *Plio_InitStubs(Tcl_Interp *interp, const char *version, int exact);
#else
#define Plio_InitStubs(interp, version, exact) Tcl_PkgRequireEx(interp, "kavloplio", version, exact, NULL)
#endif

#ifdef __cplusplus
}
#endif

#endif
