/* A compiled extension of someone else's, built against the installed tree: it finds a widget
 * by its ident through the C API and adds a widget subcommand. The same source builds with the
 * package's stubs or linked to the package. */
#include <plio.h>

#include <stdio.h>

/* The widget package's version the extension asks for. */
#ifndef KAVLOPLIO_VERSION
#define KAVLOPLIO_VERSION "0.3"
#endif

static int SizeSubcommand(Plio *plio, int argc, const char *argv[]) {
    char buf[64];
    (void)argc;
    (void)argv;
    snprintf(buf, sizeof buf, "%d %d", Plio_Width(plio), Plio_Height(plio));
    Tcl_SetResult(Plio_Interp(plio), buf, TCL_VOLATILE);
    return TCL_OK;
}

static int FindCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    Plio *plio;
    (void)cd;
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "ident");
        return TCL_ERROR;
    }
    plio = FindPlio(Tcl_GetString(objv[1]));
    Tcl_SetObjResult(interp, Tcl_NewStringObj(plio ? Tk_PathName(Plio_TkWin(plio)) : "", -1));
    return TCL_OK;
}

int Tinyext_Init(Tcl_Interp *interp) {
    static char name[] = "tinysize";
    if (Tcl_InitStubs(interp, "8.6", 0) == NULL || Tk_InitStubs(interp, "8.6", 0) == NULL ||
        Plio_InitStubs(interp, KAVLOPLIO_VERSION, 0) == NULL)
        return TCL_ERROR;
    Plio_CreateCommand(name, SizeSubcommand);
    Tcl_CreateObjCommand(interp, "tinyfind", FindCmd, NULL, NULL);
    return Tcl_PkgProvide(interp, "tinyext", "1.0");
}
