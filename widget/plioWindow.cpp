// Window and context: the placeholder window, colormaps, the visual search, making the OpenGL
// window and its context, the class procedures Tk calls, binding a context, the X error trap.
#include "plioInt.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xmu/StdCmap.h>
#include <X11/Xutil.h>
#include <GL/glxext.h>

#include <cstdio>
#include <cstring>

namespace plio {

namespace {
// Tk hands an error to the newest handler whose stretch holds it; the count is the thread's, so
// that an outer trap sees the errors of the traps inside it.
int trapHandler(ClientData cd, XErrorEvent *) {
    ((ThreadState *)cd)->trapErrors++;
    return 0;
}
}  // namespace

XErrorTrap::XErrorTrap(Display *dpy) : dpy_(dpy), handler_(nullptr) {
    // Errors of earlier requests still belong to whoever made them.
    XSync(dpy_, False);
    ThreadState &ts = threadState();
    handler_ = Tk_CreateErrorHandler(dpy_, -1, -1, -1, trapHandler, &ts);
    start_ = ts.trapErrors;
}

int XErrorTrap::errors() {
    XSync(dpy_, False);
    return threadState().trapErrors - start_;
}

XErrorTrap::~XErrorTrap() {
    XSync(dpy_, False);
    Tk_DeleteErrorHandler(handler_);
}

namespace {
// What this library bound last in this thread.
thread_local GLXContext boundContext = nullptr;
thread_local GLXDrawable boundDrawable = None;
}  // namespace

// kavlogl's offscreen contexts are EGL's; glvnd refuses a GLX binding while one is current with
// an X error, so kavlogl, when loaded, gives a way to release it first.
void learnHooks(Tcl_Interp *interp) {
    ThreadState &ts = threadState();
    if (!ts.releaseOffscreen)
        ts.releaseOffscreen = (void (*)(void))Tcl_GetAssocData(interp, "kavlogl::releaseOffscreen", nullptr);
}

void bindContext(Display *dpy, GLXDrawable drawable, GLXContext context) {
    void (*release)(void) = threadState().releaseOffscreen;
    if (release && context) release();
    glXMakeCurrent(dpy, drawable, context);
    boundContext = context;
    boundDrawable = drawable;
}

void freeColorTables(Plio *plio) {
    ckfree(plio->redMap);
    ckfree(plio->greenMap);
    ckfree(plio->blueMap);
    plio->redMap = plio->greenMap = plio->blueMap = nullptr;
    plio->mapSize = 0;
}

namespace {

const int doubleFlags[12] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
const int indexDepths[12] = {8, 4, 2, 1, 12, 16, 8, 4, 2, 1, 12, 16};

const long windowEvents = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | EnterWindowMask |
                          LeaveWindowMask | PointerMotionMask | ExposureMask | VisibilityChangeMask | FocusChangeMask |
                          PropertyChangeMask | ColormapChangeMask;

const char *const noContext = "could not create rendering context";

// A plain window of the parent's visual, handed to Tk when no OpenGL window can be made, so Tk
// never works on an invalid window id.
Window placeholderWindow(Tk_Window tkwin, Window parent, Plio *plio) {
    Tk_Window tkparent = Tk_Parent(tkwin);
    if (tkparent) Tk_SetWindowVisual(tkwin, Tk_Visual(tkparent), Tk_Depth(tkparent), Tk_Colormap(tkparent));
    XSetWindowAttributes attr;
    attr.event_mask = windowEvents;
    return XCreateWindow(Tk_Display(tkwin), parent, 0, 0, xSize(plio->width), xSize(plio->height), 0, CopyFromParent,
                         InputOutput, CopyFromParent, CWEventMask, &attr);
}

// The colormap that the root window's standard colormaps of this kind list for the visual.
Colormap standardColormap(Display *dpy, XVisualInfo *vi, Atom kind) {
    XStandardColormap *maps = nullptr;
    int n = 0;
    Colormap found = None;
    if (XGetRGBColormaps(dpy, RootWindow(dpy, vi->screen), &maps, &n, kind)) {
        for (int i = 0; i < n; i++)
            if (maps[i].visualid == vi->visualid) {
                found = maps[i].colormap;
                break;
            }
    }
    if (maps) XFree(maps);
    return found;
}

// *made is set when the colormap returned is one this call created.
Colormap rgbaColormap(Plio *plio, Display *dpy, XVisualInfo *vi, bool *made) {
    Tk_Window tkwin = plio->tkwin;
    if (vi->visual == Tk_Visual(tkwin)) return Tk_Colormap(tkwin);
    const char *version = glXQueryServerString(dpy, vi->screen, GLX_VERSION);
    if (version && strstr(version, "Mesa")) {
        Atom hp = XInternAtom(dpy, "_HP_RGB_SMOOTH_MAP_LIST", True);
        if (hp != None && vi->c_class == TrueColor && vi->depth == 8) {
            Colormap found = standardColormap(dpy, vi, hp);
            if (found != None) return found;
        }
    }
    if (XmuLookupStandardColormap(dpy, vi->screen, vi->visualid, vi->depth, XA_RGB_DEFAULT_MAP, False, True) == 1) {
        Colormap found = standardColormap(dpy, vi, XA_RGB_DEFAULT_MAP);
        if (found != None) return found;
    }
    *made = true;
    return XCreateColormap(dpy, RootWindow(dpy, vi->screen), vi->visual, AllocNone);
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
            pair(GLX_BUFFER_SIZE, indexDepths[i]);
        }
        if (plio->depthBuffer) {
            pair(GLX_DEPTH_SIZE, plio->depthSize);
        }
        if (plio->doubleBuffer || doubleFlags[i]) attrs[n++] = GLX_DOUBLEBUFFER;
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
            pair(100000, plio->multisampleBuffers);  // GLX_SAMPLE_BUFFERS_ARB
            pair(100001, plio->multisampleSamples);  // GLX_SAMPLES_ARB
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
        if (glXGetConfig(dpy, vi, GLX_RGBA, &isRgba) == 0 && (isRgba != 0) == (plio->rgba != 0)) return vi;
        XFree(vi);
    }
    return nullptr;
}

// Any context option set: the context comes from glXCreateContextAttribsARB on a framebuffer
// config; with none, glXCreateContext makes it on the visual the search finds.
bool asksAttribs(Plio *plio) {
    return (plio->profile && *plio->profile) || (plio->glVersion && *plio->glVersion) || plio->debugContext ||
           plio->forwardCompatible;
}

// The first framebuffer config for the search's attributes that has a visual, and that visual;
// single-buffered first unless -double asks, as the search falls back on double buffering.
XVisualInfo *chooseConfig(Plio *plio, Display *dpy, int screen, GLXFBConfig *config) {
    for (int dbl = plio->doubleBuffer ? 1 : 0; dbl < 2; dbl++) {
        int attrs[100];
        int n = 0;
        auto pair = [&](int name, int value) {
            attrs[n++] = name;
            attrs[n++] = value;
        };
        pair(GLX_X_RENDERABLE, True);
        pair(GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT);
        if (plio->rgba) {
            pair(GLX_RENDER_TYPE, GLX_RGBA_BIT);
            pair(GLX_RED_SIZE, plio->redSize);
            pair(GLX_GREEN_SIZE, plio->greenSize);
            pair(GLX_BLUE_SIZE, plio->blueSize);
            if (plio->alpha) pair(GLX_ALPHA_SIZE, plio->alphaSize);
        } else {
            pair(GLX_RENDER_TYPE, GLX_COLOR_INDEX_BIT);
        }
        if (plio->depthBuffer) pair(GLX_DEPTH_SIZE, plio->depthSize);
        pair(GLX_DOUBLEBUFFER, dbl ? True : False);
        if (plio->stencilBuffer) pair(GLX_STENCIL_SIZE, plio->stencilSize);
        if (plio->accumBuffer) {
            pair(GLX_ACCUM_RED_SIZE, plio->accumRedSize);
            pair(GLX_ACCUM_GREEN_SIZE, plio->accumGreenSize);
            pair(GLX_ACCUM_BLUE_SIZE, plio->accumBlueSize);
            if (plio->alpha) pair(GLX_ACCUM_ALPHA_SIZE, plio->accumAlphaSize);
        }
        if (plio->multisampleBuffers != 0) {
            pair(GLX_SAMPLE_BUFFERS, plio->multisampleBuffers);
            pair(GLX_SAMPLES, plio->multisampleSamples);
        }
        if (plio->auxBuffers != 0) pair(GLX_AUX_BUFFERS, plio->auxBuffers);
        pair(GLX_STEREO, plio->stereo ? True : False);
        attrs[n++] = None;
        int count = 0;
        GLXFBConfig *configs = glXChooseFBConfig(dpy, screen, attrs, &count);
        XVisualInfo *vi = nullptr;
        for (int i = 0; i < count && !vi; i++) {
            vi = glXGetVisualFromFBConfig(dpy, configs[i]);
            if (vi) *config = configs[i];
        }
        if (configs) XFree(configs);
        if (vi) return vi;
    }
    return nullptr;
}

// The framebuffer config of a visual given by -pixelformat.
GLXFBConfig configOfVisual(Display *dpy, int screen, VisualID id) {
    int count = 0;
    GLXFBConfig *configs = glXGetFBConfigs(dpy, screen, &count);
    GLXFBConfig found = nullptr;
    for (int i = 0; i < count && !found; i++) {
        int v = 0;
        if (glXGetFBConfigAttrib(dpy, configs[i], GLX_VISUAL_ID, &v) == Success && (VisualID)v == id)
            found = configs[i];
    }
    if (configs) XFree(configs);
    return found;
}

bool hasGLXExtension(Display *dpy, int screen, const char *name) {
    const char *list = glXQueryExtensionsString(dpy, screen);
    size_t len = strlen(name);
    for (const char *p = list; p && (p = strstr(p, name)) != nullptr; p += len)
        if ((p == list || p[-1] == ' ') && (p[len] == ' ' || p[len] == '\0')) return true;
    return false;
}

// A context of the asked version, profile and flags; null with *msg set when the server has no
// such context. Mesa reports the refusal as an X error (GLXBadFBConfig, BadMatch), which the
// caller's trap takes.
GLXContext createWithAttribs(Plio *plio, Display *dpy, int screen, GLXFBConfig config, GLXContext share,
                             const char **msg) {
    int major = 0, minor = 0;
    parseGLVersion(plio->glVersion, &major, &minor);
    // Forward compatibility is a matter of the core profile, which an empty -profile then means.
    const char *profile = plio->profile ? plio->profile : "";
    const bool core = strcmp(profile, "core") == 0 || (!*profile && plio->forwardCompatible);
    char *attribsMessage = threadState().attribsMessage;
    const size_t messageSize = sizeof threadState().attribsMessage;
    char version[16] = "";
    if (major) snprintf(version, sizeof version, " %d.%d", major, minor);
    snprintf(attribsMessage, messageSize, "Plio: the server cannot make an OpenGL%s %s%s%s context", version,
             core ? "core" : "compatibility", plio->forwardCompatible ? " forward-compatible" : "",
             plio->debugContext ? " debug" : "");
    *msg = attribsMessage;
    auto create =
        (PFNGLXCREATECONTEXTATTRIBSARBPROC)glXGetProcAddressARB((const GLubyte *)"glXCreateContextAttribsARB");
    if (!create || !hasGLXExtension(dpy, screen, "GLX_ARB_create_context") ||
        !hasGLXExtension(dpy, screen, "GLX_ARB_create_context_profile")) {
        strncat(attribsMessage, " (no GLX_ARB_create_context_profile)", messageSize - strlen(attribsMessage) - 1);
        return nullptr;
    }
    // The core profile begins with 3.2; asked for that, the server gives its newest core
    // version.
    if (core && major == 0) {
        major = 3;
        minor = 2;
    }
    int attrs[16];
    int n = 0;
    if (major) {
        attrs[n++] = GLX_CONTEXT_MAJOR_VERSION_ARB;
        attrs[n++] = major;
        attrs[n++] = GLX_CONTEXT_MINOR_VERSION_ARB;
        attrs[n++] = minor;
    }
    attrs[n++] = GLX_CONTEXT_PROFILE_MASK_ARB;
    attrs[n++] = core ? GLX_CONTEXT_CORE_PROFILE_BIT_ARB : GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB;
    int flags = (plio->debugContext ? GLX_CONTEXT_DEBUG_BIT_ARB : 0) |
                (plio->forwardCompatible ? GLX_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB : 0);
    if (flags) {
        attrs[n++] = GLX_CONTEXT_FLAGS_ARB;
        attrs[n++] = flags;
    }
    attrs[n++] = None;
    GLXContext context = create(dpy, config, share, plio->indirect ? False : True, attrs);
    if (context) *msg = nullptr;
    return context;
}

// kavlogl keeps what it knows of a context by its address, which a new context may take over
// from a destroyed one; when it is loaded it asks to hear of every new context.
void announceContext(Tcl_Interp *interp) {
    typedef void(ContextMadeProc)(void);
    auto proc = (ContextMadeProc *)Tcl_GetAssocData(interp, "kavlogl::contextMade", nullptr);
    if (proc) proc();
}

// What a creation attempt has made so far, for the one way out when it fails.
struct Made {
    bool ownContext = false;
    bool sharedVisual = false;
    Colormap cmap = None;
    bool ownCmap = false;
    Window win = None;
};

// The steps of making the OpenGL window; returns the message of the first that fails, or
// nullptr with m.win made and the context current on it.
const char *buildGLWindow(Plio *plio, Window parent, XErrorTrap &trap, Made &m) {
    Tk_Window tkwin = plio->tkwin;
    Display *dpy = Tk_Display(tkwin);
    const int screen = Tk_ScreenNumber(tkwin);
    Plio *other = plio->shareContext ? FindPlio(plio->shareContext) : nullptr;
    if (other && !other->context) other = nullptr;
    Plio *lists = (!other && plio->shareList) ? FindPlio(plio->shareList) : nullptr;
    if (lists && !lists->context) lists = nullptr;
    // Contexts cannot cross screens or displays; GLX would fail late and leave Mesa with
    // half-made drawables that raise errors long after.
    auto elsewhere = [&](Plio *p) { return p && (p->display != dpy || p->visualInfo->screen != screen); };
    if (elsewhere(other)) return noContext;
    if (other) {
        plio->context = other->context;
        plio->visualInfo = other->visualInfo;
        m.sharedVisual = true;
    } else {
        XVisualInfo *vi = nullptr;
        GLXFBConfig config = nullptr;
        const bool attribs = asksAttribs(plio);
        if (plio->pixelFormat != 0) {
            XVisualInfo tmpl;
            int n = 0;
            tmpl.visualid = (VisualID)plio->pixelFormat;
            tmpl.screen = screen;
            vi = XGetVisualInfo(dpy, VisualIDMask | VisualScreenMask, &tmpl, &n);
            if (!vi) return "Plio: couldn't choose pixel format";
            if (attribs && !(config = configOfVisual(dpy, screen, vi->visualid))) {
                XFree(vi);
                return "Plio: couldn't choose pixel format";
            }
            int v = 0;
            plio->rgba = (glXGetConfig(dpy, vi, GLX_RGBA, &v) == 0 && v);
            v = 0;
            plio->doubleBuffer = (glXGetConfig(dpy, vi, GLX_DOUBLEBUFFER, &v) == 0 && v);
            v = 0;
            plio->stereo = (glXGetConfig(dpy, vi, GLX_STEREO, &v) == 0 && v);
        } else {
            if (plio->rgba) freeColorTables(plio);
            vi = attribs ? chooseConfig(plio, dpy, screen, &config) : searchVisual(plio, dpy, screen);
            if (!vi) return "Plio: couldn't get visual";
        }
        if (plio->visualInfo) XFree(plio->visualInfo);
        plio->visualInfo = vi;
        if (elsewhere(lists)) return noContext;
        GLXContext share = lists ? lists->context : nullptr;
        if (attribs) {
            const char *why = nullptr;
            plio->context = createWithAttribs(plio, dpy, screen, config, share, &why);
            if (!plio->context) return why;
        } else {
            plio->context = glXCreateContext(dpy, vi, share, plio->indirect ? False : True);
        }
        if (!plio->context) return noContext;
        m.ownContext = true;
        if (trap.errors() != 0) return noContext;
    }
    XVisualInfo *vi = plio->visualInfo;
    Window root = RootWindow(dpy, vi->screen);
    if (plio->rgba) {
        m.cmap = rgbaColormap(plio, dpy, vi, &m.ownCmap);
    } else if (plio->privateCmap) {
        m.cmap = XCreateColormap(dpy, root, vi->visual, AllocAll);
        m.ownCmap = true;
    } else if (vi->visual == DefaultVisual(dpy, screen)) {
        m.cmap = Tk_Colormap(tkwin);
    } else {
        m.cmap = XCreateColormap(dpy, root, vi->visual, AllocNone);
        m.ownCmap = true;
    }
    // Tk reports and uses the window's visual (winfo visualid, -pixelformat of another widget,
    // child windows) from what it is told here; a failure below puts the parent's back.
    Tk_SetWindowVisual(tkwin, vi->visual, vi->depth, m.cmap);
    XSetWindowAttributes attr;
    attr.border_pixel = 0;
    attr.colormap = m.cmap;
    attr.event_mask = windowEvents;
    m.win = XCreateWindow(dpy, parent, 0, 0, xSize(plio->width), xSize(plio->height), 0, vi->depth, InputOutput,
                          vi->visual, CWBorderPixel | CWColormap | CWEventMask, &attr);
    // A context is never bound to a window the server refused: GLX would keep a drawable for
    // it that raises errors once the window is gone.
    if (trap.errors() != 0) return noContext;
    XSetWMColormapWindows(dpy, m.win, &m.win, 1);
    XMapWindow(dpy, m.win);
    bindContext(dpy, m.win, plio->context);
    if (trap.errors() != 0) return noContext;
    int dbl = 0;
    if (glXGetConfig(dpy, vi, GLX_DOUBLEBUFFER, &dbl) == 0 && dbl && !plio->doubleBuffer) glDrawBuffer(GL_FRONT);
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
    return trap.errors() != 0 ? noContext : nullptr;
}

// Makes the OpenGL window; on failure leaves the record without a context, every other
// widget's binding as it was, and returns None with *msg set.
Window makeGLWindow(Plio *plio, Window parent, const char **msg) {
    Display *dpy = Tk_Display(plio->tkwin);
    int errorBase, eventBase;
    if (!glXQueryExtension(dpy, &errorBase, &eventBase)) {
        *msg = "Plio: X server has no OpenGL GLX extension";
        return None;
    }
    learnHooks(plio->interp);
    Display *prevDisplay = glXGetCurrentDisplay();
    GLXDrawable prevDrawable = glXGetCurrentDrawable();
    GLXContext prevContext = glXGetCurrentContext();
    XErrorTrap trap(dpy);
    Made m;
    *msg = buildGLWindow(plio, parent, trap, m);
    if (*msg == nullptr) {
        if (m.ownContext) announceContext(plio->interp);
        return m.win;
    }
    if (glXGetCurrentContext() == plio->context && glXGetCurrentDrawable() == m.win && m.win != None)
        bindContext(dpy, None, nullptr);
    if (m.win != None) XDestroyWindow(dpy, m.win);
    if (m.ownCmap) XFreeColormap(dpy, m.cmap);
    if (m.ownContext) glXDestroyContext(dpy, plio->context);
    plio->context = nullptr;
    if (m.sharedVisual) plio->visualInfo = nullptr;
    if (prevContext && (glXGetCurrentContext() != prevContext || glXGetCurrentDrawable() != prevDrawable))
        bindContext(prevDisplay, prevDrawable, prevContext);
    trap.errors();
    return None;
}

}  // namespace
}  // namespace plio

using namespace plio;

extern "C" {

Window Plio_CreateWindow(Tk_Window tkwin, Window parent, ClientData instanceData) {
    Plio *plio = (Plio *)instanceData;
    // A widget destroyed before its window existed (its first configuration failed) gets a
    // plain window and no context.
    if (!alive(plio) || windowDead(tkwin)) return placeholderWindow(tkwin, parent, plio);
    const char *msg = nullptr;
    Window win = makeGLWindow(plio, parent, &msg);
    if (win != None) return win;
    threadState().lastCreateError = msg;
    Tcl_SetResult(plio->interp, (char *)msg, TCL_STATIC);
    return placeholderWindow(tkwin, parent, plio);
}

void Plio_WorldChanged(ClientData instanceData) {
    Plio *plio = (Plio *)instanceData;
    if (!alive(plio)) return;
    Tk_GeometryRequest(plio->tkwin, tkSize(plio->width), tkSize(plio->height));
    Tk_SetInternalBorder(plio->tkwin, 0);
    if (plio->setGrid > 0)
        Tk_SetGrid(plio->tkwin, plio->width / plio->setGrid, plio->height / plio->setGrid, plio->setGrid,
                   plio->setGrid);
    else
        Tk_UnsetGrid(plio->tkwin);
}

void Plio_MakeCurrent(Plio *plio) {
    if (!plio->context) return;
    Window win = plio->tkwin ? Tk_WindowId(plio->tkwin) : None;
    // Every question to GLX costs a system call (the dispatch library looks for a fork each
    // time), so the binding this library made last stands for the drawable, and one question
    // tells whether anyone has bound another context since.
    if (plio->context == boundContext && win == boundDrawable && glXGetCurrentContext() == plio->context) return;
    learnHooks(plio->interp);
    bindContext(plio->display, win, plio->context);
}

}  // extern "C"
