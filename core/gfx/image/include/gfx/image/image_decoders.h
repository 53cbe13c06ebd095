#pragma once
// The image decoders: PNG through libpng, JPEG through libjpeg, BMP by a reader of our own,
// and the decoder choice by file name and by content.
//
// Every decoder delivers the same shape: packed rows of 1 (luminance), 3 (red, green, blue) or
// 4 (red, green, blue, alpha) bytes per pixel, red first, rows without padding, the first row
// being the bottom row of the picture. The pixel block comes from the foundation allocator,
// 16-byte aligned (oxa::memory::aligned_allocate), and becomes the caller's, who frees it with
// oxa::memory::aligned_free.
//
// Threads: the decoders keep no state between calls; any thread may call, each call uses its
// own library structures.

#include <cstdint>

namespace ovix {
class IFile;
}

namespace ovix::gfx {

// Result codes of the decoders and of the image load steps built on them.
inline constexpr uint32_t kImageOk = 0;
inline constexpr uint32_t kImageDamaged = 1;      // damaged file, library error, empty file
inline constexpr uint32_t kImageNoMemory = 2;     // out of memory, or a size limit
inline constexpr uint32_t kImageEmpty = 4;        // the image or its fitted size is empty
inline constexpr uint32_t kImageShortRead = 6;    // the file could not be read completely
inline constexpr uint32_t kImageUnsupported = 7;  // unsupported image or pixel type
inline constexpr uint32_t kImageCannotOpen = 8;   // the source cannot be opened
inline constexpr uint32_t kImageBadHeader = 12;   // too large, wrong signature, unreadable header

// Widest and tallest picture any decoder or the texture cache accepts. Headers come from
// outside: a few bytes can ask for any size, so everything beyond this is refused with
// kImageNoMemory before a byte is allocated.
inline constexpr int64_t kMaxImageDimension = int64_t{1} << 26;

// Largest source file a decoder accepts (local, and remote).
inline constexpr int64_t kMaxImageFileSize = 0x4000000;
inline constexpr int64_t kMaxRemoteImageFileSize = 0x2000000;

// The decoder's argument record.
struct SImageDecodeJob {
    IFile* file = nullptr;      // open, positioned at its start; the decoder does not release it
    int32_t* width = nullptr;   // out: decoded size
    int32_t* height = nullptr;  // out
    int32_t* image_width = nullptr;   // used only by the texture cache reader
    int32_t* image_height = nullptr;  // used only by the texture cache reader
    uint32_t bytes_per_pixel = 0;     // out: 1, 3 or 4 (0 when no pixels came out)
    uint32_t dimensions_only = 0;     // not 0: report the size and stop
    int32_t size_hint[2] = {0, 0};    // maximum size in pixels (0: none); JPEG scales down
};

// (pixel block out, byte count out, job) -> result code. On failure *pixels stays null.
using ImageDecoder = uint32_t (*)(uint8_t** pixels, uint32_t* byte_count, SImageDecodeJob* job);

uint32_t DecodePNG(uint8_t** pixels, uint32_t* byte_count, SImageDecodeJob* job);
uint32_t DecodeJPEG(uint8_t** pixels, uint32_t* byte_count, SImageDecodeJob* job);
uint32_t DecodeBMP(uint8_t** pixels, uint32_t* byte_count, SImageDecodeJob* job);
// The placeholder: answers kImageUnsupported at once, which makes the load choose a decoder by
// the name, then by content.
uint32_t DecodeAny(uint8_t** pixels, uint32_t* byte_count, SImageDecodeJob* job);

// The decoder named by the path's extension (the text after the last "." when that comes after
// the last "/"; its first three characters without regard to case): "png" PNG; "jpg", "jpe",
// "jfi", "jif" JPEG; "bmp" BMP; DecodeAny otherwise (also for a null or empty path).
ImageDecoder ChooseDecoderByExtension(const char* path);
// The decoder named by the first bytes of a file: FF D8 JPEG, the PNG signature PNG, "BM" BMP
// (in this order); null when none matches. `length` is how many bytes `head` holds (up to 8).
ImageDecoder ChooseDecoderByContent(const uint8_t* head, uint32_t length);

// The size limit shared by the decoders: kImageOk, or kImageBadHeader for a file larger than
// 64 MiB (32 MiB when the file is remote) or of unknown size.
uint32_t CheckImageFileSize(IFile* file);

// kImageOk when width and height lie in 1 .. kMaxImageDimension and width x height x
// bytes-per-pixel fits the 32-bit byte count of an image; kImageNoMemory otherwise. The byte
// count goes to *bytes (64-bit arithmetic throughout).
uint32_t CheckImageSize(int64_t width, int64_t height, int64_t bytes_per_pixel, uint32_t* bytes);

}  // namespace ovix::gfx
