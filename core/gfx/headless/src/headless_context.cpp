#include "ovixgfx/headless_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <png.h>

#include <cstdio>
#include <memory>

namespace ovix::gfx::headless {
namespace {

struct Context {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLConfig config = nullptr;
    int width = 0, height = 0;
};

// The one context; only the drawing thread touches it.
Context g;

EGLDisplay OpenDisplay() {
    // Surfaceless first (no X, no GPU needed), then the device platform, then
    // whatever the default display is.
    EGLDisplay d =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor)) return d;
    d = eglGetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, EGL_DEFAULT_DISPLAY, nullptr);
    if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor)) return d;
    d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor)) return d;
    return EGL_NO_DISPLAY;
}

}  // namespace

bool MakeCurrentContext(int width, int height, int depth_bits, std::string* why) {
    auto fail = [why](const char* text) {
        if (why != nullptr) *why = text;
        return false;
    };
    if (width <= 0 || height <= 0) return fail("surface size must be above 0");
    if (g.context != EGL_NO_CONTEXT) {
        if (width != g.width || height != g.height) {
            // Another size: a new pbuffer on the same context, so that what
            // the context holds (textures, buffers) stays valid and one
            // process can serve callers of several sizes in turn.
            const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
            const EGLSurface resized =
                eglCreatePbufferSurface(g.display, g.config, surfaceAttributes);
            if (resized == EGL_NO_SURFACE) return fail("no pbuffer surface of the new size");
            if (!eglMakeCurrent(g.display, resized, resized, g.context)) {
                eglDestroySurface(g.display, resized);
                return fail("make current failed");
            }
            eglDestroySurface(g.display, g.surface);
            g.surface = resized;
            g.width = width;
            g.height = height;
            return true;
        }
        return eglMakeCurrent(g.display, g.surface, g.surface, g.context) == EGL_TRUE;
    }
    if (g.display == EGL_NO_DISPLAY) g.display = OpenDisplay();
    if (g.display == EGL_NO_DISPLAY) return fail("no EGL display");
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("no OpenGL ES API");
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_ES_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_DEPTH_SIZE,
                                 depth_bits,
                                 EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(g.display, attributes, &config, 1, &count) || count < 1)
        return fail("no pbuffer config for OpenGL ES 1");
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    g.context = eglCreateContext(g.display, config, EGL_NO_CONTEXT, contextAttributes);
    if (g.context == EGL_NO_CONTEXT) return fail("no OpenGL ES 1.1 context");
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    g.surface = eglCreatePbufferSurface(g.display, config, surfaceAttributes);
    if (g.surface == EGL_NO_SURFACE) return fail("no pbuffer surface");
    g.config = config;
    g.width = width;
    g.height = height;
    if (!eglMakeCurrent(g.display, g.surface, g.surface, g.context))
        return fail("make current failed");
    return true;
}

void DestroyContext() {
    if (g.context == EGL_NO_CONTEXT && g.surface == EGL_NO_SURFACE) return;
    eglMakeCurrent(g.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (g.surface != EGL_NO_SURFACE) eglDestroySurface(g.display, g.surface);
    if (g.context != EGL_NO_CONTEXT) eglDestroyContext(g.display, g.context);
    // The display stays initialised: terminating it unloads Mesa's driver,
    // whose last allocations then read as leaks of an unknown module. A
    // later context initialises the same display again, which EGL allows.
    const EGLDisplay display = g.display;
    g = Context{};
    g.display = display;
}

Pixels ReadPixels(int width, int height) {
    Pixels p;
    p.width = width;
    p.height = height;
    p.rgba.resize(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    return p;
}

namespace {

bool WritePngTo(std::FILE* f, const Pixels& p) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height),
                 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Pictures of the screen are written for a look or a comparison and read
    // back at once: zlib's fastest level with one fixed row filter, instead of
    // the default level trying every filter on every row, writes the same
    // pixels in a fraction of the processor time (the shot-taking runs spend
    // more on the writing than on drawing the frame).
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    for (int y = p.height - 1; y >= 0; --y)
        png_write_row(png, const_cast<png_bytep>(&p.rgba[static_cast<size_t>(y) * p.width * 4]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePng(const std::string& path, const Pixels& p) {
    if (p.width <= 0 || p.height <= 0 ||
        p.rgba.size() != static_cast<size_t>(p.width) * p.height * 4)
        return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = WritePngTo(f, p);
    if (std::fclose(f) != 0) ok = false;
    if (!ok) std::remove(path.c_str());
    return ok;
}

}  // namespace ovix::gfx::headless
