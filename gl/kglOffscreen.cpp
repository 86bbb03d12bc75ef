// kavlogl::offscreen: OpenGL contexts with no X server, made by EGL on Mesa's surfaceless platform
// (or the device platform), each drawing into a pbuffer of its own:
//   kavlogl::offscreen create ?-width N -height N -profile .. -glversion .. -debug .. -depth N
//                             -stencil N -samples N?
//   kavlogl::offscreen makecurrent|read|resize|destroy handle ...
// EGL is opened at the first create, so the package loads, and works in widgets, without it.
#include "kglRuntime.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

#include <dlfcn.h>

namespace kgl {

namespace {

// Each entry pairs an EGL function with its pointer type. The list is expanded twice, once into
// the members of Egl and once into the dlsym calls of openEgl, so a function added here is both
// declared and loaded.
#define KGL_EGL_FUNCTIONS(X)                                   \
    X(eglGetProcAddress, PFNEGLGETPROCADDRESSPROC)             \
    X(eglQueryString, PFNEGLQUERYSTRINGPROC)                   \
    X(eglGetError, PFNEGLGETERRORPROC)                         \
    X(eglInitialize, PFNEGLINITIALIZEPROC)                     \
    X(eglBindAPI, PFNEGLBINDAPIPROC)                           \
    X(eglChooseConfig, PFNEGLCHOOSECONFIGPROC)                 \
    X(eglGetConfigAttrib, PFNEGLGETCONFIGATTRIBPROC)           \
    X(eglCreateContext, PFNEGLCREATECONTEXTPROC)               \
    X(eglDestroyContext, PFNEGLDESTROYCONTEXTPROC)             \
    X(eglCreatePbufferSurface, PFNEGLCREATEPBUFFERSURFACEPROC) \
    X(eglDestroySurface, PFNEGLDESTROYSURFACEPROC)             \
    X(eglMakeCurrent, PFNEGLMAKECURRENTPROC)                   \
    X(eglGetCurrentContext, PFNEGLGETCURRENTCONTEXTPROC)

struct Egl {
#define KGL_EGL_MEMBER(name, type) type name;
    KGL_EGL_FUNCTIONS(KGL_EGL_MEMBER)
#undef KGL_EGL_MEMBER
    EGLDisplay display;
    const char *platform;  // "surfaceless" or "device"
};

// Its pointers stay null until openEgl succeeds, so code that can run earlier tests eglReady
// first, as currentEitherContext, offscreenCmd and releaseOffscreen do.
Egl egl;
bool eglReady = false;

// One offscreen context with its pbuffer. createCmd allocates the record and links it into
// offscreens once everything in it exists; destroyOffscreen unlinks and frees it. The config is
// kept because resizeCmd must make its new pbuffer from the one the context was made with.
struct Offscreen {
    // Holds "offscreen" (9 characters), up to 20 digits of a 64-bit counter and the terminator, 30
    // bytes in all.
    char name[32];
    EGLConfig config;
    EGLContext context;
    EGLSurface surface;
    int width, height;
    Offscreen *next;
};

// Every offscreen context of the process, as kavlogl's other state is process-wide.
Offscreen *offscreens = nullptr;
// Only counts up, so the handle of a destroyed context is not given to a later one: after
// offscreen1 is destroyed the next is offscreen2.
unsigned long offscreenCounter = 0;

// Hands the message to the interpreter, which takes over the fresh object, and returns TCL_ERROR
// so that a caller can write return fail(...). Scripts can catch these errors by the errorCode
// KAVLOGL OFFSCREEN.
int fail(Tcl_Interp *ip, Tcl_Obj *message) {
    Tcl_SetObjResult(ip, message);
    Tcl_SetErrorCode(ip, "KAVLOGL", "OFFSCREEN", nullptr);
    return TCL_ERROR;
}

// Expects a code already fetched with eglGetError. Fetching resets EGL's error, and a later EGL
// call replaces it, so the failure paths fetch it once, before any cleanup that calls EGL.
const char *eglErrorName(EGLint e) {
    switch (e) {
        case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
        case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
        case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
        case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
        case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
        case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
        case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
        case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
        case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
        case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
        default: return "an EGL error";
    }
}

// Finds word in a blank-separated extension list as a whole word only. A plain strstr would also
// accept a longer name that begins with it, such as EGL_EXT_platform_base inside
// EGL_EXT_platform_base_x; here the '_' after the match rejects it and the search goes on. A null
// list, which EGL returns when it has no client extensions, gives false.
bool hasWord(const char *list, const char *word) {
    size_t len = std::strlen(word);
    for (const char *p = list; p && (p = std::strstr(p, word)) != nullptr; p += len)
        if ((p == list || p[-1] == ' ') && (p[len] == ' ' || p[len] == '\0')) return true;
    return false;
}

// While an offscreen context may be current, the current context is GLX's or EGL's.
void *currentEitherContext() {
    // GLX is asked first. makeCurrent unbinds the GLX context before it binds an EGL one, so an
    // offscreen context is reached by the second query.
    void *glx = reinterpret_cast<void *>(glXGetCurrentContext());
    if (glx) return glx;
    return eglReady ? reinterpret_cast<void *>(egl.eglGetCurrentContext()) : nullptr;
}

// Opens libEGL and the display of the surfaceless platform, or of the first device.
int openEgl(Tcl_Interp *ip) {
    if (eglReady) return TCL_OK;
    // Static, so when a later step fails the library stays loaded, and the next create tries again
    // from there.
    static void *library = nullptr;
    if (!library) library = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return fail(ip, Tcl_ObjPrintf("offscreen contexts need EGL, and libEGL.so.1 cannot be loaded: %s", dlerror()));
    // Filled locally and copied to egl only after a display is initialized, so a failure half way
    // leaves the global table untouched.
    Egl e{};
// The return inside the macro leaves openEgl at the first function that is missing, with that
// function's name in the message.
#define KGL_EGL_LOAD(name, type)                            \
    e.name = reinterpret_cast<type>(dlsym(library, #name)); \
    if (!e.name) return fail(ip, Tcl_NewStringObj("offscreen contexts need EGL, and libEGL.so.1 lacks " #name, -1));
    KGL_EGL_FUNCTIONS(KGL_EGL_LOAD)
#undef KGL_EGL_LOAD
    const char *client = e.eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(e.eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // eglGetProcAddress may return a pointer even for a function EGL does not support, so the
    // pointer alone proves nothing and the extension list is checked as well.
    if (!getPlatformDisplay || !hasWord(client, "EGL_EXT_platform_base"))
        return fail(ip,
                    Tcl_NewStringObj("offscreen contexts need EGL_EXT_platform_base, which EGL does not offer", -1));
    EGLDisplay display = EGL_NO_DISPLAY;
    if (hasWord(client, "EGL_MESA_platform_surfaceless")) {
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        e.platform = "surfaceless";
    }
    EGLint major, minor;
    // The device platform is tried both when the surfaceless one is not offered and when its
    // display exists but cannot be initialized.
    if (display == EGL_NO_DISPLAY || !e.eglInitialize(display, &major, &minor)) {
        display = EGL_NO_DISPLAY;
        auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(e.eglGetProcAddress("eglQueryDevicesEXT"));
        EGLDeviceEXT device;
        EGLint count = 0;
        // Asks for one device at most, which is the first. The variable device holds a value only
        // when the query succeeded with a count above 0, so these tests must come before its use.
        if (queryDevices && hasWord(client, "EGL_EXT_platform_device") && queryDevices(1, &device, &count) &&
            count > 0) {
            display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
            e.platform = "device";
            // A display that does not initialize is dropped here, so the check below reports both
            // platforms as failed.
            if (display != EGL_NO_DISPLAY && !e.eglInitialize(display, &major, &minor)) display = EGL_NO_DISPLAY;
        }
    }
    if (display == EGL_NO_DISPLAY)
        return fail(ip, Tcl_NewStringObj("offscreen contexts need EGL's surfaceless or device platform, and EGL "
                                         "can open neither",
                                         -1));
    e.display = display;
    egl = e;
    eglReady = true;
    return TCL_OK;
}

// Compares the handle's text with each record's name. On a miss the error message is already set,
// so the caller only returns TCL_ERROR.
Offscreen *findOffscreen(Tcl_Interp *ip, Tcl_Obj *handle) {
    const char *name = Tcl_GetString(handle);
    for (Offscreen *o = offscreens; o; o = o->next)
        if (std::strcmp(o->name, name) == 0) return o;
    fail(ip, Tcl_ObjPrintf("no offscreen context \"%s\"", name));
    return nullptr;
}

// Changes nothing in the record, so a caller can make a new pbuffer while the old one is still in
// use. The caller checks for EGL_NO_SURFACE.
EGLSurface makeSurface(Offscreen *o, int width, int height) {
    const EGLint attrs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    return egl.eglCreatePbufferSurface(egl.display, o->config, attrs);
}

// EGL keeps the current context per thread, so this answers for the calling thread only.
bool isCurrent(Offscreen *o) { return egl.eglGetCurrentContext() == o->context; }

int makeCurrent(Tcl_Interp *ip, Offscreen *o) {
    // A GLX context stays bound beside an EGL one; unbinding it makes the EGL one the current one.
    if (glXGetCurrentContext()) glXMakeCurrent(glXGetCurrentDisplay(), None, nullptr);
    // The one pbuffer serves for both drawing and reading.
    if (!egl.eglMakeCurrent(egl.display, o->surface, o->surface, o->context))
        return fail(ip, Tcl_ObjPrintf("EGL cannot make the offscreen context %s current (%s)", o->name,
                                      eglErrorName(egl.eglGetError())));
    return TCL_OK;
}

// The upper limit also keeps readCmd's sizes within an int: 16384 x 16384 pixels of 4 bytes are
// 1,073,741,824 bytes, below 2^31.
int getSize(Tcl_Interp *ip, Tcl_Obj *o, const char *what, int *v) {
    if (Tcl_GetIntFromObj(ip, o, v) != TCL_OK) return TCL_ERROR;
    if (*v < 1 || *v > 16384)
        return fail(ip, Tcl_ObjPrintf("bad %s \"%s\": must be from 1 to 16384", what, Tcl_GetString(o)));
    return TCL_OK;
}

// All options are parsed and checked before EGL is opened, so a wrong option is reported as such
// even where EGL is not available. Everything made after that is undone if a later step fails, and
// the record joins the list last.
int createCmd(Tcl_Interp *ip, int objc, Tcl_Obj *const objv[]) {
    static const char *const options[] = {"-width", "-height",  "-profile", "-glversion", "-debug",
                                          "-depth", "-stencil", "-samples", nullptr};
    enum { O_WIDTH, O_HEIGHT, O_PROFILE, O_VERSION, O_DEBUG, O_DEPTH, O_STENCIL, O_SAMPLES };
    int width = 256, height = 256, debug = 0, depth = 24, stencil = 0, samples = 0;
    int major = 0, minor = 0;
    bool core = false, profileGiven = false;
    const char *version = "";
    for (int i = 2; i < objc; i += 2) {
        int which;
        // With flags 0 Tcl accepts unique abbreviations: -w stands for -width, while -de is
        // refused because -debug and -depth both match.
        if (Tcl_GetIndexFromObj(ip, objv[i], options, "option", 0, &which) != TCL_OK) return TCL_ERROR;
        if (i + 1 >= objc) return fail(ip, Tcl_ObjPrintf("value for \"%s\" missing", Tcl_GetString(objv[i])));
        Tcl_Obj *v = objv[i + 1];
        int code = TCL_OK;
        switch (which) {
            case O_WIDTH: code = getSize(ip, v, "width", &width); break;
            case O_HEIGHT: code = getSize(ip, v, "height", &height); break;
            case O_DEBUG: code = Tcl_GetBooleanFromObj(ip, v, &debug); break;
            case O_PROFILE: {
                const char *p = Tcl_GetString(v);
                // An empty profile is allowed and counts as not given, which matters for the
                // context attributes below.
                if (*p && std::strcmp(p, "core") != 0 && std::strcmp(p, "compatibility") != 0)
                    return fail(ip, Tcl_ObjPrintf("bad profile \"%s\": must be \"\", compatibility, or core", p));
                core = std::strcmp(p, "core") == 0;
                profileGiven = *p != '\0';
                break;
            }
            case O_VERSION: {
                version = Tcl_GetString(v);
                int n = 0;
                // %n stores how many characters were read, so "3.3" ends at version[3], which is
                // the terminator, while "3.3x" leaves an 'x' there and is refused. As %d itself
                // would accept blanks and signs, the first character and the one after the dot
                // must be digits. The width of 3 keeps both numbers at 999 or less.
                if (*version && (std::sscanf(version, "%3d.%3d%n", &major, &minor, &n) != 2 || version[n] != '\0' ||
                                 version[0] < '0' || version[0] > '9' || major < 1 || !std::strchr(version, '.')[1] ||
                                 std::strchr(version, '.')[1] < '0' || std::strchr(version, '.')[1] > '9'))
                    return fail(ip, Tcl_ObjPrintf("bad glversion \"%s\": must be \"\" or major.minor", version));
                break;
            }
            default: {
                // Depth, stencil and samples share one range check; options[which] + 1 skips the
                // dash, so the message says "bad depth".
                int *slot = which == O_DEPTH ? &depth : which == O_STENCIL ? &stencil : &samples;
                code = Tcl_GetIntFromObj(ip, v, slot);
                if (code == TCL_OK && (*slot < 0 || *slot > 64))
                    return fail(
                        ip, Tcl_ObjPrintf("bad %s \"%s\": must be from 0 to 64", options[which] + 1, Tcl_GetString(v)));
            }
        }
        if (code != TCL_OK) return code;
    }
    if (openEgl(ip) != TCL_OK) return TCL_ERROR;
    // EGL creates contexts for the API bound in the thread, and that is OpenGL ES unless changed,
    // so this must come before eglCreateContext.
    if (!egl.eglBindAPI(EGL_OPENGL_API))
        return fail(ip, Tcl_NewStringObj("EGL offers no desktop OpenGL (eglBindAPI EGL_OPENGL_API failed)", -1));
    // EGL treats these sizes as minimums, so the chosen config may have more depth, stencil or
    // samples than asked for.
    const EGLint configAttrs[] = {EGL_SURFACE_TYPE,
                                  EGL_PBUFFER_BIT,
                                  EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_BIT,
                                  EGL_RED_SIZE,
                                  8,
                                  EGL_GREEN_SIZE,
                                  8,
                                  EGL_BLUE_SIZE,
                                  8,
                                  EGL_ALPHA_SIZE,
                                  8,
                                  EGL_DEPTH_SIZE,
                                  depth,
                                  EGL_STENCIL_SIZE,
                                  stencil,
                                  EGL_SAMPLE_BUFFERS,
                                  samples ? 1 : 0,
                                  EGL_SAMPLES,
                                  samples,
                                  EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    // EGL reports success even when no config matches, so the count has to be checked too.
    if (!egl.eglChooseConfig(egl.display, configAttrs, &config, 1, &count) || count < 1)
        return fail(ip, Tcl_ObjPrintf("EGL (%s platform) has no OpenGL pbuffer config of 8-bit RGBA with %d "
                                      "depth bits, %d stencil bits and %d samples",
                                      egl.platform, depth, stencil, samples));
    if (core && major == 0) {
        // The core profile begins with 3.2; asked for that, EGL gives its newest core version.
        major = 3;
        minor = 2;
    }
    // At most 9 entries are used: 4 for the version, 2 for the profile, 2 for the debug flag and
    // the closing EGL_NONE.
    EGLint contextAttrs[16];
    int n = 0;
    if (major) {
        contextAttrs[n++] = EGL_CONTEXT_MAJOR_VERSION_KHR;
        contextAttrs[n++] = major;
        contextAttrs[n++] = EGL_CONTEXT_MINOR_VERSION_KHR;
        contextAttrs[n++] = minor;
    }
    // For version 3.2 and later EGL defaults to the core profile, so a version given without a
    // profile asks for compatibility explicitly. With -glversion 4.5 alone the list is major 4,
    // minor 5, the compatibility bit and EGL_NONE. With neither option no mask is sent and EGL
    // chooses.
    if (major || profileGiven) {
        contextAttrs[n++] = EGL_CONTEXT_OPENGL_PROFILE_MASK_KHR;
        contextAttrs[n++] =
            core ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT_KHR : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT_KHR;
    }
    if (debug) {
        contextAttrs[n++] = EGL_CONTEXT_FLAGS_KHR;
        contextAttrs[n++] = EGL_CONTEXT_OPENGL_DEBUG_BIT_KHR;
    }
    contextAttrs[n++] = EGL_NONE;
    Offscreen *o = static_cast<Offscreen *>(std::calloc(1, sizeof(Offscreen)));
    if (!o) return fail(ip, Tcl_NewStringObj("not enough memory for an offscreen context", -1));
    o->config = config;
    o->context = egl.eglCreateContext(egl.display, config, EGL_NO_CONTEXT, contextAttrs);
    if (o->context == EGL_NO_CONTEXT) {
        EGLint e = egl.eglGetError();
        std::free(o);
        // Stays empty when no version was asked for, so the message then names only the profile.
        char asked[16] = "";
        if (major) std::snprintf(asked, sizeof asked, " %d.%d", major, minor);
        return fail(ip, Tcl_ObjPrintf("EGL (%s platform) cannot make an OpenGL%s %s%s context (%s)", egl.platform,
                                      asked, core ? "core" : "compatibility", debug ? " debug" : "", eglErrorName(e)));
    }
    o->surface = makeSurface(o, width, height);
    if (o->surface == EGL_NO_SURFACE) {
        // The error is fetched before eglDestroyContext, which would replace it.
        EGLint e = egl.eglGetError();
        egl.eglDestroyContext(egl.display, o->context);
        std::free(o);
        return fail(ip, Tcl_ObjPrintf("EGL cannot make a %d x %d pbuffer (%s)", width, height, eglErrorName(e)));
    }
    o->width = width;
    o->height = height;
    // The name is given only after context and pbuffer exist, so a failed create uses up no
    // number.
    std::snprintf(o->name, sizeof o->name, "offscreen%lu", ++offscreenCounter);
    o->next = offscreens;
    offscreens = o;
    // The new context may have the address of one destroyed before.
    contextMade();
    // The new context is not made current here; makecurrent or read does that.
    Tcl_SetObjResult(ip, Tcl_NewStringObj(o->name, -1));
    return TCL_OK;
}

// Reads the pbuffer as it is, whatever framebuffer, buffer object and pack state the script set.
int readCmd(Tcl_Interp *ip, Offscreen *o, int objc, Tcl_Obj *const objv[]) {
    static const char *const formats[] = {"rgb", "rgba", nullptr};
    // Doubles as the index into formats: 0 is rgb, the default, and 1 is rgba.
    int rgba = 0;
    if (objc == 5) {
        if (std::strcmp(Tcl_GetString(objv[3]), "-format") != 0)
            return fail(ip, Tcl_ObjPrintf("bad option \"%s\": must be -format", Tcl_GetString(objv[3])));
        if (Tcl_GetIndexFromObj(ip, objv[4], formats, "format", 0, &rgba) != TCL_OK) return TCL_ERROR;
    } else if (objc != 3) {
        Tcl_WrongNumArgs(ip, 2, objv, "handle ?-format rgb|rgba?");
        return TCL_ERROR;
    }
    // A context that was not current becomes current here and stays so after the read.
    if (!isCurrent(o) && makeCurrent(ip, o) != TCL_OK) return TCL_ERROR;
    using BindBuffer = void(KGL_APIENTRY *)(GLenum, GLuint);
    using BindFramebuffer = void(KGL_APIENTRY *)(GLenum, GLuint);
    // These are not in OpenGL 1.1, so they are fetched at run time; where one is null its bind
    // steps are skipped.
    auto bindBuffer = reinterpret_cast<BindBuffer>(egl.eglGetProcAddress("glBindBuffer"));
    auto bindFramebuffer = reinterpret_cast<BindFramebuffer>(egl.eglGetProcAddress("glBindFramebuffer"));
    const int components = rgba ? 4 : 3;
    // Bytes in a row without padding: 100 pixels of rgb take 300.
    const long row = long(o->width) * components;
    // Tcl ends the process when it cannot allocate; a large framebuffer is tried first.
    void *probe = attemptckalloc(unsigned(row * o->height));
    if (!probe) return fail(ip, Tcl_NewStringObj("not enough memory to read an offscreen context", -1));
    ckfree(probe);
    Tcl_Obj *result = Tcl_NewByteArrayObj(nullptr, 0);
    unsigned char *bytes = Tcl_SetByteArrayLength(result, int(row * o->height));
    // packBuffer and readFramebuffer start at 0 because a context too old for them leaves the
    // variable unchanged.
    GLint alignment, rowLength, skipPixels, skipRows, packBuffer = 0, readFramebuffer = 0, readBuffer;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_PACK_SKIP_PIXELS, &skipPixels);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    // With a pack buffer bound, glReadPixels would take the address as an offset into that buffer
    // instead of writing to bytes.
    if (bindBuffer) bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (bindFramebuffer) bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The read buffer belongs to the bound framebuffer, so it is saved only after framebuffer 0 is
    // bound, and put back below before the script's own framebuffer returns.
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glReadBuffer(GL_BACK);
    // The result is sized for rows without gaps. With the default alignment of 4, a row of 3 rgb
    // pixels would take 12 bytes instead of 9 and the read would run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glReadPixels(0, 0, o->width, o->height, rgba ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, bytes);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_PACK_SKIP_PIXELS, skipPixels);
    glPixelStorei(GL_PACK_SKIP_ROWS, skipRows);
    glReadBuffer(GLenum(readBuffer));
    if (bindFramebuffer) bindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
    if (bindBuffer) bindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
    // OpenGL gives the bottom row first; an image file wants the top one first.
    unsigned char *swap = static_cast<unsigned char *>(std::malloc(size_t(row)));
    if (!swap) {
        // The object has no other reference yet, so this frees it.
        Tcl_DecrRefCount(result);
        return fail(ip, Tcl_NewStringObj("not enough memory to read an offscreen context", -1));
    }
    // Swaps rows from the outside in. With a height of 5, rows 0 and 4 and then 1 and 3 change
    // places, and the middle row 2 stays.
    for (int y = 0; y < o->height / 2; y++) {
        unsigned char *top = bytes + long(y) * row, *bottom = bytes + long(o->height - 1 - y) * row;
        std::memcpy(swap, top, size_t(row));
        std::memcpy(top, bottom, size_t(row));
        std::memcpy(bottom, swap, size_t(row));
    }
    std::free(swap);
    Tcl_SetObjResult(ip, result);
    return TCL_OK;
}

int resizeCmd(Tcl_Interp *ip, Offscreen *o, int objc, Tcl_Obj *const objv[]) {
    int width, height;
    if (objc != 5) {
        Tcl_WrongNumArgs(ip, 2, objv, "handle width height");
        return TCL_ERROR;
    }
    if (getSize(ip, objv[3], "width", &width) != TCL_OK || getSize(ip, objv[4], "height", &height) != TCL_OK)
        return TCL_ERROR;
    // The new pbuffer is made before the old one is given up, so if EGL refuses the size the
    // context keeps its pbuffer and its recorded size.
    EGLSurface surface = makeSurface(o, width, height);
    if (surface == EGL_NO_SURFACE)
        return fail(ip, Tcl_ObjPrintf("EGL cannot make a %d x %d pbuffer (%s)", width, height,
                                      eglErrorName(egl.eglGetError())));
    EGLSurface old = o->surface;
    bool current = isCurrent(o);
    o->surface = surface;
    o->width = width;
    o->height = height;
    // A current context must be bound again to draw into the new pbuffer, and that is done before
    // the old one is destroyed. The old pixels are not copied over.
    if (current && makeCurrent(ip, o) != TCL_OK) return TCL_ERROR;
    egl.eglDestroySurface(egl.display, old);
    Tcl_ResetResult(ip);
    return TCL_OK;
}

void destroyOffscreen(Offscreen *o) {
    // EGL puts off destroying a context or surface that is current, so it is released first.
    if (isCurrent(o)) egl.eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    egl.eglDestroySurface(egl.display, o->surface);
    egl.eglDestroyContext(egl.display, o->context);
    // Walks the links rather than the records, so the first record of the list needs no special
    // case.
    for (Offscreen **pp = &offscreens; *pp; pp = &(*pp)->next)
        if (*pp == o) {
            *pp = o->next;
            break;
        }
    std::free(o);
}

int offscreenCmd(ClientData, Tcl_Interp *ip, int objc, Tcl_Obj *const objv[]) {
    static const char *const subs[] = {"create", "makecurrent", "read", "resize", "destroy", "size", nullptr};
    enum { S_CREATE, S_CURRENT, S_READ, S_RESIZE, S_DESTROY, S_SIZE };
    int sub;
    if (objc < 2) {
        Tcl_WrongNumArgs(ip, 1, objv, "subcommand ?arg ...?");
        return TCL_ERROR;
    }
    if (Tcl_GetIndexFromObj(ip, objv[1], subs, "subcommand", 0, &sub) != TCL_OK) return TCL_ERROR;
    if (sub == S_CREATE) return createCmd(ip, objc, objv);
    if (objc < 3) {
        Tcl_WrongNumArgs(ip, 2, objv, "handle ?arg ...?");
        return TCL_ERROR;
    }
    // While EGL is not open no handle can exist, and the answer is the same message as for an
    // unknown one.
    Offscreen *o = eglReady ? findOffscreen(ip, objv[2]) : nullptr;
    if (!o) {
        if (!eglReady) fail(ip, Tcl_ObjPrintf("no offscreen context \"%s\"", Tcl_GetString(objv[2])));
        return TCL_ERROR;
    }
    switch (sub) {
        case S_READ: return readCmd(ip, o, objc, objv);
        case S_RESIZE: return resizeCmd(ip, o, objc, objv);
        // makecurrent, destroy and size take nothing but the handle and go on to the shared count
        // check below.
        default: break;
    }
    if (objc != 3) {
        Tcl_WrongNumArgs(ip, 2, objv, "handle");
        return TCL_ERROR;
    }
    if (sub == S_CURRENT) {
        if (makeCurrent(ip, o) != TCL_OK) return TCL_ERROR;
    } else if (sub == S_DESTROY) {
        destroyOffscreen(o);
    } else {
        // Returns a list of width and height, such as {256 256} for a context made with the
        // defaults.
        Tcl_Obj *size[2] = {Tcl_NewIntObj(o->width), Tcl_NewIntObj(o->height)};
        Tcl_SetObjResult(ip, Tcl_NewListObj(2, size));
        return TCL_OK;
    }
    Tcl_ResetResult(ip);
    return TCL_OK;
}

}  // namespace

// Called by the widget library before it binds a GLX context: glvnd refuses to bind one while
// an EGL context is current in the thread, with an X error that would end the process.
void releaseOffscreen() {
    // Without the eglReady test this would call through a null pointer in a process that never
    // opened EGL.
    if (eglReady && egl.eglGetCurrentContext() != EGL_NO_CONTEXT)
        egl.eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void *glxCurrentContext() { return reinterpret_cast<void *>(glXGetCurrentContext()); }
// Answers for GLX alone until offscreenInit replaces it with currentEitherContext; lookupContext
// reads the current context through it.
ContextQuery systemQuery = glxCurrentContext;

// Creates the namespace if it is not there yet, so it does not matter whether this runs before or
// after other code that makes it.
int offscreenInit(Tcl_Interp *ip) {
    if (!Tcl_FindNamespace(ip, "::kavlogl", nullptr, 0) && !Tcl_CreateNamespace(ip, "::kavlogl", nullptr, nullptr))
        return TCL_ERROR;
    systemQuery = currentEitherContext;
    // Stores the function's address in the interpreter under this key, where code that is not
    // linked with this library can fetch it. No delete procedure is needed, as nothing is
    // allocated.
    Tcl_SetAssocData(ip, "kavlogl::releaseOffscreen", nullptr, reinterpret_cast<ClientData>(&releaseOffscreen));
    return Tcl_CreateObjCommand(ip, "::kavlogl::offscreen", offscreenCmd, nullptr, nullptr) ? TCL_OK : TCL_ERROR;
}

}  // namespace kgl
