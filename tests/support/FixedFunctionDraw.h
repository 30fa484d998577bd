#pragma once
// What a fixed-function (OpenGL ES 1.1) caller sets before drawing a texture with the library:
// texturing on, both arrays on, GL_REPLACE, and `left, right, bottom, top` as the projection.

#include <GLES/gl.h>

namespace testsupport {

inline void prepareFixedFunctionDraw(float left, float right, float bottom, float top) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(left, right, bottom, top, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

}  // namespace testsupport
