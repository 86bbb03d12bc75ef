// What the widget's source files share; none of it leaves the library.
#ifndef PLIO_INT_H
#define PLIO_INT_H
#include "plio.h"

#include <X11/Xlib.h>

namespace plio {

// Collects the X errors of a stretch of requests instead of letting Xlib's default handler end
// the process: from the constructor to the destructor, errors() tells how many there were.
// Traps may nest; an inner trap's errors count in the outer one too.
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
    XErrorHandler previous_;
    int start_;
};

// plio.cpp
extern Tk_ConfigSpec configSpecs[];
// The finished widgets, newest first, for FindPlio.
extern Plio *PlioHead;
void unlinkPlio(Plio *plio);
// True when the words set an option that only creation may set, with the error as the result.
bool refuseContextOptions(Tcl_Interp *interp, int argc, const char *argv[]);
// Checks -profile and -glversion; TCL_ERROR with Tk's kind of message for a bad value.
int checkContextOptions(Tcl_Interp *interp, Plio *plio);
// Reads -glversion ("" gives 0.0); false when it is not major.minor.
bool parseGLVersion(const char *text, int *major, int *minor);
// The message of the last failed window creation: events handled while the window was made
// may have replaced the interpreter result by the time the creating command reports.
extern const char *lastCreateError;

inline bool alive(Plio *plio) { return plio->tkwin != nullptr; }
inline bool windowDead(Tk_Window tkwin) {
    return (((Tk_FakeWin *)tkwin)->flags & TK_ALREADY_DEAD) != 0;
}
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
// (Re)arms the widget timer; the record keeps one token.
void armTimer(Plio *plio);
// Drops the composed script commands, after their options changed.
void forgetScripts(Plio *plio);
// Cancels what is queued for a record and hands it to Tcl_EventuallyFree.
void releaseRecord(Plio *plio);

} // namespace plio

#endif
