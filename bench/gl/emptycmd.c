/* The floor of any command call, measured beside the kavlogl commands: glEmpty does nothing. */
#include <tcl.h>

static int emptyCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd; (void)interp; (void)objc; (void)objv;
    return TCL_OK;
}

__attribute__((visibility("default"))) int Kavloglbench_Init(Tcl_Interp *interp) {
    if (!Tcl_InitStubs(interp, "8.1", 0)) return TCL_ERROR;
    Tcl_CreateObjCommand(interp, "glEmpty", emptyCmd, NULL, NULL);
    return TCL_OK;
}
