#include "image_fixtures.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ovix::gfx::testing {

namespace kt = kestrov::testing;

namespace {

void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

Bytes MakeBmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
              const Bytes& palette, const Bytes& data, int64_t data_size_field) {
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<uint32_t>(54 + palette.size() + data.size()));
    put32(b, 10, static_cast<uint32_t>(54 + palette.size()));
    put32(b, 14, 40);
    put32(b, 18, static_cast<uint32_t>(width));
    put32(b, 22, static_cast<uint32_t>(height));
    put16(b, 26, 1);
    put16(b, 28, bits);
    put32(b, 30, compression);
    put32(b, 34, static_cast<uint32_t>(data_size_field < 0 ? data.size() : data_size_field));
    put32(b, 46, static_cast<uint32_t>(palette.size() / 4));
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

namespace {

// BMP files Pillow reads the way our reader does: 4-bit rows and well-formed RLE streams
// (runs inside their rows, literal runs of even length for RLE4).
void write_hand_made_bmps(const std::string& dir) {
    Bytes palette;
    for (int i = 0; i < 16; ++i) {
        palette.push_back(static_cast<uint8_t>(i * 16));       // blue
        palette.push_back(static_cast<uint8_t>(255 - i * 7));  // green
        palette.push_back(static_cast<uint8_t>(i * 13 + 5));   // red
        palette.push_back(0);
    }
    // 4 bits, width 13: 7 bytes of pixels and 1 of padding per row.
    Bytes rows;
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) rows.push_back(static_cast<uint8_t>((x * 3 + y * 5) * 17 + y));
        rows.push_back(0);
    }
    kt::WriteFile(dir + "/bmp_hand4.bmp", MakeBmp(13, 5, 4, 0, palette, rows, -1));

    // RLE8, width 10, 4 rows: runs, an odd literal run (padded), end of line, end of bitmap.
    const Bytes rle8 = {4,  1,  6, 2, 0, 0,              // row 0: 1111 222222
                        0,  3,  9, 8, 7, 0, 7, 5, 0, 0,  // row 1: 9 8 7 then 5 x7
                        10, 12, 0, 0,                    // row 2: 12 x10
                        2,  3,  0, 4, 1, 2, 3, 4, 0, 0,  // row 3: 3 3 1 2 3 4, end of line
                        0,  1};                          // end of bitmap
    kt::WriteFile(dir + "/bmp_rle8.bmp", MakeBmp(10, 4, 8, 1, palette, rle8, -1));

    // RLE4, width 10, 3 rows: nibble runs and an even literal run.
    const Bytes rle4 = {5,  0x12, 5,    0x34, 0, 0,           // row 0: 1 2 1 2 1 3 4 3 4 3
                        0,  4,    0xAB, 0xCD, 6, 0xEF, 0, 0,  // row 1: A B C D then E F E F E F
                        10, 0x77, 0,    1};                   // row 2: 7 x10, end of bitmap
    kt::WriteFile(dir + "/bmp_rle4.bmp", MakeBmp(10, 3, 4, 2, palette, rle4, -1));
}

// CTest runs the test suites in processes of their own: the images are made once per build and
// content of the generator, in a folder below the test scratch area that later processes
// reuse. A process makes them in a private folder and renames it into place; when another
// process got there first, its folder is used.
constexpr int kHandMadeVersion = 1;  // bump when write_hand_made_bmps changes

struct Fixtures {
    std::string folder;
    std::vector<ManifestEntry> manifest;

    bool read_manifest() {
        manifest.clear();
        std::ifstream in(folder + "/manifest.txt");
        ManifestEntry e;
        while (in >> e.name >> e.width >> e.height >> e.bpp) manifest.push_back(e);
        return !manifest.empty();
    }

    Fixtures() {
        std::string script = KESTROV_SOURCE_DIR;
        script += "/core/gfx/image/tests/make_images.py";
        const Bytes code = kt::ReadFile(script);
        const size_t key =
            std::hash<std::string>{}(std::string(code.begin(), code.end())) + kHandMadeVersion;
        folder = KESTROV_TEST_TMP;
        folder += "/gfximage-fixtures-";
        folder += std::to_string(key);
        if (read_manifest()) return;

        std::filesystem::create_directories(KESTROV_TEST_TMP);
        std::string staging = folder;
        staging += ".XXXXXX";
        if (::mkdtemp(staging.data()) == nullptr) return;
        write_hand_made_bmps(staging);
        if (kt::RunPython({script, staging}) && ::rename(staging.c_str(), folder.c_str()) == 0) {
            read_manifest();
            return;
        }
        std::error_code ec;
        std::filesystem::remove_all(staging, ec);
        read_manifest();  // another process may have put its folder in place
    }
};

Fixtures& fixtures() {
    static Fixtures f;
    return f;
}

}  // namespace

const std::string& ImageFolder() { return fixtures().folder; }
const std::vector<ManifestEntry>& Manifest() { return fixtures().manifest; }

IFile* OpenMemory(const Bytes& bytes) {
    auto* file = new CFileMemoryStatic();
    SFileMemoryArgs args{48,           1,      nullptr, 0, const_cast<uint8_t*>(bytes.data()),
                         bytes.size(), nullptr};
    static uint8_t empty = 0;
    if (bytes.empty()) args.data = &empty;
    if (file->Open(&args, "rb", kFileSeekable) != 0) {
        file->Release();
        return nullptr;
    }
    return file;
}

IFile* OpenPath(const std::string& path, const char* mode) {
    auto* file = new CFile();
    if (file->Open(path.c_str(), mode, kFileSeekable) != 0) {
        file->Release();
        return nullptr;
    }
    return file;
}

Decoded Decode(ImageDecoder decoder, IFile* file, bool dimensions_only, int32_t hint_w,
               int32_t hint_h) {
    Decoded d;
    SImageDecodeJob job;
    job.file = file;
    job.width = &d.width;
    job.height = &d.height;
    job.dimensions_only = dimensions_only ? 1 : 0;
    job.size_hint[0] = hint_w;
    job.size_hint[1] = hint_h;
    uint8_t* pixels = nullptr;
    uint32_t count = 0;
    d.result = decoder(&pixels, &count, &job);
    d.bpp = job.bytes_per_pixel;
    if (d.result != 0) {
        EXPECT_EQ(pixels, nullptr);
        EXPECT_EQ(count, 0u);
    }
    if (pixels != nullptr) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pixels) % 16, 0u);
        if (d.result == 0) {
            EXPECT_EQ(uint64_t{count}, uint64_t(d.width) * uint64_t(d.height) * d.bpp);
        }
        d.pixels.assign(pixels, pixels + count);
        oxa::memory::aligned_free(pixels);
    }
    return d;
}

Decoded DecodeBytes(ImageDecoder decoder, const Bytes& bytes, bool dimensions_only) {
    IFile* file = OpenMemory(bytes);
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return {};
    Decoded d = Decode(decoder, file, dimensions_only);
    file->Release();
    return d;
}

bool ReadPnmBottomUp(const Bytes& pnm, int32_t* width, int32_t* height, uint32_t* channels,
                     Bytes* pixels) {
    std::string head(pnm.begin(), pnm.begin() + std::min<size_t>(pnm.size(), 64));
    std::istringstream in(head);
    std::string magic;
    int maxval = 0;
    in >> magic >> *width >> *height >> maxval;
    if ((magic != "P6" && magic != "P5") || maxval != 255) return false;
    *channels = magic == "P6" ? 3 : 1;
    const size_t start = static_cast<size_t>(in.tellg()) + 1;
    const size_t row = size_t(*width) * *channels;
    if (pnm.size() < start + row * *height) return false;
    pixels->clear();
    for (int32_t y = *height - 1; y >= 0; --y)
        pixels->insert(pixels->end(), pnm.begin() + start + y * row,
                       pnm.begin() + start + (y + 1) * row);
    return true;
}

}  // namespace ovix::gfx::testing
