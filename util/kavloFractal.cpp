// The Mandelbrot generator's photo command: the photo sized to the image, then the image's rows
// put into it one at a time as they are computed.
#include "kavloFractal.h"
#include "kavloFractalRender.h"
#include "kavloRandom.h"

#include <tk.h>

#include <climits>
#include <cstring>

namespace {

// The random colouring's palette source: the seed-0 generator's draws.
int drawChannel(void *gen) { return kavloGetRandomInt(static_cast<randomGen>(gen), 0, 255); }

// What putRow needs besides the row itself, passed through the renderer as its opaque data
// pointer. The block is filled in once per image, and only its pixel pointer changes from row to
// row.
struct PhotoRows {
    Tcl_Interp *interp;
    Tk_PhotoHandle photo;
    Tk_PhotoImageBlock block;
    int height;
};

// Row 0 is the bottom of the view, the photo's last row.
bool putRow(void *data, int row, const unsigned char *rgb) {
    // The renderer calls this on the thread that called it, even when workers compute the rows, so
    // Tk is used from the interpreter's thread alone. With height 4, row 0 lands at y = 3 and row
    // 3 at y = 0.
    PhotoRows &to = *static_cast<PhotoRows *>(data);
    if (to.block.width <= 0) return true;
    // Tk's field is not const, but Tk only reads the pixels and copies them, so the renderer may
    // reuse the row's memory afterwards.
    to.block.pixelPtr = const_cast<unsigned char *>(rgb);
    return Tk_PhotoPutBlock(to.interp, to.photo, &to.block, 0, to.height - 1 - row, to.block.width, 1,
                            TK_PHOTO_COMPOSITE_OVERLAY) == TCL_OK;
}

}  // namespace

// The view is a square of side size centred on (cx, cy), stretched to width by height pixels.
// Points that reach numIter get the bg colour. A failure during rendering leaves the photo
// resized, with the rows already put still in it.
extern "C" int kavloUtilFractalToPhoto(Tcl_Interp *interp, char const *photoName, char const *coloringMethod, int width,
                                       int height, double cx, double cy, double size, int numIter, double bandFrequ,
                                       unsigned char bgR, unsigned char bgG, unsigned char bgB, unsigned char inR,
                                       unsigned char inG, unsigned char inB, unsigned char outR, unsigned char outG,
                                       unsigned char outB) {
    // The match is exact and case-sensitive; any other name selects the smooth blend between the
    // in and out colours, which the random colouring ignores.
    const bool random = std::strcmp(coloringMethod, "Random") == 0;
    Tk_PhotoHandle photo = Tk_FindPhoto(interp, photoName);
    if (!photo) {
        Tcl_AppendResult(interp, "cannot find photo image: ", photoName, (char *)nullptr);
        return TCL_ERROR;
    }
    // The row's pitch is an int in Tk's pixel block.
    if (width < 0 || height < 0 || width > INT_MAX / 3) {
        Tcl_AppendResult(interp, "invalid image size for photo: ", photoName, (char *)nullptr);
        return TCL_ERROR;
    }
    // Sizing comes before the generator is made, so this return has nothing to release.
    if (Tk_PhotoSetSize(interp, photo, width, height) != TCL_OK) return TCL_ERROR;

    randomGen gen = nullptr;
    // With numIter at or below 0 every pixel is background and the renderer never draws, so a null
    // generator is enough.
    if (random && numIter > 0 && !(gen = kavloNewRandomGen(0))) {
        Tcl_AppendResult(interp, "cannot alloc palette for photo: ", photoName, (char *)nullptr);
        return TCL_ERROR;
    }
    const KavloFractalImage image = {width,
                                     height,
                                     cx,
                                     cy,
                                     size,
                                     numIter,
                                     bandFrequ,
                                     {bgR, bgG, bgB},
                                     {inR, inG, inB},
                                     {outR, outG, outB},
                                     random ? drawChannel : nullptr,
                                     gen};
    PhotoRows rows = {interp, photo, {}, height};
    rows.block.width = width;
    rows.block.height = 1;
    rows.block.pitch = 3 * width;
    rows.block.pixelSize = 3;
    rows.block.offset[0] = 0;
    rows.block.offset[1] = 1;
    rows.block.offset[2] = 2;
    // An alpha offset equal to the red offset tells Tk there is no alpha channel, so the pixels
    // are opaque and the overlay replaces what was there.
    rows.block.offset[3] = 0;
    const KavloFractalStatus status = kavloFractalRender(image, putRow, &rows);
    // Rendering has ended and its threads are joined, so no draw can follow; releasing here covers
    // every status below.
    kavloDeleteRandomGen(gen);
    switch (status) {
        case KavloFractalStatus::done: return TCL_OK;
        case KavloFractalStatus::noRowMemory:
            Tcl_AppendResult(interp, "cannot alloc scanline bufer for photo: ", photoName, (char *)nullptr);
            return TCL_ERROR;
        case KavloFractalStatus::noPaletteMemory:
            Tcl_AppendResult(interp, "cannot alloc palette for photo: ", photoName, (char *)nullptr);
            return TCL_ERROR;
        case KavloFractalStatus::stopped: break;
    }
    // Tk said why the row could not be put.
    return TCL_ERROR;
}
