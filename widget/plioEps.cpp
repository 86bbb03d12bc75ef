// The EPS dump: the widget's pixels as an Encapsulated PostScript image with a 1-bit preview.
#include "plioInt.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The size of the picture once the redraw is done: the widget's, as the redraw may have left
// it, and never more than the window, so the read stays inside the framebuffer.
void pictureSize(Plio *plio, int *W, int *H) {
    *W = *H = 0;
    // Both sizes stay 0 when the redraw destroyed the widget or it has no window yet, and the
    // caller then reads no pixels.
    if (!plio::alive(plio) || Tk_WindowId(plio->tkwin) == None) return;
    Window root;
    int x, y;
    unsigned int w, h, border, depth;
    // The server is asked for the real window size because the record may hold a larger one: a
    // width of 500 on a 400-pixel window gives 400.
    if (!XGetGeometry(plio->display, Tk_WindowId(plio->tkwin), &root, &x, &y, &w, &h, &border, &depth)) return;
    *W = plio->width < (int)w ? plio->width : (int)w;
    *H = plio->height < (int)h ? plio->height : (int)h;
}

}  // namespace

extern "C" {

// Returns 0 on success, 1 when memory runs out or closing the file fails, and 2 when the file
// can't be opened. No context is made current here, so the caller must have the widget's context
// bound, and userRedraw must not be null.
int Plio_DumpToEpsFile(Plio *plio, const char *filename, int inColor, Plio_WidgetProc *userRedraw) {
    const int C = inColor ? 3 : 1;
    // In colour-index mode, glReadPixels turns indices into colours through these maps, so they
    // must be loaded before the read.
    if (!plio->rgba && plio->mapSize > 0) {
        glPixelMapfv(GL_PIXEL_MAP_I_TO_R, plio->mapSize, plio->redMap);
        glPixelMapfv(GL_PIXEL_MAP_I_TO_G, plio->mapSize, plio->greenMap);
        glPixelMapfv(GL_PIXEL_MAP_I_TO_B, plio->mapSize, plio->blueMap);
    }
    // The redraw may destroy the widget; holding the record keeps it readable until pictureSize is
    // done.
    Tcl_Preserve(plio);
    userRedraw(plio);
    glFlush();
    int W, H;
    pictureSize(plio, &W, &H);
    Tcl_Release(plio);
    const long pixels = (W > 0 && H > 0) ? (long)W * H : 0;
    const long bytes = pixels * C;
    // An empty picture still asks for one byte, since malloc(0) may return null and look like a
    // failure.
    unsigned char *buf = (unsigned char *)malloc(bytes > 0 ? (size_t)bytes : 1);
    if (!buf) return 1;
    GLint swap, lsb, rowLength, skipRows, skipPixels, alignment;
    glGetIntegerv(GL_PACK_SWAP_BYTES, &swap);
    glGetIntegerv(GL_PACK_LSB_FIRST, &lsb);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
    glGetIntegerv(GL_PACK_SKIP_PIXELS, &skipPixels);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // Alignment 1 packs rows without padding, as the buffer size assumes. With alignment 4, a
    // 5-pixel RGB row would take 16 bytes instead of 15. The caller's settings are put back after
    // the read.
    glPixelStorei(GL_PACK_SWAP_BYTES, 0);
    glPixelStorei(GL_PACK_LSB_FIRST, 0);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (pixels > 0) glReadPixels(0, 0, W, H, inColor ? GL_RGB : GL_LUMINANCE, GL_UNSIGNED_BYTE, buf);
    glPixelStorei(GL_PACK_SWAP_BYTES, swap);
    glPixelStorei(GL_PACK_LSB_FIRST, lsb);
    glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_PACK_SKIP_ROWS, skipRows);
    glPixelStorei(GL_PACK_SKIP_PIXELS, skipPixels);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);

    FILE *fp = fopen(filename, "w");
    if (!fp) {
        free(buf);
        return 2;
    }
    fprintf(fp, "%%!PS-Adobe-2.0 EPSF-1.2\n");
    fprintf(fp, "%%%%Creator: OpenGL pixmap render output\n");
    fprintf(fp, "%%%%BoundingBox: 0 0 %d %d\n", W, H);
    fprintf(fp, "%%%%EndComments\n");
    fprintf(fp, "%%%%BeginPreview: %d %d %d %d\n%%", W, H, 1, (W * H + 7) / 320);
    int onLine = 0;
    // Each step covers eight pixels, 24 bytes in colour or 8 in grey, with the first pixel in the
    // top bit.
    for (long i = 0; i < bytes; i += 8L * C) {
        unsigned int bits = 0;
        for (int j = 0; j < 8; j++) {
            long at = i + (long)j * C;
            bool light = false;
            // The last group may reach past the image; its missing pixels count as dark.
            if (at < bytes) {
                if (inColor)
                    light = 0.30 * buf[at] + 0.59 * buf[at + 1] + 0.11 * buf[at + 2] > 127.0;
                else
                    light = buf[at] >= 128;
            }
            bits = (bits << 1) | (light ? 1u : 0u);
        }
        fprintf(fp, "%02x", bits);
        if (++onLine == 40) {
            fprintf(fp, "\n%%");
            onLine = 0;
        }
    }
    // A full line has already written the newline and one percent sign, so only the second is
    // added here.
    if (onLine > 0)
        fprintf(fp, "\n%%%%EndPreview\n");
    else
        fprintf(fp, "%%EndPreview\n");
    fprintf(fp, "gsave\n");
    // Fallback for interpreters without colorimage: each three bytes are averaged into one grey
    // byte, so 30, 60, 90 becomes 60.
    fprintf(fp, "/bwproc {\n");
    fprintf(fp, "    rgbproc\n");
    fprintf(fp, "    dup length 3 idiv string 0 3 0\n");
    fprintf(fp, "    5 -1 roll {\n");
    fprintf(fp, "    add 2 1 roll 1 sub dup 0 eq\n");
    fprintf(fp, "    { pop 3 idiv 3 -1 roll dup 4 -1 roll dup\n");
    fprintf(fp, "        3 1 roll 5 -1 roll put 1 add 3 0 }\n");
    fprintf(fp, "    { 2 1 roll } ifelse\n");
    fprintf(fp, "    } forall\n");
    fprintf(fp, "    pop pop pop\n");
    fprintf(fp, "} def\n");
    fprintf(fp, "systemdict /colorimage known not {\n");
    fprintf(fp, "    /colorimage {\n");
    fprintf(fp, "        pop\n");
    fprintf(fp, "        pop\n");
    fprintf(fp, "        /rgbproc exch def\n");
    fprintf(fp, "        { bwproc } image\n");
    fprintf(fp, "    } def\n");
    fprintf(fp, "} if\n");
    fprintf(fp, "/picstr %d string def\n", W * C);
    fprintf(fp, "%d %d scale\n", W, H);
    fprintf(fp, "%d %d %d\n", W, H, 8);
    // This matrix puts the first row at the bottom, matching the bottom-up order of glReadPixels.
    fprintf(fp, "[%d 0 0 %d 0 0]\n", W, H);
    fprintf(fp, "{currentfile picstr readhexstring pop}\n");
    fprintf(fp, "false %d\n", C);
    fprintf(fp, "colorimage\n");
    static const char hex[] = "0123456789abcdef";
    char line[81];
    // Lines break every 40 bytes regardless of row ends, because readhexstring skips newlines.
    for (long i = 0; i < bytes; i += 40) {
        long n = bytes - i < 40 ? bytes - i : 40;
        for (long k = 0; k < n; k++) {
            line[2 * k] = hex[buf[i + k] >> 4];
            line[2 * k + 1] = hex[buf[i + k] & 15];
        }
        fwrite(line, 1, (size_t)(2 * n), fp);
        fputc('\n', fp);
    }
    fprintf(fp, "grestore\n");
    free(buf);
    // Buffered output may fail only when flushed, so the result of fclose counts.
    return fclose(fp) != 0 ? 1 : 0;
}

}  // extern "C"
