#include "gl.h"

#include <EGL/egl.h>

#include "ovixgfx/renderer.h"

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

namespace ovix::gfx {

bool SurfaceKeepsPicture() {
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    if (display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE) return false;
    EGLint behaviour = 0;
    return eglQuerySurface(display, surface, EGL_SWAP_BEHAVIOR, &behaviour) == EGL_TRUE &&
           behaviour == EGL_BUFFER_PRESERVED;
}

}  // namespace ovix::gfx
