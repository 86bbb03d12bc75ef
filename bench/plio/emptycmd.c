/* Baseline: an empty compiled Tcl command, the floor of any command call. */
#include <tcl.h>

static int EmptyCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    (void)interp;
    (void)objc;
    (void)objv;
    return TCL_OK;
}

__attribute__((visibility("default"))) int Pliobench_Init(Tcl_Interp *interp) {
    if (!Tcl_InitStubs(interp, "8.6", 0)) return TCL_ERROR;
    Tcl_CreateObjCommand(interp, "pliobench::empty", EmptyCmd, NULL, NULL);
    return TCL_OK;
}
