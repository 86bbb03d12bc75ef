// Collects X errors of a stretch of requests instead of letting Xlib's default handler end the
// process. Not reentrant; used around window, context and font creation.
#ifndef PLIO_TRAP_H
#define PLIO_TRAP_H
#include <X11/Xlib.h>

void plioTrapBegin(Display *dpy);
// Number of errors since plioTrapBegin; the trap stays installed.
int plioTrapCheck(Display *dpy);
// Number of errors since plioTrapBegin; restores the previous handler.
int plioTrapEnd(Display *dpy);
#endif
