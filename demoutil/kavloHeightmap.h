// The heightmap builder of kavlodemoutil: a photo's brightness as a grid of triangles.
#ifndef KAVLO_HEIGHTMAP_H
#define KAVLO_HEIGHTMAP_H

#include <tcl.h>

// Fills vtxVector with 18 and texVector with 12 floats per grid cell of the photo photoName;
// returns 0, or 1 when there is no such photo, it has fewer than three channels, the resolution
// is below 1 or an array is the null handle.
int kavloDemoUtilPhoto2Heightmap(Tcl_Interp *interp, char *photoName, void *vtxVector, void *texVector,
                                 float flHeightScale, float flResolution);

#endif
