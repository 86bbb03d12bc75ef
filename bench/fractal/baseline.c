/* Baseline of the fractal benchmark: the same escape iteration and colouring as a plain scalar C
 * loop, one pixel after another in one thread, each row put into the photo as it is done.
 *   benchFractal photo method width height cx cy size numIter bandFrequ br bg bb ir ig ib or og ob */
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <tcl.h>
#include <tk.h>

#include "kavloRandom.h"

/* Iterates z = z*z + c for each pixel, starting from z = c, and colours it from a random palette
   or by a smooth blend of two colours. One row buffer is filled, handed to the photo and used
   again for the next row. The arguments are checked and the photo resized before anything is
   allocated, and both buffers are freed after the last row. */
static int FractalCmd(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    int width, height, numIter, c[9], i, j, k, random;
    double cx, cy, size, band;
    Tk_PhotoHandle photo;
    Tk_PhotoImageBlock block;
    unsigned char *line, *palette = NULL;
    (void)cd;
    /* The Tcl getters return 0 on success, so any failure makes the chain true and ends in the
       usage message. The count of 19 is the command name and its 18 arguments. */
    if (objc != 19 || !(photo = Tk_FindPhoto(interp, Tcl_GetString(objv[1]))) ||
        Tcl_GetIntFromObj(interp, objv[3], &width) || Tcl_GetIntFromObj(interp, objv[4], &height) ||
        Tcl_GetDoubleFromObj(interp, objv[5], &cx) || Tcl_GetDoubleFromObj(interp, objv[6], &cy) ||
        Tcl_GetDoubleFromObj(interp, objv[7], &size) || Tcl_GetIntFromObj(interp, objv[8], &numIter) ||
        Tcl_GetDoubleFromObj(interp, objv[9], &band) || width <= 0 || height <= 0 || numIter <= 0) {
        Tcl_SetResult(interp, "usage: benchFractal photo method width height cx cy size numIter bandFrequ colours(9)",
                      TCL_STATIC);
        return TCL_ERROR;
    }
    for (i = 0; i < 9; i++)
        if (Tcl_GetIntFromObj(interp, objv[10 + i], &c[i])) return TCL_ERROR;
    random = strcmp(Tcl_GetString(objv[2]), "Random") == 0;
    Tk_PhotoSetSize(interp, photo, width, height);
    line = malloc(3 * (size_t)width);
    if (random) {
        randomGen g = kavloNewRandomGen(0);
        /* One entry for each possible step count from 0 to numIter. With numIter = 100, entries 0
           to 99 are random and entry 100, at byte 300, holds the inside colour. */
        palette = malloc(3 * ((size_t)numIter + 1));
        for (k = 0; k < numIter; k++)
            for (i = 0; i < 3; i++) palette[3 * k + i] = (unsigned char)kavloGetRandomInt(g, 0, 255);
        for (i = 0; i < 3; i++) palette[3 * numIter + i] = (unsigned char)c[i];
        kavloDeleteRandomGen(g);
    }
    block.pixelPtr = line;
    block.width = width;
    block.height = 1;
    block.pitch = 3 * width;
    block.pixelSize = 3;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    /* An alpha offset equal to the red one tells Tk that the block has no alpha channel, so its
       pixels are opaque. */
    block.offset[3] = 0;
    for (i = 0; i < height; i++) {
        /* y grows with i while rows are put from the bottom up: with cy = 0, size = 4 and height =
           400, i = 0 gives y = -2 and lands in photo row 399. */
        double y = cy - size / 2 + i * (size / height);
        for (j = 0; j < width; j++) {
            double x = cx - size / 2 + j * (size / width);
            double zr = x, zi = y, m = zr * zr + zi * zi;
            int n = 0;
            unsigned char *p = line + 3 * j;
            if (!(m > 4.0)) {
                for (;;) {
                    /* The new imaginary part needs the old zr, so it is computed before zr is
                       overwritten. */
                    double nzi = 2.0 * zr * zi + y;
                    zr = x + (zr * zr - zi * zi);
                    zi = nzi;
                    /* The count is tested before the radius, so a point that leaves only on the
                       last step still counts as inside. A point outside from the start keeps n =
                       0. */
                    if (++n == numIter) break;
                    m = zr * zr + zi * zi;
                    if (m > 4.0) break;
                }
            }
            if (random) {
                memcpy(p, palette + 3 * n, 3);
            } else if (n == numIter) {
                p[0] = (unsigned char)c[0], p[1] = (unsigned char)c[1], p[2] = (unsigned char)c[2];
            } else {
                /* Here m is above 4, so log(sqrt(m)) is positive and the outer log is defined.
                   With n = 3 and m = 16, mu is 4 - 0.471 = 3.529; a band of 0.1 gives t = 0.353,
                   and a channel running from 0 to 255 becomes 89. */
                double mu = (n + 1) - log(log(sqrt(m))) / log(2.0);
                double t = band * mu;
                if (t > 1.0) t = 1.0;
                for (k = 0; k < 3; k++) p[k] = (unsigned char)((int)((1.0 - t) * c[3 + k] + t * c[6 + k]) & 255);
            }
        }
        Tk_PhotoPutBlock(interp, photo, &block, 0, height - 1 - i, width, 1, TK_PHOTO_COMPOSITE_OVERLAY);
    }
    free(line);
    free(palette);
    return TCL_OK;
}

__attribute__((visibility("default"))) int Benchfractal_Init(Tcl_Interp *interp) {
    if (!Tcl_InitStubs(interp, "8.1", 0) || !Tk_InitStubs(interp, "8.4", 0)) return TCL_ERROR;
    Tcl_CreateObjCommand(interp, "benchFractal", FractalCmd, NULL, NULL);
    return TCL_OK;
}
