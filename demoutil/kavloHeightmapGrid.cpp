// The heightmap's grid: two triangles per grid cell, their heights the pixels' brightness.
#include "kavloHeightmapGrid.h"

namespace {

// The pixel column or row of a sample coordinate (never negative here): truncated toward zero
// and wrapped into [0, n), so the far edge of the last cell samples the first column or row.
inline int64_t wrapIndex(float v, int64_t n) {
    int64_t i = v < 9.2233715e18f ? int64_t(v) : INT64_MAX;
    if (i < n) return i;
    if (i - n < n) return i - n;
    return i % n;
}

inline float brightness(const unsigned char *p, const int *offset) {
    return (0.299f * float(p[offset[0]]) + 0.587f * float(p[offset[1]])) + 0.114f * float(p[offset[2]]);
}

// Any step of 2^31 or more gives one cell per row and column, as the sizes fit in an int.
inline int64_t gridStep(float resolution) {
    return resolution < 2147483648.0f ? int64_t(resolution) : int64_t(2147483648LL);
}

}  // namespace

int64_t kavloHeightmapCells(int64_t width, int64_t height, float resolution) {
    const int64_t step = gridStep(resolution);
    return ((width + step - 1) / step) * ((height + step - 1) / step);
}

void kavloHeightmapGrid(const unsigned char *pixels, int64_t width, int64_t height, int64_t pitch, int64_t pixelSize,
                        const int offset[3], float heightScale, float resolution, float *vtx, float *tex) {
    // A step below 1 would never leave the first cell.
    if (!(resolution >= 1.0f)) return;
    const int64_t step = gridStep(resolution);
    const float r = resolution;
    const float hw = float(width / 2), hh = float(height / 2);
    const float fw = float(width), fh = float(height);

    for (int64_t z = 0; z < height; z += step) {
        const float pz0 = float(z), pz1 = float(z) + r;
        const unsigned char *row0 = pixels + wrapIndex(pz0, height) * pitch;
        const unsigned char *row1 = pixels + wrapIndex(pz1, height) * pitch;
        const float vz0 = pz0 - hh, vz1 = pz1 - hh;
        const float tz0 = pz0 / fh, tz1 = pz1 / fh;
        for (int64_t x = 0; x < width; x += step) {
            const float px0 = float(x), px1 = float(x) + r;
            const int64_t c0 = wrapIndex(px0, width) * pixelSize, c1 = wrapIndex(px1, width) * pixelSize;
            const float h00 = heightScale * brightness(row0 + c0, offset);
            const float h10 = heightScale * brightness(row0 + c1, offset);
            const float h11 = heightScale * brightness(row1 + c1, offset);
            const float h01 = heightScale * brightness(row1 + c0, offset);
            const float vx0 = px0 - hw, vx1 = px1 - hw;
            const float tx0 = px0 / fw, tx1 = px1 / fw;
            vtx[0] = vx0, vtx[1] = h00, vtx[2] = vz0;
            vtx[3] = vx1, vtx[4] = h10, vtx[5] = vz0;
            vtx[6] = vx1, vtx[7] = h11, vtx[8] = vz1;
            vtx[9] = vx0, vtx[10] = h00, vtx[11] = vz0;
            vtx[12] = vx0, vtx[13] = h01, vtx[14] = vz1;
            vtx[15] = vx1, vtx[16] = h11, vtx[17] = vz1;
            tex[0] = tx0, tex[1] = tz0;
            tex[2] = tx1, tex[3] = tz0;
            tex[4] = tx1, tex[5] = tz1;
            tex[6] = tx0, tex[7] = tz0;
            tex[8] = tx0, tex[9] = tz1;
            tex[10] = tx1, tex[11] = tz1;
            vtx += 18;
            tex += 12;
        }
    }
}
