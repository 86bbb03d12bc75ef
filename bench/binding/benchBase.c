/* Baselines measured beside the script commands: a compiled command that does nothing, and a
 * plain C loop that fills a float block given by its handle. */
#include <tcl.h>
#include <stdio.h>
#include <string.h>

static int emptyCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    (void)interp;
    (void)objc;
    (void)objv;
    return TCL_OK;
}

/* benchFill handle value count: a plain C fill of the same block. */
static int fillCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    (void)cd;
    if (objc != 4) return TCL_ERROR;
    const char *h = Tcl_GetString(objv[1]);
    unsigned char bytes[sizeof(void *)];
    for (size_t i = 0; i < sizeof bytes; ++i) {
        unsigned v;
        char pair[3] = {h[1 + 2 * i], h[2 + 2 * i], 0};
        if (sscanf(pair, "%2x", &v) != 1) return TCL_ERROR;
        bytes[i] = (unsigned char)v;
    }
    float *p;
    memcpy(&p, bytes, sizeof p);
    double value;
    int n;
    if (Tcl_GetDoubleFromObj(interp, objv[2], &value) != TCL_OK) return TCL_ERROR;
    if (Tcl_GetIntFromObj(interp, objv[3], &n) != TCL_OK) return TCL_ERROR;
    float f = (float)value;
    /* Eight stores a turn, as the engine's fill: built with the same flags, both loops become
     * the same vector code. */
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        p[i] = f, p[i + 1] = f, p[i + 2] = f, p[i + 3] = f;
        p[i + 4] = f, p[i + 5] = f, p[i + 6] = f, p[i + 7] = f;
    }
    for (; i < n; ++i) p[i] = f;
    return TCL_OK;
}

__attribute__((visibility("default"))) int Kavlobenchbase_Init(Tcl_Interp *interp) {
    if (!Tcl_InitStubs(interp, "8.1", 0)) return TCL_ERROR;
    Tcl_CreateObjCommand(interp, "benchEmpty", emptyCmd, NULL, NULL);
    Tcl_CreateObjCommand(interp, "benchFill", fillCmd, NULL, NULL);
    return TCL_OK;
}
