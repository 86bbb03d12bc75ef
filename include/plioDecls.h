/* The widget's exported functions: their declarations, and the table through which an extension
 * built with USE_PLIO_STUBS calls them (see Plio_InitStubs in plio.h). The table's order is fixed:
 * new functions go at its end, so that an extension keeps working with a newer package.
 * Included by plio.h, which defines the types. */
#ifndef PLIO_DECLS_H
#define PLIO_DECLS_H

#ifdef __cplusplus
extern "C" {
#endif
/* Gives the widget's C interface in two forms: exported functions, and a struct of function
   pointers with the same signatures in the same order. In a build with USE_PLIO_STUBS, the macros
   at the end turn each function name into a call through plioStubsPtr, so an extension's source
   reads the same either way. That pointer must be set before the first such call, since the macros
   do not test it. A change to one function therefore touches its prototype, its struct field and
   its macro together. The macros follow the prototypes, because a prototype after them would
   itself be rewritten. */
PLIO_API int Plio_Configure(Tcl_Interp *interp, Plio *plio, int argc, const char *argv[], int flags);
/* Takes neither a widget nor an interpreter; the procedure learns which widget it serves from the
   plio argument of each call, next to the words in argv. cmdName is not const, so C++ callers
   cannot pass a string literal without a cast. */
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
/* Takes a value but no widget and returns nothing, so it is not the reader of a widget's data:
   Plio_GetClientData and Plio_SetClientData work on one record. */
PLIO_API void Plio_ClientData(ClientData clientData);
PLIO_API ClientData Plio_GetClientData(Plio *plio);
PLIO_API void Plio_SetClientData(Plio *plio, ClientData clientData);

/* Tk's window-creation procedure of the class. When no OpenGL window can be made it leaves the
 * message in the widget interpreter's result and returns a plain window of the parent's visual,
 * so that Tk never holds an invalid window id; the record then has no context. */
PLIO_API Window Plio_CreateWindow(Tk_Window tkwin, Window parent, ClientData instanceData);
/* The signature is the one Tk expects of a class's world-changed procedure, which is why the
   record arrives as ClientData and not as Plio *. */
PLIO_API void Plio_WorldChanged(ClientData instanceData);
/* OpenGL calls act on the context that is current in the calling thread, so code that draws into
   one of several widgets outside their callbacks has to select the widget first. */
PLIO_API void Plio_MakeCurrent(Plio *plio);

/* The setters from here to Plio_OverlayDisplayFunc name no widget, so they cannot address one
   particular record; the Plio_Set...Func group below does. The overlay display callback has no
   counterpart in that group. */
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
/* Requests made before the queued redisplay has run result in one drawing, and a request made
   inside the display callback is dropped. An animation therefore has to post its next frame from
   elsewhere, for example from the timer callback. */
PLIO_API void Plio_PostRedisplay(Plio *plio);

/* Components range from 0 to 1. The result is the pixel that Plio_FreeColor takes back, so the
   caller has to keep it. */
PLIO_API unsigned long Plio_AllocColor(Plio *plio, float red, float green, float blue);
PLIO_API void Plio_FreeColor(Plio *plio, unsigned long pixel);
/* Here the caller chooses the index, where Plio_AllocColor returns one. With 8 index bits the
   record's colour tables have 256 entries, so the indices run from 0 to 255. */
PLIO_API void Plio_SetColor(Plio *plio, unsigned long index, float red, float green, float blue);
/* layer is PLIO_LAYER_NORMAL (1) or PLIO_LAYER_OVERLAY (2). */
PLIO_API void Plio_UseLayer(Plio *plio, int layer);
PLIO_API void Plio_ShowOverlay(Plio *plio);
PLIO_API void Plio_HideOverlay(Plio *plio);
/* The overlay has a pending flag of its own in the record, overlayUpdatePending, apart from the
   updatePending flag of the normal layer. */
PLIO_API void Plio_PostOverlayRedisplay(Plio *plio);
PLIO_API int Plio_ExistsOverlay(Plio *plio);
/* Overlay pixels of this value let the normal layer show through, so an overlay drawing uses it as
   the background wherever the scene below must stay visible. */
PLIO_API int Plio_GetOverlayTransparentValue(Plio *plio);
PLIO_API int Plio_IsMappedOverlay(Plio *plio);
PLIO_API unsigned long Plio_AllocColorOverlay(Plio *plio, float red, float green, float blue);
PLIO_API void Plio_FreeColorOverlay(Plio *plio, unsigned long pixel);
/* The returned number is the fontbase that Plio_UnloadBitmapFont expects; a caller that loses it
   can no longer unload the font. */
PLIO_API GLuint Plio_LoadBitmapFont(Plio *plio, const char *fontname, const char *size, const char *weight,
                                    const char *slant);
PLIO_API void Plio_UnloadBitmapFont(Plio *plio, GLuint fontbase);
/* There is no widget parameter, so the OpenGL state this sets belongs to whichever context is
   current; select the widget with Plio_MakeCurrent beforehand. */
PLIO_API void Plio_StereoFrustum(GLfloat left, GLfloat right, GLfloat bottom, GLfloat top, GLfloat zNear, GLfloat zFar,
                                 GLfloat eyeDist, GLfloat eyeOffset);
PLIO_API int Plio_SwapInterval(Plio *plio, int interval);
PLIO_API void Plio_SwapBuffers(Plio *plio);

/* userRedraw has the type of the widget callbacks, so a display callback can be passed as it is to
   draw the scene for the dump. */
PLIO_API int Plio_DumpToEpsFile(Plio *plio, const char *filename, int inColor, Plio_WidgetProc *userRedraw);

/* Identifies the table that the package hands to Tcl_PkgProvideEx. */
#define PLIO_STUBS_MAGIC 0x506c696fu

/* Package and extension are compiled separately but read this struct at the same offsets, so
   reordering, removing or retyping a field breaks extensions that are already built, without any
   compile error. With 8-byte pointers, magic and its padding take bytes 0 to 7 and hooks bytes 8
   to 15, so slot n lies at 16 + 8n: slot 0 at 16, slot 48 at 400. Having magic first lets a reader
   compare it with PLIO_STUBS_MAGIC before relying on any other field. */
typedef struct PlioStubs {
    unsigned int magic;
    /* Not counted in the slot numbers beside the macros: slot 0 is the field after it. */
    void *hooks;
    int (*plio_Configure)(Tcl_Interp *interp, Plio *plio, int argc, const char *argv[], int flags);
    void (*plio_CreateCommand)(char *cmdName, Plio_SubcommandProc *cmdProc);
    Plio *(*findPlio)(const char *ident);
    const char *(*plio_Ident)(Plio *plio);
    int (*plio_Width)(Plio *plio);
    int (*plio_Height)(Plio *plio);
    Tcl_Interp *(*plio_Interp)(Plio *plio);
    Tk_Window (*plio_TkWin)(Plio *plio);
    Display *(*plio_Display)(Plio *plio);
    Screen *(*plio_Screen)(Plio *plio);
    int (*plio_ScreenNumber)(Plio *plio);
    Colormap (*plio_Colormap)(Plio *plio);
    void (*plio_ClientData)(ClientData clientData);
    ClientData (*plio_GetClientData)(Plio *plio);
    void (*plio_SetClientData)(Plio *plio, ClientData clientData);
    Window (*plio_CreateWindow)(Tk_Window tkwin, Window parent, ClientData instanceData);
    void (*plio_WorldChanged)(ClientData instanceData);
    void (*plio_MakeCurrent)(Plio *plio);
    void (*plio_CreateFunc)(Plio_WidgetProc *proc);
    void (*plio_DisplayFunc)(Plio_WidgetProc *proc);
    void (*plio_ReshapeFunc)(Plio_WidgetProc *proc);
    void (*plio_DestroyFunc)(Plio_WidgetProc *proc);
    void (*plio_TimerFunc)(Plio_WidgetProc *proc);
    void (*plio_OverlayDisplayFunc)(Plio_WidgetProc *proc);
    void (*plio_ResetDefaultCallbacks)(void);
    void (*plio_SetCreateFunc)(Plio *plio, Plio_WidgetProc *proc);
    void (*plio_SetDisplayFunc)(Plio *plio, Plio_WidgetProc *proc);
    void (*plio_SetReshapeFunc)(Plio *plio, Plio_WidgetProc *proc);
    void (*plio_SetDestroyFunc)(Plio *plio, Plio_WidgetProc *proc);
    void (*plio_SetTimerFunc)(Plio *plio, Plio_WidgetProc *proc);
    void (*plio_PostRedisplay)(Plio *plio);
    unsigned long (*plio_AllocColor)(Plio *plio, float red, float green, float blue);
    void (*plio_FreeColor)(Plio *plio, unsigned long pixel);
    void (*plio_SetColor)(Plio *plio, unsigned long index, float red, float green, float blue);
    void (*plio_UseLayer)(Plio *plio, int layer);
    void (*plio_ShowOverlay)(Plio *plio);
    void (*plio_HideOverlay)(Plio *plio);
    void (*plio_PostOverlayRedisplay)(Plio *plio);
    int (*plio_ExistsOverlay)(Plio *plio);
    int (*plio_GetOverlayTransparentValue)(Plio *plio);
    int (*plio_IsMappedOverlay)(Plio *plio);
    unsigned long (*plio_AllocColorOverlay)(Plio *plio, float red, float green, float blue);
    void (*plio_FreeColorOverlay)(Plio *plio, unsigned long pixel);
    GLuint (*plio_LoadBitmapFont)(Plio *plio, const char *fontname, const char *size, const char *weight,
                                  const char *slant);
    void (*plio_UnloadBitmapFont)(Plio *plio, GLuint fontbase);
    void (*plio_StereoFrustum)(GLfloat left, GLfloat right, GLfloat bottom, GLfloat top, GLfloat zNear, GLfloat zFar,
                               GLfloat eyeDist, GLfloat eyeOffset);
    int (*plio_SwapInterval)(Plio *plio, int interval);
    void (*plio_SwapBuffers)(Plio *plio);
    /* Slot 48, currently the last; a function added after it becomes slot 49 and leaves the
       offsets of the others as they are. */
    int (*plio_DumpToEpsFile)(Plio *plio, const char *filename, int inColor, Plio_WidgetProc *userRedraw);
} PlioStubs;

#ifdef USE_PLIO_STUBS
/* The table is const through this pointer, so an extension can call through it but not replace an
   entry. */
PLIO_STUB_SCOPE const PlioStubs *plioStubsPtr;
/* These macros take no parameters, so a name works both in a call and as a function pointer:
   Plio_Width(p) becomes (plioStubsPtr->plio_Width)(p), and a bare Plio_PostRedisplay yields the
   pointer from the table. The struct fields start in lower case, which keeps them from being
   replaced in turn. The number after each line is the slot's position and is for the reader only;
   the compiler finds the slot by field name. */
#define Plio_Configure (plioStubsPtr->plio_Configure)                                   /* 0 */
#define Plio_CreateCommand (plioStubsPtr->plio_CreateCommand)                           /* 1 */
#define FindPlio (plioStubsPtr->findPlio)                                               /* 2 */
#define Plio_Ident (plioStubsPtr->plio_Ident)                                           /* 3 */
#define Plio_Width (plioStubsPtr->plio_Width)                                           /* 4 */
#define Plio_Height (plioStubsPtr->plio_Height)                                         /* 5 */
#define Plio_Interp (plioStubsPtr->plio_Interp)                                         /* 6 */
#define Plio_TkWin (plioStubsPtr->plio_TkWin)                                           /* 7 */
#define Plio_Display (plioStubsPtr->plio_Display)                                       /* 8 */
#define Plio_Screen (plioStubsPtr->plio_Screen)                                         /* 9 */
#define Plio_ScreenNumber (plioStubsPtr->plio_ScreenNumber)                             /* 10 */
#define Plio_Colormap (plioStubsPtr->plio_Colormap)                                     /* 11 */
#define Plio_ClientData (plioStubsPtr->plio_ClientData)                                 /* 12 */
#define Plio_GetClientData (plioStubsPtr->plio_GetClientData)                           /* 13 */
#define Plio_SetClientData (plioStubsPtr->plio_SetClientData)                           /* 14 */
#define Plio_CreateWindow (plioStubsPtr->plio_CreateWindow)                             /* 15 */
#define Plio_WorldChanged (plioStubsPtr->plio_WorldChanged)                             /* 16 */
#define Plio_MakeCurrent (plioStubsPtr->plio_MakeCurrent)                               /* 17 */
#define Plio_CreateFunc (plioStubsPtr->plio_CreateFunc)                                 /* 18 */
#define Plio_DisplayFunc (plioStubsPtr->plio_DisplayFunc)                               /* 19 */
#define Plio_ReshapeFunc (plioStubsPtr->plio_ReshapeFunc)                               /* 20 */
#define Plio_DestroyFunc (plioStubsPtr->plio_DestroyFunc)                               /* 21 */
#define Plio_TimerFunc (plioStubsPtr->plio_TimerFunc)                                   /* 22 */
#define Plio_OverlayDisplayFunc (plioStubsPtr->plio_OverlayDisplayFunc)                 /* 23 */
#define Plio_ResetDefaultCallbacks (plioStubsPtr->plio_ResetDefaultCallbacks)           /* 24 */
#define Plio_SetCreateFunc (plioStubsPtr->plio_SetCreateFunc)                           /* 25 */
#define Plio_SetDisplayFunc (plioStubsPtr->plio_SetDisplayFunc)                         /* 26 */
#define Plio_SetReshapeFunc (plioStubsPtr->plio_SetReshapeFunc)                         /* 27 */
#define Plio_SetDestroyFunc (plioStubsPtr->plio_SetDestroyFunc)                         /* 28 */
#define Plio_SetTimerFunc (plioStubsPtr->plio_SetTimerFunc)                             /* 29 */
#define Plio_PostRedisplay (plioStubsPtr->plio_PostRedisplay)                           /* 30 */
#define Plio_AllocColor (plioStubsPtr->plio_AllocColor)                                 /* 31 */
#define Plio_FreeColor (plioStubsPtr->plio_FreeColor)                                   /* 32 */
#define Plio_SetColor (plioStubsPtr->plio_SetColor)                                     /* 33 */
#define Plio_UseLayer (plioStubsPtr->plio_UseLayer)                                     /* 34 */
#define Plio_ShowOverlay (plioStubsPtr->plio_ShowOverlay)                               /* 35 */
#define Plio_HideOverlay (plioStubsPtr->plio_HideOverlay)                               /* 36 */
#define Plio_PostOverlayRedisplay (plioStubsPtr->plio_PostOverlayRedisplay)             /* 37 */
#define Plio_ExistsOverlay (plioStubsPtr->plio_ExistsOverlay)                           /* 38 */
#define Plio_GetOverlayTransparentValue (plioStubsPtr->plio_GetOverlayTransparentValue) /* 39 */
#define Plio_IsMappedOverlay (plioStubsPtr->plio_IsMappedOverlay)                       /* 40 */
#define Plio_AllocColorOverlay (plioStubsPtr->plio_AllocColorOverlay)                   /* 41 */
#define Plio_FreeColorOverlay (plioStubsPtr->plio_FreeColorOverlay)                     /* 42 */
#define Plio_LoadBitmapFont (plioStubsPtr->plio_LoadBitmapFont)                         /* 43 */
#define Plio_UnloadBitmapFont (plioStubsPtr->plio_UnloadBitmapFont)                     /* 44 */
#define Plio_StereoFrustum (plioStubsPtr->plio_StereoFrustum)                           /* 45 */
#define Plio_SwapInterval (plioStubsPtr->plio_SwapInterval)                             /* 46 */
#define Plio_SwapBuffers (plioStubsPtr->plio_SwapBuffers)                               /* 47 */
#define Plio_DumpToEpsFile (plioStubsPtr->plio_DumpToEpsFile)                           /* 48 */
#endif

#ifdef __cplusplus
}
#endif

#endif
