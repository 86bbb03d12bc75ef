// The heightmap builder: a photo read through Tk's photo interface becomes two triangles per
// grid cell, their heights the pixels' brightness.
#include "kavloHeightmap.h"
#include "kavloHeightmapGrid.h"

#include <tk.h>

int kavloDemoUtilPhoto2Heightmap(Tcl_Interp *interp, char *photoName, void *vtxVector, void *texVector,
                                 float flHeightScale, float flResolution) {
    // A step below 1 would never leave the first cell.
    if (!(flResolution >= 1.0f)) return 1;
    Tk_PhotoHandle photo = Tk_FindPhoto(interp, photoName);
    if (!photo) return 1;
    Tk_PhotoImageBlock block;
    Tk_PhotoGetImage(photo, &block);
    if (block.pixelSize < 3) return 1;

    if (block.width <= 0 || block.height <= 0) return 0;
    // The null handle names no array to write into.
    if (!vtxVector || !texVector) return 1;
    kavloHeightmapGrid(block.pixelPtr, block.width, block.height, block.pitch, block.pixelSize, block.offset,
                       flHeightScale, flResolution, static_cast<float *>(vtxVector), static_cast<float *>(texVector));
    return 0;
}
