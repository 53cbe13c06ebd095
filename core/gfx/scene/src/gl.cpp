/*
 * Resolves two OpenGL ES extension functions through EGL, and tells whether the current draw
 * surface keeps its picture across a buffer swap. The surface and size last seen are held in
 * function statics, so a successful query is compared with the previous successful one.
 */
#include "gl.h"

#include <EGL/egl.h>

#include "ovixgfx/renderer.h"

namespace ovix::gfx::gl {

PFNGLBINDFRAMEBUFFEROESPROC BindFramebufferOES() {
    // Looked up on the first call only; later calls return the same pointer, even a null one.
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

bool SurfaceKeepsPicture(bool* unchanged) {
    *unchanged = false;
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    if (display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE) return false;
    EGLint behaviour = 0, width = 0, height = 0;
    if (eglQuerySurface(display, surface, EGL_SWAP_BEHAVIOR, &behaviour) != EGL_TRUE ||
        behaviour != EGL_BUFFER_PRESERVED ||
        eglQuerySurface(display, surface, EGL_WIDTH, &width) != EGL_TRUE ||
        eglQuerySurface(display, surface, EGL_HEIGHT, &height) != EGL_TRUE)
        return false;
    // A surface made anew or of another size keeps nothing of the last picture.
    static EGLSurface last = EGL_NO_SURFACE;
    // Starting from no surface makes the first successful call report a changed one.
    static EGLint lastWidth = 0, lastHeight = 0;
    *unchanged = surface == last && width == lastWidth && height == lastHeight;
    last = surface, lastWidth = width, lastHeight = height;
    return true;
}

}  // namespace ovix::gfx
