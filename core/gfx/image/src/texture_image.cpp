/*
 * Frees an image's pixel block, then clears pointer and size so a repeat call finds null.
 */
#include "gfx/image/texture_image.h"

#include <oxalib/memory.h>

namespace ovix::gfx {

void FreeTextureImagePixels(STextureImage* image) {
    if (image == nullptr) return;
    oxa::memory::aligned_free(image->pixels);
    image->pixels = nullptr;
    image->byte_size = 0;
}

}  // namespace ovix::gfx
