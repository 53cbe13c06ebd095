#pragma once
// The image load steps: a request turned into a finished texture image (decoded or read from
// the texture cache, fitted to the sizes asked for, padded to powers of two when GL needs it,
// alpha fades and the average colour), without touching GL. The texture object maps its load
// request and its device onto the two records below and uploads the result.
//
// Threads: re-entrant; runs on the rendering thread and on the texture loader at once. The
// environment is read without locks (set before loading starts) apart from the atomic
// cache-disabled switch.

#include <atomic>
#include <cstdint>

#include "gfx/image/image_decoders.h"
#include "gfx/image/texture_image.h"

namespace ovix {
class IFile;
class IFileFactory;
}  // namespace ovix

namespace ovix::gfx {

// Request flag bits used here.
inline constexpr uint32_t kTextureFlagNearest = 0x100;    // resize by nearest neighbour
inline constexpr uint32_t kTextureFlagNoPadding = 0x200;  // no power-of-two padding with NPOT
inline constexpr uint32_t kTextureFlagCompressCache = 0x400;

// What the load reads of a texture load request. Sizes are in layout units (their integral
// part is used); a pair counts as given when either value is not zero.
struct SImageLoadRequest {
    uint32_t tiling_mode = 0;      // 0 none, 1 both, 2 horizontal, 3 vertical
    const char* name = nullptr;    // as the caller named the image (forms the cache name)
    IFile* file = nullptr;         // an open source instead of the path; see LoadTextureImage
    uint32_t flags = 0;            // kTextureFlag* and the rest of the request's word
    bool full_path = false;        // the name is a full path (second cache folder)
    bool average_colour = false;   // compute the average colour
    bool dimensions_only = false;  // only the size: no pixels
    float min_size[2] = {0, 0};
    float max_size[2] = {0, 0};
    float display_size[2] = {0, 0};
    int64_t scale_divisor = 0;  // 100000 keeps the decoded size, 200000 halves it
    uint32_t top_fade = 0;      // in 1/10000 of the stored height
    uint32_t bottom_fade = 0;
    // Set to true when the load released `file` (after a successful decode, also when a
    // later step fails); the caller then no longer holds that reference. May be null.
    bool* file_released = nullptr;
};

// What the load reads of the module and the device.
struct SImageLoadEnvironment {
    float pixel_scale = 1.0f;            // pixels per layout unit
    bool npot_supported = false;         // GL takes non-power-of-two textures
    bool any_size_allowed = false;       // the switch that allows textures of any size
    const char* cache_folder = nullptr;  // the folder for this request (first or second)
    std::atomic<uint32_t>* cache_disabled = nullptr;  // the device's switch; null: no cache
    IFileFactory* file_factory = nullptr;  // opens paths; null: the foundation's plain file
};

// Loads `path` into `image` (cleared first). `decoder` is one of the decoders, or DecodeAny to
// choose by the path's extension; a failed decoder is followed by one chosen by content.
// Answers 0, kImageNoMemory, kImageEmpty (the image or its fitted size is empty),
// kImageUnsupported, kImageCannotOpen, or a decoder's code; on failure the record holds no
// pixels. The request's file, when it carries one, is released after a successful decode;
// after a failure the caller keeps it (a request with a file never uses the cache).
uint32_t LoadTextureImage(STextureImage* image, const char* path, ImageDecoder decoder,
                          const SImageLoadRequest& request, const SImageLoadEnvironment& env,
                          uint64_t share_key);

// The first half of a load whose pixels are not needed yet. A picture the texture cache holds
// loads whole, as LoadTextureImage gives it; so does a request that reads an open file, asks for
// the size only, the average colour or fades, and one whose size the plan cannot give. Otherwise
// only the image's header is read, and `image` gets the sizes, extents, flags and tiling mode
// LoadTextureImage would give it, without pixels or format: `*sized_only` is then true, and the
// pixels come from LoadTextureImage with the same arguments later (SameTextureGeometry tells
// whether they still fit the plan: the file may have changed in between). The answers are
// LoadTextureImage's.
uint32_t SizeTextureImage(STextureImage* image, bool* sized_only, const char* path,
                          ImageDecoder decoder, const SImageLoadRequest& request,
                          const SImageLoadEnvironment& env, uint64_t share_key);

// The sizes, extents, flags and tiling mode a load of a picture of `decoded` pixels gives when
// it decodes it (no cache), into `image` (cleared first, no pixels); kImageOk, or the step's
// code where a step would fail or the size is beyond the limit at four bytes a pixel.
uint32_t PlanTextureImage(const int32_t decoded[2], const SImageLoadRequest& request,
                          const SImageLoadEnvironment& env, STextureImage* image);

// Whether two images have the same picture and stored sizes and extents: whether pixels loaded
// later fit the quad made from a plan.
bool SameTextureGeometry(const STextureImage& a, const STextureImage& b);

// ---- the steps, usable on their own ---------------------------------------------------------

// A request size in pixels: the integral part of `units` times the scale, rounded half away
// from zero.
int32_t LayoutToPixels(float units, float pixel_scale);

struct SFitResult {
    int32_t fitted[2] = {0, 0};  // (0, 0): nothing asked for
    int32_t target[2] = {0, 0};  // the size the pixels get
};
// The fitting rule, from the decoded size: kImageOk, kImageEmpty for a fitted size of 0 or
// less, kImageNoMemory for a target beyond the size limit.
uint32_t FitImageSize(const int32_t decoded[2], const SImageLoadRequest& request, float pixel_scale,
                      SFitResult* result);

// Resizes packed pixels into a new block (16-byte aligned); null without memory.
uint8_t* ResizeNearest(const uint8_t* src, int32_t sw, int32_t sh, uint32_t bpp, int32_t dw,
                       int32_t dh);
uint8_t* ResizeSmooth(const uint8_t* src, int32_t sw, int32_t sh, uint32_t bpp, int32_t dw,
                      int32_t dh);

// The padding decision and the padding itself: the stored size becomes the smallest powers of
// two not below the image size, the picture in the first rows and columns, zeros elsewhere.
bool PaddingWanted(uint32_t flags, bool npot_supported, bool any_size_allowed);
// Stretches the sides a tiling mode repeats (1 both, 2 across, 3 down) to
// the next power of two, so that padding leaves them alone.
uint32_t StretchRepeatedSides(STextureImage* image, uint32_t tiling_mode, bool nearest);
uint32_t PadToPowerOfTwo(STextureImage* image);

// Alpha fades at the bottom and top rows of the stored block (RGB is widened to RGBA first;
// luminance gets none). kImageOk or kImageNoMemory.
uint32_t ApplyFades(STextureImage* image, uint32_t top_fade, uint32_t bottom_fade);

// The average colour into image->average_colour.
void ComputeAverageColour(STextureImage* image);

}  // namespace ovix::gfx
