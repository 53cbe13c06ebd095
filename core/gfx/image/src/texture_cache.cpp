// The texture cache file: naming, writing, reading back and dropping bad files.

#include "gfx/image/texture_cache.h"

#include <oxalib/compress.h>
#include <oxalib/file.h>
#include <oxalib/fs.h>
#include <oxalib/memory.h>

#include <cstring>

#include "gfx/image/image_decoders.h"

namespace ovix::gfx {

namespace {

// Deflate's best case is a 258-byte match coded in two bits: 258 * 4 = 1032 output bytes per input
// byte.
constexpr uint64_t kMaxDeflateRatio = 1032;

// Lowest byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would
    // shift into the sign bit.
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint64_t get64(const uint8_t* p) { return uint64_t{get32(p)} | (uint64_t{get32(p + 4)} << 32); }

// True when a "/" or "\" separated component of `name` is "..".
bool has_parent_component(const char* name) {
    const char* start = name;
    for (const char* p = name;; ++p) {
        // The terminator counts as a separator, so a last component is checked too: "a/.." is
        // caught, while "a..b" is one component of four characters and passes.
        if (*p == '/' || *p == '\\' || *p == 0) {
            if (p - start == 2 && start[0] == '.' && start[1] == '.') return true;
            if (*p == 0) return false;
            start = p + 1;
        }
    }
}

// Reads up to `length` bytes, as many calls as it takes; the count read.
uint64_t read_fully(IFile* file, uint8_t* to, uint64_t length) {
    uint64_t done = 0;
    while (done < length) {
        const uint64_t want = length - done;
        // Read takes a 32-bit count, so a single call asks for at most 1 GiB.
        const uint32_t got =
            file->Read(to + done, want > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(want));
        if (got == 0) break;
        done += got;
    }
    return done;
}

// Returns null when allocation or opening fails; otherwise the caller must call Release on the
// result.
IFile* open_file(const char* path, const char* mode) {
    auto* file = new (std::nothrow) CFile();
    if (file == nullptr) return nullptr;
    if (file->Open(path, mode, kFileSeekable) != 0) {
        file->Release();
        return nullptr;
    }
    return file;
}

enum class ReadOutcome { kHit, kBad };

// Fills *image only on kHit; on kBad it is left untouched. The file stays open for the caller to
// release.
ReadOutcome read_open_file(IFile* file, bool dimensions_only, STextureImage* image) {
    uint8_t header[kTextureCacheHeaderSize];
    // Only the tag's first letter is compared.
    if (file->Read(header, kTextureCacheHeaderSize) != kTextureCacheHeaderSize || header[0] != 'o')
        return ReadOutcome::kBad;
    // The sign is kept, so a field of 0xFFFFFFFF becomes -1 and fails the size check.
    const int64_t stored_w = static_cast<int32_t>(get32(header + 4));
    const int64_t stored_h = static_cast<int32_t>(get32(header + 8));
    const int64_t image_w = static_cast<int32_t>(get32(header + 12));
    const int64_t image_h = static_cast<int32_t>(get32(header + 16));
    const uint32_t bpp = get32(header + 20);
    const uint64_t body_offset = get64(header + 24);
    // Sizes decide the allocation below and the extents: out of range means a bad file.
    if (CheckImageSize(stored_w, stored_h, 1, nullptr) != kImageOk ||
        CheckImageSize(image_w, image_h, 1, nullptr) != kImageOk)
        return ReadOutcome::kBad;

    // The body is not looked at here, so damage in it goes unnoticed. Both size pairs get the
    // stored size, and format and extents keep their old values.
    if (dimensions_only) {
        image->pixels = nullptr;
        image->byte_size = 0;
        image->image_width = image->stored_width = static_cast<int32_t>(stored_w);
        image->image_height = image->stored_height = static_cast<int32_t>(stored_h);
        return ReadOutcome::kHit;
    }

    // Bounding the offset first keeps the signed casts here and below from turning negative.
    if (body_offset > static_cast<uint64_t>(INT64_MAX) ||
        !file->Seek(static_cast<int64_t>(body_offset), kSeekBegin))
        return ReadOutcome::kBad;
    if (bpp != 1 && bpp != 3 && bpp != 4) return ReadOutcome::kBad;
    uint32_t expected = 0;
    // The earlier check assumed one byte per pixel. 40000 x 40000 passes that one, but at 4 bytes
    // per pixel it does not fit 32 bits and is refused here.
    if (CheckImageSize(stored_w, stored_h, bpp, &expected) != kImageOk) return ReadOutcome::kBad;
    // The body must be able to hold that many bytes: raw, or deflated (which shrinks by at
    // most 1032 to 1). A header that asks for more than the file can give allocates nothing.
    const int64_t file_size = file->GetSize();
    // An offset at or past the end gives 0 instead of wrapping around to a huge unsigned size.
    const uint64_t body_size = file_size > static_cast<int64_t>(body_offset)
                                   ? static_cast<uint64_t>(file_size) - body_offset
                                   : 0;
    // A 100-byte body allows up to 100 * 1032 + 64 = 103264 bytes.
    if (body_size * kMaxDeflateRatio + 64 < expected) return ReadOutcome::kBad;
    auto* pixels = static_cast<uint8_t*>(oxa::memory::aligned_allocate(expected, 16));
    if (pixels == nullptr) return ReadOutcome::kBad;
    // The header has no compression flag. The writer keeps compressed output only when it is
    // smaller than the raw data, so a short read is what marks a compressed body.
    const uint64_t got = read_fully(file, pixels, expected);
    if (got < expected) {
        // Fewer bytes than the raw size: a compressed body, inflated to exactly the raw size.
        oxa::compress::state* z = oxa::compress::thread_state();
        bool ok = false;
        if (z != nullptr && got > 0) {
            // The one block serves twice: it holds the compressed input here, then copy_output
            // overwrites it with the result.
            const uint32_t n = z->decompress(pixels, static_cast<uint32_t>(got));
            ok = n == expected && z->copy_output(pixels, expected) == expected;
            // The state belongs to the thread and is used again by later calls, so it is reset on
            // failure too.
            z->reset();
        }
        if (!ok) {
            oxa::memory::aligned_free(pixels);
            return ReadOutcome::kBad;
        }
    }
    image->pixels = pixels;
    image->byte_size = expected;
    image->gl_format = GLFormatForBytesPerPixel(bpp);
    image->image_width = static_cast<int32_t>(image_w);
    image->image_height = static_cast<int32_t>(image_h);
    image->stored_width = static_cast<int32_t>(stored_w);
    image->stored_height = static_cast<int32_t>(stored_h);
    // The share of the stored texture the picture covers: 100 pixels in a stored width of 128 give
    // 0.78125.
    image->extent_u = static_cast<float>(image_w) / static_cast<float>(stored_w);
    image->extent_v = static_cast<float>(image_h) / static_cast<float>(stored_h);
    return ReadOutcome::kHit;
}

}  // namespace

// An empty result means no caching, since reading and storing both return early on an empty name.
// Otherwise folder "cache", full path "a/b.png" and key 7 give "cache/b.png_7".
std::string TextureCacheName(const char* folder, const char* name, bool full_path,
                             uint64_t share_key) {
    if (folder == nullptr || *folder == 0 || share_key == 0 || name == nullptr) return {};
    const char* part = name;
    if (full_path) {
        for (const char* p = name; *p != 0; ++p)
            if (*p == '/' || *p == '\\') part = p + 1;
    } else if (has_parent_component(name)) {
        return {};
    }
    std::string out = folder;
    out += '/';
    out += part;
    out += '_';
    out += std::to_string(share_key);
    return out;
}

uint32_t WriteTextureCache(IFile* file, const uint8_t* pixels, uint32_t byte_count,
                           const STextureCacheHeader& h, bool compress) {
    uint8_t header[kTextureCacheHeaderSize] = {'o', 'G', 'r', 'T'};
    put32(header + 4, static_cast<uint32_t>(h.stored_width));
    put32(header + 8, static_cast<uint32_t>(h.stored_height));
    put32(header + 12, static_cast<uint32_t>(h.image_width));
    put32(header + 16, static_cast<uint32_t>(h.image_height));
    put32(header + 20, h.bytes_per_pixel);
    // The 64-bit body offset goes out as two halves, low then high, which get64 joins again.
    put32(header + 24, kTextureCacheHeaderSize);
    put32(header + 28, 0);

    const void* body = pixels;
    uint32_t body_size = byte_count;
    // Without a compressor state the body is simply written raw.
    oxa::compress::state* z = compress ? oxa::compress::thread_state() : nullptr;
    if (z != nullptr && byte_count > 0) {
        z->set_level(1);
        const uint32_t n = z->compress(pixels, byte_count);
        const void* out = nullptr;
        // Kept only when smaller, and only when the output is what the compressor reported.
        if (n != 0 && n < byte_count && z->output(&out) == n && out != nullptr) {
            body = out;
            body_size = n;
        }
    }
    uint32_t result = 0;
    if (file->Write(header, kTextureCacheHeaderSize) != kTextureCacheHeaderSize ||
        (body_size > 0 && file->Write(body, body_size) != body_size))
        result = kImageBadHeader;
    // Reset waits until after the write because body may point at the compressor's output.
    if (z != nullptr) z->reset();
    return result;
}

bool ReadTextureCache(const char* cache_name, bool dimensions_only, STextureImage* image) {
    if (cache_name == nullptr || *cache_name == 0 || image == nullptr) return false;
    IFile* file = open_file(cache_name, "rb");
    if (file == nullptr) return false;  // no file: a plain miss
    const ReadOutcome outcome = read_open_file(file, dimensions_only, image);
    file->Release();
    if (outcome == ReadOutcome::kBad) {
        // With the bad file gone, the next read is a plain miss.
        oxa::fs::remove_file(cache_name);
        return false;
    }
    return true;
}

void StoreTextureCache(const char* cache_name, const char* folder, const STextureImage& image,
                       bool compress, std::atomic<uint32_t>* cache_disabled) {
    if (cache_name == nullptr || *cache_name == 0 || image.pixels == nullptr) return;
    // Opening for writing empties an existing file. If opening fails, nothing is cached and the
    // disabled flag stays as it was.
    IFile* file = open_file(cache_name, "wb");
    if (file == nullptr) return;
    STextureCacheHeader header;
    header.stored_width = image.stored_width;
    header.stored_height = image.stored_height;
    header.image_width = image.image_width;
    header.image_height = image.image_height;
    header.bytes_per_pixel = BytesPerPixelForGLFormat(image.gl_format);
    const uint32_t result =
        WriteTextureCache(file, image.pixels, image.byte_size, header, compress);
    // Released before the folder holding it is removed.
    file->Release();
    if (result != 0) {
        // A full disk or a broken folder: stop caching for this run and drop what is there.
        if (cache_disabled != nullptr) cache_disabled->exchange(1);
        // This removes the whole cache folder, not just the entry that failed.
        if (folder != nullptr && *folder != 0) oxa::fs::remove_dir_tree(folder, true);
    }
}

}  // namespace ovix::gfx
