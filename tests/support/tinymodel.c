/* A compiled extension of someone else's, built against the installed tree: it reads a model
 * through kavloutil's model library and answers what it holds. The same source builds with the
 * package's stubs or linked to the package. */
#include <glm.h>
#include <tcl.h>

#include <stdio.h>

/* The kavloutil version the extension asks for. */
#ifndef KAVLOUTIL_VERSION
#define KAVLOUTIL_VERSION "0.3"
#endif

/* tinymodel filename: "vertices triangles groups facetNormals width" of the OBJ file's model. */
static int ModelCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    GLMmodel *model;
    GLfloat dims[3];
    char buf[128];
    (void)cd;
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "filename");
        return TCL_ERROR;
    }
    model = glmReadOBJ(Tcl_GetString(objv[1]));
    if (model == NULL) {
        Tcl_SetResult(interp, "no model", TCL_STATIC);
        return TCL_ERROR;
    }
    glmFacetNormals(model);
    glmDimensions(model, dims);
    snprintf(buf, sizeof buf, "%u %u %u %u %g", model->numvertices, model->numtriangles, model->numgroups,
             model->numfacetnorms, dims[0]);
    glmDeleteModel(model);
    Tcl_SetResult(interp, buf, TCL_VOLATILE);
    return TCL_OK;
}

int Tinymodel_Init(Tcl_Interp *interp) {
    if (Tcl_InitStubs(interp, "8.6", 0) == NULL || Glm_InitStubs(interp, KAVLOUTIL_VERSION, 0) == NULL)
        return TCL_ERROR;
    Tcl_CreateObjCommand(interp, "tinymodel", ModelCmd, NULL, NULL);
    return Tcl_PkgProvide(interp, "tinymodel", "1.0");
}
