// Image decode time beside plain libpng and libjpeg, and a load served from the texture cache
// beside the same load decoded from its source.

#include <benchmark/benchmark.h>
#include <oxalib/file.h>
#include <oxalib/memory.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t first.
#include <jpeglib.h>

#include "gfx/image/image_decoders.h"
#include "gfx/image/image_load.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Size of the generated picture. The plain-library loops rely on it for their buffers and row
// steps, and a pass counts as 1024 * 768 * 3 = 2,359,296 bytes.
constexpr int kWidth = 1024, kHeight = 768;

// Smooth waves with a little fine noise, the same on each run. The waves stay within 28 to 228 and
// the noise adds 0 to 6, so the cast to a byte never wraps.
Bytes picture_rgb() {
    Bytes px(size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int k = 0; k < 3; ++k)
                px[(size_t(y) * kWidth + x) * 3 + k] = static_cast<uint8_t>(
                    128 + 100 * std::sin(x / (9.0 + k)) * std::cos(y / 13.0) + (x * y + k) % 7);
    return px;
}

Bytes encode_png(const Bytes& rgb) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = kWidth;
    img.height = kHeight;
    img.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // Called without a buffer, libpng only reports how much room is needed; the second call writes
    // the file and sets size to the bytes used, to which the vector is then cut.
    png_image_write_to_memory(&img, nullptr, &size, 0, rgb.data(), 0, nullptr);
    Bytes out(size);
    png_image_write_to_memory(&img, out.data(), &size, 0, rgb.data(), 0, nullptr);
    out.resize(size);
    return out;
}

Bytes encode_jpeg(const Bytes& rgb) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so in_color_space is set before this call,
    // and the quality after it, as the defaults would overwrite it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(rgb.data()) + size_t(c.next_scanline) * kWidth * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // With mem null at the start, libjpeg allocates the buffer itself and leaves it to the caller,
    // so it is copied out and then given back with free.
    Bytes out(mem, mem + size);
    free(mem);
    return out;
}

// Encoded once, on first use. The benchmarks fetch the file before their timed loop, so neither
// drawing the picture nor encoding it is measured; jpeg_file works the same way.
const Bytes& png_file() {
    static const Bytes b = encode_png(picture_rgb());
    return b;
}
const Bytes& jpeg_file() {
    static const Bytes b = encode_jpeg(picture_rgb());
    return b;
}

// The caller owns the returned object and ends it with Release. The const_cast is there for the
// argument's pointer type; the file is opened for reading.
ovix::IFile* open_memory(const Bytes& bytes) {
    auto* f = new ovix::CFileMemoryStatic();
    ovix::SFileMemoryArgs args{48,           0,      nullptr, 0, const_cast<uint8_t*>(bytes.data()),
                               bytes.size(), nullptr};
    f->Open(&args, "rb", ovix::kFileSeekable);
    return f;
}

// Opening the memory file, decoding, and freeing the pixels all fall inside the timed loop, so the
// result is the cost of a complete decode call.
void decode_with(benchmark::State& state, ovix::gfx::ImageDecoder decoder, const Bytes& file,
                 int hint) {
    for (auto _ : state) {
        ovix::IFile* f = open_memory(file);
        int32_t w = 0, h = 0;
        ovix::gfx::SImageDecodeJob job;
        job.file = f;
        job.width = &w;
        job.height = &h;
        job.size_hint[0] = job.size_hint[1] = hint;
        uint8_t* px = nullptr;
        uint32_t n = 0;
        // SkipWithError does not leave the loop body: the clean-up below still runs in this pass,
        // and the loop ends afterwards.
        if (decoder(&px, &n, &job) != 0) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(px);
        oxa::memory::aligned_free(px);
        f->Release();
    }
    // Counts the full picture even when a hint makes the decoder deliver a smaller one, so the
    // rate of the scaled run is per source pixel and compares directly with the full-size run.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}

void BM_DecodePNG(benchmark::State& state) {
    decode_with(state, ovix::gfx::DecodePNG, png_file(), 0);
}
BENCHMARK(BM_DecodePNG)->Unit(benchmark::kMillisecond);

// Plain libpng through its simplified interface, top row first.
void BM_PlainLibpng(benchmark::State& state) {
    const Bytes& file = png_file();
    // One output buffer serves all passes, so its allocation is not timed, whereas decode_with
    // gets and frees a new one in each pass. Keep this in mind when comparing the two.
    Bytes out(size_t(kWidth) * kHeight * 3);
    for (auto _ : state) {
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&img, file.data(), file.size());
        // Set between the two calls on purpose: the first fills in the file's own format, and
        // changing it here asks the second to convert to 3-byte RGB, which is what the buffer is
        // sized for.
        img.format = PNG_FORMAT_RGB;
        png_image_finish_read(&img, nullptr, out.data(), 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}
BENCHMARK(BM_PlainLibpng)->Unit(benchmark::kMillisecond);

void BM_DecodeJPEG(benchmark::State& state) {
    decode_with(state, ovix::gfx::DecodeJPEG, jpeg_file(), 0);
}
BENCHMARK(BM_DecodeJPEG)->Unit(benchmark::kMillisecond);

// Scaled by the library for a 256-pixel hint (1/4).
void BM_DecodeJPEGScaled(benchmark::State& state) {
    decode_with(state, ovix::gfx::DecodeJPEG, jpeg_file(), 256);
}
BENCHMARK(BM_DecodeJPEGScaled)->Unit(benchmark::kMillisecond);

// Plain libjpeg with its defaults (accurate DCT, fancy upsampling).
void BM_PlainLibjpeg(benchmark::State& state) {
    const Bytes& file = jpeg_file();
    Bytes out(size_t(kWidth) * kHeight * 3);
    for (auto _ : state) {
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, file.data(), file.size());
        jpeg_read_header(&d, TRUE);
        jpeg_start_decompress(&d);
        while (d.output_scanline < d.output_height) {
            // libjpeg advances output_scanline as it delivers rows, so the target row is worked
            // out anew on each turn.
            JSAMPROW row = out.data() + size_t(d.output_scanline) * kWidth * 3;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}
BENCHMARK(BM_PlainLibjpeg)->Unit(benchmark::kMillisecond);

// A whole load of a JPEG fitted to 512 x 384 and padded: from the source, and from the cache.
struct LoadSetup {
    std::string dir, cache, path;
    std::atomic<uint32_t> disabled{0};
    LoadSetup() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/ovixgfx_image_bench.XXXXXX";
        dir = mkdtemp(tmpl);
        cache = dir + "/cache";
        mkdir(cache.c_str(), 0700);
        path = dir + "/photo.jpg";
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(jpeg_file().data(), 1, jpeg_file().size(), f);
        fclose(f);
    }
    // Removes the picture and the cache together, so each call of load starts with an empty cache.
    ~LoadSetup() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

void load(benchmark::State& state, bool cached, bool compress) {
    LoadSetup s;
    ovix::gfx::SImageLoadRequest r;
    r.name = s.path.c_str();
    r.full_path = true;
    r.max_size[0] = 512;
    r.max_size[1] = 384;
    r.flags = compress ? ovix::gfx::kTextureFlagCompressCache : 0;
    ovix::gfx::SImageLoadEnvironment env;
    env.cache_folder = s.cache.c_str();
    env.cache_disabled = &s.disabled;
    // The cached runs use one fixed non-zero key for both the untimed load below and the timed
    // ones, so that the latter ask for the entry the former stored. The run that decodes each time
    // passes 0.
    const uint64_t key = cached ? 1234 : 0;
    ovix::gfx::STextureImage img;
    ovix::gfx::LoadTextureImage(&img, s.path.c_str(), ovix::gfx::DecodeAny, r, env,
                                key);  // fills the cache
    ovix::gfx::FreeTextureImagePixels(&img);
    for (auto _ : state) {
        if (ovix::gfx::LoadTextureImage(&img, s.path.c_str(), ovix::gfx::DecodeAny, r, env, key) !=
            0)
            state.SkipWithError("load failed");
        // Each load hands over new pixels, so they are freed before img is filled again; this is
        // part of the measured time.
        ovix::gfx::FreeTextureImagePixels(&img);
    }
}

void BM_LoadDecoded(benchmark::State& state) { load(state, false, false); }
void BM_LoadCacheHitRaw(benchmark::State& state) { load(state, true, false); }
void BM_LoadCacheHitCompressed(benchmark::State& state) { load(state, true, true); }
BENCHMARK(BM_LoadDecoded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCacheHitRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCacheHitCompressed)->Unit(benchmark::kMillisecond);

// The smooth resize's area average, as a start uses it on the theme's icons (whole pixels
// and fractions of them, four bytes a pixel) and on a photo (three).
void resize(benchmark::State& state, int sw, int sh, uint32_t bpp, int dw, int dh) {
    Bytes src(size_t(sw) * sh * bpp);
    // Scatters the index into noise-like bytes that are the same on each run, so timings stay
    // comparable.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    for (auto _ : state) {
        uint8_t* out = ovix::gfx::ResizeSmooth(src.data(), sw, sh, bpp, dw, dh);
        benchmark::DoNotOptimize(out);
        oxa::memory::aligned_free(out);
    }
    // Items are source pixels, since an area average has to read them all: 205 * 205 = 42,025 a
    // pass for the larger icon.
    state.SetItemsProcessed(state.iterations() * int64_t(sw) * sh);
}

// The ratios are deliberately not whole: 205 / 68 is about 3.01, 154 / 48 about 3.21 and 1024 /
// 500 is 2.048, so output pixels also take in parts of source pixels.
void BM_ResizeAreaIcon(benchmark::State& state) { resize(state, 205, 205, 4, 68, 68); }
void BM_ResizeAreaIconSmall(benchmark::State& state) { resize(state, 154, 154, 4, 48, 48); }
void BM_ResizeAreaPhoto(benchmark::State& state) { resize(state, kWidth, kHeight, 3, 500, 375); }
BENCHMARK(BM_ResizeAreaIcon)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResizeAreaIconSmall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResizeAreaPhoto)->Unit(benchmark::kMillisecond);

}  // namespace
