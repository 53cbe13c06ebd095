#pragma once
// The texture cache file: one finished texture image (fitted, resized and padded, before the
// alpha fades) per file in one of the device's two cache folders, read back instead of
// decoding the next time the same image is loaded with the same sizes.
//
// Layout, little-endian: "oGrT", stored width (i32), stored height (i32), image width (i32),
// image height (i32), bytes per pixel (u32), body offset (u64, 32); then the body: the stored
// pixels raw, or a zlib stream of them. A body shorter than the raw size is compressed.
//
// Threads: the functions run on whichever thread loads (the rendering thread or the texture
// loader); nothing locks a cache file. The cache-disabled switch is shared and atomic.

#include <atomic>
#include <cstdint>
#include <string>

#include "gfx/image/texture_image.h"

namespace ovix {
class IFile;
}

namespace ovix::gfx {

struct STextureCacheHeader {
    int32_t stored_width = 0;
    int32_t stored_height = 0;
    int32_t image_width = 0;
    int32_t image_height = 0;
    uint32_t bytes_per_pixel = 0;
};

inline constexpr uint32_t kTextureCacheHeaderSize = 32;

// The cache file's name: folder, "/", the image's base name (after the last "/" or "\") for a
// full-path image or the name as given (its folders kept), "_", the share key in decimal.
// Empty when the cache takes no part: an empty folder, a share key of 0, or a relative name
// with a ".." component (its file could land outside the folder).
std::string TextureCacheName(const char* folder, const char* name, bool full_path,
                             uint64_t share_key);

// Writes the header and the body to an open file; the body deflated at level 1 by the
// calling thread's foundation compressor when `compress` is set and that makes it smaller.
// 0, or kImageBadHeader (12) when a write comes up short.
uint32_t WriteTextureCache(IFile* file, const uint8_t* pixels, uint32_t byte_count,
                           const STextureCacheHeader& header, bool compress);

// Reads the cache file `cache_name` into `image` (pixels, byte size, GL format, image and
// stored size, extents; the rest untouched). With `dimensions_only` the header is enough and
// the image gets the stored size as both image and stored size and no pixels. Answers true on
// a hit. A file that cannot be opened is a miss; a file that is bad in any way (short header,
// wrong first tag byte, sizes out of range, failed seek, a body that is neither raw nor a zlib
// stream of exactly the stored size) is deleted and is a miss too.
bool ReadTextureCache(const char* cache_name, bool dimensions_only, STextureImage* image);

// After a miss: writes `image` (stored pixels) to `cache_name`. A file that cannot be created
// is not an error. A short write switches the cache off for the rest of the run (sets
// *cache_disabled to 1) and deletes `folder` with everything in it.
void StoreTextureCache(const char* cache_name, const char* folder, const STextureImage& image,
                       bool compress, std::atomic<uint32_t>* cache_disabled);

}  // namespace ovix::gfx
