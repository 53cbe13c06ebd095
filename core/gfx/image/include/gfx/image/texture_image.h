#pragma once
// The decoded texture image that the load steps hand to a texture for upload.

#include <cstdint>

namespace ovix::gfx {

// The OpenGL pixel formats an image can have (values of GL_RGB, GL_RGBA, GL_LUMINANCE).
inline constexpr uint32_t kGLFormatRGB = 0x1907;
inline constexpr uint32_t kGLFormatRGBA = 0x1908;
inline constexpr uint32_t kGLFormatLuminance = 0x1909;

// 1, 3 or 4 bytes per pixel to a GL format; 0 for anything else.
constexpr uint32_t GLFormatForBytesPerPixel(uint32_t bpp) {
    return bpp == 1 ? kGLFormatLuminance : bpp == 3 ? kGLFormatRGB : bpp == 4 ? kGLFormatRGBA : 0;
}
// The other way; 0 for an unknown format.
constexpr uint32_t BytesPerPixelForGLFormat(uint32_t format) {
    return format == kGLFormatLuminance ? 1
           : format == kGLFormatRGB     ? 3
           : format == kGLFormatRGBA    ? 4
                                        : 0;
}

// Pixels are bytes, red first, rows packed without padding, the first row being the bottom row
// of the picture. The picture occupies the first image-width columns of the first image-height
// rows of the stored block; the rest is zero.
struct STextureImage {
    uint8_t* pixels = nullptr;  // owned; 16-byte aligned from oxa::memory::aligned_allocate;
                                // null for a size-only load
    uint32_t byte_size = 0;     // stored width x stored height x bytes per pixel
    uint32_t gl_format = 0;     // kGLFormat*
    int32_t image_width = 0, image_height = 0;    // the picture
    int32_t stored_width = 0, stored_height = 0;  // the pixel block
    int32_t fitted_width = 0, fitted_height = 0;  // the size the request asked for, in pixels
    float extent_u = 0, extent_v = 0;             // image / stored
    uint32_t flags = 0;                           // the request's flags word
    uint32_t tiling_mode = 0;                     // the request's tiling mode
    float average_colour[4] = {0, 0, 0, 0};       // red, green, blue, alpha
};

// Frees the pixels (oxa::memory::aligned_free) and leaves the record without them.
void FreeTextureImagePixels(STextureImage* image);

}  // namespace ovix::gfx
