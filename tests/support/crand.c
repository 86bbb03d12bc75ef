/* Test-only extension "crand": the C library's own generator, so that a suite can seed it and
 * foresee the draws that compiled code takes from rand().
 *   crand::srand seed     srand(seed)
 *   crand::rand           the next rand() */
#include <stdlib.h>
#include <tcl.h>

static int SrandCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    int seed;
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "seed");
        return TCL_ERROR;
    }
    if (Tcl_GetIntFromObj(interp, objv[1], &seed) != TCL_OK) return TCL_ERROR;
    srand((unsigned)seed);
    return TCL_OK;
}

static int RandCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, objv, "");
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewIntObj(rand()));
    return TCL_OK;
}

__attribute__((visibility("default"))) int Crand_Init(Tcl_Interp *interp) {
    if (!Tcl_InitStubs(interp, "8.1", 0)) return TCL_ERROR;
    Tcl_CreateObjCommand(interp, "crand::srand", SrandCmd, NULL, NULL);
    Tcl_CreateObjCommand(interp, "crand::rand", RandCmd, NULL, NULL);
    return Tcl_PkgProvide(interp, "crand", "1.0");
}
