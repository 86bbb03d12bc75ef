/* Commands for the widget benchmark: the empty compiled command (the floor of any command
 * call), the scene of the frame benchmark, a native display callback, and callgrind's counters
 * (the requests do nothing outside valgrind). */
#include <plio.h>
#include <valgrind/callgrind.h>

#include <string.h>

#include "scene.h"

static GLuint sceneList = 0;

static int EmptyCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    (void)interp;
    (void)objc;
    (void)objv;
    return TCL_OK;
}

/* scene n: compiles the display list in the current context */
static int SceneCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    int n;
    (void)cd;
    if (objc != 2 || Tcl_GetIntFromObj(interp, objv[1], &n) != TCL_OK) return TCL_ERROR;
    sceneList = benchScene(n);
    return TCL_OK;
}

/* draw ?path?: what a display script of the frame benchmark does */
static int DrawCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    (void)interp;
    (void)objc;
    (void)objv;
    glClear(GL_COLOR_BUFFER_BIT);
    glCallList(sceneList);
    return TCL_OK;
}

static void nativeDisplay(Plio *plio) { (void)plio; }

/* native ident: gives the widget of that ident a native display callback that does nothing */
static int NativeCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    Plio *plio;
    (void)cd;
    if (objc != 2 || (plio = FindPlio(Tcl_GetString(objv[1]))) == NULL) {
        Tcl_SetResult(interp, (char *)"usage: pliobench::native ident", TCL_STATIC);
        return TCL_ERROR;
    }
    Plio_SetDisplayFunc(plio, nativeDisplay);
    return TCL_OK;
}

/* callgrind zero | callgrind dump name */
static int CallgrindCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    const char *op;
    (void)cd;
    if (objc < 2) return TCL_ERROR;
    op = Tcl_GetString(objv[1]);
    if (strcmp(op, "zero") == 0) {
        CALLGRIND_ZERO_STATS;
    } else if (strcmp(op, "dump") == 0 && objc == 3) {
        CALLGRIND_DUMP_STATS_AT(Tcl_GetString(objv[2]));
    } else {
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewIntObj(RUNNING_ON_VALGRIND ? 1 : 0));
    return TCL_OK;
}

__attribute__((visibility("default"))) int Pliobench_Init(Tcl_Interp *interp) {
    if (!Tcl_InitStubs(interp, "8.6", 0)) return TCL_ERROR;
    Tcl_CreateObjCommand(interp, "pliobench::empty", EmptyCmd, NULL, NULL);
    Tcl_CreateObjCommand(interp, "pliobench::scene", SceneCmd, NULL, NULL);
    Tcl_CreateObjCommand(interp, "pliobench::draw", DrawCmd, NULL, NULL);
    Tcl_CreateObjCommand(interp, "pliobench::native", NativeCmd, NULL, NULL);
    Tcl_CreateObjCommand(interp, "pliobench::callgrind", CallgrindCmd, NULL, NULL);
    return TCL_OK;
}
