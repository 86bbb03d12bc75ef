/* The animated logo: the word OpenGL in tubes with an elliptic swoosh, drawn with immediate-mode
 * OpenGL into the current context. Its tables are process-wide static data. */
#ifndef KAVLO_OGL_LOGO_H
#define KAVLO_OGL_LOGO_H

#include "kavloUtil.h"

KAVLO_BEGIN_DECLS

/* Computes the tube positions, normals and ring tables; drawing needs it first. */
KAVLO_API void kavloOglLogoDefine(void);
/* Gives the seven parts random translations, rotation axes and angles from rand(). */
KAVLO_API void kavloOglLogoRandomize(void);
/* Draws the logo, each part displaced by progress times its random offset and turned by
 * progress times its random angle; leaves the modelview translated by (17.5, 4.3, 0), face
 * culling enabled and the material set. */
KAVLO_API void kavloOglLogoDraw(float progress);

KAVLO_END_DECLS

#endif
