// The Mandelbrot image computed into memory, without Tk: the pixels that
// kavloUtilFractalToPhoto puts into a photo and that the viewer's helper returns as bytes.
// Internal (not exported, not a script command); the photo command and the viewer's helper are
// its users.
#pragma once

// What one image is made of. The view is the square of side size centred on (cx, cy), sampled
// at width x height points; a point escapes after at most numIter steps. Points that never
// escape get bg. Escaped points are coloured by a palette of escape counts when draw is set,
// and otherwise by the blend from in to out by bandFrequ times the fractional escape count.
struct KavloFractalImage {
    int width, height;  // neither negative
    double cx, cy, size;
    int numIter;
    double bandFrequ;
    unsigned char bg[3], in[3], out[3];
    // The palette's channel values, drawn only as far as the escape counts need: entry k takes
    // the draws 3k (red), 3k + 1 (green) and 3k + 2 (blue), always in that order. The values
    // keep their lowest eight bits. Called from the caller's own thread only.
    int (*draw)(void *state);
    void *drawState;
};

// One finished row of width RGB pixels, the rows in order from row 0, the bottom of the view
// (its lowest imaginary part), up. The pixels are valid during the call only. Returns false to
// stop the image there.
using KavloFractalRowSink = bool (*)(void *data, int row, const unsigned char *rgb);

enum class KavloFractalStatus {
    done,             // every row was handed over
    noRowMemory,      // no memory for the rows; no row was handed over
    noPaletteMemory,  // the palette could not grow; the rows before the one that needed it were handed over
    stopped,          // the sink returned false
};

// Computes the image row by row and hands each row to sink, in order, on the caller's thread.
// Rows may be computed ahead by worker threads (KAVLO_FRACTAL_THREADS sets how many, 0 for
// none), by the processor's widest vector kernel (KAVLO_FRACTAL_PATH = scalar, sse2, avx2 or
// avx512 narrows it); the pixels are the same whichever ran.
KavloFractalStatus kavloFractalRender(const KavloFractalImage &image, KavloFractalRowSink sink, void *data);
