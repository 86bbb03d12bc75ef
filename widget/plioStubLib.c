/* The stub library that extensions link instead of the widget package: Plio_InitStubs requires
 * the package and takes its table of functions, through which every Plio_* call then goes. It
 * uses Tcl through Tcl's own stubs, which the extension has bound before. */
#include "plio.h"

const PlioStubs *plioStubsPtr = NULL;

const char *Plio_InitStubs(Tcl_Interp *interp, const char *version, int exact) {
    ClientData table = NULL;
    const char *actual = Tcl_PkgRequireEx(interp, "kavloplio", version, exact, &table);
    const PlioStubs *stubs = (const PlioStubs *)table;
    if (actual == NULL) return NULL;
    if (stubs == NULL || stubs->magic != PLIO_STUBS_MAGIC) {
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "Error loading kavloplio (requested version ", version ? version : "any",
                         ", actual version ", actual, "): missing stub table pointer", NULL);
        return NULL;
    }
    plioStubsPtr = stubs;
    return actual;
}
