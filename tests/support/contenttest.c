/* Test-only extension "contenttest": calls kavloutil's exported fractal function the way another
 * compiled extension would, so a suite sees its return code and the message it leaves.
 *   contenttest::fractal photo method width height cx cy size numIter bandFrequ br bg bb ir ig ib or og ob
 * returns {code result}. Load it after kavloutil, whose Tk stubs the function uses. */
#include <tcl.h>

#include "kavloFractal.h"

static int FractalCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    int ints[3], colours[9], i, code;
    double reals[4];
    Tcl_Obj *out[2];
    (void)cd;
    if (objc != 19) {
        Tcl_WrongNumArgs(interp, 1, objv, "photo method width height cx cy size numIter bandFrequ colours(9)");
        return TCL_ERROR;
    }
    if (Tcl_GetIntFromObj(interp, objv[3], &ints[0]) != TCL_OK ||
        Tcl_GetIntFromObj(interp, objv[4], &ints[1]) != TCL_OK ||
        Tcl_GetDoubleFromObj(interp, objv[5], &reals[0]) != TCL_OK ||
        Tcl_GetDoubleFromObj(interp, objv[6], &reals[1]) != TCL_OK ||
        Tcl_GetDoubleFromObj(interp, objv[7], &reals[2]) != TCL_OK ||
        Tcl_GetIntFromObj(interp, objv[8], &ints[2]) != TCL_OK ||
        Tcl_GetDoubleFromObj(interp, objv[9], &reals[3]) != TCL_OK)
        return TCL_ERROR;
    for (i = 0; i < 9; i++)
        if (Tcl_GetIntFromObj(interp, objv[10 + i], &colours[i]) != TCL_OK) return TCL_ERROR;
    Tcl_ResetResult(interp);
    code = kavloUtilFractalToPhoto(interp, Tcl_GetString(objv[1]), Tcl_GetString(objv[2]), ints[0], ints[1], reals[0],
                                   reals[1], reals[2], ints[2], reals[3], (unsigned char)colours[0],
                                   (unsigned char)colours[1], (unsigned char)colours[2], (unsigned char)colours[3],
                                   (unsigned char)colours[4], (unsigned char)colours[5], (unsigned char)colours[6],
                                   (unsigned char)colours[7], (unsigned char)colours[8]);
    out[0] = Tcl_NewIntObj(code);
    out[1] = Tcl_GetObjResult(interp);
    Tcl_SetObjResult(interp, Tcl_NewListObj(2, out));
    return TCL_OK;
}

__attribute__((visibility("default"))) int Contenttest_Init(Tcl_Interp *interp) {
    if (!Tcl_InitStubs(interp, "8.1", 0)) return TCL_ERROR;
    Tcl_CreateObjCommand(interp, "contenttest::fractal", FractalCmd, NULL, NULL);
    return Tcl_PkgProvide(interp, "contenttest", "1.0");
}
