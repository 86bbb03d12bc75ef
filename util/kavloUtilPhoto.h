// The photo bridge and the image-vector channel operations of kavloutil. Internal to the
// package (not exported): the command table in kavloutil/kavloUtilPackage.cpp is their only user.
//
// An image vector holds width x height pixels of numChans bytes, rows from the bottom of the
// picture to its top, no padding: the layout OpenGL takes. The vectors are the caller's: their
// sizes are trusted, never checked.
#pragma once

#include <tcl.h>

// The photo's pixel size, 0 when no photo has that name.
int kavloPhotoChans(Tcl_Interp *interp, char *imgName);
// Photo to image vector through the channel conversion; 1 when no photo has that name.
int kavloPhotoToVector(Tcl_Interp *interp, char *photoName, void *vec, int numChans, float scale, float offset);
int kavloPhoto2Vector(Tcl_Interp *interp, char *imgName, void *imgVec);
// Image vector to photo, one scanline at a time; 1 when no photo has that name, the scanline
// cannot be allocated or numChans is outside 1..4.
int kavloVectorToPhoto(Tcl_Interp *interp, void *vec, char const *photoName, int width, int height, int numChans);
int kavloVector2Photo(Tcl_Interp *interp, void *imgVec, char const *photoName, int width, int height, int numChans);
int kavloVectorManipChannel(Tcl_Interp *interp, void *vec, int width, int height, int numChans, int chanNum,
                            float scale, float offset);
int kavloVectorManip(Tcl_Interp *interp, void *imgVector, int width, int height, int numChans, float scale,
                     float offset);
int kavloVectorCopyChannel(Tcl_Interp *interp, const void *src, void *dst, int srcChan, int dstChan, int width,
                           int height, int numSrcChans, int numDstChans);
int kavloVectorCopy(Tcl_Interp *interp, void *srcVector, void *dstVector, int width, int height, int numChans);
