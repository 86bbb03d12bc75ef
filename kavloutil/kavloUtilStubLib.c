/* The stub library that extensions link instead of the kavloutil package to call its model
 * library: Glm_InitStubs requires the package and takes its table of functions, through which
 * every glm* call then goes. It uses Tcl through Tcl's own stubs, which the extension has bound
 * before. */
#include "glm.h"
#include "kbStubLib.h"

const GlmStubs *glmStubsPtr = NULL;

const char *Glm_InitStubs(Tcl_Interp *interp, const char *version, int exact) {
    return kbRequireStubs(interp, "kavloutil", version, exact, GLM_STUBS_MAGIC, &glmStubsPtr);
}
