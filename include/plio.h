/* The OpenGL widget "Plio": a Tk child window with a GLX rendering context.
 * Compiled extensions drive widgets through the Plio_* functions declared here. */
#ifndef PLIO_H
#define PLIO_H

#include <tcl.h>
#include <tk.h>
#include <GL/gl.h>
#include <GL/glx.h>

#if defined(__GNUC__)
#define PLIO_API __attribute__((visibility("default")))
#else
#define PLIO_API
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

PLIO_API int Plio_Configure(Tcl_Interp *interp, Plio *plio, int argc, const char *argv[], int flags);
PLIO_API void Plio_CreateCommand(char *cmdName, Plio_SubcommandProc *cmdProc);
/* The newest finished widget whose -ident equals ident, or NULL. */
PLIO_API Plio *FindPlio(const char *ident);

PLIO_API const char *Plio_Ident(Plio *plio);
PLIO_API int Plio_Width(Plio *plio);
PLIO_API int Plio_Height(Plio *plio);
PLIO_API Tcl_Interp *Plio_Interp(Plio *plio);
PLIO_API Tk_Window Plio_TkWin(Plio *plio);
PLIO_API Display *Plio_Display(Plio *plio);
PLIO_API Screen *Plio_Screen(Plio *plio);
PLIO_API int Plio_ScreenNumber(Plio *plio);
PLIO_API Colormap Plio_Colormap(Plio *plio);
PLIO_API void Plio_ClientData(ClientData clientData);
PLIO_API ClientData Plio_GetClientData(Plio *plio);
PLIO_API void Plio_SetClientData(Plio *plio, ClientData clientData);

/* Tk's window-creation procedure of the class. When no OpenGL window can be made it leaves the
 * message in the widget interpreter's result and returns a plain window of the parent's visual,
 * so that Tk never holds an invalid window id; the record then has no context. */
PLIO_API Window Plio_CreateWindow(Tk_Window tkwin, Window parent, ClientData instanceData);
PLIO_API void Plio_WorldChanged(ClientData instanceData);
PLIO_API void Plio_MakeCurrent(Plio *plio);

PLIO_API void Plio_CreateFunc(Plio_WidgetProc *proc);
PLIO_API void Plio_DisplayFunc(Plio_WidgetProc *proc);
PLIO_API void Plio_ReshapeFunc(Plio_WidgetProc *proc);
PLIO_API void Plio_DestroyFunc(Plio_WidgetProc *proc);
PLIO_API void Plio_TimerFunc(Plio_WidgetProc *proc);
PLIO_API void Plio_OverlayDisplayFunc(Plio_WidgetProc *proc);
PLIO_API void Plio_ResetDefaultCallbacks(void);
PLIO_API void Plio_SetCreateFunc(Plio *plio, Plio_WidgetProc *proc);
PLIO_API void Plio_SetDisplayFunc(Plio *plio, Plio_WidgetProc *proc);
PLIO_API void Plio_SetReshapeFunc(Plio *plio, Plio_WidgetProc *proc);
PLIO_API void Plio_SetDestroyFunc(Plio *plio, Plio_WidgetProc *proc);
PLIO_API void Plio_SetTimerFunc(Plio *plio, Plio_WidgetProc *proc);
PLIO_API void Plio_PostRedisplay(Plio *plio);

PLIO_API unsigned long Plio_AllocColor(Plio *plio, float red, float green, float blue);
PLIO_API void Plio_FreeColor(Plio *plio, unsigned long pixel);
PLIO_API void Plio_SetColor(Plio *plio, unsigned long index, float red, float green, float blue);
PLIO_API void Plio_UseLayer(Plio *plio, int layer);
PLIO_API void Plio_ShowOverlay(Plio *plio);
PLIO_API void Plio_HideOverlay(Plio *plio);
PLIO_API void Plio_PostOverlayRedisplay(Plio *plio);
PLIO_API int Plio_ExistsOverlay(Plio *plio);
PLIO_API int Plio_GetOverlayTransparentValue(Plio *plio);
PLIO_API int Plio_IsMappedOverlay(Plio *plio);
PLIO_API unsigned long Plio_AllocColorOverlay(Plio *plio, float red, float green, float blue);
PLIO_API void Plio_FreeColorOverlay(Plio *plio, unsigned long pixel);
PLIO_API GLuint Plio_LoadBitmapFont(Plio *plio, const char *fontname, const char *size,
                                    const char *weight, const char *slant);
PLIO_API void Plio_UnloadBitmapFont(Plio *plio, GLuint fontbase);
PLIO_API void Plio_StereoFrustum(GLfloat left, GLfloat right, GLfloat bottom, GLfloat top,
                                 GLfloat zNear, GLfloat zFar, GLfloat eyeDist, GLfloat eyeOffset);
PLIO_API int Plio_SwapInterval(Plio *plio, int interval);
PLIO_API void Plio_SwapBuffers(Plio *plio);

PLIO_API int Plio_DumpToEpsFile(Plio *plio, const char *filename, int inColor,
                                Plio_WidgetProc *userRedraw);

#ifdef __cplusplus
}
#endif

#endif
