// The image load steps: cache, decode, fit, pad, fades, average colour.

#include "gfx/image/image_load.h"

#include <oxalib/file.h>
#include <oxalib/memory.h>

#include <cmath>
#include <cstring>
#include <string>

#include "gfx/image/texture_cache.h"

namespace ovix::gfx {

namespace {

// Turns an image file or a cached texture into texture pixels, or only into their sizes. A full
// load takes the cached block or decodes the source, works out the target size, resamples,
// stretches repeated sides, pads to powers of two, stores the result in the cache and last applies
// fades and the average colour. The sizing path decodes only dimensions and repeats the same
// arithmetic without pixels, so a change to the sizes in one path needs the same change in the
// other. The image owns its pixel block, and a load that fails frees it.
bool pair_given(const float v[2]) { return v[0] != 0.0f || v[1] != 0.0f; }

// A float size to whole pixels, rounded half away from zero; anything not a positive finite
// number becomes 0, anything beyond the size limit stays beyond it.
int64_t round_size(float v) {
    // Written as a negation so that NaN, which fails this comparison, also gives 0.
    if (!(v > 0.0f)) return 0;
    // This also catches infinity before the cast, which is undefined for a float outside the
    // integer's range. The value just past the limit makes FitImageSize fail with kImageNoMemory,
    // not kImageEmpty.
    if (v > static_cast<float>(kMaxImageDimension) * 2.0f) return kMaxImageDimension + 1;
    return static_cast<int64_t>(std::round(v));
}

uint32_t next_power_of_two(int32_t v) {
    // Finds the smallest power of two not below v: 5 gives 8, 8 stays 8, and 0 gives 1. v must not
    // be negative: -1 would read as 4294967295, which p cannot reach before it shifts to 0, and
    // the loop would not end.
    uint32_t p = 1;
    while (p < static_cast<uint32_t>(v)) p <<= 1;
    return p;
}

IFile* open_source(const char* path, IFileFactory* factory) {
    if (path == nullptr) return nullptr;
    if (factory != nullptr) return factory->Open(path, "rb", kFileSeekable);
    auto* file = new (std::nothrow) CFile();
    if (file != nullptr && file->Open(path, "rb", kFileSeekable) != 0) {
        file->Release();
        file = nullptr;
    }
    return file;
}

// Nothing frees pixels on destruction: whoever receives the outcome either takes the block over or
// passes it to aligned_free.
struct DecodeOutcome {
    uint32_t result = kImageOk;
    uint8_t* pixels = nullptr;
    uint32_t bytes = 0;
    int32_t width = 0, height = 0;
    uint32_t bpp = 0;
};

DecodeOutcome run_decoder(ImageDecoder decoder, IFile* source, bool dimensions_only,
                          const int32_t hint[2]) {
    DecodeOutcome out;
    SImageDecodeJob job;
    job.file = source;
    job.width = &out.width;
    job.height = &out.height;
    job.dimensions_only = dimensions_only ? 1 : 0;
    job.size_hint[0] = hint[0];
    job.size_hint[1] = hint[1];
    out.result = decoder(&out.pixels, &out.bytes, &job);
    // The decoder writes the pixel size into the job, so it is read after the call; DecodePNG
    // leaves it 0 when only dimensions are asked for.
    out.bpp = job.bytes_per_pixel;
    return out;
}

// Decodes with the given decoder (the placeholder first chooses by the name); when that fails,
// once more with the decoder the first bytes name.
DecodeOutcome decode(ImageDecoder decoder, const char* path, IFile* source, bool dimensions_only,
                     const int32_t hint[2]) {
    if (decoder == nullptr || decoder == DecodeAny) decoder = ChooseDecoderByExtension(path);
    DecodeOutcome first = run_decoder(decoder, source, dimensions_only, hint);
    if (first.result == kImageOk) return first;
    uint8_t head[8] = {};
    uint32_t got = 0;
    if (source->Seek(0, kSeekBegin)) got = source->Read(head, 8);
    const ImageDecoder by_content = ChooseDecoderByContent(head, got);
    // Reading the head moved the position, so the file is rewound once more. A PNG saved as a.jpg
    // fails in DecodeJPEG, is recognised by its signature and is then decoded from byte 0.
    if (by_content == nullptr || !source->Seek(0, kSeekBegin)) return first;
    return run_decoder(by_content, source, dimensions_only, hint);
}

}  // namespace

int32_t LayoutToPixels(float units, float pixel_scale) {
    // The fraction goes before scaling: 10.9 units at scale 1.5 give 10 x 1.5 = 15 pixels, not 16.
    const float v = std::trunc(units) * pixel_scale;
    if (!std::isfinite(v)) return 0;
    if (std::fabs(v) > 2.0e9f) return v > 0 ? INT32_MAX : INT32_MIN;
    return static_cast<int32_t>(std::round(v));
}

// Builds the size in a fixed order: the display size replaces the decoded one, a limit scales both
// sides by one factor, and the minimum then raises each side on its own. fitted is that size;
// target is what the pixels are resampled to. A pair counts as given when either side is non-zero.
uint32_t FitImageSize(const int32_t decoded[2], const SImageLoadRequest& request, float pixel_scale,
                      SFitResult* result) {
    *result = SFitResult{};
    const bool has_display = pair_given(request.display_size);
    const bool has_min = pair_given(request.min_size);
    const bool has_max = pair_given(request.max_size);
    float base[2] = {static_cast<float>(decoded[0]), static_cast<float>(decoded[1])};
    if (has_display)
        for (int i = 0; i < 2; ++i)
            base[i] = static_cast<float>(LayoutToPixels(request.display_size[i], pixel_scale));
    bool has_limit = false;
    float limit[2] = {0, 0};
    // max_size wins over scale_divisor; the two are not combined.
    if (has_max) {
        has_limit = true;
        for (int i = 0; i < 2; ++i)
            limit[i] = static_cast<float>(LayoutToPixels(request.max_size[i], pixel_scale));
    } else if (request.scale_divisor != 0) {
        // The divisor is in units of 1/100000: 200000 turns 300 into 150, and 100000 changes
        // nothing and sets no limit. The product needs 64 bits, as sizes above 21474 would
        // overflow an int32.
        const int64_t q[2] = {int64_t{decoded[0]} * 100000 / request.scale_divisor,
                              int64_t{decoded[1]} * 100000 / request.scale_divisor};
        if (q[0] != decoded[0] || q[1] != decoded[1]) {
            has_limit = true;
            limit[0] = static_cast<float>(q[0]);
            limit[1] = static_cast<float>(q[1]);
        }
    }
    if (!has_display && !has_min && !has_limit) {
        result->target[0] = decoded[0];
        result->target[1] = decoded[1];
        return kImageOk;
    }
    if (has_limit) {
        // The smaller ratio keeps the proportions inside the limit: 400 x 200 under 100 x 100
        // takes min(0.25, 0.5) and becomes 100 x 50. The factor may exceed 1, so 50 x 25 grows to
        // 100 x 50 as well.
        const float factor = std::fmin(limit[0] / base[0], limit[1] / base[1]);
        base[0] *= factor;
        base[1] *= factor;
    }
    int64_t fitted[2];
    for (int i = 0; i < 2; ++i) {
        const float min =
            has_min ? static_cast<float>(LayoutToPixels(request.min_size[i], pixel_scale)) : 0.0f;
        // The minimum works per side and can change the proportions: 100 x 50 with a minimum of 80
        // x 80 becomes 100 x 80.
        fitted[i] = round_size(base[i] < min ? min : base[i]);
    }
    // 1000 x 1 limited to 100 x 100 gets a height of 0.1, which rounds to 0 and ends here.
    if (fitted[0] <= 0 || fitted[1] <= 0) return kImageEmpty;
    if (fitted[0] > kMaxImageDimension || fitted[1] > kMaxImageDimension) return kImageNoMemory;
    result->fitted[0] = static_cast<int32_t>(fitted[0]);
    result->fitted[1] = static_cast<int32_t>(fitted[1]);
    // Mode 1 repeats both sides, 2 the width and 3 the height. A repeated side keeps its decoded
    // length, while fitted still carries the size asked for.
    const bool keep_w = request.tiling_mode == 1 || request.tiling_mode == 2;
    const bool keep_h = request.tiling_mode == 1 || request.tiling_mode == 3;
    result->target[0] = keep_w ? decoded[0] : result->fitted[0];
    result->target[1] = keep_h ? decoded[1] : result->fitted[1];
    return kImageOk;
}

// Padding is the default. The no-padding flag counts only where other sizes are supported; where
// they are not, only any_size_allowed turns padding off.
bool PaddingWanted(uint32_t flags, bool npot_supported, bool any_size_allowed) {
    if (npot_supported && (flags & kTextureFlagNoPadding) != 0) return false;
    if (!npot_supported && any_size_allowed) return false;
    return true;
}

// Must run before PadToPowerOfTwo, while rows are still image_width pixels long. A 300 x 20 rail
// in mode 2 becomes 512 x 20 here and is then padded to 512 x 32, so its extent_u stays 1. On
// failure the image is left as it was and the caller frees it.
uint32_t StretchRepeatedSides(STextureImage* image, uint32_t tiling_mode, bool nearest) {
    // A side the drawing repeats repeats the whole stored texture: padded
    // out to a power of two, every period would end in the padding's clear
    // strip (a long slider rail drew in pieces with gaps between). Such a
    // side is stretched to the power of two instead; the other sides pad.
    const bool repeat_w = tiling_mode == 1 || tiling_mode == 2;
    const bool repeat_h = tiling_mode == 1 || tiling_mode == 3;
    if (!repeat_w && !repeat_h) return kImageOk;
    const int32_t w = image->image_width, h = image->image_height;
    const int32_t tw = repeat_w ? static_cast<int32_t>(next_power_of_two(w)) : w;
    const int32_t th = repeat_h ? static_cast<int32_t>(next_power_of_two(h)) : h;
    if (tw == w && th == h) return kImageOk;
    if (tw > kMaxImageDimension || th > kMaxImageDimension) return kImageNoMemory;
    const uint32_t bpp = BytesPerPixelForGLFormat(image->gl_format);
    uint8_t* resized = nearest ? ResizeNearest(image->pixels, w, h, bpp, tw, th)
                               : ResizeSmooth(image->pixels, w, h, bpp, tw, th);
    if (resized == nullptr) return kImageNoMemory;
    FreeTextureImagePixels(image);
    image->pixels = resized;
    image->byte_size = static_cast<uint32_t>(uint64_t(tw) * uint64_t(th) * bpp);
    image->image_width = image->stored_width = tw;
    image->image_height = image->stored_height = th;
    return kImageOk;
}

// Copies the picture to the start of a cleared block. image_width and image_height keep the
// picture's size, stored_width and stored_height take the block's, and the extents give the share
// of the block that is picture.
uint32_t PadToPowerOfTwo(STextureImage* image) {
    const uint32_t bpp = BytesPerPixelForGLFormat(image->gl_format);
    const uint32_t pw = next_power_of_two(image->image_width);
    const uint32_t ph = next_power_of_two(image->image_height);
    if (pw > kMaxImageDimension || ph > kMaxImageDimension) return kImageNoMemory;
    if (pw != static_cast<uint32_t>(image->stored_width) ||
        ph != static_cast<uint32_t>(image->stored_height)) {
        uint32_t bytes = 0;
        if (CheckImageSize(pw, ph, bpp, &bytes) != kImageOk) return kImageNoMemory;
        auto* block = static_cast<uint8_t*>(oxa::memory::aligned_allocate(bytes, 16));
        if (block == nullptr) return kImageNoMemory;
        std::memset(block, 0, bytes);
        const uint64_t src_row = uint64_t(image->stored_width) * bpp;
        const uint64_t dst_row = uint64_t(pw) * bpp;
        const uint64_t copy = uint64_t(image->image_width) * bpp;
        for (int64_t y = 0; y < image->image_height; ++y)
            std::memcpy(block + y * dst_row, image->pixels + y * src_row, copy);
        oxa::memory::aligned_free(image->pixels);
        image->pixels = block;
        image->byte_size = bytes;
        image->stored_width = static_cast<int32_t>(pw);
        image->stored_height = static_cast<int32_t>(ph);
    }
    // Set outside the branch, so a picture that needed no padding gets its extents too. A width of
    // 300 in 512 gives 0.5859375.
    image->extent_u =
        static_cast<float>(image->image_width) / static_cast<float>(image->stored_width);
    image->extent_v =
        static_cast<float>(image->image_height) / static_cast<float>(image->stored_height);
    return kImageOk;
}

// Writes alpha ramps over the first and last stored rows. Fades are in 1/10000 of the stored
// height, padding included: 2500 on 256 rows covers 64. RGB images are first widened to RGBA, so
// the format, block and byte_size can change.
uint32_t ApplyFades(STextureImage* image, uint32_t top_fade, uint32_t bottom_fade) {
    if (image->pixels == nullptr || (top_fade == 0 && bottom_fade == 0)) return kImageOk;
    if (image->gl_format == kGLFormatLuminance) return kImageOk;
    const uint64_t width = static_cast<uint64_t>(image->stored_width);
    const uint64_t height = static_cast<uint64_t>(image->stored_height);
    if (image->gl_format == kGLFormatRGB) {
        uint32_t bytes = 0;
        if (CheckImageSize(image->stored_width, image->stored_height, 4, &bytes) != kImageOk)
            return kImageNoMemory;
        auto* block = static_cast<uint8_t*>(oxa::memory::aligned_allocate(bytes, 16));
        if (block == nullptr) return kImageNoMemory;
        for (uint64_t i = 0; i < width * height; ++i) {
            std::memcpy(block + 4 * i, image->pixels + 3 * i, 3);
            block[4 * i + 3] = 255;
        }
        oxa::memory::aligned_free(image->pixels);
        image->pixels = block;
        image->byte_size = bytes;
        image->gl_format = kGLFormatRGBA;
    }
    // Dither noise from two generators advanced once per pixel; each pixel adds its noise and
    // takes back the previous pixel's, so the rows keep their mean.
    uint32_t g1 = 0x56ce, g2 = 0x54c563;
    // Carried across rows and from the bottom fade into the top one. The generators start from
    // fixed values, so equal input gives equal dither.
    int32_t previous_noise = 0;
    auto fade_rows = [&](uint64_t first_row, uint64_t rows, float value, float step) {
        for (uint64_t r = 0; r < rows; ++r, value += step) {
            const int32_t base = static_cast<int32_t>(value * 255.0f);
            uint8_t* p = image->pixels + (first_row + r) * width * 4;
            for (uint64_t x = 0; x < width; ++x) {
                g1 = g1 * 0xbb38435u + 0x3619636bu;
                g2 = g2 * 0xbb38435u + 0x3619636bu;
                // The shift keeps the top two bits with their sign, so noise is -2, -1, 0 or 1.
                const int32_t noise = static_cast<int32_t>(g1 + g2) >> 30;
                const int32_t v = base - previous_noise + noise;
                previous_noise = noise;
                p[4 * x + 3] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    };
    const uint64_t bottom = uint64_t{bottom_fade} * height;
    if (bottom >= 10000) {
        const uint64_t n = std::min<uint64_t>(bottom / 10000, height);
        // Row 0 is the bottom of the picture, so alpha climbs from 0.3 towards 1. The step uses
        // the uncapped row count: a fade of 20000 on 100 rows is cut from 200 rows to 100 and ends
        // near 0.65.
        fade_rows(0, n, 0.3f, 0.7f / static_cast<float>(bottom / 10000));
    }
    const uint64_t top = uint64_t{top_fade} * height;
    if (top >= 10000) {
        const uint64_t n = std::min<uint64_t>(top / 10000, height);
        // Runs from 1 down towards 0.3 at the last row. Being second, it overwrites the bottom
        // fade where the two overlap.
        fade_rows(height - n, n, 1.0f, -0.7f / static_cast<float>(top / 10000));
    }
    return kImageOk;
}

// Averages red, green and blue over the whole stored block, padding included: a 3 x 1 picture with
// red 200 padded to 4 x 1 gives 600 / 4 = 150. Alpha has no part in it, so fades do not alter the
// result.
void ComputeAverageColour(STextureImage* image) {
    float* c = image->average_colour;
    const uint32_t bpp = BytesPerPixelForGLFormat(image->gl_format);
    if (image->pixels == nullptr || (bpp != 3 && bpp != 4)) {
        c[0] = c[1] = c[2] = 0.0f;
        c[3] = 1.0f;
        return;
    }
    const uint64_t count = uint64_t(image->stored_width) * uint64_t(image->stored_height);
    uint64_t sum[3] = {0, 0, 0};
    for (uint64_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k) sum[k] += image->pixels[i * bpp + k];
    for (int k = 0; k < 3; ++k)
        c[k] =
            static_cast<float>(static_cast<uint8_t>(count ? sum[k] / count : 0)) * (1.0f / 255.0f);
    c[3] = 0.0f;
}

// Predicts the sizes LoadTextureImage would produce for these decoded dimensions, with no pixels,
// format or byte_size filled in. It must follow the same order: fit, stretch, pad.
uint32_t PlanTextureImage(const int32_t decoded[2], const SImageLoadRequest& request,
                          const SImageLoadEnvironment& env, STextureImage* image) {
    *image = STextureImage{};
    SFitResult fit;
    const uint32_t result = FitImageSize(decoded, request, env.pixel_scale, &fit);
    if (result != kImageOk) return result;
    image->fitted_width = fit.fitted[0];
    image->fitted_height = fit.fitted[1];
    int32_t w = fit.target[0], h = fit.target[1];
    image->extent_u = image->extent_v = 1.0f;
    if (PaddingWanted(request.flags, env.npot_supported, env.any_size_allowed)) {
        // As StretchRepeatedSides and PadToPowerOfTwo size it; the byte count is checked at
        // four bytes a pixel, the most a decoder gives.
        const bool repeat_w = request.tiling_mode == 1 || request.tiling_mode == 2;
        const bool repeat_h = request.tiling_mode == 1 || request.tiling_mode == 3;
        const int64_t tw = repeat_w ? int64_t{next_power_of_two(w)} : w;
        const int64_t th = repeat_h ? int64_t{next_power_of_two(h)} : h;
        if (tw > kMaxImageDimension || th > kMaxImageDimension) return kImageNoMemory;
        w = static_cast<int32_t>(tw);
        h = static_cast<int32_t>(th);
        const uint32_t pw = next_power_of_two(w), ph = next_power_of_two(h);
        if (pw > kMaxImageDimension || ph > kMaxImageDimension) return kImageNoMemory;
        // Stricter than a load for RGB, which needs three bytes a pixel; SizeTextureImage answers
        // a refusal with a whole load.
        if (CheckImageSize(pw, ph, 4, nullptr) != kImageOk) return kImageNoMemory;
        image->stored_width = static_cast<int32_t>(pw);
        image->stored_height = static_cast<int32_t>(ph);
        // w already includes the stretch, so a repeated side gets 1 and only a padded side gets
        // less.
        image->extent_u = static_cast<float>(w) / static_cast<float>(pw);
        image->extent_v = static_cast<float>(h) / static_cast<float>(ph);
    } else {
        image->stored_width = w;
        image->stored_height = h;
    }
    image->image_width = w;
    image->image_height = h;
    image->flags = request.flags;
    image->tiling_mode = request.tiling_mode;
    return kImageOk;
}

// sized_only tells the caller what it got: true means sizes without pixels, while false means the
// outcome of a whole load, or an error.
uint32_t SizeTextureImage(STextureImage* image, bool* sized_only, const char* path,
                          ImageDecoder decoder, const SImageLoadRequest& request,
                          const SImageLoadEnvironment& env, uint64_t share_key) {
    *sized_only = false;
    if (image == nullptr) return kImageCannotOpen;
    *image = STextureImage{};
    // Requests the plan cannot stand for load whole: an open file (read once), a size-only
    // load, the average colour and fades (which need the pixels).
    const bool plannable = request.file == nullptr && !request.dimensions_only &&
                           !request.average_colour && request.top_fade == 0 &&
                           request.bottom_fade == 0;
    if (!plannable) return LoadTextureImage(image, path, decoder, request, env, share_key);
    // A picture in the cache comes whole: reading it costs little more than its header.
    const std::string cache_name =
        env.cache_disabled != nullptr && env.cache_disabled->load() == 0
            ? TextureCacheName(env.cache_folder, request.name, request.full_path, share_key)
            : std::string();
    if (!cache_name.empty() && ReadTextureCache(cache_name.c_str(), true, image))
        return LoadTextureImage(image, path, decoder, request, env, share_key);
    IFile* source = open_source(path, env.file_factory);
    if (source == nullptr) return kImageCannotOpen;
    // The hint as the whole load gives it: a JPEG decoder reports the size it would scale to.
    const int32_t hint[2] = {LayoutToPixels(request.max_size[0], env.pixel_scale),
                             LayoutToPixels(request.max_size[1], env.pixel_scale)};
    DecodeOutcome d = decode(decoder, path, source, true, hint);
    source->Release();
    oxa::memory::aligned_free(d.pixels);
    if (d.result != kImageOk) return d.result;
    const int32_t decoded[2] = {d.width, d.height};
    if (d.width < 1 || d.height < 1 || PlanTextureImage(decoded, request, env, image) != kImageOk)
        return LoadTextureImage(image, path, decoder, request, env, share_key);
    *sized_only = true;
    return kImageOk;
}

// Exact equality suits the extents: PlanTextureImage and PadToPowerOfTwo divide the same integers,
// so equal sizes give equal floats.
bool SameTextureGeometry(const STextureImage& a, const STextureImage& b) {
    // Not the fitted size: a load from the cache fits the stored block, not the picture, so
    // it differs whenever another load wrote the cache meanwhile; the pixels do not.
    return a.image_width == b.image_width && a.image_height == b.image_height &&
           a.stored_width == b.stored_width && a.stored_height == b.stored_height &&
           a.extent_u == b.extent_u && a.extent_v == b.extent_v;
}

// On success image owns the pixels. A file passed in the request stays the caller's if decoding
// fails and is released once decoding succeeds, even when a later step fails, so the caller must
// go by file_released and not by the result.
uint32_t LoadTextureImage(STextureImage* image, const char* path, ImageDecoder decoder,
                          const SImageLoadRequest& request, const SImageLoadEnvironment& env,
                          uint64_t share_key) {
    if (image == nullptr) return kImageCannotOpen;
    *image = STextureImage{};
    const float scale = env.pixel_scale;
    // Only a hint: a 3000 x 3000 JPEG with a hint of 1000 x 1000 decodes at 3/8 to 1125 x 1125,
    // and FitImageSize then brings it to 1000 x 1000.
    const int32_t hint[2] = {LayoutToPixels(request.max_size[0], scale),
                             LayoutToPixels(request.max_size[1], scale)};

    // The cache takes part only for shared loads from a name, while it is switched on.
    std::string cache_name;
    if (env.cache_disabled != nullptr && env.cache_disabled->load() == 0 && request.file == nullptr)
        cache_name = TextureCacheName(env.cache_folder, request.name, request.full_path, share_key);

    bool hit = false;
    if (!cache_name.empty())
        hit = ReadTextureCache(cache_name.c_str(), request.dimensions_only, image);
    if (hit && request.dimensions_only) return kImageOk;

    int32_t decoded[2] = {0, 0};
    if (hit) {
        // A cached block is already resized and padded, so its stored size stands in for the
        // decoded one and the target from FitImageSize goes unused.
        decoded[0] = image->stored_width;
        decoded[1] = image->stored_height;
    } else {
        IFile* source = request.file;
        const bool own_source = source == nullptr;
        if (own_source) source = open_source(path, env.file_factory);
        if (source == nullptr) return kImageCannotOpen;
        DecodeOutcome d = decode(decoder, path, source, request.dimensions_only, hint);
        const uint32_t format = GLFormatForBytesPerPixel(d.bpp);
        // A dimensions-only run may report no pixel size, so the format is required only when
        // pixels are wanted.
        const bool usable = d.result == kImageOk && (request.dimensions_only || format != 0);
        if (!usable) {
            oxa::memory::aligned_free(d.pixels);
            if (own_source) source->Release();
            return d.result != kImageOk ? d.result : kImageUnsupported;
        }
        source->Release();  // also the request's file: it has been read
        if (!own_source && request.file_released != nullptr) *request.file_released = true;
        if (request.dimensions_only) {
            image->image_width = image->stored_width = d.width;
            image->image_height = image->stored_height = d.height;
            return kImageOk;
        }
        if (d.width < 1 || d.height < 1 || d.pixels == nullptr) {
            oxa::memory::aligned_free(d.pixels);
            return kImageEmpty;
        }
        image->pixels = d.pixels;
        image->byte_size = d.bytes;
        image->gl_format = format;
        image->image_width = image->stored_width = d.width;
        image->image_height = image->stored_height = d.height;
        decoded[0] = d.width;
        decoded[1] = d.height;
    }

    SFitResult fit;
    uint32_t result = FitImageSize(decoded, request, scale, &fit);
    if (result != kImageOk) {
        FreeTextureImagePixels(image);
        return result;
    }
    image->fitted_width = fit.fitted[0];
    image->fitted_height = fit.fitted[1];

    if (!hit) {
        if (fit.target[0] != decoded[0] || fit.target[1] != decoded[1]) {
            const uint32_t bpp = BytesPerPixelForGLFormat(image->gl_format);
            uint8_t* resized = (request.flags & kTextureFlagNearest)
                                   ? ResizeNearest(image->pixels, decoded[0], decoded[1], bpp,
                                                   fit.target[0], fit.target[1])
                                   : ResizeSmooth(image->pixels, decoded[0], decoded[1], bpp,
                                                  fit.target[0], fit.target[1]);
            if (resized == nullptr) {
                FreeTextureImagePixels(image);
                return kImageNoMemory;
            }
            FreeTextureImagePixels(image);
            image->pixels = resized;
            image->byte_size =
                static_cast<uint32_t>(uint64_t(fit.target[0]) * uint64_t(fit.target[1]) * bpp);
            image->image_width = image->stored_width = fit.target[0];
            image->image_height = image->stored_height = fit.target[1];
        }
        image->extent_u = image->extent_v = 1.0f;
        if (PaddingWanted(request.flags, env.npot_supported, env.any_size_allowed)) {
            result = StretchRepeatedSides(image, request.tiling_mode,
                                          (request.flags & kTextureFlagNearest) != 0);
            if (result == kImageOk) result = PadToPowerOfTwo(image);
            if (result != kImageOk) {
                FreeTextureImagePixels(image);
                return result;
            }
        }
        // Stored before the fades and the average, which therefore run on a hit as well. Stored
        // after them, a faded block would be faded again on the next hit.
        if (!cache_name.empty())
            StoreTextureCache(cache_name.c_str(), env.cache_folder, *image,
                              (request.flags & kTextureFlagCompressCache) != 0, env.cache_disabled);
    }

    if (request.top_fade != 0 || request.bottom_fade != 0) {
        result = ApplyFades(image, request.top_fade, request.bottom_fade);
        if (result != kImageOk) {
            FreeTextureImagePixels(image);
            return result;
        }
    }
    if (request.average_colour) ComputeAverageColour(image);
    image->flags = request.flags;
    image->tiling_mode = request.tiling_mode;
    return kImageOk;
}

}  // namespace ovix::gfx
