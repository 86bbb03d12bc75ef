/* Reader of raw RGB image files: a big-endian 32-bit width and height, then width x height x 3
 * pixel bytes in file order. */
#ifndef KAVLO_READ_RED_BOOK_IMG_H
#define KAVLO_READ_RED_BOOK_IMG_H

#include <GL/gl.h>

#include "kavloUtil.h"

KAVLO_BEGIN_DECLS

/* Returns the pixel bytes in a block from malloc (the caller frees it; a 0 x 0 image gives an
 * empty block that is still not NULL) and stores the size read from the header. NULL, with a
 * message on standard error, when the file cannot be opened, is shorter than its header or its
 * pixel data, or its pixel count does not fit in memory; once the header was read, width and
 * height hold its values even then. */
KAVLO_API GLubyte *kavloReadRedBookImage(const char *filename, GLsizei *width, GLsizei *height);
/* The same as kavloReadRedBookImage. */
KAVLO_API GLubyte *kavloReadImage(const char *filename, GLsizei *width, GLsizei *height);

KAVLO_END_DECLS

#endif
