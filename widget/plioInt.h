// What the widget's source files share; none of it leaves the library.
#ifndef PLIO_INT_H
#define PLIO_INT_H
#include "plio.h"

#include <X11/Xlib.h>

namespace plio {

// Collects the X errors of a stretch of requests instead of letting Xlib's default handler end
// the process: from the constructor to the destructor, errors() tells how many there were.
// Traps may nest; an inner trap's errors count in the outer one too. The errors are taken
// through Tk's handler of the display, which belongs to the thread that opened it.
class XErrorTrap {
public:
    explicit XErrorTrap(Display *dpy);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap &) = delete;
    XErrorTrap &operator=(const XErrorTrap &) = delete;
    // Waits for the server to answer every request so far.
    int errors();

private:
    Display *dpy_;
    Tk_ErrorHandler handler_;
    int start_;
};

constexpr int kFontSlots = 1000;

// Everything the widget keeps between calls that is not in a record, one block per thread (as Tk
// keeps its own): widgets, contexts and X connections never cross threads, so neither does this.
struct ThreadState {
    bool ready;
    // The finished widgets, newest first, for FindPlio.
    Plio *head;
    // Every record from its allocation to its release. A widget still being created, or one
    // whose release waits for a running command, is not in the registry but may hold a context
    // or a visual that it shares with others.
    Tcl_HashTable live;
    // The subcommands that compiled code adds to every widget.
    Tcl_HashTable commands;
    bool commandsReady;
    // The message of the last failed window creation: events handled while the window was made
    // may have replaced the interpreter result by the time the creating command reports.
    const char *lastCreateError;
    // The message of a context the server would not make.
    char attribsMessage[160];
    // The last two size answers, kept so that repeated queries allocate nothing.
    Tcl_Obj *sizeCache[2];
    int sizeNext;
    // The class defaults each new record starts with.
    Plio_WidgetProc *defaultCreate, *defaultDisplay, *defaultReshape, *defaultDestroy, *defaultTimer,
        *defaultOverlayDisplay;
    ClientData defaultClientData;
    // Font slot i: first display list of a loaded font and how many lists were reserved for it.
    GLuint fontBase[kFontSlots];
    GLuint fontCount[kFontSlots];
    // The errors X error traps have taken.
    int trapErrors;
    // What kavlogl, when loaded, asks to be called before a GLX binding; the swap-interval
    // entry point, once looked up.
    void (*releaseOffscreen)(void);
    bool swapLooked;
    int (*swapInterval)(int);
};

// The calling thread's block, made on first use and cleaned up when the thread ends.
ThreadState &threadState();

// plio.cpp
extern Tk_ConfigSpec configSpecs[];
void unlinkPlio(Plio *plio);
// True when the words set an option that only creation may set, with the error as the result.
bool refuseContextOptions(Tcl_Interp *interp, int argc, const char *argv[]);
// Checks -profile and -glversion; TCL_ERROR with Tk's kind of message for a bad value.
int checkContextOptions(Tcl_Interp *interp, Plio *plio);
// Reads -glversion ("" gives 0.0); false when it is not major.minor.
bool parseGLVersion(const char *text, int *major, int *minor);

inline bool alive(Plio *plio) { return plio->tkwin != nullptr; }
inline bool windowDead(Tk_Window tkwin) { return (((Tk_FakeWin *)tkwin)->flags & TK_ALREADY_DEAD) != 0; }
// X takes window sizes from 1 to 65535 (a larger one wraps); the record keeps what the options
// say.
inline unsigned int xSize(int v) { return v < 1 ? 1u : v > 65535 ? 65535u : (unsigned int)v; }
// The same bound for Tk's geometry requests, which reach X unchecked.
inline int tkSize(int v) { return v > 65535 ? 65535 : v; }

// plioWindow.cpp
void freeColorTables(Plio *plio);
// Binds a context as glXMakeCurrent does and keeps what was bound (see Plio_MakeCurrent).
void bindContext(Display *dpy, GLXDrawable drawable, GLXContext context);
// Looks up what kavlogl, when loaded in the interpreter, asks to be called before a binding.
void learnHooks(Tcl_Interp *interp);

// plioEvents.cpp
void Plio_Render(ClientData cd);
void Plio_EventProc(ClientData cd, XEvent *event);
void PlioCmdDeletedProc(ClientData cd);
void liveAdd(Plio *plio);
void liveRemove(Plio *plio);
bool othersHold(Plio *self, bool (*same)(Plio *, Plio *));
// Gives a new record the class defaults of its callbacks and client data.
void applyClassDefaults(Plio *plio);
// Sets the class defaults to the script callbacks and no client data.
void resetClassDefaults(ThreadState &ts);
// (Re)arms the widget timer; the record keeps one token.
void armTimer(Plio *plio);
// Drops the composed script commands, after their options changed.
void forgetScripts(Plio *plio);
// Cancels what is queued for a record and hands it to Tcl_EventuallyFree.
void releaseRecord(Plio *plio);

}  // namespace plio

#endif
