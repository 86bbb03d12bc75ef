// The Plio widget: record, option table, creating command, widget command, window and context
// creation, events, redisplay, timers, callbacks, teardown, colour-index colours, swap control,
// stereo frustum and the EPS dump.
#include "plio.h"
#include "plioTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xmu/StdCmap.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

Plio *PlioHead = nullptr;

void kavloCreateProc(Plio *plio);
void kavloDisplayProc(Plio *plio);
void kavloReshapeProc(Plio *plio);

Plio_WidgetProc *DefaultCreateProc = kavloCreateProc;
Plio_WidgetProc *DefaultDisplayProc = kavloDisplayProc;
Plio_WidgetProc *DefaultReshapeProc = kavloReshapeProc;
Plio_WidgetProc *DefaultDestroyProc = nullptr;
Plio_WidgetProc *DefaultTimerProc = nullptr;
Plio_WidgetProc *DefaultOverlayDisplayProc = nullptr;
ClientData DefaultClientData = nullptr;

Tcl_HashTable CommandTable;
const char *lastCreateError = "";
bool CommandTableReady = false;

// Tk keeps only the pointer, so one table serves every widget.
Tk_ClassProcs plioClassProcs = {sizeof(Tk_ClassProcs), Plio_WorldChanged, Plio_CreateWindow,
                                nullptr};

#define OFF(field) Tk_Offset(Plio, field)
Tk_ConfigSpec configSpecs[] = {
    {TK_CONFIG_PIXELS, "-height", "height", "Height", "400", OFF(height), 0, nullptr},
    {TK_CONFIG_PIXELS, "-width", "width", "Width", "400", OFF(width), 0, nullptr},
    {TK_CONFIG_INT, "-setgrid", "setGrid", "SetGrid", "0", OFF(setGrid), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-rgba", "rgba", "Rgba", "true", OFF(rgba), 0, nullptr},
    {TK_CONFIG_INT, "-redsize", "redsize", "RedSize", "1", OFF(redSize), 0, nullptr},
    {TK_CONFIG_INT, "-greensize", "greensize", "GreenSize", "1", OFF(greenSize), 0, nullptr},
    {TK_CONFIG_INT, "-bluesize", "bluesize", "BlueSize", "1", OFF(blueSize), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-double", "double", "Double", "false", OFF(doubleBuffer), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-depth", "depth", "Depth", "false", OFF(depthBuffer), 0, nullptr},
    {TK_CONFIG_INT, "-depthsize", "depthsize", "DepthSize", "1", OFF(depthSize), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-accum", "accum", "Accum", "false", OFF(accumBuffer), 0, nullptr},
    {TK_CONFIG_INT, "-accumredsize", "accumredsize", "AccumRedSize", "1", OFF(accumRedSize), 0,
     nullptr},
    {TK_CONFIG_INT, "-accumgreensize", "accumgreensize", "AccumGreenSize", "1",
     OFF(accumGreenSize), 0, nullptr},
    {TK_CONFIG_INT, "-accumbluesize", "accumbluesize", "AccumBlueSize", "1", OFF(accumBlueSize),
     0, nullptr},
    {TK_CONFIG_INT, "-accumalphasize", "accumalphasize", "AccumAlphaSize", "1",
     OFF(accumAlphaSize), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-alpha", "alpha", "Alpha", "false", OFF(alpha), 0, nullptr},
    {TK_CONFIG_INT, "-alphasize", "alphasize", "AlphaSize", "1", OFF(alphaSize), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-stencil", "stencil", "Stencil", "false", OFF(stencilBuffer), 0,
     nullptr},
    {TK_CONFIG_INT, "-stencilsize", "stencilsize", "StencilSize", "1", OFF(stencilSize), 0,
     nullptr},
    {TK_CONFIG_INT, "-auxbuffers", "auxbuffers", "AuxBuffers", "0", OFF(auxBuffers), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-privatecmap", "privateCmap", "PrivateCmap", "false", OFF(privateCmap),
     0, nullptr},
    {TK_CONFIG_BOOLEAN, "-overlay", "overlay", "Overlay", "false", OFF(overlay), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-stereo", "stereo", "Stereo", "false", OFF(stereo), 0, nullptr},
    {TK_CONFIG_ACTIVE_CURSOR, "-cursor", "cursor", "Cursor", "", OFF(cursor), TK_CONFIG_NULL_OK,
     nullptr},
    {TK_CONFIG_INT, "-time", "time", "Time", "1", OFF(time), 0, nullptr},
    {TK_CONFIG_STRING, "-sharelist", "sharelist", "ShareList", nullptr, OFF(shareList), 0,
     nullptr},
    {TK_CONFIG_STRING, "-sharecontext", "sharecontext", "ShareContext", nullptr,
     OFF(shareContext), 0, nullptr},
    {TK_CONFIG_STRING, "-ident", "ident", "Ident", "", OFF(ident), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-indirect", "indirect", "Indirect", "false", OFF(indirect), 0, nullptr},
    {TK_CONFIG_INT, "-pixelformat", "pixelFormat", "PixelFormat", "0", OFF(pixelFormat), 0,
     nullptr},
    {TK_CONFIG_INT, "-swapinterval", "swapInterval", "SwapInterval", "1", OFF(swapInterval), 0,
     nullptr},
    {TK_CONFIG_INT, "-multisamplebuffers", "multisampleBuffers", "MultisampleBuffers", "0",
     OFF(multisampleBuffers), 0, nullptr},
    {TK_CONFIG_INT, "-multisamplesamples", "multisampleSamples", "MultisampleSamples", "2",
     OFF(multisampleSamples), 0, nullptr},
    {TK_CONFIG_STRING, "-createproc", "createproc", "Createproc", nullptr, OFF(createProc), 0,
     nullptr},
    {TK_CONFIG_STRING, "-displayproc", "displayproc", "Displayproc", nullptr, OFF(displayProc),
     0, nullptr},
    {TK_CONFIG_STRING, "-reshapeproc", "reshapeproc", "Reshapeproc", nullptr, OFF(reshapeProc),
     0, nullptr},
    {TK_CONFIG_END, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr}};
#undef OFF

const int dbl_flags[12] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
const int ci_depths[12] = {8, 4, 2, 1, 12, 16, 8, 4, 2, 1, 12, 16};

// X refuses windows of zero or negative size; the record keeps what the options say.
unsigned int xSize(int v) { return v > 0 ? (unsigned int)v : 1u; }

bool alive(Plio *plio) { return plio->tkwin != nullptr; }

void unlinkPlio(Plio *plio) {
    for (Plio **pp = &PlioHead; *pp; pp = &(*pp)->next) {
        if (*pp == plio) {
            *pp = plio->next;
            plio->next = nullptr;
            return;
        }
    }
}

// Every record from its allocation to its release. A widget still being created, or one whose
// release waits for a running command, is not in the registry but may hold a context or a
// visual that it shares with others.
Tcl_HashTable LiveRecords;
bool LiveRecordsReady = false;

void liveAdd(Plio *plio) {
    if (!LiveRecordsReady) {
        Tcl_InitHashTable(&LiveRecords, TCL_ONE_WORD_KEYS);
        LiveRecordsReady = true;
    }
    int isNew;
    Tcl_CreateHashEntry(&LiveRecords, (const char *)plio, &isNew);
}

void liveRemove(Plio *plio) {
    Tcl_HashEntry *e = LiveRecordsReady ? Tcl_FindHashEntry(&LiveRecords, (const char *)plio)
                                        : nullptr;
    if (e) Tcl_DeleteHashEntry(e);
}

bool othersHold(Plio *self, bool (*same)(Plio *, Plio *)) {
    if (!LiveRecordsReady) return false;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(&LiveRecords, &search); e;
         e = Tcl_NextHashEntry(&search)) {
        Plio *p = (Plio *)Tcl_GetHashKey(&LiveRecords, e);
        if (p != self && same(p, self)) return true;
    }
    return false;
}

void freeColorTables(Plio *plio) {
    ckfree(plio->redMap);
    ckfree(plio->greenMap);
    ckfree(plio->blueMap);
    plio->redMap = plio->greenMap = plio->blueMap = nullptr;
    plio->mapSize = 0;
}

// ---- script callbacks -------------------------------------------------------------------------

void evalCallback(Plio *plio, char **field, bool withSize) {
    if (*field == nullptr || (*field)[0] == '\0' || plio->tkwin == nullptr) return;
    Tcl_DString cmd;
    Tcl_DStringInit(&cmd);
    Tcl_DStringAppend(&cmd, *field, -1);
    Tcl_DStringAppend(&cmd, " ", 1);
    Tcl_DStringAppend(&cmd, Tk_PathName(plio->tkwin), -1);
    if (withSize) {
        char buf[64];
        snprintf(buf, sizeof buf, " %d %d", Plio_Width(plio), Plio_Height(plio));
        Tcl_DStringAppend(&cmd, buf, -1);
    }
    Tcl_Interp *interp = plio->interp;
    Tcl_Preserve(interp);
    Tcl_Preserve(plio);
    int code = Tcl_EvalEx(interp, Tcl_DStringValue(&cmd), Tcl_DStringLength(&cmd), 0);
    Tcl_DStringFree(&cmd);
    if (code != TCL_OK) {
        // A failing script is switched off so that it is reported only once.
        if (*field) {
            ckfree(*field);
            *field = nullptr;
        }
        Tcl_BackgroundError(interp);
    }
    Tcl_Release(plio);
    Tcl_Release(interp);
}

void kavloCreateProc(Plio *plio) { evalCallback(plio, &plio->createProc, false); }
void kavloDisplayProc(Plio *plio) { evalCallback(plio, &plio->displayProc, false); }
void kavloReshapeProc(Plio *plio) { evalCallback(plio, &plio->reshapeProc, true); }

// ---- redisplay, timer, teardown ---------------------------------------------------------------

void Plio_Render(ClientData cd) {
    Plio *plio = (Plio *)cd;
    Tcl_Preserve(plio);
    if (plio->displayFunc && alive(plio)) {
        // Marked pending while drawing, so a redisplay asked for by the drawing is dropped.
        plio->updatePending = 1;
        Plio_MakeCurrent(plio);
        plio->displayFunc(plio);
    }
    plio->updatePending = 0;
    Tcl_Release(plio);
}

void Plio_Timer(ClientData cd) {
    Plio *plio = (Plio *)cd;
    plio->timerToken = nullptr;
    if (!plio->timerFunc || !alive(plio)) return;
    Tcl_Preserve(plio);
    plio->timerFunc(plio);
    // The callback may have destroyed the widget or armed a timer of its own.
    if (alive(plio) && plio->timerToken == nullptr)
        plio->timerToken = Tcl_CreateTimerHandler(plio->time, Plio_Timer, plio);
    Tcl_Release(plio);
}

void cancelQueued(Plio *plio) {
    if (plio->timerToken) {
        Tcl_DeleteTimerHandler(plio->timerToken);
        plio->timerToken = nullptr;
    }
    // "render" clears the flag while an idle render may still be queued, so cancel regardless.
    Tcl_CancelIdleCall(Plio_Render, plio);
    plio->updatePending = 0;
}

bool sameContext(Plio *a, Plio *b) { return a->context == b->context; }
bool sameVisual(Plio *a, Plio *b) { return a->visualInfo == b->visualInfo; }

void Plio_Destroy(char *cd) {
    Plio *plio = (Plio *)cd;
    Tk_FreeOptions(configSpecs, (char *)plio, plio->display, 0);
    if (plio->destroyFunc) plio->destroyFunc(plio);
    unlinkPlio(plio);
    liveRemove(plio);
    freeColorTables(plio);
    if (plio->visualInfo && !othersHold(plio, sameVisual)) XFree(plio->visualInfo);
    plio->visualInfo = nullptr;
    ckfree(plio);
}

void Plio_EventProc(ClientData cd, XEvent *event);

void PlioCmdDeletedProc(ClientData cd) {
    Plio *plio = (Plio *)cd;
    Tk_Window tkwin = plio->tkwin;
    if (tkwin == nullptr) return;
    // When the command goes first (rename, interpreter deletion) no DestroyNotify will reach the
    // widget, so the whole teardown happens here.
    bool windowDying = (((Tk_FakeWin *)tkwin)->flags & TK_ALREADY_DEAD) != 0;
    Tk_DeleteEventHandler(tkwin, ExposureMask | StructureNotifyMask, Plio_EventProc, plio);
    if (plio->context) {
        Window win = Tk_WindowId(tkwin);
        if (win != None && glXGetCurrentContext() == plio->context &&
            glXGetCurrentDrawable() == win)
            glXMakeCurrent(plio->display, None, nullptr);
        if (!othersHold(plio, sameContext)) glXDestroyContext(plio->display, plio->context);
        plio->context = nullptr;
    }
    unlinkPlio(plio);
    if (plio->setGrid > 0) Tk_UnsetGrid(tkwin);
    plio->tkwin = nullptr;
    Tk_DestroyWindow(tkwin);
    if (!windowDying) {
        cancelQueued(plio);
        Tcl_EventuallyFree(plio, Plio_Destroy);
    }
}

void Plio_EventProc(ClientData cd, XEvent *event) {
    Plio *plio = (Plio *)cd;
    if (!alive(plio)) return;
    switch (event->type) {
    case Expose:
        if (event->xexpose.count == 0 && !plio->updatePending &&
            event->xexpose.window == Tk_WindowId(plio->tkwin))
            Plio_PostRedisplay(plio);
        break;
    case ConfigureNotify:
        if (Tk_Width(plio->tkwin) != plio->width || Tk_Height(plio->tkwin) != plio->height) {
            plio->width = Tk_Width(plio->tkwin);
            plio->height = Tk_Height(plio->tkwin);
            if (Tk_WindowId(plio->tkwin) != None)
                XResizeWindow(Tk_Display(plio->tkwin), Tk_WindowId(plio->tkwin),
                              xSize(plio->width), xSize(plio->height));
            Tcl_Preserve(plio);
            Plio_MakeCurrent(plio);
            if (plio->reshapeFunc)
                plio->reshapeFunc(plio);
            else
                glViewport(0, 0, plio->width, plio->height);
            if (alive(plio)) Plio_PostRedisplay(plio);
            Tcl_Release(plio);
        }
        break;
    case DestroyNotify:
        if (plio->setGrid > 0) Tk_UnsetGrid(plio->tkwin);
        Tcl_DeleteCommandFromToken(plio->interp, plio->widgetCmd);
        cancelQueued(plio);
        Tcl_EventuallyFree(plio, Plio_Destroy);
        break;
    default:
        break;
    }
}

// ---- window and context -----------------------------------------------------------------------

// A plain window of the parent's visual, handed to Tk when no OpenGL window can be made, so Tk
// never works on an invalid window id.
Window placeholderWindow(Tk_Window tkwin, Window parent, Plio *plio) {
    Tk_Window tkparent = Tk_Parent(tkwin);
    if (tkparent)
        Tk_SetWindowVisual(tkwin, Tk_Visual(tkparent), Tk_Depth(tkparent),
                           Tk_Colormap(tkparent));
    XSetWindowAttributes attr;
    attr.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                      EnterWindowMask | LeaveWindowMask | PointerMotionMask | ExposureMask |
                      VisibilityChangeMask | FocusChangeMask | PropertyChangeMask |
                      ColormapChangeMask;
    return XCreateWindow(Tk_Display(tkwin), parent, 0, 0, xSize(plio->width),
                         xSize(plio->height), 0, CopyFromParent, InputOutput, CopyFromParent,
                         CWEventMask, &attr);
}

Colormap rgbaColormap(Plio *plio, Display *dpy, XVisualInfo *vi) {
    Tk_Window tkwin = plio->tkwin;
    if (vi->visual == Tk_Visual(tkwin)) return Tk_Colormap(tkwin);
    Window root = RootWindow(dpy, vi->screen);
    const char *version = glXQueryServerString(dpy, vi->screen, GLX_VERSION);
    if (version && strstr(version, "Mesa")) {
        Atom hp = XInternAtom(dpy, "_HP_RGB_SMOOTH_MAP_LIST", True);
        if (hp != None && vi->c_class == TrueColor && vi->depth == 8) {
            XStandardColormap *maps = nullptr;
            int n = 0;
            Colormap found = None;
            if (XGetRGBColormaps(dpy, root, &maps, &n, hp)) {
                for (int i = 0; i < n; i++)
                    if (maps[i].visualid == vi->visualid) {
                        found = maps[i].colormap;
                        break;
                    }
            }
            if (maps) XFree(maps);
            if (found != None) return found;
        }
    }
    Status looked = XmuLookupStandardColormap(dpy, vi->screen, vi->visualid, vi->depth,
                                              XA_RGB_DEFAULT_MAP, False, True);
    if (looked == 1) {
        XStandardColormap *maps = nullptr;
        int n = 0;
        Colormap found = None;
        if (XGetRGBColormaps(dpy, root, &maps, &n, XA_RGB_DEFAULT_MAP) == 1) {
            for (int i = 0; i < n; i++)
                if (maps[i].visualid == vi->visualid) {
                    found = maps[i].colormap;
                    break;
                }
        }
        if (maps) XFree(maps);
        if (found != None) return found;
    }
    return XCreateColormap(dpy, root, vi->visual, AllocNone);
}

XVisualInfo *searchVisual(Plio *plio, Display *dpy, int screen) {
    for (int i = 0; i < 12; i++) {
        int attrs[100];
        int n = 0;
        auto pair = [&](int name, int value) {
            attrs[n++] = name;
            attrs[n++] = value;
        };
        attrs[n++] = GLX_USE_GL;
        if (plio->rgba) {
            attrs[n++] = GLX_RGBA;
            pair(GLX_RED_SIZE, plio->redSize);
            pair(GLX_GREEN_SIZE, plio->greenSize);
            pair(GLX_BLUE_SIZE, plio->blueSize);
            if (plio->alpha) {
                pair(GLX_ALPHA_SIZE, plio->alphaSize);
            }
        } else {
            pair(GLX_BUFFER_SIZE, ci_depths[i]);
        }
        if (plio->depthBuffer) {
            pair(GLX_DEPTH_SIZE, plio->depthSize);
        }
        if (plio->doubleBuffer || dbl_flags[i]) attrs[n++] = GLX_DOUBLEBUFFER;
        if (plio->stencilBuffer) {
            pair(GLX_STENCIL_SIZE, plio->stencilSize);
        }
        if (plio->accumBuffer) {
            pair(GLX_ACCUM_RED_SIZE, plio->accumRedSize);
            pair(GLX_ACCUM_GREEN_SIZE, plio->accumGreenSize);
            pair(GLX_ACCUM_BLUE_SIZE, plio->accumBlueSize);
            if (plio->alpha) {
                pair(GLX_ACCUM_ALPHA_SIZE, plio->accumAlphaSize);
            }
        }
        if (plio->multisampleBuffers != 0) {
            pair(100000, plio->multisampleBuffers); // GLX_SAMPLE_BUFFERS_ARB
            pair(100001, plio->multisampleSamples); // GLX_SAMPLES_ARB
        }
        if (plio->auxBuffers != 0) {
            pair(GLX_AUX_BUFFERS, plio->auxBuffers);
        }
        if (plio->stereo) attrs[n++] = GLX_STEREO;
        attrs[n++] = None;
        XVisualInfo *vi = glXChooseVisual(dpy, screen, attrs);
        if (!vi) continue;
        // Some servers answer a colour-index request with an RGBA visual.
        int isRgba = 0;
        if (glXGetConfig(dpy, vi, GLX_RGBA, &isRgba) == 0 && (isRgba != 0) == (plio->rgba != 0))
            return vi;
        XFree(vi);
    }
    return nullptr;
}

// Makes the OpenGL window; on failure leaves the record without a context and returns None with
// *msg set.
Window makeGLWindow(Plio *plio, Window parent, const char **msg) {
    Tk_Window tkwin = plio->tkwin;
    Display *dpy = Tk_Display(tkwin);
    int errorBase, eventBase;
    if (!glXQueryExtension(dpy, &errorBase, &eventBase)) {
        *msg = "Plio: X server has no OpenGL GLX extension";
        return None;
    }
    plioTrapBegin(dpy);
    bool sharedContext = false;
    bool ownVisual = true;
    const int screen = Tk_ScreenNumber(tkwin);
    Plio *other = plio->shareContext ? FindPlio(plio->shareContext) : nullptr;
    if (other && !other->context) other = nullptr;
    Plio *lists = (!other && plio->shareList) ? FindPlio(plio->shareList) : nullptr;
    if (lists && !lists->context) lists = nullptr;
    // Contexts cannot cross screens or displays; GLX would fail late and leave Mesa with
    // half-made drawables that raise errors long after.
    if (other && (other->display != dpy || other->visualInfo->screen != screen)) {
        plioTrapEnd(dpy);
        *msg = "could not create rendering context";
        return None;
    }
    if (other) {
        plio->context = other->context;
        plio->visualInfo = other->visualInfo;
        sharedContext = true;
        ownVisual = false;
    } else {
        XVisualInfo *vi = nullptr;
        if (plio->pixelFormat != 0) {
            XVisualInfo tmpl;
            int n = 0;
            tmpl.visualid = (VisualID)plio->pixelFormat;
            tmpl.screen = screen;
            vi = XGetVisualInfo(dpy, VisualIDMask | VisualScreenMask, &tmpl, &n);
            if (!vi) {
                plioTrapEnd(dpy);
                *msg = "Plio: couldn't choose pixel format";
                return None;
            }
            int v = 0;
            plio->rgba = (glXGetConfig(dpy, vi, GLX_RGBA, &v) == 0 && v);
            v = 0;
            plio->doubleBuffer = (glXGetConfig(dpy, vi, GLX_DOUBLEBUFFER, &v) == 0 && v);
            v = 0;
            plio->stereo = (glXGetConfig(dpy, vi, GLX_STEREO, &v) == 0 && v);
        } else {
            if (plio->rgba) freeColorTables(plio);
            vi = searchVisual(plio, dpy, screen);
            if (!vi) {
                plioTrapEnd(dpy);
                plio->visualInfo = nullptr;
                *msg = "Plio: couldn't get visual";
                return None;
            }
        }
        if (plio->visualInfo) XFree(plio->visualInfo);
        plio->visualInfo = vi;
        GLXContext share = lists ? lists->context : nullptr;
        if (lists && (lists->display != dpy || lists->visualInfo->screen != screen)) {
            plioTrapEnd(dpy);
            *msg = "could not create rendering context";
            return None;
        }
        plio->context = glXCreateContext(dpy, vi, share, plio->indirect ? False : True);
        if (!plio->context || plioTrapCheck(dpy) != 0) {
            if (plio->context) glXDestroyContext(dpy, plio->context);
            plio->context = nullptr;
            plioTrapEnd(dpy);
            *msg = "could not create rendering context";
            return None;
        }
    }
    XVisualInfo *vi = plio->visualInfo;
    Colormap cmap;
    if (plio->rgba) {
        cmap = rgbaColormap(plio, dpy, vi);
    } else if (plio->privateCmap) {
        cmap = XCreateColormap(dpy, RootWindow(dpy, vi->screen), vi->visual, AllocAll);
    } else if (vi->visual == DefaultVisual(dpy, Tk_ScreenNumber(tkwin))) {
        cmap = Tk_Colormap(tkwin);
    } else {
        cmap = XCreateColormap(dpy, RootWindow(dpy, vi->screen), vi->visual, AllocNone);
    }
    Tk_SetWindowVisual(tkwin, vi->visual, vi->depth, cmap);

    XSetWindowAttributes attr;
    attr.border_pixel = 0;
    attr.colormap = cmap;
    attr.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                      EnterWindowMask | LeaveWindowMask | PointerMotionMask | ExposureMask |
                      VisibilityChangeMask | FocusChangeMask | PropertyChangeMask |
                      ColormapChangeMask;
    Window win = XCreateWindow(dpy, parent, 0, 0, xSize(plio->width), xSize(plio->height), 0,
                               vi->depth, InputOutput, vi->visual,
                               CWBorderPixel | CWColormap | CWEventMask, &attr);
    XSetWMColormapWindows(dpy, win, &win, 1);
    XMapWindow(dpy, win);
    glXMakeCurrent(dpy, win, plio->context);
    if (plioTrapCheck(dpy) != 0) {
        glXMakeCurrent(dpy, None, nullptr);
        XDestroyWindow(dpy, win);
        if (!sharedContext) glXDestroyContext(dpy, plio->context);
        plio->context = nullptr;
        if (!ownVisual) plio->visualInfo = nullptr;
        plioTrapEnd(dpy);
        *msg = "could not create rendering context";
        return None;
    }
    int dbl = 0;
    if (glXGetConfig(dpy, vi, GLX_DOUBLEBUFFER, &dbl) == 0 && dbl && !plio->doubleBuffer)
        glDrawBuffer(GL_FRONT);
    if (!plio->rgba) {
        GLint bits = 0;
        glGetIntegerv(GL_INDEX_BITS, &bits);
        int size = (bits > 0 && bits < 31) ? (1 << bits) : 1;
        if (size != plio->mapSize) {
            freeColorTables(plio);
            plio->mapSize = size;
            plio->redMap = (float *)ckalloc(sizeof(float) * size);
            plio->greenMap = (float *)ckalloc(sizeof(float) * size);
            plio->blueMap = (float *)ckalloc(sizeof(float) * size);
            memset(plio->redMap, 0, sizeof(float) * size);
            memset(plio->greenMap, 0, sizeof(float) * size);
            memset(plio->blueMap, 0, sizeof(float) * size);
        }
    }
    if (plioTrapEnd(dpy) != 0) {
        glXMakeCurrent(dpy, None, nullptr);
        XDestroyWindow(dpy, win);
        if (!sharedContext) glXDestroyContext(dpy, plio->context);
        plio->context = nullptr;
        if (!ownVisual) plio->visualInfo = nullptr;
        *msg = "could not create rendering context";
        return None;
    }
    return win;
}

// ---- widget command ---------------------------------------------------------------------------

int loadBitmapFontCmd(Plio *plio, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    const char *fontname = "fixed", *size = "12", *weight = "*", *slant = "r";
    static const char *const opts[] = {"-family", "-slant", "-weight", "-size"};
    const char **slots[] = {&fontname, &slant, &weight, &size};
    for (int i = 2; i < objc; i++) {
        const char *word = Tcl_GetString(objv[i]);
        int which = -1;
        for (int k = 0; k < 4; k++)
            if (strncmp(word, opts[k], strlen(opts[k])) == 0) {
                which = k;
                break;
            }
        if (which < 0) {
            fontname = word;
            break;
        }
        if (i + 1 < objc) *slots[which] = Tcl_GetString(objv[++i]);
    }
    GLuint base = Plio_LoadBitmapFont(plio, fontname, size, weight, slant);
    if (base == 0) {
        Tcl_AppendResult(interp, "Could not allocate font \"", fontname, "\"", nullptr);
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj((Tcl_WideInt)base));
    return TCL_OK;
}

int userSubcommand(Plio *plio, Tcl_Interp *interp, const char *word, int objc,
                   Tcl_Obj *const objv[]) {
    Tcl_HashEntry *entry = Tcl_FindHashEntry(&CommandTable, word);
    if (entry == nullptr) {
        Tcl_AppendResult(interp, "Plio: Unknown option: ", word, "\n",
                         "Try: configure, render, swapbuffers, makecurrent, postredisplay, "
                         "loadbitmapfont or unloadbitmapfont\n",
                         "or one of the user-defined commands:\n", nullptr);
        Tcl_HashSearch search;
        for (Tcl_HashEntry *e = Tcl_FirstHashEntry(&CommandTable, &search); e;
             e = Tcl_NextHashEntry(&search))
            Tcl_AppendResult(interp, "  ", (const char *)Tcl_GetHashKey(&CommandTable, e), "\n",
                             nullptr);
        return TCL_ERROR;
    }
    const char *small[16];
    const char **argv = objc < 16 ? small : (const char **)ckalloc(sizeof(char *) * (objc + 1));
    for (int i = 0; i < objc; i++) argv[i] = Tcl_GetString(objv[i]);
    argv[objc] = nullptr;
    int code = ((Plio_SubcommandProc *)Tcl_GetHashValue(entry))(plio, objc, argv);
    if (argv != small) ckfree(argv);
    return code;
}

int configureArgs(Plio *plio, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], int flags) {
    const char *small[32];
    int n = objc;
    const char **argv = n < 32 ? small : (const char **)ckalloc(sizeof(char *) * (n + 1));
    for (int i = 0; i < n; i++) argv[i] = Tcl_GetString(objv[i]);
    argv[n] = nullptr;
    int code = Plio_Configure(interp, plio, n, argv, flags);
    if (argv != small) ckfree(argv);
    return code;
}

enum Sub { S_CONFIGURE, S_RENDER, S_SWAP, S_CURRENT, S_POST, S_WIDTH, S_HEIGHT, S_LOAD, S_UNLOAD,
           S_NONE };
const char *const subNames[] = {"configure",     "render", "swapbuffers",    "makecurrent",
                                "postredisplay", "width",  "height",         "loadbitmapfont",
                                "unloadbitmapfont"};

// The last two size answers, kept so that repeated queries allocate nothing.
Tcl_Obj *sizeCache[2] = {nullptr, nullptr};
int sizeNext = 0;

Tcl_Obj *sizeObj(int v) {
    for (Tcl_Obj *o : sizeCache) {
        Tcl_WideInt w;
        if (o && Tcl_GetWideIntFromObj(nullptr, o, &w) == TCL_OK && w == v) return o;
    }
    Tcl_Obj *o = Tcl_NewIntObj(v);
    Tcl_IncrRefCount(o);
    if (sizeCache[sizeNext]) Tcl_DecrRefCount(sizeCache[sizeNext]);
    sizeCache[sizeNext] = o;
    sizeNext ^= 1;
    return o;
}

int Plio_Widget(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    Plio *plio = (Plio *)cd;
    if (objc < 2) {
        Tcl_AppendResult(interp, "wrong # args: should be \"", Tk_PathName(plio->tkwin),
                         " ?options?\"", nullptr);
        return TCL_ERROR;
    }
    int len;
    const char *word = Tcl_GetStringFromObj(objv[1], &len);
    // Sizes are asked for in tight loops; no other built-in begins with w or h, and answering
    // reads one field and runs no callback.
    if ((word[0] == 'w' && strncmp("width", word, len) == 0) ||
        (word[0] == 'h' && strncmp("height", word, len) == 0)) {
        Tcl_SetObjResult(interp, sizeObj(word[0] == 'w' ? plio->width : plio->height));
        return TCL_OK;
    }
    int sub = S_NONE;
    if (len > 0)
        for (int i = 0; i < S_NONE; i++)
            if (strncmp(subNames[i], word, len) == 0) {
                sub = i;
                break;
            }
    Tcl_Preserve(plio);
    int code = TCL_OK;
    switch (sub) {
    case S_CONFIGURE:
        if (objc == 2) {
            code = Tk_ConfigureInfo(interp, plio->tkwin, configSpecs, (char *)plio, nullptr, 0);
        } else if (objc == 3) {
            const char *opt = Tcl_GetString(objv[2]);
            if (strcmp(opt, "-extensions") == 0) {
                const char *ext = glXGetCurrentContext()
                                      ? (const char *)glGetString(GL_EXTENSIONS)
                                      : nullptr;
                Tcl_SetObjResult(interp, Tcl_NewStringObj(ext ? ext : "", -1));
            } else {
                code = Tk_ConfigureInfo(interp, plio->tkwin, configSpecs, (char *)plio, opt, 0);
            }
        } else {
            code = configureArgs(plio, interp, objc - 2, objv + 2, TK_CONFIG_ARGV_ONLY);
        }
        break;
    case S_RENDER:
        Plio_Render(plio);
        break;
    case S_SWAP:
        Plio_SwapBuffers(plio);
        break;
    case S_CURRENT:
        Plio_MakeCurrent(plio);
        break;
    case S_POST:
        Plio_PostRedisplay(plio);
        break;
    case S_LOAD:
        code = loadBitmapFontCmd(plio, interp, objc, objv);
        break;
    case S_UNLOAD:
        if (objc != 3) {
            Tcl_SetResult(interp, (char *)"wrong # args", TCL_STATIC);
            code = TCL_ERROR;
        } else {
            Plio_UnloadBitmapFont(plio, (GLuint)strtol(Tcl_GetString(objv[2]), nullptr, 10));
        }
        break;
    default:
        code = userSubcommand(plio, interp, word, objc, objv);
        break;
    }
    Tcl_Release(plio);
    return code;
}

// The client data, the main window at load time, is released when "." is destroyed, so the
// live main window is asked for instead.
int Plio_Cmd(ClientData, Tcl_Interp *interp, int argc, const char **argv) {
    if (argc < 2) {
        Tcl_SetResult(interp, (char *)"wrong # args: should be \"pathName read filename\"",
                      TCL_STATIC);
        return TCL_ERROR;
    }
    // Without a main window Tk's own commands refuse to run, and so does this one.
    Tk_Window mainWin = Tk_MainWindow(interp);
    if (mainWin == nullptr) {
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "can't invoke \"", argv[0],
                         "\" command: application has been destroyed", nullptr);
        return TCL_ERROR;
    }
    Tk_Window tkwin = Tk_CreateWindowFromPath(interp, mainWin, argv[1], nullptr);
    if (tkwin == nullptr) return TCL_ERROR;
    Tk_SetClass(tkwin, "Plio");
    Plio *plio = (Plio *)attemptckalloc(sizeof(Plio));
    if (plio == nullptr) return TCL_ERROR;
    memset(plio, 0, sizeof(Plio));
    liveAdd(plio);
    plio->display = Tk_Display(tkwin);
    plio->tkwin = tkwin;
    plio->interp = interp;
    plio->cursor = None;
    plio->rgba = plio->redSize = plio->greenSize = plio->blueSize = 1;
    plio->depthSize = plio->accumRedSize = plio->accumGreenSize = plio->accumBlueSize = 1;
    plio->accumAlphaSize = plio->alphaSize = plio->stencilSize = plio->swapInterval = 1;
    plio->multisampleSamples = 2;
    plio->clientData = DefaultClientData;
    plio->createFunc = DefaultCreateProc;
    plio->displayFunc = DefaultDisplayProc;
    plio->reshapeFunc = DefaultReshapeProc;
    plio->destroyFunc = DefaultDestroyProc;
    plio->timerFunc = DefaultTimerProc;
    plio->overlayDisplayFunc = DefaultOverlayDisplayProc;
    plio->overlayWindow = None;
    plio->overlayColormap = None;
    plio->widgetCmd =
        Tcl_CreateObjCommand(interp, Tk_PathName(tkwin), Plio_Widget, plio, PlioCmdDeletedProc);
    Tk_SetClassProcs(tkwin, &plioClassProcs, plio);
    Tk_CreateEventHandler(tkwin, ExposureMask | StructureNotifyMask, Plio_EventProc, plio);

    Tcl_Preserve(plio);
    if (Plio_Configure(interp, plio, argc - 2, argv + 2, 0) != TCL_OK) {
        if (alive(plio)) Tk_DestroyWindow(plio->tkwin);
        Tcl_AppendResult(interp, "Couldn't configure plio widget\n", nullptr);
        Tcl_Release(plio);
        return TCL_ERROR;
    }
    int code = TCL_OK;
    if (plio->context == nullptr) {
        Tk_MakeWindowExist(tkwin);
        if (plio->context == nullptr) code = TCL_ERROR;
        else Plio_MakeCurrent(plio);
    }
    if (code == TCL_OK) {
        Plio_SwapInterval(plio, plio->swapInterval);
        if (plio->createFunc && alive(plio)) {
            Plio_MakeCurrent(plio);
            plio->createFunc(plio);
        }
        if (plio->reshapeFunc && alive(plio)) {
            Plio_MakeCurrent(plio);
            plio->reshapeFunc(plio);
        }
        if (plio->timerFunc && alive(plio)) {
            // A callback above may have armed the timer already; the record keeps one token.
            if (plio->timerToken) Tcl_DeleteTimerHandler(plio->timerToken);
            plio->timerToken = Tcl_CreateTimerHandler(plio->time, Plio_Timer, plio);
        }
        Tcl_SetObjResult(interp, Tcl_NewStringObj(argv[1], -1));
        if (alive(plio)) {
            plio->next = PlioHead;
            PlioHead = plio;
        }
    } else {
        // Events handled while the window was made may have replaced the message.
        Tcl_SetResult(interp, (char *)lastCreateError, TCL_STATIC);
    }
    Tcl_Release(plio);
    return code;
}

} // namespace

// ---- X error trap ----------------------------------------------------------------------------

namespace {
int trapErrors = 0;
XErrorHandler trapPrevious = nullptr;
int trapHandler(Display *, XErrorEvent *) {
    trapErrors++;
    return 0;
}
} // namespace

void plioTrapBegin(Display *dpy) {
    // Errors of earlier requests still belong to whoever made them.
    XSync(dpy, False);
    trapErrors = 0;
    trapPrevious = XSetErrorHandler(trapHandler);
}

int plioTrapCheck(Display *dpy) {
    XSync(dpy, False);
    return trapErrors;
}

int plioTrapEnd(Display *dpy) {
    XSync(dpy, False);
    XSetErrorHandler(trapPrevious);
    return trapErrors;
}

// ---- exported API -----------------------------------------------------------------------------

extern "C" {

PLIO_API Plio *FindPlio(const char *ident) {
    for (Plio *p = PlioHead; p; p = p->next)
        if (p->ident && strcmp(p->ident, ident) == 0) return p;
    return nullptr;
}

int Kavloplio_Init(Tcl_Interp *interp) {
    if (Tcl_InitStubs(interp, "8.1", 0) == nullptr) return TCL_ERROR;
    if (Tk_InitStubs(interp, "8.1", 0) == nullptr) return TCL_ERROR;
    if (Tcl_PkgProvide(interp, "kavloplio", KAVLO_VERSION) != TCL_OK) return TCL_ERROR;
    if (Tcl_CreateCommand(interp, "plio", Plio_Cmd, Tk_MainWindow(interp), nullptr) == nullptr)
        return TCL_ERROR;
    if (CommandTableReady) Tcl_DeleteHashTable(&CommandTable);
    Tcl_InitHashTable(&CommandTable, TCL_STRING_KEYS);
    CommandTableReady = true;
    return TCL_OK;
}

int Plio_Configure(Tcl_Interp *interp, Plio *plio, int argc, const char *argv[], int flags) {
    int oldWidth = plio->width, oldHeight = plio->height, oldGrid = plio->setGrid;
    if (Tk_ConfigureWidget(interp, plio->tkwin, configSpecs, argc, argv, (char *)plio, flags) !=
        TCL_OK)
        return TCL_ERROR;
    if (plio->overlay) {
        Tcl_ResetResult(interp);
        Tcl_SetResult(interp, (char *)"Sorry, overlay was disabled", TCL_STATIC);
        plio->overlay = 0;
        return TCL_ERROR;
    }
    if (plio->width != oldWidth || plio->height != oldHeight || plio->setGrid != oldGrid) {
        Plio_WorldChanged(plio);
        Tk_ResizeWindow(plio->tkwin, (int)xSize(plio->width), (int)xSize(plio->height));
        if (plio->reshapeFunc && plio->context && alive(plio)) {
            Plio_MakeCurrent(plio);
            plio->reshapeFunc(plio);
        }
    }
    return TCL_OK;
}

void Plio_CreateCommand(char *cmdName, Plio_SubcommandProc *cmdProc) {
    if (!CommandTableReady) {
        Tcl_InitHashTable(&CommandTable, TCL_STRING_KEYS);
        CommandTableReady = true;
    }
    int isNew;
    Tcl_HashEntry *e = Tcl_CreateHashEntry(&CommandTable, cmdName, &isNew);
    Tcl_SetHashValue(e, (ClientData)cmdProc);
}

const char *Plio_Ident(Plio *plio) { return plio->ident; }
int Plio_Width(Plio *plio) { return plio->width; }
int Plio_Height(Plio *plio) { return plio->height; }
Tcl_Interp *Plio_Interp(Plio *plio) { return plio->interp; }
Tk_Window Plio_TkWin(Plio *plio) { return plio->tkwin; }
Display *Plio_Display(Plio *plio) { return Tk_Display(plio->tkwin); }
Screen *Plio_Screen(Plio *plio) { return Tk_Screen(plio->tkwin); }
int Plio_ScreenNumber(Plio *plio) { return Tk_ScreenNumber(plio->tkwin); }
Colormap Plio_Colormap(Plio *plio) { return Tk_Colormap(plio->tkwin); }
void Plio_ClientData(ClientData clientData) { DefaultClientData = clientData; }
ClientData Plio_GetClientData(Plio *plio) { return plio->clientData; }
void Plio_SetClientData(Plio *plio, ClientData clientData) { plio->clientData = clientData; }

Window Plio_CreateWindow(Tk_Window tkwin, Window parent, ClientData instanceData) {
    Plio *plio = (Plio *)instanceData;
    // A widget destroyed before its window existed (its first configuration failed) gets a
    // plain window and no context.
    if (!alive(plio) || (((Tk_FakeWin *)tkwin)->flags & TK_ALREADY_DEAD))
        return placeholderWindow(tkwin, parent, plio);
    const char *msg = nullptr;
    Window win = makeGLWindow(plio, parent, &msg);
    if (win != None) return win;
    lastCreateError = msg;
    Tcl_SetResult(plio->interp, (char *)msg, TCL_STATIC);
    return placeholderWindow(tkwin, parent, plio);
}

void Plio_WorldChanged(ClientData instanceData) {
    Plio *plio = (Plio *)instanceData;
    if (!alive(plio)) return;
    Tk_GeometryRequest(plio->tkwin, plio->width, plio->height);
    Tk_SetInternalBorder(plio->tkwin, 0);
    if (plio->setGrid > 0)
        Tk_SetGrid(plio->tkwin, plio->width / plio->setGrid, plio->height / plio->setGrid,
                   plio->setGrid, plio->setGrid);
    else
        Tk_UnsetGrid(plio->tkwin);
}

void Plio_MakeCurrent(Plio *plio) {
    if (!plio->context) return;
    Window win = plio->tkwin ? Tk_WindowId(plio->tkwin) : None;
    // Rebinding what is already bound costs a round through the GL dispatch on every frame.
    if (glXGetCurrentContext() == plio->context && glXGetCurrentDrawable() == win &&
        glXGetCurrentDisplay() == plio->display)
        return;
    glXMakeCurrent(plio->display, win, plio->context);
}

void Plio_CreateFunc(Plio_WidgetProc *proc) { DefaultCreateProc = proc; }
void Plio_DisplayFunc(Plio_WidgetProc *proc) { DefaultDisplayProc = proc; }
void Plio_ReshapeFunc(Plio_WidgetProc *proc) { DefaultReshapeProc = proc; }
void Plio_DestroyFunc(Plio_WidgetProc *proc) { DefaultDestroyProc = proc; }
void Plio_TimerFunc(Plio_WidgetProc *proc) { DefaultTimerProc = proc; }
void Plio_OverlayDisplayFunc(Plio_WidgetProc *proc) { DefaultOverlayDisplayProc = proc; }

void Plio_ResetDefaultCallbacks(void) {
    DefaultCreateProc = kavloCreateProc;
    DefaultDisplayProc = kavloDisplayProc;
    DefaultReshapeProc = kavloReshapeProc;
    DefaultDestroyProc = nullptr;
    DefaultOverlayDisplayProc = nullptr;
    DefaultTimerProc = nullptr;
    DefaultClientData = nullptr;
}

void Plio_SetCreateFunc(Plio *plio, Plio_WidgetProc *proc) { plio->createFunc = proc; }
void Plio_SetDisplayFunc(Plio *plio, Plio_WidgetProc *proc) { plio->displayFunc = proc; }
void Plio_SetReshapeFunc(Plio *plio, Plio_WidgetProc *proc) { plio->reshapeFunc = proc; }
void Plio_SetDestroyFunc(Plio *plio, Plio_WidgetProc *proc) { plio->destroyFunc = proc; }

void Plio_SetTimerFunc(Plio *plio, Plio_WidgetProc *proc) {
    plio->timerFunc = proc;
    if (proc) {
        if (plio->timerToken) Tcl_DeleteTimerHandler(plio->timerToken);
        plio->timerToken = Tcl_CreateTimerHandler(plio->time, Plio_Timer, plio);
    }
}

void Plio_PostRedisplay(Plio *plio) {
    if (!plio->updatePending) {
        plio->updatePending = 1;
        Tcl_DoWhenIdle(Plio_Render, plio);
    }
}

// ---- colour index -------------------------------------------------------------------------------

static unsigned short toX(float c) {
    if (!(c > 0.0f)) return 0;
    if (c >= 1.0f) return 65535;
    return (unsigned short)(c * 65535.0f);
}

static void recordColor(Plio *plio, unsigned long pixel, const XColor &c) {
    if (pixel >= (unsigned long)plio->mapSize || !plio->redMap) return;
    plio->redMap[pixel] = c.red / 65535.0f;
    plio->greenMap[pixel] = c.green / 65535.0f;
    plio->blueMap[pixel] = c.blue / 65535.0f;
}

unsigned long Plio_AllocColor(Plio *plio, float red, float green, float blue) {
    if (plio->rgba) {
        fputs("Error: Plio_AllocColor illegal in RGBA mode.\n", stderr);
        return 0;
    }
    if (plio->privateCmap) {
        fputs("Error: Plio_FreeColor illegal with private colormap\n", stderr);
        return 0;
    }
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
    if (plio->rgba) {
        fputs("Error: Plio_AllocColor illegal in RGBA mode.\n", stderr);
        return;
    }
    if (plio->privateCmap) {
        fputs("Error: Plio_FreeColor illegal with private colormap\n", stderr);
        return;
    }
    XFreeColors(Tk_Display(plio->tkwin), Tk_Colormap(plio->tkwin), &pixel, 1, 0);
}

void Plio_SetColor(Plio *plio, unsigned long index, float red, float green, float blue) {
    if (plio->rgba) {
        fputs("Error: Plio_AllocColor illegal in RGBA mode.\n", stderr);
        return;
    }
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

void Plio_StereoFrustum(GLfloat left, GLfloat right, GLfloat bottom, GLfloat top, GLfloat zNear,
                        GLfloat zFar, GLfloat eyeDist, GLfloat eyeOffset) {
    GLfloat eyeShift = (eyeDist - zNear) * (eyeOffset / eyeDist);
    glFrustum(left + eyeShift, right + eyeShift, bottom, top, zNear, zFar);
    glTranslatef(-eyeShift, 0.0f, 0.0f);
}

typedef int (*SwapIntervalFn)(int);

int Plio_SwapInterval(Plio *plio, int interval) {
    static bool looked = false;
    static SwapIntervalFn fn = nullptr;
    if (!looked) {
        looked = true;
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
    plioTrapBegin(dpy);
    glXSwapBuffers(dpy, win);
    plioTrapEnd(dpy);
}

// ---- EPS dump ---------------------------------------------------------------------------------

int Plio_DumpToEpsFile(Plio *plio, const char *filename, int inColor,
                       Plio_WidgetProc *userRedraw) {
    const int W = plio->width, H = plio->height, C = inColor ? 3 : 1;
    if (!plio->rgba && plio->mapSize > 0) {
        glPixelMapfv(GL_PIXEL_MAP_I_TO_R, plio->mapSize, plio->redMap);
        glPixelMapfv(GL_PIXEL_MAP_I_TO_G, plio->mapSize, plio->greenMap);
        glPixelMapfv(GL_PIXEL_MAP_I_TO_B, plio->mapSize, plio->blueMap);
    }
    userRedraw(plio);
    glFlush();
    const long pixels = (W > 0 && H > 0) ? (long)W * H : 0;
    const long bytes = pixels * C;
    unsigned char *buf = (unsigned char *)malloc(bytes > 0 ? (size_t)bytes : 1);
    if (!buf) return 1;
    GLint swap, lsb, rowLength, skipRows, skipPixels, alignment;
    glGetIntegerv(GL_PACK_SWAP_BYTES, &swap);
    glGetIntegerv(GL_PACK_LSB_FIRST, &lsb);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
    glGetIntegerv(GL_PACK_SKIP_PIXELS, &skipPixels);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_SWAP_BYTES, 0);
    glPixelStorei(GL_PACK_LSB_FIRST, 0);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (pixels > 0)
        glReadPixels(0, 0, W, H, inColor ? GL_RGB : GL_LUMINANCE, GL_UNSIGNED_BYTE, buf);
    glPixelStorei(GL_PACK_SWAP_BYTES, swap);
    glPixelStorei(GL_PACK_LSB_FIRST, lsb);
    glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_PACK_SKIP_ROWS, skipRows);
    glPixelStorei(GL_PACK_SKIP_PIXELS, skipPixels);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);

    FILE *fp = fopen(filename, "w");
    if (!fp) {
        free(buf);
        return 2;
    }
    fprintf(fp, "%%!PS-Adobe-2.0 EPSF-1.2\n");
    fprintf(fp, "%%%%Creator: OpenGL pixmap render output\n");
    fprintf(fp, "%%%%BoundingBox: 0 0 %d %d\n", W, H);
    fprintf(fp, "%%%%EndComments\n");
    fprintf(fp, "%%%%BeginPreview: %d %d %d %d\n%%", W, H, 1, (W * H + 7) / 320);
    int onLine = 0;
    for (long i = 0; i < bytes; i += 8L * C) {
        unsigned int bits = 0;
        for (int j = 0; j < 8; j++) {
            long at = i + (long)j * C;
            bool light = false;
            // The last group may reach past the image; its missing pixels count as dark.
            if (at < bytes) {
                if (inColor)
                    light = 0.30 * buf[at] + 0.59 * buf[at + 1] + 0.11 * buf[at + 2] > 127.0;
                else
                    light = buf[at] >= 128;
            }
            bits = (bits << 1) | (light ? 1u : 0u);
        }
        fprintf(fp, "%02x", bits);
        if (++onLine == 40) {
            fprintf(fp, "\n%%");
            onLine = 0;
        }
    }
    if (onLine > 0)
        fprintf(fp, "\n%%%%EndPreview\n");
    else
        fprintf(fp, "%%EndPreview\n");
    fprintf(fp, "gsave\n");
    fprintf(fp, "/bwproc {\n");
    fprintf(fp, "    rgbproc\n");
    fprintf(fp, "    dup length 3 idiv string 0 3 0\n");
    fprintf(fp, "    5 -1 roll {\n");
    fprintf(fp, "    add 2 1 roll 1 sub dup 0 eq\n");
    fprintf(fp, "    { pop 3 idiv 3 -1 roll dup 4 -1 roll dup\n");
    fprintf(fp, "        3 1 roll 5 -1 roll put 1 add 3 0 }\n");
    fprintf(fp, "    { 2 1 roll } ifelse\n");
    fprintf(fp, "    } forall\n");
    fprintf(fp, "    pop pop pop\n");
    fprintf(fp, "} def\n");
    fprintf(fp, "systemdict /colorimage known not {\n");
    fprintf(fp, "    /colorimage {\n");
    fprintf(fp, "        pop\n");
    fprintf(fp, "        pop\n");
    fprintf(fp, "        /rgbproc exch def\n");
    fprintf(fp, "        { bwproc } image\n");
    fprintf(fp, "    } def\n");
    fprintf(fp, "} if\n");
    fprintf(fp, "/picstr %d string def\n", W * C);
    fprintf(fp, "%d %d scale\n", W, H);
    fprintf(fp, "%d %d %d\n", W, H, 8);
    fprintf(fp, "[%d 0 0 %d 0 0]\n", W, H);
    fprintf(fp, "{currentfile picstr readhexstring pop}\n");
    fprintf(fp, "false %d\n", C);
    fprintf(fp, "colorimage\n");
    static const char hex[] = "0123456789abcdef";
    char line[81];
    for (long i = 0; i < bytes; i += 40) {
        long n = bytes - i < 40 ? bytes - i : 40;
        for (long k = 0; k < n; k++) {
            line[2 * k] = hex[buf[i + k] >> 4];
            line[2 * k + 1] = hex[buf[i + k] & 15];
        }
        fwrite(line, 1, (size_t)(2 * n), fp);
        fputc('\n', fp);
    }
    fprintf(fp, "grestore\n");
    free(buf);
    return fclose(fp) != 0 ? 1 : 0;
}

} // extern "C"
