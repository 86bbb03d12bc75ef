/* A Mandelbrot image generator that writes into an existing Tk photo image. */
#ifndef KAVLO_FRACTAL_H
#define KAVLO_FRACTAL_H

#include <tcl.h>

#include "kavloUtil.h"

KAVLO_BEGIN_DECLS

/* Sets the photo photoName to width x height and renders the view of the set centred on
 * (cx, cy) with the given size along both axes, numIter iterations at most per pixel, into it.
 * coloringMethod "Random" colours by a palette of escape counts from the seed-0 random
 * generator; any other text blends from (inR, inG, inB) to (outR, outG, outB) by bandFrequ times
 * the fractional escape count. Points that do not escape get (bgR, bgG, bgB). Returns TCL_OK, or
 * TCL_ERROR with a message appended to the interpreter result (no such photo, an invalid size,
 * no memory for a row or for the palette). The same arguments always give the same image. */
KAVLO_API int kavloUtilFractalToPhoto(Tcl_Interp *interp, char const *photoName, char const *coloringMethod, int width,
                                      int height, double cx, double cy, double size, int numIter, double bandFrequ,
                                      unsigned char bgR, unsigned char bgG, unsigned char bgB, unsigned char inR,
                                      unsigned char inG, unsigned char inB, unsigned char outR, unsigned char outG,
                                      unsigned char outB);

KAVLO_END_DECLS

#endif
