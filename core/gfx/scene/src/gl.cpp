#include "gl.h"

#include <EGL/egl.h>

namespace ovix::gfx::gl {

PFNGLBINDFRAMEBUFFEROESPROC BindFramebufferOES() {
    static auto fn =
        reinterpret_cast<PFNGLBINDFRAMEBUFFEROESPROC>(eglGetProcAddress("glBindFramebufferOES"));
    return fn;
}

PFNGLBLENDFUNCSEPARATEOESPROC BlendFuncSeparateOES() {
    static auto fn = reinterpret_cast<PFNGLBLENDFUNCSEPARATEOESPROC>(
        eglGetProcAddress("glBlendFuncSeparateOES"));
    return fn;
}

}  // namespace ovix::gfx::gl
