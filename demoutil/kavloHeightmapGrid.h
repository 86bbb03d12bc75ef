// The heightmap's grid of triangles made from a block of pixels in memory, without Tk: what
// kavloDemoUtilPhoto2Heightmap makes from a photo and the viewer's helper from RGB bytes.
// Internal (not exported, not a script command).
#pragma once

#include <cstdint>

// The number of grid cells that kavloHeightmapGrid writes for a width x height block with that
// resolution (at least 1): 18 position and 12 texture-coordinate floats each.
int64_t kavloHeightmapCells(int64_t width, int64_t height, float resolution);

// Two triangles per grid cell, the cells row after row from the block's first row, their
// heights heightScale times the pixels' brightness. The pixel (x, y) starts at
// pixels + y * pitch + x * pixelSize; offset gives its red, green and blue bytes. The grid
// advances by the resolution truncated, each cell spans the resolution itself, so cells overlap
// when it has a fraction; the far edge of the last cell samples the first column or row. width
// and height must be at least 1, the resolution at least 1, and vtx and tex must have room for
// kavloHeightmapCells cells.
void kavloHeightmapGrid(const unsigned char *pixels, int64_t width, int64_t height, int64_t pitch, int64_t pixelSize,
                        const int offset[3], float heightScale, float resolution, float *vtx, float *tex);
