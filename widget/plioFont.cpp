// Bitmap fonts as OpenGL display lists: one list per character code, base + code.
#include "plioInt.h"

#include <X11/Xlib.h>

#include <cstring>
#include <string>

using plio::kFontSlots;

extern "C" {

GLuint Plio_LoadBitmapFont(Plio *plio, const char *fontname, const char *size, const char *weight, const char *slant) {
    std::string name;
    if (strchr(fontname, '-') == nullptr) {
        // A family name: fill family, weight, slant and pixel size; the rest stays a wildcard.
        name = "-*-";
        name += fontname;
        name += '-';
        name += weight;
        name += '-';
        if (slant[0] != '\0') {
            name += slant[0];
            name += "-*-*-";
            name += size;
            name += "-*-*-*-*-*-*-*";
        }
    } else {
        name = fontname;
    }
    // A server may refuse a font with an error (for example an absurd scaled size).
    XFontStruct *font;
    {
        plio::XErrorTrap trap(plio->display);
        font = XLoadQueryFont(plio->display, name.c_str());
        if (trap.errors() != 0 && font) {
            XFreeFont(plio->display, font);
            font = nullptr;
        }
    }
    if (font == nullptr) return 0;
    GLuint first = font->min_char_or_byte2;
    GLuint last = font->max_char_or_byte2;
    GLuint base = glGenLists((GLsizei)(last + 1));
    if (base == 0) {
        XFreeFont(plio->display, font);
        return 0;
    }
    glXUseXFont(font->fid, (int)first, (int)(last - first + 1), (int)(base + first));
    // The lists hold the bitmaps now; the font itself is no longer needed.
    XFreeFont(plio->display, font);
    GLuint *ListBase = plio::threadState().fontBase;
    GLuint *ListCount = plio::threadState().fontCount;
    for (int i = 0; i < kFontSlots; i++) {
        if (ListBase[i] == 0) {
            ListBase[i] = base;
            ListCount[i] = last + 1;
            break;
        }
    }
    return base;
}

void Plio_UnloadBitmapFont(Plio *, GLuint fontbase) {
    GLuint *ListBase = plio::threadState().fontBase;
    GLuint *ListCount = plio::threadState().fontCount;
    for (int i = 0; i < kFontSlots; i++) {
        if (ListBase[i] == fontbase && fontbase != 0) {
            glDeleteLists(fontbase, (GLsizei)ListCount[i]);
            ListBase[i] = 0;
            ListCount[i] = 0;
            return;
        }
    }
}

}  // extern "C"
