/* The floor of any command call, measured beside the kavlogl commands: glEmpty does nothing.
 * cReadPixels is the same read-back as glReadPixels 0 0 512 512 GL_RGBA GL_UNSIGNED_BYTE
 * called from C into a block of its own. */
#include <tcl.h>
#include <stdlib.h>
#include <GL/gl.h>

static int emptyCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    (void)interp;
    (void)objc;
    (void)objv;
    return TCL_OK;
}

static int readPixelsCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    static unsigned char *block;
    (void)cd;
    (void)objc;
    (void)objv;
    if (!block && !(block = malloc(512 * 512 * 4))) {
        Tcl_SetResult(interp, "no memory", TCL_STATIC);
        return TCL_ERROR;
    }
    glReadPixels(0, 0, 512, 512, GL_RGBA, GL_UNSIGNED_BYTE, block);
    return TCL_OK;
}

__attribute__((visibility("default"))) int Kavloglbench_Init(Tcl_Interp *interp) {
    if (!Tcl_InitStubs(interp, "8.1", 0)) return TCL_ERROR;
    Tcl_CreateObjCommand(interp, "glEmpty", emptyCmd, NULL, NULL);
    Tcl_CreateObjCommand(interp, "cReadPixels", readPixelsCmd, NULL, NULL);
    return TCL_OK;
}
