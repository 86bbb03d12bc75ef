/* The stub library that extensions link instead of the widget package: Plio_InitStubs requires
 * the package and takes its table of functions, through which every Plio_* call then goes. It
 * uses Tcl through Tcl's own stubs, which the extension has bound before. */
#include "kbStubLib.h"
#include "plio.h"

const PlioStubs *plioStubsPtr = NULL;

const char *Plio_InitStubs(Tcl_Interp *interp, const char *version, int exact) {
    return kbRequireStubs(interp, "kavloplio", version, exact, PLIO_STUBS_MAGIC, &plioStubsPtr);
}
