// BMP by a reader of our own: the 14-byte file header and the 40-byte information header,
// uncompressed 1, 4, 8, 16, 24 and 32-bit rows, and RLE8 and RLE4 compression.

#include <oxalib/file.h>
#include <oxalib/memory.h>

#include <cstring>
#include <memory>

#include "gfx/image/image_decoders.h"

namespace ovix::gfx {

namespace {

constexpr int64_t kMaxFileSize = 8388662;  // 8 MiB of pixels and a 54-byte header
constexpr int64_t kMaxBlock = 0x800000;    // data, palette and output: 8 MiB each
constexpr uint32_t kHeaderSize = 54;

using Block = std::unique_ptr<uint8_t, oxa::memory::aligned_deleter>;

Block allocate(uint64_t size) {
    return Block(static_cast<uint8_t*>(oxa::memory::aligned_allocate(size == 0 ? 1 : size, 16)));
}

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Expands RLE8 (nibbles = false) or RLE4 data into uncompressed rows of `row_bytes` bytes.
// Positions are counted in pixels; a pixel that would leave its row is dropped. Returns when
// the bitmap ends, the data is used up or the output is full.
void expand_rle(const uint8_t* in, uint64_t in_size, uint8_t* out, uint64_t row_bytes,
                uint64_t rows, uint64_t width, bool nibbles) {
    uint64_t x = 0, y = 0, i = 0;
    auto put = [&](uint8_t v) {
        if (x < width && y < rows) {
            uint8_t* row = out + y * row_bytes;
            if (nibbles) {
                uint8_t& b = row[x >> 1];
                b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 0x0F))
                            : static_cast<uint8_t>((b & 0x0F) | (v << 4));
            } else {
                row[x] = v;
            }
        }
        ++x;
    };
    while (y < rows && i + 1 < in_size) {
        const uint8_t count = in[i];
        const uint8_t value = in[i + 1];
        i += 2;
        if (count != 0) {
            // A run of `count` pixels; RLE4 alternates the two nibbles of the value.
            for (uint32_t k = 0; k < count; ++k)
                put(nibbles ? static_cast<uint8_t>((k & 1) ? (value & 0x0F) : (value >> 4))
                            : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            return;
        } else if (value == 2) {  // move right and up
            if (i + 1 >= in_size) return;
            x += in[i];
            y += in[i + 1];
            i += 2;
        } else {  // `value` literal pixels, padded to an even byte count
            const uint64_t bytes = nibbles ? (uint64_t{value} + 1) / 2 : value;
            for (uint32_t k = 0; k < value; ++k) {
                const uint64_t at = i + (nibbles ? k / 2 : k);
                if (at >= in_size) return;
                put(nibbles ? static_cast<uint8_t>((k & 1) ? (in[at] & 0x0F) : (in[at] >> 4))
                            : in[at]);
            }
            i += bytes + (bytes & 1);
        }
    }
}

}  // namespace

uint32_t DecodeBMP(uint8_t** pixels, uint32_t* byte_count, SImageDecodeJob* job) {
    if (pixels == nullptr || byte_count == nullptr || job == nullptr || job->file == nullptr)
        return kImageBadHeader;
    *pixels = nullptr;
    *byte_count = 0;
    job->bytes_per_pixel = 0;
    IFile* file = job->file;
    if (CheckImageFileSize(file) != kImageOk) return kImageBadHeader;
    const int64_t file_size = file->GetSize();
    if (file_size > kMaxFileSize) return kImageNoMemory;

    uint8_t header[kHeaderSize];
    if (file->Read(header, kHeaderSize) != kHeaderSize) return kImageBadHeader;
    const uint32_t data_offset = le32(header + 10);
    const int64_t width = static_cast<int32_t>(le32(header + 18));
    const int64_t height = static_cast<int32_t>(le32(header + 22));
    const uint32_t bits = le16(header + 28);
    const uint32_t compression = le32(header + 30);
    int64_t data_size = le32(header + 34);
    if (header[0] != 'B' || header[1] != 'M' || compression > 2) return kImageDamaged;
    if (data_size > kMaxBlock) return kImageNoMemory;
    // Top-down files (negative height) and empty or huge pictures are refused here, before any
    // size is derived from them.
    if (CheckImageSize(width, height, 1, nullptr) != kImageOk) return kImageNoMemory;
    if (job->width) *job->width = static_cast<int32_t>(width);
    if (job->height) *job->height = static_cast<int32_t>(height);
    if (job->dimensions_only) return kImageOk;

    data_size = (data_size + 3) & ~int64_t{3};

    // The palette: whatever lies between the headers and the pixel data, whole entries only.
    if (data_offset < kHeaderSize) return kImageBadHeader;
    const int64_t palette_bytes = (int64_t{data_offset} - kHeaderSize) & ~int64_t{3};
    if (palette_bytes > kMaxBlock) return kImageNoMemory;
    Block palette;
    if (palette_bytes >= 4) {
        palette = allocate(static_cast<uint64_t>(palette_bytes));
        if (!palette) return kImageNoMemory;
        if (file->Read(palette.get(), static_cast<uint32_t>(palette_bytes)) !=
            static_cast<uint32_t>(palette_bytes))
            return kImageBadHeader;
    }
    const uint64_t palette_entries =
        palette_bytes >= 4 ? static_cast<uint64_t>(palette_bytes) / 4 : 0;

    if (data_size == 0) {
        data_size = file_size - data_offset;
        if (data_size < 0) data_size = 0;
        if (data_size > kMaxBlock) return kImageNoMemory;
    }

    // Output size first: every block below is bounded by it.
    uint32_t out_bpp = 0;
    switch (bits) {
        case 1:
            out_bpp = 1;
            break;
        case 4:
        case 8:
        case 32:
            out_bpp = 4;
            break;
        case 16:
        case 24:
            out_bpp = 3;
            break;
        default:
            return kImageOk;  // no pixels: the load refuses it as unsupported
    }
    const uint64_t w = static_cast<uint64_t>(width);
    const uint64_t h = static_cast<uint64_t>(height);
    const uint64_t out_size = w * h * out_bpp;
    if (out_size > static_cast<uint64_t>(kMaxBlock)) return kImageNoMemory;

    const uint64_t packed = (w * bits + 7) / 8;
    const uint64_t pad = (4 - (packed & 3)) & 3;
    const uint64_t stride = packed + pad;

    if (!file->Seek(data_offset, kSeekBegin)) return kImageBadHeader;
    // The rows are read from a block at least as large as they need: a header that claims less
    // data than the picture takes gets zeros for the rest.
    const uint64_t rows_size = stride * h;
    uint64_t block_size = static_cast<uint64_t>(data_size);
    if (compression == 0 && block_size < rows_size) block_size = rows_size;
    Block data = allocate(block_size);
    if (!data) return kImageNoMemory;
    uint32_t got = data_size > 0 ? file->Read(data.get(), static_cast<uint32_t>(data_size)) : 0;
    std::memset(data.get() + got, 0, block_size - got);

    const uint8_t* rows = data.get();
    Block expanded;
    if (compression != 0) {
        // RLE8 needs 8 bits per pixel and RLE4 four; anything else has no meaning.
        if ((compression == 1 && bits != 8) || (compression == 2 && bits != 4))
            return kImageDamaged;
        expanded = allocate(rows_size);
        if (!expanded) return kImageNoMemory;
        std::memset(expanded.get(), 0, rows_size);
        expand_rle(data.get(), static_cast<uint64_t>(data_size), expanded.get(), stride, h, w,
                   compression == 2);
        rows = expanded.get();
    }

    Block out = allocate(out_size);
    if (!out) return kImageNoMemory;
    auto entry = [&](uint32_t index, uint8_t* to) {
        if (index < palette_entries) {
            const uint8_t* e = palette.get() + uint64_t{index} * 4;
            to[0] = e[2];
            to[1] = e[1];
            to[2] = e[0];
        } else {
            to[0] = to[1] = to[2] = 0;  // an index past the palette shows black
        }
        to[3] = 255;
    };
    uint8_t* o = out.get();
    for (uint64_t y = 0; y < h; ++y) {
        const uint8_t* r = rows + y * stride;
        for (uint64_t x = 0; x < w; ++x) {
            switch (bits) {
                case 1:
                    *o++ = ((r[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
                    break;
                case 4:
                    entry((x & 1) ? (r[x >> 1] & 0x0F) : (r[x >> 1] >> 4), o);
                    o += 4;
                    break;
                case 8:
                    entry(r[x], o);
                    o += 4;
                    break;
                case 16: {
                    const uint32_t v = le16(r + x * 2);
                    const uint32_t red = (v >> 10) & 31, green = (v >> 5) & 31, blue = v & 31;
                    o[0] = static_cast<uint8_t>((red << 3) | (red >> 2));
                    o[1] = static_cast<uint8_t>((green << 3) | (green >> 2));
                    o[2] = static_cast<uint8_t>((blue << 3) | (blue >> 2));
                    o += 3;
                    break;
                }
                case 24:
                    o[0] = r[x * 3 + 2];
                    o[1] = r[x * 3 + 1];
                    o[2] = r[x * 3];
                    o += 3;
                    break;
                case 32:
                    o[0] = r[x * 4 + 2];
                    o[1] = r[x * 4 + 1];
                    o[2] = r[x * 4];
                    o[3] = 255;
                    o += 4;
                    break;
            }
        }
    }

    job->bytes_per_pixel = out_bpp;
    *byte_count = static_cast<uint32_t>(out_size);
    *pixels = out.release();
    return kImageOk;
}

}  // namespace ovix::gfx
