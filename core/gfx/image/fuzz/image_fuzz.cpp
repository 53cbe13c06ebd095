// libFuzzer target over every parser of outside data in the area: the PNG, JPEG and BMP
// decoders, the texture cache reader, and right-to-left shaping and reordering. The first
// byte picks the parser, the rest is its input.
//
// Built by CMake as gfx_image_fuzz (cmake/KestrovFuzz.cmake) over the seed corpus of
// make_seeds.py (small PNG, JPEG and BMP images, texture cache files and right-to-left text,
// each behind its selector byte: 0 PNG, 1 JPEG, 2 BMP, 3 cache, 4 text): with the shared replay
// driver (kestrov_fuzz_replay) in the ordinary builds, which runs every seed and a fixed number
// of mutations of each; with libFuzzer and the sanitizers in the clang build of
// scripts/fuzz.sh, a few seconds of open-ended fuzzing. A longer run from the checkout root:
//   build/fuzz/core/gfx/image/fuzz/gfx_image_fuzz -max_total_time=600 -malloc_limit_mb=3000
//     <scratch folder> build/fuzz/core/gfx/image/fuzz/seeds

#include <oxalib/file.h>
#include <oxalib/memory.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gfx/image/image_decoders.h"
#include "gfx/image/rtl_text.h"
#include "gfx/image/texture_cache.h"

namespace {

void decode(ovix::gfx::ImageDecoder decoder, const uint8_t* data, size_t size,
            bool dimensions_only) {
    auto* file = new ovix::CFileMemoryStatic();
    static uint8_t empty = 0;
    ovix::SFileMemoryArgs args{48,   0,      nullptr, 0, size ? const_cast<uint8_t*>(data) : &empty,
                               size, nullptr};
    if (file->Open(&args, "rb", ovix::kFileSeekable) == 0) {
        int32_t w = 0, h = 0;
        ovix::gfx::SImageDecodeJob job;
        job.file = file;
        job.width = &w;
        job.height = &h;
        job.dimensions_only = dimensions_only;
        job.size_hint[0] = job.size_hint[1] = 64;
        uint8_t* pixels = nullptr;
        uint32_t count = 0;
        if (decoder(&pixels, &count, &job) == 0 && pixels != nullptr && count > 0) {
            volatile uint8_t last = pixels[count - 1];  // the whole block must be there
            (void)last;
        }
        oxa::memory::aligned_free(pixels);
    }
    file->Release();
}

void read_cache(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/ovixgfx_image_fuzz_" + std::to_string(getpid());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    for (bool dimensions_only : {true, false}) {
        ovix::gfx::STextureImage image;
        ovix::gfx::ReadTextureCache(path.c_str(), dimensions_only, &image);
        ovix::gfx::FreeTextureImagePixels(&image);
    }
    std::remove(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t which = data[0] % 5;
    ++data;
    --size;
    switch (which) {
        case 0:
            decode(ovix::gfx::DecodePNG, data, size, size & 1);
            break;
        case 1:
            decode(ovix::gfx::DecodeJPEG, data, size, size & 1);
            break;
        case 2:
            decode(ovix::gfx::DecodeBMP, data, size, size & 1);
            break;
        case 3:
            read_cache(data, size);
            break;
        case 4: {
            std::vector<unsigned short> text(size / 2);
            for (size_t i = 0; i < text.size(); ++i)
                text[i] = static_cast<unsigned short>(data[2 * i] | (data[2 * i + 1] << 8));
            ovix::gfx::ShapeAndReorderText(text.data(), static_cast<uint32_t>(text.size()));
            break;
        }
    }
    return 0;
}
