#pragma once
// OpenGL ES 1.1 for the toolkit's sources. The OES extension entry points are
// not exported by the ES 1.1 library; they are looked up through EGL once.

#include <GLES/gl.h>
#include <GLES/glext.h>

namespace ovix::gfx::gl {

// Null when the running OpenGL does not offer them.
PFNGLBINDFRAMEBUFFEROESPROC BindFramebufferOES();
PFNGLBLENDFUNCSEPARATEOESPROC BlendFuncSeparateOES();

}  // namespace ovix::gfx::gl
