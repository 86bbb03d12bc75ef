/* Baseline of the photo benchmark: the whole image handed to Tk in one Tk_PhotoPutBlock from a
 * packed RGBA buffer, the floor that Tk itself sets for writing a photo.
 *   benchPhotoBuffer width height   -- makes the packed buffer (opaque pixels)
 *   benchPutBlock photoName         -- sets the photo's size and puts the buffer in one block */
#include <stdlib.h>
#include <string.h>
#include <tcl.h>
#include <tk.h>

static unsigned char *buffer;
static int bufWidth, bufHeight;

static int BufferCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    int w, h;
    (void)cd;
    if (objc != 3 || Tcl_GetIntFromObj(interp, objv[1], &w) != TCL_OK ||
        Tcl_GetIntFromObj(interp, objv[2], &h) != TCL_OK || w <= 0 || h <= 0) {
        Tcl_SetResult(interp, "usage: benchPhotoBuffer width height", TCL_STATIC);
        return TCL_ERROR;
    }
    free(buffer);
    buffer = malloc((size_t)w * h * 4);
    if (!buffer) return TCL_ERROR;
    for (size_t i = 0; i < (size_t)w * h * 4; ++i) buffer[i] = (i & 3) == 3 ? 255 : (unsigned char)(i * 7);
    bufWidth = w;
    bufHeight = h;
    return TCL_OK;
}

static int PutBlockCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    Tk_PhotoHandle photo;
    Tk_PhotoImageBlock block;
    (void)cd;
    if (objc != 2 || !buffer || !(photo = Tk_FindPhoto(interp, Tcl_GetString(objv[1])))) {
        Tcl_SetResult(interp, "usage: benchPutBlock photoName (after benchPhotoBuffer)", TCL_STATIC);
        return TCL_ERROR;
    }
    if (Tk_PhotoSetSize(interp, photo, bufWidth, bufHeight) != TCL_OK) return TCL_ERROR;
    block.pixelPtr = buffer;
    block.width = bufWidth;
    block.height = bufHeight;
    block.pitch = bufWidth * 4;
    block.pixelSize = 4;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    block.offset[3] = 3;
    return Tk_PhotoPutBlock(interp, photo, &block, 0, 0, bufWidth, bufHeight, TK_PHOTO_COMPOSITE_OVERLAY);
}

__attribute__((visibility("default"))) int Benchphoto_Init(Tcl_Interp *interp) {
    if (!Tcl_InitStubs(interp, "8.1", 0) || !Tk_InitStubs(interp, "8.4", 0)) return TCL_ERROR;
    Tcl_CreateObjCommand(interp, "benchPhotoBuffer", BufferCmd, NULL, NULL);
    Tcl_CreateObjCommand(interp, "benchPutBlock", PutBlockCmd, NULL, NULL);
    return TCL_OK;
}
