// The decoders against independent decoders: Pillow for PNG and BMP, djpeg for JPEG, and the
// toolkit's own rules where they differ from those on purpose.

#include "gfx/image/image_decoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>

#include "image_fixtures.h"
#include "oxalib/oxacrypt/crc.h"

namespace ovix::gfx {
namespace {

using namespace ovix::gfx::testing;
namespace kt = kestrov::testing;

const ManifestEntry* find_entry(const std::string& name) {
    for (const auto& e : Manifest())
        if (e.name == name) return &e;
    return nullptr;
}

// ---- choice of decoder ---------------------------------------------------------------------

TEST(GfxImageDecoderChoice, ByExtension) {
    const struct {
        const char* path;
        ImageDecoder expected;
    } cases[] = {
        {"cover.JPG", DecodeJPEG},   {"photo.jpeg", DecodeJPEG}, {"image.jfif", DecodeJPEG},
        {"x.JIF", DecodeJPEG},       {"a/b.jpe", DecodeJPEG},    {"icon.png", DecodePNG},
        {"ICON.PnG", DecodePNG},     {"old.bmp", DecodeBMP},     {"archive.png.bak", DecodeAny},
        {"dir.png/file", DecodeAny}, {"noext", DecodeAny},       {"", DecodeAny},
        {nullptr, DecodeAny},        {"x.pn", DecodeAny},        {"x.", DecodeAny},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseDecoderByExtension(c.path), c.expected) << (c.path ? c.path : "(null)");
}

TEST(GfxImageDecoderChoice, ByContent) {
    const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0};
    const uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const uint8_t bmp[] = {'B', 'M', 0, 0, 0, 0, 0, 0};
    const uint8_t other[] = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    EXPECT_EQ(ChooseDecoderByContent(jpeg, 8), DecodeJPEG);
    EXPECT_EQ(ChooseDecoderByContent(png, 8), DecodePNG);
    EXPECT_EQ(ChooseDecoderByContent(png, 7), nullptr);
    EXPECT_EQ(ChooseDecoderByContent(bmp, 2), DecodeBMP);
    EXPECT_EQ(ChooseDecoderByContent(other, 8), nullptr);
    uint8_t* pixels = reinterpret_cast<uint8_t*>(1);
    uint32_t count = 5;
    SImageDecodeJob job;
    EXPECT_EQ(DecodeAny(&pixels, &count, &job), kImageUnsupported);
    EXPECT_EQ(pixels, nullptr);
}

// ---- PNG and BMP against Pillow ------------------------------------------------------------

class AgainstPillow : public ::testing::TestWithParam<std::string> {};

TEST_P(AgainstPillow, SamePixels) {
    const ManifestEntry* e = find_entry(GetParam());
    ASSERT_NE(e, nullptr) << "fixture missing: " << GetParam();
    const std::string path = ImageFolder() + "/" + e->name;
    const ImageDecoder decoder = ChooseDecoderByExtension(path.c_str());
    IFile* file = OpenPath(path);
    ASSERT_NE(file, nullptr);
    const Decoded d = Decode(decoder, file);
    file->Release();
    ASSERT_EQ(d.result, kImageOk);
    EXPECT_EQ(d.width, e->width);
    EXPECT_EQ(d.height, e->height);
    EXPECT_EQ(d.bpp, e->bpp);
    EXPECT_TRUE(d.pixels == kt::ReadFile(path + ".ref")) << "pixels differ from Pillow's";

    // The size alone, without pixels.
    file = OpenPath(path);
    const Decoded size = Decode(decoder, file, true);
    file->Release();
    EXPECT_EQ(size.result, kImageOk);
    EXPECT_EQ(size.width, e->width);
    EXPECT_EQ(size.height, e->height);
    EXPECT_TRUE(size.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(GfxImagePng, AgainstPillow,
                         ::testing::Values("png_rgb.png", "png_rgba.png", "png_l.png", "png_la.png",
                                           "png_p.png", "png_p_trns.png", "png_l_trns.png",
                                           "png_l16.png", "png_1bit.png", "png_p2.png",
                                           "png_interlaced.png", "png_smooth.png"),
                         [](const auto& info) {
                             return info.param.substr(0, info.param.size() - 4);
                         });

INSTANTIATE_TEST_SUITE_P(GfxImageBmp, AgainstPillow,
                         ::testing::Values("bmp_1.bmp", "bmp_l.bmp", "bmp_p.bmp", "bmp_rgb.bmp",
                                           "bmp_rgba.bmp", "bmp_hand4.bmp", "bmp_rle8.bmp",
                                           "bmp_rle4.bmp"),
                         [](const auto& info) {
                             return info.param.substr(0, info.param.size() - 4);
                         });

TEST(GfxImageDecodePNG, PaletteWithTransparencyHasAlphaAndSixteenBitGreyBecomesRgb) {
    EXPECT_EQ(find_entry("png_p_trns.png")->bpp, 4u);
    const Decoded grey16 = DecodeBytes(DecodePNG, kt::ReadFile(ImageFolder() + "/png_l16.png"));
    EXPECT_EQ(grey16.bpp, 3u);
}

// ---- PNG against pngtopnm ------------------------------------------------------------------

TEST(GfxImageDecodePNG, AgainstPngtopnm) {
    for (const char* name : {"png_rgb.png", "png_smooth.png", "png_interlaced.png", "png_p.png"}) {
        const std::string path = ImageFolder() + "/" + name;
        Bytes pnm;
        ASSERT_TRUE(kt::RunCapture({"pngtopnm", path}, pnm)) << name;
        int32_t w, h;
        uint32_t ch;
        Bytes ref;
        ASSERT_TRUE(ReadPnmBottomUp(pnm, &w, &h, &ch, &ref)) << name;
        const Decoded d = DecodeBytes(DecodePNG, kt::ReadFile(path));
        ASSERT_EQ(d.result, kImageOk) << name;
        if (ch == 1) {  // a grey picture comes as PGM; the decoder widens grey to RGB
            Bytes rgb;
            for (uint8_t v : ref) rgb.insert(rgb.end(), {v, v, v});
            ref.swap(rgb);
        }
        EXPECT_EQ(d.width, w);
        EXPECT_EQ(d.height, h);
        EXPECT_TRUE(d.pixels == ref) << name;
    }
}

// ---- JPEG against djpeg --------------------------------------------------------------------

struct JpegCase {
    const char* name;
    int32_t hint_w, hint_h;
    int scale_denominator;  // what the decoder asks the library for (0: none)
};

// Shown by gtest for the parameter, instead of the case's raw bytes.
void PrintTo(const JpegCase& c, std::ostream* os) {
    *os << c.name << " hint " << c.hint_w << "x" << c.hint_h;
    if (c.scale_denominator != 0)
        *os << " scaled 1/" << c.scale_denominator;
    else
        *os << " unscaled";
}

class AgainstDjpeg : public ::testing::TestWithParam<JpegCase> {};

TEST_P(AgainstDjpeg, ByteExact) {
    const JpegCase& c = GetParam();
    const std::string path = ImageFolder() + "/" + c.name;
    std::vector<std::string> argv = {"djpeg", "-dct", "fast", "-nosmooth", "-rgb", "-pnm"};
    if (c.scale_denominator != 0) {
        argv.push_back("-scale");
        argv.push_back("1/" + std::to_string(c.scale_denominator));
    }
    argv.push_back(path);
    Bytes pnm;
    ASSERT_TRUE(kt::RunCapture(argv, pnm));
    int32_t w, h;
    uint32_t ch;
    Bytes ref;
    ASSERT_TRUE(ReadPnmBottomUp(pnm, &w, &h, &ch, &ref));
    ASSERT_EQ(ch, 3u);

    // From a disk file (read whole, or in pieces above 512 KiB) and from memory.
    for (bool memory : {false, true}) {
        IFile* file = memory ? OpenMemory(kt::ReadFile(path)) : OpenPath(path);
        ASSERT_NE(file, nullptr);
        const Decoded d = Decode(DecodeJPEG, file, false, c.hint_w, c.hint_h);
        file->Release();
        ASSERT_EQ(d.result, kImageOk) << (memory ? "memory" : "file");
        EXPECT_EQ(d.bpp, 3u);
        EXPECT_EQ(d.width, w);
        EXPECT_EQ(d.height, h);
        EXPECT_TRUE(d.pixels == ref)
            << (memory ? "memory" : "file") << ": pixels differ from djpeg's";
    }
    // The size alone is the scaled size too.
    IFile* file = OpenPath(path);
    const Decoded size = Decode(DecodeJPEG, file, true, c.hint_w, c.hint_h);
    file->Release();
    EXPECT_EQ(size.result, kImageOk);
    EXPECT_EQ(size.width, w);
    EXPECT_EQ(size.height, h);
    EXPECT_TRUE(size.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(
    GfxImageJpeg, AgainstDjpeg,
    ::testing::Values(JpegCase{"jpg_rgb.jpg", 0, 0, 0}, JpegCase{"jpg_l.jpg", 0, 0, 0},
                      JpegCase{"jpg_prog.jpg", 0, 0, 0}, JpegCase{"jpg_444.jpg", 0, 0, 0},
                      JpegCase{"jpg_big.jpg", 0, 0, 0},
                      // 1200 x 900 with a hint of 120 x 120: N = max(10, 7); the library does 1/8.
                      JpegCase{"jpg_big.jpg", 120, 120, 10},
                      // Only the height is given and smaller: N = 900 / 400.
                      JpegCase{"jpg_big.jpg", 0, 400, 2},
                      // A hint at least as large as the picture changes nothing.
                      JpegCase{"jpg_rgb.jpg", 61, 1000, 0}, JpegCase{"jpg_prog.jpg", 20, 20, 3}),
    [](const auto& info) {
        const JpegCase& c = info.param;
        std::string n = c.name;
        n = n.substr(0, n.size() - 4);
        if (c.hint_w != 0 || c.hint_h != 0)
            n += "_hint_" + std::to_string(c.hint_w) + "x" + std::to_string(c.hint_h);
        return n;
    });

TEST(GfxImageDecodeJPEG, EmptyFileIsDamaged) {
    kt::TempDir dir;
    kt::WriteFile(dir.File("empty.jpg"), Bytes{});
    IFile* file = OpenPath(dir.File("empty.jpg"));
    EXPECT_EQ(Decode(DecodeJPEG, file).result, kImageDamaged);
    file->Release();
}

// ---- BMP: the reader's own rules -----------------------------------------------------------

Bytes grey_palette2() { return {0, 0, 255, 0, 255, 0, 0, 0}; }  // red, blue: ignored for 1 bit

TEST(GfxImageDecodeBMP, OneBitIgnoresThePalette) {
    // Width 10: 2 bytes of bits and 2 of padding per row.
    const Bytes data = {0b10110000, 0b01000000, 0, 0, 0b00000001, 0b11000000, 0, 0};
    const Decoded d = DecodeBytes(DecodeBMP, MakeBmp(10, 2, 1, 0, grey_palette2(), data));
    ASSERT_EQ(d.result, kImageOk);
    EXPECT_EQ(d.bpp, 1u);
    const Bytes expected = {255, 0, 255, 255, 0, 0, 0, 0,   0,   255,  // first file row: bottom
                            0,   0, 0,   0,   0, 0, 0, 255, 255, 255};
    EXPECT_EQ(d.pixels, expected);
}

TEST(GfxImageDecodeBMP, PaletteEntryBlueGreenRedShowsRed) {
    const Bytes palette = {0, 0, 255, 0, 10, 20, 30, 0};
    const Decoded d = DecodeBytes(DecodeBMP, MakeBmp(3, 1, 8, 0, palette, {0, 1, 7, 0}));
    ASSERT_EQ(d.result, kImageOk);
    EXPECT_EQ(d.bpp, 4u);
    // Index 7 lies past the two entries: black, opaque.
    EXPECT_EQ(d.pixels, (Bytes{255, 0, 0, 255, 30, 20, 10, 255, 0, 0, 0, 255}));
}

TEST(GfxImageDecodeBMP, SixteenBitsWidenFiveBitChannels) {
    // 5-5-5 values: white, red 16 / green 1 / blue 31, black; width 3 pads 6 bytes to 8.
    const uint16_t px[3] = {0x7FFF, (16 << 10) | (1 << 5) | 31, 0};
    Bytes data;
    for (uint16_t v : px) {
        data.push_back(static_cast<uint8_t>(v));
        data.push_back(static_cast<uint8_t>(v >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    const Decoded d = DecodeBytes(DecodeBMP, MakeBmp(3, 1, 16, 0, {}, data));
    ASSERT_EQ(d.result, kImageOk);
    EXPECT_EQ(d.bpp, 3u);
    EXPECT_EQ(d.pixels, (Bytes{255, 255, 255, 132, 8, 255, 0, 0, 0}));
}

TEST(GfxImageDecodeBMP, RowsKeepTheFileOrder) {
    // 24 bits, width 1 (3 bytes + 1 padding): the first file row is the bottom row.
    const Bytes data = {1, 2, 3, 0, 4, 5, 6, 0};
    const Decoded d = DecodeBytes(DecodeBMP, MakeBmp(1, 2, 24, 0, {}, data));
    ASSERT_EQ(d.result, kImageOk);
    EXPECT_EQ(d.pixels, (Bytes{3, 2, 1, 6, 5, 4}));
}

TEST(GfxImageDecodeBMP, RleDeltaMovesRightAndUp) {
    // RLE8 width 4, height 3: a pixel, then move 2 right and 1 up, a pixel, end of bitmap.
    const Bytes palette = {0, 0, 0, 0, 0, 0, 200, 0};
    const Bytes rle = {1, 1, 0, 2, 2, 1, 1, 1, 0, 1};
    const Decoded d = DecodeBytes(DecodeBMP, MakeBmp(4, 3, 8, 1, palette, rle));
    ASSERT_EQ(d.result, kImageOk);
    Bytes expected(4 * 3 * 4, 0);
    for (size_t i = 3; i < expected.size(); i += 4) expected[i] = 255;
    expected[0] = 200;                // row 0, column 0
    expected[(1 * 4 + 3) * 4] = 200;  // row 1, column 3
    EXPECT_EQ(d.pixels, expected);
}

TEST(GfxImageDecodeBMP, RefusedHeaders) {
    const Bytes row24 = {1, 2, 3, 0};
    const struct {
        const char* what;
        Bytes file;
        uint32_t expected;
    } cases[] = {
        {"negative height (top-down)", MakeBmp(1, -1, 24, 0, {}, row24), kImageNoMemory},
        {"zero width", MakeBmp(0, 1, 24, 0, {}, row24), kImageNoMemory},
        {"width above 2^26", MakeBmp((1 << 26) + 1, 1, 1, 0, {}, row24), kImageNoMemory},
        {"output above 8 MiB", MakeBmp(2048, 1025, 32, 0, {}, row24), kImageNoMemory},
        {"bit fields", MakeBmp(1, 1, 24, 3, {}, row24), kImageDamaged},
        {"data size above 8 MiB", MakeBmp(1, 1, 24, 0, {}, row24, 0x800001), kImageNoMemory},
        {"RLE8 on 24-bit rows", MakeBmp(1, 1, 24, 1, {}, row24), kImageDamaged},
        {"short header", Bytes{'B', 'M', 0, 0}, kImageBadHeader},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeBytes(DecodeBMP, c.file).result, c.expected) << c.what;

    Bytes wrong_magic = MakeBmp(1, 1, 24, 0, {}, row24);
    wrong_magic[1] = 'A';
    EXPECT_EQ(DecodeBytes(DecodeBMP, wrong_magic).result, kImageDamaged);
    Bytes offset_inside_header = MakeBmp(1, 1, 24, 0, {}, row24);
    offset_inside_header[10] = 20;
    EXPECT_EQ(DecodeBytes(DecodeBMP, offset_inside_header).result, kImageBadHeader);
    // A file above 8 MiB plus the header is refused before its header is read.
    Bytes big = MakeBmp(1, 1, 24, 0, {}, row24);
    big.resize(8388663);
    EXPECT_EQ(DecodeBytes(DecodeBMP, big).result, kImageNoMemory);
}

TEST(GfxImageDecodeBMP, MissingDataReadsAsZeros) {
    // The header claims 4 bytes of data for 2 x 2 24-bit pixels, and the file ends there.
    const Decoded d = DecodeBytes(DecodeBMP, MakeBmp(2, 2, 24, 0, {}, {9, 8, 7, 6}, 4));
    ASSERT_EQ(d.result, kImageOk);
    EXPECT_EQ(d.pixels, (Bytes{7, 8, 9, 0, 0, 6, 0, 0, 0, 0, 0, 0}));
}

TEST(GfxImageDecodeBMP, UnknownBitCountGivesNoPixels) {
    const Decoded d = DecodeBytes(DecodeBMP, MakeBmp(1, 1, 2, 0, {}, {0, 0, 0, 0}));
    EXPECT_EQ(d.result, kImageOk);
    EXPECT_EQ(d.bpp, 0u);
    EXPECT_TRUE(d.pixels.empty());
}

// ---- the size limit and oversized headers --------------------------------------------------

// A small memory file that reports another size, and optionally that it is remote.
class SizedFile : public CFileMemoryStatic {
public:
    SizedFile(int64_t size, bool remote) : size_(size), remote_(remote) {}
    int64_t GetSize() override { return size_; }
    bool IsRemote() override { return remote_; }

private:
    int64_t size_;
    bool remote_;
};

TEST(GfxImageDecoderLimits, FileSizeLimit) {
    // A file of exactly 64 MiB (32 MiB when remote) passes the limit and fails later on its
    // content; one byte more is refused with 12 by every decoder.
    const uint8_t png_start[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (bool remote : {false, true}) {
        const int64_t limit = remote ? kMaxRemoteImageFileSize : kMaxImageFileSize;
        for (ImageDecoder d : {DecodePNG, DecodeJPEG, DecodeBMP}) {
            for (int64_t size : {limit, limit + 1}) {
                auto* f = new SizedFile(size, remote);
                SFileMemoryArgs args{48, 0,      nullptr, 0, const_cast<uint8_t*>(png_start),
                                     8,  nullptr};
                ASSERT_EQ(f->Open(&args, "rb", kFileSeekable), 0u);
                const uint32_t result = Decode(d, f).result;
                if (size > limit) {
                    EXPECT_EQ(result, kImageBadHeader) << size;
                } else {
                    EXPECT_NE(result, kImageBadHeader) << size;
                }
                f->Release();
            }
        }
    }
}

TEST(GfxImageDecoderLimits, ImageSizeCheck) {
    uint32_t bytes = 1;
    EXPECT_EQ(CheckImageSize(0, 5, 3, &bytes), kImageNoMemory);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(CheckImageSize(5, -5, 3, &bytes), kImageNoMemory);
    EXPECT_EQ(CheckImageSize(kMaxImageDimension + 1, 1, 1, &bytes), kImageNoMemory);
    EXPECT_EQ(CheckImageSize(kMaxImageDimension, 1, 4, &bytes), kImageOk);
    EXPECT_EQ(bytes, uint32_t{1} << 28);
    // 2^16 x 2^16 x 1 wraps a 32-bit product to 0; it must be refused, not allocated.
    EXPECT_EQ(CheckImageSize(65536, 65536, 1, &bytes), kImageNoMemory);
    EXPECT_EQ(CheckImageSize(65535, 65535, 1, &bytes), kImageOk);
}

// A PNG of 8-bit RGBA with the given header size and no image data.
Bytes png_header_only(uint32_t w, uint32_t h) {
    Bytes chunk = {'I', 'H', 'D', 'R'};
    for (uint32_t v : {w, h})
        for (int i = 3; i >= 0; --i) chunk.push_back(static_cast<uint8_t>(v >> (8 * i)));
    for (uint8_t v : {8, 6, 0, 0, 0}) chunk.push_back(v);
    oxacrypt::CRC32 crc(0xFFFFFFFFu);
    crc.update(chunk.data(), static_cast<uint32_t>(chunk.size()));
    uint8_t sum[4];
    crc.finalize(sum);
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
    b.insert(b.end(), chunk.begin(), chunk.end());
    for (int i = 3; i >= 0; --i) b.push_back(sum[i]);
    // An image data chunk of garbage ends the header part.
    const uint8_t idat[] = {0, 0, 0, 4, 'I', 'D', 'A', 'T', 1, 2, 3, 4, 0, 0, 0, 0};
    b.insert(b.end(), idat, idat + sizeof idat);
    return b;
}

TEST(GfxImageDecodePNG, OversizedHeadersAreRefusedBeforeAllocating) {
    // Above 2^26 a side: refused on the header; libpng never sees it.
    EXPECT_EQ(DecodeBytes(DecodePNG, png_header_only((1u << 26) + 1, 1)).result, kImageNoMemory);
    EXPECT_EQ(DecodeBytes(DecodePNG, png_header_only(1, 0x7FFFFFFF)).result, kImageNoMemory);
    // Within the side limit but 40000 x 40000 x 4 bytes does not fit 32 bits.
    EXPECT_EQ(DecodeBytes(DecodePNG, png_header_only(40000, 40000)).result, kImageNoMemory);
    // The size alone of a sane header is still reported.
    const Decoded d = DecodeBytes(DecodePNG, png_header_only(300, 200), true);
    EXPECT_EQ(d.result, kImageOk);
    EXPECT_EQ(d.width, 300);
    EXPECT_EQ(d.height, 200);
    // Without image data the decode fails in libpng.
    EXPECT_EQ(DecodeBytes(DecodePNG, png_header_only(300, 200)).result, kImageDamaged);
}

}  // namespace
}  // namespace ovix::gfx

namespace ovix::gfx {
namespace {

using namespace ovix::gfx::testing;
namespace kt = kestrov::testing;

// ---- damaged input: every decoder survives truncation and flipped bits ---------------------

// What a decoder may answer for a damaged file; a success must come with a full pixel block
// (Decode checks the block's size against the reported size).
void expect_sane(const Decoded& d, const std::string& what) {
    const uint32_t allowed[] = {kImageOk,        kImageDamaged,     kImageNoMemory,
                                kImageShortRead, kImageUnsupported, kImageBadHeader};
    EXPECT_NE(std::find(std::begin(allowed), std::end(allowed), d.result), std::end(allowed))
        << what << ": " << d.result;
}

struct DamageCase {
    const char* name;
    ImageDecoder decoder;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    const char* decoder = c.decoder == DecodePNG    ? "PNG"
                          : c.decoder == DecodeJPEG ? "JPEG"
                          : c.decoder == DecodeBMP  ? "BMP"
                                                    : "other";
    *os << c.name << " through the " << decoder << " decoder";
}

class DamagedInput : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedInput, TruncatedAtEveryLength) {
    const Bytes whole = kt::ReadFile(ImageFolder() + "/" + GetParam().name);
    ASSERT_FALSE(whole.empty());
    const size_t step = whole.size() > 4096 ? whole.size() / 512 : 1;
    for (size_t n = 0; n < whole.size(); n += step) {
        const Bytes cut(whole.begin(), whole.begin() + n);
        const Decoded d = DecodeBytes(GetParam().decoder, cut);
        expect_sane(d, "cut at " + std::to_string(n));
        // The header part of a file cut short cannot give a whole picture from nothing.
        if (n < 8) {
            EXPECT_NE(d.result, kImageOk) << n;
        }
    }
}

TEST_P(DamagedInput, FlippedBits) {
    const Bytes whole = kt::ReadFile(ImageFolder() + "/" + GetParam().name);
    ASSERT_FALSE(whole.empty());
    // Every bit of the first 160 bytes (headers, tables), then random bits further in.
    std::mt19937 rng(77);
    std::vector<size_t> bits;
    for (size_t i = 0; i < std::min<size_t>(whole.size(), 160) * 8; ++i) bits.push_back(i);
    for (int i = 0; i < 300; ++i) bits.push_back(rng() % (whole.size() * 8));
    for (size_t bit : bits) {
        Bytes damaged = whole;
        damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        expect_sane(DecodeBytes(GetParam().decoder, damaged), "bit " + std::to_string(bit));
    }
}

INSTANTIATE_TEST_SUITE_P(
    GfxImageDecoders, DamagedInput,
    ::testing::Values(DamageCase{"png_rgb.png", DecodePNG}, DamageCase{"png_p_trns.png", DecodePNG},
                      DamageCase{"png_interlaced.png", DecodePNG},
                      DamageCase{"jpg_rgb.jpg", DecodeJPEG}, DamageCase{"jpg_prog.jpg", DecodeJPEG},
                      DamageCase{"bmp_p.bmp", DecodeBMP}, DamageCase{"bmp_rle8.bmp", DecodeBMP},
                      DamageCase{"bmp_rle4.bmp", DecodeBMP}, DamageCase{"bmp_rgb.bmp", DecodeBMP}),
    [](const auto& info) {
        std::string n = info.param.name;
        return n.substr(0, n.find('.'));
    });

// The piecewise file source (files above 512 KiB) meets the end of a cut file.
TEST(GfxImageDamagedInput, LargeJpegCutShortThroughTheFileSource) {
    const Bytes whole = kt::ReadFile(ImageFolder() + "/jpg_big.jpg");
    ASSERT_GT(whole.size(), 0x80000u);
    kt::TempDir dir;
    for (size_t n : {size_t{0x80001}, whole.size() - 1000, whole.size() - 1}) {
        kt::WriteFile(dir.File("cut.jpg"), Bytes(whole.begin(), whole.begin() + n));
        IFile* file = OpenPath(dir.File("cut.jpg"));
        const Decoded d = Decode(DecodeJPEG, file);
        file->Release();
        // The fake end marker lets the library finish the picture.
        EXPECT_EQ(d.result, kImageOk) << n;
        EXPECT_EQ(d.width, 1200);
    }
}

}  // namespace
}  // namespace ovix::gfx
