// JPEG through libjpeg (libjpeg-turbo's 6b interface with its M/8 scaling). Library errors
// leave through the error manager's long jump; what the decoder owns lives outside the jump.

#include <oxalib/file.h>
#include <oxalib/memory.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "gfx/image/image_decoders.h"

namespace ovix::gfx {

namespace {

constexpr uint32_t kJpegStackRows = 2048;
constexpr int64_t kWholeReadLimit = 0x80000;  // files up to 512 KiB are read in one call
constexpr uint32_t kPieceSize = 32768;
const JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void on_error_exit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Messages are formatted and dropped: nothing is shown.
void on_output_message(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
}

// The source of our own for files too large to read whole: 32768-byte pieces.
struct FileSource {
    jpeg_source_mgr base;
    IFile* file;
    JOCTET* buffer;
};

void file_init(j_decompress_ptr) {}
void file_term(j_decompress_ptr) {}

boolean file_fill(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    const uint32_t got = src->file->Read(src->buffer, kPieceSize);
    if (got == 0) {
        // The end came early: a fake end-of-image marker lets the library finish the picture.
        src->base.next_input_byte = kFakeEoi;
        src->base.bytes_in_buffer = 2;
    } else {
        src->base.next_input_byte = src->buffer;
        src->base.bytes_in_buffer = got;
    }
    return TRUE;
}

void file_skip(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    if (count <= 0) return;
    while (count > static_cast<long>(src->base.bytes_in_buffer)) {
        count -= static_cast<long>(src->base.bytes_in_buffer);
        file_fill(cinfo);
    }
    src->base.next_input_byte += count;
    src->base.bytes_in_buffer -= static_cast<size_t>(count);
}

// What must be freed whichever way the decoder leaves.
struct JpegOwned {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    FileSource file_source;
    bool created = false;
    uint8_t* whole_file = nullptr;
    uint8_t* pieces = nullptr;
    uint8_t* pixels = nullptr;
    JSAMPROW* row_heap = nullptr;

    void release() {
        if (created) jpeg_destroy_decompress(&cinfo);
        created = false;
        oxa::memory::aligned_free(whole_file);
        oxa::memory::aligned_free(pieces);
        oxa::memory::aligned_free(pixels);
        oxa::memory::aligned_free(row_heap);
        whole_file = pieces = pixels = nullptr;
        row_heap = nullptr;
    }
};

uint32_t decode(JpegOwned& own, const uint8_t* memory, uint64_t memory_size, JSAMPROW* row_stack,
                uint8_t** pixels_out, uint32_t* byte_count_out, SImageDecodeJob* job) {
    j_decompress_ptr cinfo = &own.cinfo;
    if (setjmp(own.err.jump)) return kImageDamaged;

    if (memory != nullptr) {
        // The library's memory source supplies a fake end marker, with its warning, when the
        // data ends early.
        jpeg_mem_src(cinfo, memory, static_cast<unsigned long>(memory_size));
    } else {
        own.file_source.base.init_source = file_init;
        own.file_source.base.fill_input_buffer = file_fill;
        own.file_source.base.skip_input_data = file_skip;
        own.file_source.base.resync_to_restart = jpeg_resync_to_restart;
        own.file_source.base.term_source = file_term;
        own.file_source.base.next_input_byte = nullptr;
        own.file_source.base.bytes_in_buffer = 0;
        own.file_source.file = job->file;
        own.file_source.buffer = own.pieces;
        cinfo->src = &own.file_source.base;
    }

    jpeg_read_header(cinfo, TRUE);
    cinfo->out_color_space = JCS_RGB;
    cinfo->dct_method = JDCT_IFAST;
    cinfo->do_fancy_upsampling = FALSE;
    cinfo->two_pass_quantize = FALSE;
    cinfo->dither_mode = JDITHER_ORDERED;

    // Decode scaled down when the picture is larger than asked for; the library rounds the
    // scale 1/N up to the next M/8 it can do.
    const int64_t hint_w = job->size_hint[0];
    const int64_t hint_h = job->size_hint[1];
    int64_t n = 0;
    if (hint_w > 0 && hint_w < static_cast<int64_t>(cinfo->image_width))
        n = cinfo->image_width / hint_w;
    if (hint_h > 0 && hint_h < static_cast<int64_t>(cinfo->image_height)) {
        const int64_t nh = cinfo->image_height / hint_h;
        if (nh > n) n = nh;
    }
    if (n != 0) {
        cinfo->scale_num = 1;
        cinfo->scale_denom = static_cast<unsigned int>(n);
    }
    jpeg_calc_output_dimensions(cinfo);
    const int64_t width = cinfo->output_width;
    const int64_t height = cinfo->output_height;
    if (job->width) *job->width = static_cast<int32_t>(width);
    if (job->height) *job->height = static_cast<int32_t>(height);
    job->bytes_per_pixel = 3;
    if (job->dimensions_only) return kImageOk;

    jpeg_start_decompress(cinfo);
    const int64_t components = cinfo->output_components;
    uint32_t total = 0;
    // Sized from what is allocated: the scaled output, in 64-bit arithmetic.
    if (components != 3 ||
        CheckImageSize(cinfo->output_width, cinfo->output_height, components, &total) != kImageOk) {
        jpeg_abort_decompress(cinfo);
        return components != 3 ? kImageDamaged : kImageNoMemory;
    }
    own.pixels = static_cast<uint8_t*>(oxa::memory::aligned_allocate(total, 16));
    JSAMPROW* rows = row_stack;
    if (own.pixels != nullptr && cinfo->output_height > kJpegStackRows) {
        own.row_heap = static_cast<JSAMPROW*>(
            oxa::memory::aligned_allocate(uint64_t{cinfo->output_height} * sizeof(JSAMPROW), 16));
        rows = own.row_heap;
    }
    if (own.pixels == nullptr || rows == nullptr) {
        jpeg_abort_decompress(cinfo);
        return kImageNoMemory;
    }
    const uint64_t row_bytes = static_cast<uint64_t>(components) * cinfo->output_width;
    const uint64_t h = cinfo->output_height;
    for (uint64_t i = 0; i < h; ++i) rows[i] = own.pixels + (h - 1 - i) * row_bytes;
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION line = cinfo->output_scanline;
        jpeg_read_scanlines(cinfo, rows + line, cinfo->output_height - line);
    }
    jpeg_finish_decompress(cinfo);

    *pixels_out = own.pixels;
    *byte_count_out = total;
    own.pixels = nullptr;
    return kImageOk;
}

}  // namespace

uint32_t DecodeJPEG(uint8_t** pixels, uint32_t* byte_count, SImageDecodeJob* job) {
    if (pixels == nullptr || byte_count == nullptr || job == nullptr || job->file == nullptr)
        return kImageBadHeader;
    *pixels = nullptr;
    *byte_count = 0;
    job->bytes_per_pixel = 0;
    if (CheckImageFileSize(job->file) != kImageOk) return kImageBadHeader;

    JpegOwned own;
    const uint8_t* memory = nullptr;
    uint64_t memory_size = 0;
    void* block = nullptr;
    int64_t block_size = 0;
    const bool in_memory = job->file->GetMemory(&block, &block_size) == 0;
    if (in_memory && block != nullptr && block_size > 0) {
        memory = static_cast<const uint8_t*>(block);
        memory_size = static_cast<uint64_t>(block_size);
    } else {
        // A memory file without a block is read through the piecewise source like a large file.
        const int64_t size = job->file->GetSize();
        if (!in_memory && size <= 0) return kImageDamaged;
        if (!in_memory && size <= kWholeReadLimit) {
            own.whole_file =
                static_cast<uint8_t*>(oxa::memory::aligned_allocate(static_cast<size_t>(size), 16));
            if (own.whole_file == nullptr) return kImageNoMemory;
            if (job->file->Read(own.whole_file, static_cast<uint32_t>(size)) !=
                static_cast<uint32_t>(size)) {
                own.release();
                return kImageShortRead;
            }
            memory = own.whole_file;
            memory_size = static_cast<uint64_t>(size);
        } else {
            own.pieces = static_cast<uint8_t*>(oxa::memory::aligned_allocate(kPieceSize, 16));
            if (own.pieces == nullptr) return kImageNoMemory;
        }
    }

    own.cinfo.err = jpeg_std_error(&own.err.base);
    own.err.base.error_exit = on_error_exit;
    own.err.base.output_message = on_output_message;
    jpeg_create_decompress(&own.cinfo);
    own.created = true;
    JSAMPROW row_stack[kJpegStackRows];
    const uint32_t result = decode(own, memory, memory_size, row_stack, pixels, byte_count, job);
    own.release();
    if (result != kImageOk) {
        *pixels = nullptr;
        *byte_count = 0;
        job->bytes_per_pixel = 0;
    }
    return result;
}

}  // namespace ovix::gfx
