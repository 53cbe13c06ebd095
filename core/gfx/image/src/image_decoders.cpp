// What the three decoders share: the decoder choice, the file-size limit and the image-size
// check that guards every allocation sized from a header.

#include "gfx/image/image_decoders.h"

#include <oxalib/file.h>

#include <cstring>

namespace ovix::gfx {

// Maps a file to a decoder, by its name or by its first bytes, and holds the checks on file size
// and image size made ahead of reading and allocating. The function that decodes nothing doubles
// as the marker for an unknown name: it clears its outputs and fails, and the load code compares
// against it to choose again.
uint32_t DecodeAny(uint8_t** pixels, uint32_t* byte_count, SImageDecodeJob*) {
    if (pixels != nullptr) *pixels = nullptr;
    if (byte_count != nullptr) *byte_count = 0;
    return kImageUnsupported;
}

namespace {

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

ImageDecoder ChooseDecoderByExtension(const char* path) {
    if (path == nullptr || *path == 0) return DecodeAny;
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    // A dot before the last slash belongs to a folder, as in v1.2/cover.
    if (dot == nullptr || (slash != nullptr && dot < slash)) return DecodeAny;
    // Three characters count, so photo.JPEG gives jpe and matches, while a shorter extension keeps
    // zeros and matches nothing.
    char ext[3] = {0, 0, 0};
    for (int i = 0; i < 3 && dot[1 + i] != 0; ++i) ext[i] = lower_ascii(dot[1 + i]);
    auto is = [&](const char* e) { return std::memcmp(ext, e, 3) == 0; };
    if (is("png")) return DecodePNG;
    if (is("jpg") || is("jpe") || is("jfi") || is("jif")) return DecodeJPEG;
    if (is("bmp")) return DecodeBMP;
    return DecodeAny;
}

ImageDecoder ChooseDecoderByContent(const uint8_t* head, uint32_t length) {
    static const uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // No match gives null here, not DecodeAny, which tells the caller not to retry.
    if (head == nullptr) return nullptr;
    if (length >= 2 && head[0] == 0xFF && head[1] == 0xD8) return DecodeJPEG;
    if (length >= 8 && std::memcmp(head, kPngSignature, 8) == 0) return DecodePNG;
    if (length >= 2 && head[0] == 'B' && head[1] == 'M') return DecodeBMP;
    return nullptr;
}

uint32_t CheckImageFileSize(IFile* file) {
    if (file == nullptr) return kImageBadHeader;
    const int64_t size = file->GetSize();
    const int64_t limit = file->IsRemote() ? kMaxRemoteImageFileSize : kMaxImageFileSize;
    if (size < 0 || size > limit) return kImageBadHeader;
    return kImageOk;
}

uint32_t CheckImageSize(int64_t width, int64_t height, int64_t bytes_per_pixel, uint32_t* bytes) {
    if (bytes != nullptr) *bytes = 0;
    if (width < 1 || height < 1 || width > kMaxImageDimension || height > kMaxImageDimension)
        return kImageNoMemory;
    if (bytes_per_pixel < 1 || bytes_per_pixel > 4) return kImageNoMemory;
    // Below 2^26 each, the product of width and height stays below 2^52: no wrap in 64 bits.
    const uint64_t total = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                           static_cast<uint64_t>(bytes_per_pixel);
    // The total must fit the 32-bit byte count: 40000 x 40000 at 3 bytes would be 4800000000 and
    // is refused.
    if (total > 0xFFFFFFFFull) return kImageNoMemory;
    if (bytes != nullptr) *bytes = static_cast<uint32_t>(total);
    return kImageOk;
}

}  // namespace ovix::gfx
