// PNG through libpng 1.6. Errors come back through the library's long jump; everything the
// decoder owns at that moment is kept in a record outside the jump so it can be freed.

#include <oxalib/file.h>
#include <oxalib/memory.h>
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "gfx/image/image_decoders.h"

namespace ovix::gfx {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint32_t kPngStackRows = 2048;

// The reader hands out the bytes of the IHDR chunk that were read ahead for the size check
// first, then reads the file.
struct ReadSource {
    IFile* file;
    uint8_t ahead[16];
    uint32_t ahead_size;
    uint32_t ahead_pos;
};

void read_data(png_structp png, png_bytep out, png_size_t length) {
    auto* src = static_cast<ReadSource*>(png_get_io_ptr(png));
    png_size_t done = 0;
    while (done < length && src->ahead_pos < src->ahead_size)
        out[done++] = src->ahead[src->ahead_pos++];
    while (done < length) {
        const png_size_t want = length - done;
        const uint32_t piece = want > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(want);
        const uint32_t got = src->file->Read(out + done, piece);
        if (got == 0) png_error(png, "read past the end of the file");
        done += got;
    }
}

// libpng reports through these; the messages are not shown.
void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// What must be freed whichever way the decoder leaves.
struct PngOwned {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop end_info = nullptr;
    uint8_t* pixels = nullptr;
    png_bytep* row_heap = nullptr;

    void release() {
        if (png != nullptr)
            png_destroy_read_struct(&png, info ? &info : nullptr, end_info ? &end_info : nullptr);
        png = nullptr;
        info = end_info = nullptr;
        oxa::memory::aligned_free(pixels);
        pixels = nullptr;
        oxa::memory::aligned_free(row_heap);
        row_heap = nullptr;
    }
};

uint32_t decode(PngOwned& own, ReadSource& src, png_bytep* row_stack, uint8_t** pixels_out,
                uint32_t* byte_count_out, SImageDecodeJob* job) {
    if (setjmp(png_jmpbuf(own.png))) return kImageDamaged;

    png_set_read_fn(own.png, &src, read_data);
    png_set_sig_bytes(own.png, 8);
    // The header was checked against the same limit already; libpng enforces it too.
    png_set_user_limits(own.png, static_cast<png_uint_32>(kMaxImageDimension),
                        static_cast<png_uint_32>(kMaxImageDimension));
    png_read_info(own.png, own.info);

    const png_uint_32 width = png_get_image_width(own.png, own.info);
    const png_uint_32 height = png_get_image_height(own.png, own.info);
    if (job->width) *job->width = static_cast<int32_t>(width);
    if (job->height) *job->height = static_cast<int32_t>(height);
    if (job->dimensions_only) return kImageOk;

    const int colour = png_get_color_type(own.png, own.info);
    const int depth = png_get_bit_depth(own.png, own.info);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) {
        png_set_expand_gray_1_2_4_to_8(own.png);
        png_set_gray_to_rgb(own.png);
    } else {
        if (depth == 16) png_set_strip_16(own.png);
        if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(own.png);
        if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(own.png);
    }
    const bool has_trns = png_get_valid(own.png, own.info, PNG_INFO_tRNS) != 0;
    if (has_trns) png_set_tRNS_to_alpha(own.png);
    png_set_interlace_handling(own.png);
    png_read_update_info(own.png, own.info);

    if (colour != PNG_COLOR_TYPE_GRAY && colour != PNG_COLOR_TYPE_RGB &&
        colour != PNG_COLOR_TYPE_PALETTE && colour != PNG_COLOR_TYPE_GRAY_ALPHA &&
        colour != PNG_COLOR_TYPE_RGB_ALPHA)
        return kImageUnsupported;
    const uint32_t bpp = ((colour & PNG_COLOR_MASK_ALPHA) != 0 || has_trns) ? 4 : 3;

    const uint64_t row_bytes = png_get_rowbytes(own.png, own.info);
    if (row_bytes != uint64_t{width} * bpp) return kImageDamaged;  // a transform we did not ask for
    uint32_t total = 0;
    if (CheckImageSize(width, height, bpp, &total) != kImageOk) return kImageNoMemory;
    own.pixels = static_cast<uint8_t*>(oxa::memory::aligned_allocate(total, 16));
    if (own.pixels == nullptr) return kImageNoMemory;

    png_bytep* rows = row_stack;
    if (height > kPngStackRows) {
        own.row_heap = static_cast<png_bytep*>(
            oxa::memory::aligned_allocate(uint64_t{height} * sizeof(png_bytep), 16));
        if (own.row_heap == nullptr) return kImageNoMemory;
        rows = own.row_heap;
    }
    // File row i lands in block row height - 1 - i: the first block row is the bottom row.
    for (uint64_t i = 0; i < height; ++i)
        rows[i] = own.pixels + (uint64_t{height} - 1 - i) * row_bytes;
    png_read_image(own.png, rows);

    job->bytes_per_pixel = bpp;
    *pixels_out = own.pixels;
    *byte_count_out = total;
    own.pixels = nullptr;
    return kImageOk;
}

}  // namespace

uint32_t DecodePNG(uint8_t** pixels, uint32_t* byte_count, SImageDecodeJob* job) {
    if (pixels == nullptr || byte_count == nullptr || job == nullptr || job->file == nullptr)
        return kImageBadHeader;
    *pixels = nullptr;
    *byte_count = 0;
    job->bytes_per_pixel = 0;
    if (CheckImageFileSize(job->file) != kImageOk) return kImageBadHeader;

    uint8_t signature[8];
    if (job->file->Read(signature, 8) != 8 || std::memcmp(signature, kSignature, 8) != 0)
        return kImageBadHeader;

    // The size in the header decides allocations: check it before libpng acts on it. The
    // first chunk of a valid file is IHDR (length 13).
    ReadSource src{job->file, {}, 0, 0};
    src.ahead_size = job->file->Read(src.ahead, 16);
    if (src.ahead_size == 16 && std::memcmp(src.ahead + 4, "IHDR", 4) == 0) {
        const int64_t w = be32(src.ahead + 8);
        const int64_t h = be32(src.ahead + 12);
        if (CheckImageSize(w, h, 1, nullptr) != kImageOk) return kImageNoMemory;
    }

    PngOwned own;
    own.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (own.png == nullptr) return kImageNoMemory;
    own.info = png_create_info_struct(own.png);
    own.end_info = own.info ? png_create_info_struct(own.png) : nullptr;
    if (own.info == nullptr || own.end_info == nullptr) {
        own.release();
        return kImageNoMemory;
    }
    png_bytep row_stack[kPngStackRows];
    const uint32_t result = decode(own, src, row_stack, pixels, byte_count, job);
    own.release();
    if (result != kImageOk) {
        *pixels = nullptr;
        *byte_count = 0;
        job->bytes_per_pixel = 0;
    }
    return result;
}

}  // namespace ovix::gfx
