// The image load steps: the fitting rule, resizing (against Pillow's box filter), padding,
// fades and the average colour, and whole loads through the texture cache.

#include "gfx/image/image_load.h"

#include <gtest/gtest.h>
#include <oxalib/file.h>
#include <oxalib/fs.h>
#include <oxalib/memory.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "gfx/image/texture_cache.h"
#include "image_fixtures.h"

namespace ovix::gfx {
namespace {

using namespace ovix::gfx::testing;
namespace kt = kestrov::testing;

// ---- fitting -------------------------------------------------------------------------------

TEST(GfxImageFitImageSize, Rules) {
    // One fitting request and its expected answer. min, max and display are in units that the
    // pixel scale multiplies, so a maximum of 200 at scale 2 is a box 400 pixels wide, while
    // decoded, fitted and target are already pixels.
    struct Case {
        const char* what;
        int32_t decoded[2];
        float scale;
        // A pair of zeros means the size is not given. One zero in max is different: {100, 0} is a
        // real maximum with an empty side and gives kImageEmpty unless a minimum lifts the result.
        float min[2], max[2], display[2];
        // Counted in 100000ths: 100000 leaves the size alone, 200000 turns 1000 x 500 into 500 x
        // 250, and 0 asks for no division.
        int64_t divisor;
        uint32_t tiling;
        uint32_t result;
        // fitted stays {0, 0} when nothing asked for a new size. target is the size to resize to,
        // and it differs from fitted where tiling holds a side: tiling 2 fits 1000 x 500 to 400 x
        // 200 but targets 1000 x 200.
        int32_t fitted[2], target[2];
    };
    // Rows worth tracing: the maximum of 200.9 at scale 2 is cut to 200 before scaling, giving 400
    // and not 401. The display size 1 x 3 at scale 1.5 is 1.5 x 4.5 and rounds to 2 x 5, where
    // rounding half to even would give 4. The minimum is applied after the maximum and side by
    // side: 100 x 50 becomes 100 x 80, so the proportions are not kept.
    const Case cases[] = {
        {"no sizes: nothing fitted", {300, 200}, 1, {}, {}, {}, 0, 0, kImageOk, {0, 0}, {300, 200}},
        {"maximum at pixel scale 2",
         {1000, 500},
         2,
         {},
         {200, 200},
         {},
         0,
         0,
         kImageOk,
         {400, 200},
         {400, 200}},
        {"integral part of the sizes",
         {1000, 500},
         2,
         {},
         {200.9f, 200.9f},
         {},
         0,
         0,
         kImageOk,
         {400, 200},
         {400, 200}},
        {"maximum wins over the divisor",
         {1000, 500},
         1,
         {},
         {100, 100},
         {},
         200000,
         0,
         kImageOk,
         {100, 50},
         {100, 50}},
        {"divisor 100000 changes nothing",
         {1000, 500},
         1,
         {},
         {},
         {},
         100000,
         0,
         kImageOk,
         {0, 0},
         {1000, 500}},
        {"divisor 200000 halves",
         {1000, 500},
         1,
         {},
         {},
         {},
         200000,
         0,
         kImageOk,
         {500, 250},
         {500, 250}},
        {"display size is the base",
         {10, 10},
         1,
         {},
         {},
         {64, 32},
         0,
         0,
         kImageOk,
         {64, 32},
         {64, 32}},
        {"display size within a maximum",
         {10, 10},
         1,
         {},
         {32, 32},
         {64, 32},
         0,
         0,
         kImageOk,
         {32, 16},
         {32, 16}},
        {"minimum raises",
         {1000, 500},
         1,
         {0, 80},
         {100, 100},
         {},
         0,
         0,
         kImageOk,
         {100, 80},
         {100, 80}},
        {"maximum with a zero side fits to nothing",
         {1000, 500},
         1,
         {},
         {100, 0},
         {},
         0,
         0,
         kImageEmpty,
         {0, 0},
         {0, 0}},
        {"unless a minimum is given",
         {1000, 500},
         1,
         {10, 10},
         {100, 0},
         {},
         0,
         0,
         kImageOk,
         {10, 10},
         {10, 10}},
        {"tiling 1 never resizes",
         {1000, 500},
         2,
         {},
         {200, 200},
         {},
         0,
         1,
         kImageOk,
         {400, 200},
         {1000, 500}},
        {"tiling 2 keeps the width",
         {1000, 500},
         2,
         {},
         {200, 200},
         {},
         0,
         2,
         kImageOk,
         {400, 200},
         {1000, 200}},
        {"tiling 3 keeps the height",
         {1000, 500},
         2,
         {},
         {200, 200},
         {},
         0,
         3,
         kImageOk,
         {400, 200},
         {400, 500}},
        {"rounding half away from zero",
         {3, 3},
         1.5f,
         {},
         {},
         {1, 3},
         0,
         0,
         kImageOk,
         {2, 5},
         {2, 5}},
        {"a fitted size beyond the limit",
         {10, 10},
         1,
         {1e9f, 1e9f},
         {},
         {},
         0,
         0,
         kImageNoMemory,
         {0, 0},
         {0, 0}},
    };
    for (const Case& c : cases) {
        // A fresh request for each row keeps one row's sizes from leaking into the next.
        SImageLoadRequest r;
        std::copy(c.min, c.min + 2, r.min_size);
        std::copy(c.max, c.max + 2, r.max_size);
        std::copy(c.display, c.display + 2, r.display_size);
        r.scale_divisor = c.divisor;
        r.tiling_mode = c.tiling;
        SFitResult fit;
        EXPECT_EQ(FitImageSize(c.decoded, r, c.scale, &fit), c.result) << c.what;
        // For a refused fit only the result code is compared, so the zeros in the failing rows of
        // the table are placeholders and say nothing about what fit holds.
        if (c.result != kImageOk) continue;
        EXPECT_EQ(fit.fitted[0], c.fitted[0]) << c.what;
        EXPECT_EQ(fit.fitted[1], c.fitted[1]) << c.what;
        EXPECT_EQ(fit.target[0], c.target[0]) << c.what;
        EXPECT_EQ(fit.target[1], c.target[1]) << c.what;
    }
}

// ---- resizing ------------------------------------------------------------------------------

struct Block {
    // Owns a buffer returned by the resize functions, which has to go back through aligned_free
    // and not delete or free. Keep one Block per buffer: a copy would release the same pointer a
    // second time.
    uint8_t* p;
    ~Block() { oxa::memory::aligned_free(p); }
};

// The C++ standard fixes the output of mt19937 for a given seed, so a failure seen with one seed
// repeats on other platforms.
Bytes noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b) v = static_cast<uint8_t>(rng());
    return b;
}

TEST(GfxImageResizeNearest, PicksWholePixels) {
    // 4 x 2 single-byte pixels to 2 x 1: rows 0, columns 0 and 2.
    const Bytes src = {1, 2, 3, 4, 5, 6, 7, 8};
    // The arguments are source width, source height, bytes per pixel, then target width and
    // height. Swapping the two pairs still compiles.
    Block out{ResizeNearest(src.data(), 4, 2, 1, 2, 1)};
    EXPECT_EQ(Bytes(out.p, out.p + 2), (Bytes{1, 3}));
    // 2 x 1 RGB to 4 x 1: each pixel twice.
    const Bytes rgb = {1, 2, 3, 4, 5, 6};
    Block up{ResizeNearest(rgb.data(), 2, 1, 3, 4, 1)};
    EXPECT_EQ(Bytes(up.p, up.p + 12), (Bytes{1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6}));
}

TEST(GfxImageResizeSmooth, HalvingAveragesTwoByTwoWithCarriedRounding) {
    // Every 2 x 2 block sums to 6 per channel: 1.5 each, so the outputs alternate 1 and 2 as
    // the carried low bits come round.
    const Bytes src = {1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2,   // row 0
                       2, 2, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1};  // row 1
    // 6 / 4 gives 1 with 2 left over. Carried into the next block that makes 8 / 4 = 2, hence 1
    // for the first pixel and 2 for the second.
    Block out{ResizeSmooth(src.data(), 4, 2, 4, 2, 1)};
    EXPECT_EQ(Bytes(out.p, out.p + 8), (Bytes{1, 1, 1, 1, 2, 2, 2, 2}));
}

// A flat picture shows weights that do not add up to a whole: any shortfall would darken it. The
// sizes cover enlarging, shrinking, one axis of each, and exact halving.
TEST(GfxImageResizeSmooth, ConstantStaysConstantAndCornersKeepTheirValue) {
    for (auto size :
         {std::array<int, 4>{7, 5, 20, 13}, {20, 13, 7, 5}, {9, 9, 3, 20}, {64, 64, 32, 32}}) {
        Bytes src(size_t(size[0]) * size[1] * 3, 0);
        // Three different values, so that a mix-up of channels shows as well as a wrong weight.
        for (size_t i = 0; i < src.size(); i += 3) src[i] = 10, src[i + 1] = 200, src[i + 2] = 77;
        Block out{ResizeSmooth(src.data(), size[0], size[1], 3, size[2], size[3])};
        for (size_t i = 0; i < size_t(size[2]) * size[3] * 3; i += 3)
            ASSERT_EQ(Bytes(out.p + i, out.p + i + 3), (Bytes{10, 200, 77}))
                << size[0] << "x" << size[1];
    }
    // Enlarging in both directions starts at the first source pixel.
    const Bytes src = noise(4 * 4 * 4, 3);
    // Noise is used here because neighbouring pixels differ: a start position shifted into the
    // second pixel would change the first output pixel, which a flat or smooth picture could hide.
    Block up{ResizeSmooth(src.data(), 4, 4, 4, 13, 11)};
    EXPECT_EQ(Bytes(up.p, up.p + 4), Bytes(src.begin(), src.begin() + 4));
}

// Values stay between 28 and 228, so the cast to a byte cannot wrap. The picture changes slowly,
// which keeps a tiny position error down to a tiny value error and makes tolerances of 1 or 2
// meaningful. The horizontal period differs per channel, so the channels are not copies of each
// other.
Bytes smooth_picture(int w, int h) {
    Bytes src(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                src[(size_t(y) * w + x) * 3 + k] =
                    static_cast<uint8_t>(128 + 100 * std::sin(x / (5.0 + k)) * std::cos(y / 4.0));
    return src;
}

// The length comes from b alone: a must hold at least that many bytes, and an empty b gives 0,
// which looks like a perfect match. Callers therefore make sure of the reference's size first.
int worst_difference(const uint8_t* a, const Bytes& b) {
    int worst = 0;
    for (size_t i = 0; i < b.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

TEST(GfxImageResizeSmooth, WholeRatiosAgreeWithPillowsBoxFilter) {
    // With whole ratios every source pixel is covered wholly: exactly Pillow's box filter.
    const struct {
        // Each source side is a whole multiple of its target: 40 x 30 to 10 x 10 averages blocks
        // of 4 x 3 pixels, and no pixel is shared between two blocks.
        int sw, sh, dw, dh;
    } cases[] = {{40, 30, 10, 10}, {33, 18, 11, 6}, {90, 10, 30, 5}, {6, 60, 2, 20}};
    kt::TempDir dir;
    for (const auto& c : cases) {
        const Bytes src = smooth_picture(c.sw, c.sh);
        kt::WriteFile(dir.File("in.raw"), src);
        // The raw file has no header, so the sizes are written into the script's text. The two
        // file names come in as arguments, argv[1] being the input and argv[2] the output.
        const std::string script =
            "import sys\nfrom PIL import Image\n"
            "im = Image.frombytes('RGB', (" +
            std::to_string(c.sw) + "," + std::to_string(c.sh) +
            "), open(sys.argv[1], 'rb').read())\n"
            "open(sys.argv[2], 'wb').write(im.resize((" +
            std::to_string(c.dw) + "," + std::to_string(c.dh) + "), Image.BOX).tobytes())\n";
        kt::WriteFile(dir.File("box.py"), script);
        ASSERT_TRUE(kt::RunPython({dir.File("box.py"), dir.File("in.raw"), dir.File("out.raw")}));
        const Bytes ref = kt::ReadFile(dir.File("out.raw"));
        // Needed before the comparison, which runs over the reference's length: a short or empty
        // output file would otherwise pass.
        ASSERT_EQ(ref.size(), size_t(c.dw) * c.dh * 3);
        Block out{ResizeSmooth(src.data(), c.sw, c.sh, 3, c.dw, c.dh)};
        // One step of difference is allowed for rounding: the two sides may round an average such
        // as 1.5 differently.
        EXPECT_LE(worst_difference(out.p, ref), 1)
            << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
    }
}

// Computes the reference here instead of asking Pillow, since the ratios are not whole and source
// pixels are split between neighbouring outputs.
TEST(GfxImageResizeSmooth, FractionalRatiosStayCloseToTheExactAreaAverage) {
    // Against the exact area average in double precision: 8.8 positions and 8-bit weights lose
    // less than a 256th of a pixel at each edge.
    const struct {
        int sw, sh, dw, dh;
    } cases[] = {{33, 17, 11, 5}, {100, 10, 30, 10}, {16, 16, 5, 7}, {300, 200, 97, 61}};
    for (const auto& c : cases) {
        const Bytes src = smooth_picture(c.sw, c.sh);
        Bytes ref(size_t(c.dw) * c.dh * 3);
        // Source pixels per output pixel on each axis, for example 17 / 5 = 3.4 rows.
        const double fx = double(c.sw) / c.dw, fy = double(c.sh) / c.dh;
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x) {
                // The source span that this output pixel covers, widened to at least one whole
                // pixel. The ratios in the table are all 1 or more, so the widening only matters
                // if an enlarging case is added.
                const double x0 = x * fx, x1 = std::max(x0 + 1.0, (x + 1) * fx);
                const double y0 = y * fy, y1 = std::max(y0 + 1.0, (y + 1) * fy);
                double sum[3] = {0, 0, 0}, total = 0;
                // Visits each source row the span touches, partly covered ones included. The extra
                // bound on py stops a span whose end lands a hair past the picture through
                // floating-point error from reading beyond the last row.
                for (int py = int(y0); py < int(std::ceil(y1)) && py < c.sh; ++py)
                    for (int px = int(x0); px < int(std::ceil(x1)) && px < c.sw; ++px) {
                        // The weight is the covered width times the covered height. With 3.4 rows
                        // per output, row 1 spans 3.4 to 6.8: source row 3 counts 0.6, rows 4 and
                        // 5 count 1 each and row 6 counts 0.8, together 3.4.
                        const double w = (std::min<double>(px + 1, x1) - std::max<double>(px, x0)) *
                                         (std::min<double>(py + 1, y1) - std::max<double>(py, y0));
                        total += w;
                        for (int k = 0; k < 3; ++k)
                            sum[k] += w * src[(size_t(py) * c.sw + px) * 3 + k];
                    }
                // Dividing by the weights actually gathered, and not by fx * fy, keeps the average
                // right where the span was cut at the picture's edge.
                for (int k = 0; k < 3; ++k)
                    ref[(size_t(y) * c.dw + x) * 3 + k] = uint8_t(std::lround(sum[k] / total));
            }
        Block out{ResizeSmooth(src.data(), c.sw, c.sh, 3, c.dw, c.dh)};
        // One step looser than for whole ratios, as the fixed-point positions and weights add
        // their own small error to the rounding.
        EXPECT_LE(worst_difference(out.p, ref), 2)
            << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
    }
}

// ---- padding, fades, average colour --------------------------------------------------------

struct Image {
    // A picture filled with one byte value that stands in for a decoded image. The steps under
    // test may swap img.pixels for a new buffer, and the destructor frees whichever buffer is
    // there at the end.
    STextureImage img;
    Image(int32_t w, int32_t h, uint32_t bpp, uint8_t fill) {
        img.image_width = img.stored_width = w;
        img.image_height = img.stored_height = h;
        img.gl_format = GLFormatForBytesPerPixel(bpp);
        img.byte_size = uint32_t(w * h * bpp);
        // Allocated the same way as the buffers the code under test frees, since padding,
        // stretching and fading may release this one and put their own in its place.
        img.pixels = static_cast<uint8_t*>(oxa::memory::aligned_allocate(img.byte_size, 16));
        std::memset(img.pixels, fill, img.byte_size);
        // The picture fills its texture, as there is no padding yet.
        img.extent_u = img.extent_v = 1;
    }
    ~Image() { FreeTextureImagePixels(&img); }
    // Holds for 4-byte pixels only. Rows are stepped by the stored width, not the picture's, so it
    // also reads correctly once a picture has been padded.
    uint8_t alpha(int32_t x, int32_t y) const {
        return img.pixels[(size_t(y) * img.stored_width + x) * 4 + 3];
    }
};

TEST(GfxImagePadToPowerOfTwo, PictureInTheCornerZerosElsewhere) {
    Image i(300, 200, 3, 9);
    ASSERT_EQ(PadToPowerOfTwo(&i.img), kImageOk);
    // Each side goes to the next power of two by itself: 300 to 512 and 200 to 256, with no
    // attempt to make the texture square.
    EXPECT_EQ(i.img.stored_width, 512);
    EXPECT_EQ(i.img.stored_height, 256);
    EXPECT_EQ(i.img.byte_size, 512u * 256u * 3u);
    EXPECT_FLOAT_EQ(i.img.extent_u, 300.0f / 512.0f);
    EXPECT_FLOAT_EQ(i.img.extent_v, 200.0f / 256.0f);
    // Row 199, column 299 is the picture's last pixel. The next two checks look one column to its
    // right and one row past it, where the padding has to start.
    EXPECT_EQ(i.img.pixels[(199 * 512 + 299) * 3], 9);
    EXPECT_EQ(i.img.pixels[(199 * 512 + 300) * 3], 0);
    EXPECT_EQ(i.img.pixels[(200 * 512) * 3], 0);

    // The flag takes padding away only when the second argument is true. The third argument takes
    // it away without the flag, but only while the second is false: with both true, padding is
    // wanted again.
    EXPECT_TRUE(PaddingWanted(0, false, false));
    EXPECT_TRUE(PaddingWanted(0, true, false));
    EXPECT_FALSE(PaddingWanted(kTextureFlagNoPadding, true, false));
    EXPECT_TRUE(PaddingWanted(kTextureFlagNoPadding, false, false));
    EXPECT_FALSE(PaddingWanted(0, false, true));
    EXPECT_TRUE(PaddingWanted(0, true, true));
}

// A side the drawing repeats is stretched to the power of two, so that its
// repeats join without the padding's clear strip between them; a side that
// is not repeated keeps its pixels and pads.
TEST(GfxImageStretchRepeatedSides, RepeatedSidesReachThePowerOfTwoOthersPad) {
    const struct {
        // 0 repeats neither side, 1 both, 2 the width and 3 the height, the same numbering as in
        // the fitting cases.
        uint32_t tiling;
        int32_t width, height;  // after stretching, before padding
    } cases[] = {{0, 300, 200}, {1, 512, 256}, {2, 512, 200}, {3, 300, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tiling);
        // A new picture for each case, as stretching and padding change it in place.
        Image i(300, 200, 3, 9);
        ASSERT_EQ(StretchRepeatedSides(&i.img, c.tiling, false), kImageOk);
        EXPECT_EQ(i.img.image_width, c.width);
        EXPECT_EQ(i.img.image_height, c.height);
        // Padding comes after stretching, finds a repeated side already at 512 or 256 and adds
        // nothing to it. In the other order the zero strip would be stretched along with the
        // picture.
        ASSERT_EQ(PadToPowerOfTwo(&i.img), kImageOk);
        EXPECT_EQ(i.img.stored_width, 512);
        EXPECT_EQ(i.img.stored_height, 256);
        // The picture's last column and row: at the texture's far edge on a
        // repeated side, followed by padding on the other.
        EXPECT_EQ(i.img.pixels[((c.height - 1) * 512 + c.width - 1) * 3], 9);
        // A repeated side reaches 512 / 512 = 1, so texture coordinates may run past it and wrap.
        // An unrepeated width stays at 300 / 512, about 0.586.
        EXPECT_FLOAT_EQ(i.img.extent_u, static_cast<float>(c.width) / 512.0f);
        EXPECT_FLOAT_EQ(i.img.extent_v, static_cast<float>(c.height) / 256.0f);
    }
}

TEST(GfxImageApplyFades, BottomRowsRiseTopRowsFall) {
    Image i(8, 100, 3, 50);
    // Fade lengths are in ten-thousandths of the height: 5000 of 100 rows is 50 rows. The last
    // argument fades the rows at the start of the buffer, the one before it those at the end.
    ASSERT_EQ(ApplyFades(&i.img, 0, 5000), kImageOk);
    ASSERT_EQ(i.img.gl_format, kGLFormatRGBA);  // widened
    // Widening must carry the colour bytes over unchanged; the fade goes into alpha alone.
    EXPECT_EQ(i.img.pixels[0], 50);
    for (int32_t y = 0; y < 100; ++y) {
        // Alpha climbs from 0.3 to 1 over the faded rows: 76.5 at row 0, about 166 at row 25, and
        // 255 from row 50 on.
        const float expected = y < 50 ? (0.3f + 0.7f * y / 50.0f) * 255.0f : 255.0f;
        for (int32_t x = 0; x < 8; ++x) EXPECT_NEAR(i.alpha(x, y), expected, 4.0) << x << "," << y;
    }
    Image t(4, 100, 4, 255);
    ASSERT_EQ(ApplyFades(&t.img, 1000, 0), kImageOk);  // the last 10 rows
    EXPECT_EQ(t.alpha(0, 89), 255);
    EXPECT_NEAR(t.alpha(0, 90), 255, 3);
    // Row 99 is step 9 of 10: 1 - 0.63 = 0.37, about 94. The ramp stops short of its 0.3 end
    // because row 90 is step 0.
    EXPECT_NEAR(t.alpha(0, 99), (1.0f - 0.7f * 9 / 10) * 255, 3);
    // Fewer than one row: nothing; luminance: nothing.
    Image small(4, 10, 4, 255);
    // 999 ten-thousandths of 10 rows is 0.999 of a row, which is cut to none.
    ASSERT_EQ(ApplyFades(&small.img, 999, 999), kImageOk);
    // Starts at 3 and steps by 4 to look at the alpha bytes only.
    for (uint32_t k = 3; k < small.img.byte_size; k += 4) EXPECT_EQ(small.img.pixels[k], 255);
    Image grey(4, 100, 1, 7);
    // Luminance has no alpha to fade and is not widened to get one, yet the call still reports
    // success.
    ASSERT_EQ(ApplyFades(&grey.img, 5000, 5000), kImageOk);
    EXPECT_EQ(grey.img.gl_format, kGLFormatLuminance);
}

TEST(GfxImageComputeAverageColour, PaddingCountsAndAlphaIsZero) {
    Image i(3, 3, 3, 200);
    ComputeAverageColour(&i.img);
    EXPECT_FLOAT_EQ(i.img.average_colour[0], 200.0f / 255.0f);
    EXPECT_FLOAT_EQ(i.img.average_colour[3], 0.0f);
    ASSERT_EQ(PadToPowerOfTwo(&i.img), kImageOk);  // 4 x 4: 9 of 16 pixels
    ComputeAverageColour(&i.img);
    // The sum is 1800 over 16 pixels, 112.5, and the integer division expects it cut to 112 before
    // the step to the 0 to 1 range. The zeros of the padding have pulled it down from 200.
    EXPECT_FLOAT_EQ(i.img.average_colour[0], float(200 * 9 / 16) / 255.0f);
    Image grey(2, 2, 1, 9);
    // For luminance the pixels are not averaged at all: the answer is black with alpha 1, whatever
    // the fill.
    ComputeAverageColour(&grey.img);
    EXPECT_EQ(std::vector<float>(grey.img.average_colour, grey.img.average_colour + 4),
              (std::vector<float>{0, 0, 0, 1}));
}

// ---- whole loads ---------------------------------------------------------------------------

class GfxImageLoadTextureImageTest : public ::testing::Test {
protected:
    kt::TempDir dir{"texload"};
    // env keeps a pointer to this flag, so a test can switch the cache off and on between two
    // loads.
    std::atomic<uint32_t> disabled{0};
    SImageLoadEnvironment env;
    std::string cache;

    void SetUp() override {
        cache = dir.File("cache");
        ASSERT_EQ(::mkdir(cache.c_str(), 0700), 0);
        // Points into the string's own buffer: cache must not be changed after this, or env would
        // hold a dangling pointer.
        env.cache_folder = cache.c_str();
        env.cache_disabled = &disabled;
    }

    // Works on a copy so that a test may delete the file or give it a misleading extension without
    // touching the fixture folder that other test processes share.
    std::string copy_fixture(const std::string& name, const std::string& as) {
        const std::string path = dir.File(as);
        kt::WriteFile(path, kt::ReadFile(ImageFolder() + "/" + name));
        return path;
    }

    // The key ends up in the cache file's name, hence the "_99" the tests look for. A key of 0
    // loads without the cache.
    uint32_t load(STextureImage* img, const std::string& path, const SImageLoadRequest& r,
                  uint64_t key = 99, ImageDecoder decoder = DecodeAny) {
        return LoadTextureImage(img, path.c_str(), decoder, r, env, key);
    }
};

// Frees the pixels of one load when the test ends, also on an early exit from an ASSERT. Some
// loads leave no pixels, so freeing has to cope with a null pointer. Use a new Loaded for each
// load, or the earlier buffer is lost.
struct Loaded {
    STextureImage img;
    ~Loaded() { FreeTextureImagePixels(&img); }
};

TEST_F(GfxImageLoadTextureImageTest, SecondLoadComesFromTheCache) {
    const std::string path = copy_fixture("png_smooth.png", "art.png");  // 40 x 30
    SImageLoadRequest r;
    r.name = path.c_str();
    // With a full path as the name, only its last part goes into the cache file's name: art.png_99
    // directly in the cache folder.
    r.full_path = true;
    r.flags = kTextureFlagCompressCache;
    // 40 x 30 within 20 x 20 becomes 20 x 15, which pads to 32 x 16.
    r.max_size[0] = r.max_size[1] = 20;
    r.average_colour = true;
    Loaded first;
    ASSERT_EQ(load(&first.img, path, r), kImageOk);
    EXPECT_EQ(first.img.image_width, 20);
    EXPECT_EQ(first.img.image_height, 15);
    EXPECT_EQ(first.img.stored_width, 32);
    EXPECT_EQ(first.img.stored_height, 16);
    EXPECT_EQ(first.img.fitted_width, 20);
    EXPECT_EQ(first.img.gl_format, kGLFormatRGB);
    EXPECT_EQ(first.img.flags, kTextureFlagCompressCache);
    const std::string cache_file = cache + "/art.png_99";
    ASSERT_TRUE(oxa::fs::file_exists(cache_file.c_str()));

    // The source is gone: the second load can only come from the cache.
    ASSERT_EQ(oxa::fs::remove_file(path.c_str()), 0);
    // Everything checked from here on has to have survived the trip through the cache file: sizes,
    // extents, pixels and average colour.
    Loaded second;
    ASSERT_EQ(load(&second.img, path, r), kImageOk);
    EXPECT_EQ(second.img.stored_width, 32);
    EXPECT_EQ(second.img.image_height, 15);
    EXPECT_EQ(second.img.fitted_width, 20);
    EXPECT_FLOAT_EQ(second.img.extent_u, 20.0f / 32.0f);
    // An ASSERT, because the memcmp below reads first's byte count from both buffers.
    ASSERT_EQ(second.img.byte_size, first.img.byte_size);
    EXPECT_EQ(std::memcmp(second.img.pixels, first.img.pixels, first.img.byte_size), 0);
    EXPECT_EQ(std::vector<float>(second.img.average_colour, second.img.average_colour + 4),
              std::vector<float>(first.img.average_colour, first.img.average_colour + 4));

    // Dimensions only from the cache: the stored size.
    r.dimensions_only = true;
    Loaded size;
    ASSERT_EQ(load(&size.img, path, r), kImageOk);
    EXPECT_EQ(size.img.pixels, nullptr);
    // 32 and not the picture's 20: a size-only answer from the cache differs here from image_width
    // after a full load.
    EXPECT_EQ(size.img.image_width, 32);
}

TEST_F(GfxImageLoadTextureImageTest, TruncatedCacheBodyIsRebuilt) {
    const std::string path = copy_fixture("png_rgba.png", "icon.png");  // 31 x 17 RGBA
    SImageLoadRequest r;
    r.name = "icon.png";
    Loaded first;
    ASSERT_EQ(load(&first.img, path, r), kImageOk);
    const std::string cache_file = cache + "/icon.png_99";
    Bytes file = kt::ReadFile(cache_file);
    // 31 x 17 pads to 32 x 32, so the file is a 32-byte header and 4096 bytes of pixels, 4128 in
    // all.
    ASSERT_EQ(file.size(), 32u + 32u * 32u * 4u);  // raw: compression not asked for
    // One missing byte leaves the header intact, so the damage can only be noticed from the body's
    // length.
    file.resize(file.size() - 1);
    kt::WriteFile(cache_file, file);
    Loaded second;
    ASSERT_EQ(load(&second.img, path, r), kImageOk);
    EXPECT_EQ(std::memcmp(second.img.pixels, first.img.pixels, first.img.byte_size), 0);
    EXPECT_EQ(kt::ReadFile(cache_file).size(), 32u + 32u * 32u * 4u);  // written again whole
}

TEST_F(GfxImageLoadTextureImageTest, NamesThatLeaveTheFolderLoadUncached) {
    const std::string path = copy_fixture("png_rgb.png", "x.png");
    // A file beside the cache folder that a bad cache read would delete.
    const std::string victim = dir.File("x.png_99");
    // With key 99, the name "../x.png" would lead out of the cache folder to exactly this file.
    kt::WriteFile(victim, std::string("not a cache file"));
    SImageLoadRequest r;
    r.name = "../x.png";
    Loaded img;
    ASSERT_EQ(load(&img.img, path, r), kImageOk);
    // The text is 16 bytes long, so this notices the file being deleted, emptied or overwritten
    // with a cache entry.
    EXPECT_EQ(kt::ReadFile(victim).size(), 16u);
    // A relative name with a folder that does not exist in the cache: simply not cached.
    r.name = "icons/x.png";
    // The load succeeds although nothing can be stored: a cache that cannot be written is not an
    // error for the caller.
    Loaded again;
    ASSERT_EQ(load(&again.img, path, r), kImageOk);
    EXPECT_FALSE(oxa::fs::dir_exists((cache + "/icons").c_str()));
}

TEST_F(GfxImageLoadTextureImageTest, NoCacheWithoutKeyWhenDisabledOrForAnOpenFile) {
    const std::string path = copy_fixture("png_rgb.png", "y.png");
    SImageLoadRequest r;
    r.name = "y.png";
    Loaded a;
    ASSERT_EQ(load(&a.img, path, r, 0), kImageOk);
    disabled = 1;
    Loaded b;
    ASSERT_EQ(load(&b.img, path, r), kImageOk);
    // Switched back on, so that the open file is the only reason left for the third load to skip
    // the cache.
    disabled = 0;
    IFile* file = OpenPath(path);
    file->AddRef();  // one for the load to release, one to watch the count
    r.file = file;
    Loaded c;
    ASSERT_EQ(load(&c.img, path, r), kImageOk);
    // The count goes from 1 to 2 with AddRef and back to 1 when the load releases its reference,
    // so this last Release must reach 0.
    EXPECT_EQ(file->Release(), 0u);  // the load released its reference
    // One check at the end covers all three loads, as any of them would have written this same
    // file.
    EXPECT_FALSE(oxa::fs::file_exists((cache + "/y.png_99").c_str()));
}

TEST_F(GfxImageLoadTextureImageTest, DecoderChoiceAndFailures) {
    // A PNG named .jpg fails in the JPEG decoder and is then decoded by content.
    const std::string wrong = copy_fixture("png_rgb.png", "photo.jpg");
    SImageLoadRequest r;
    Loaded a;
    ASSERT_EQ(load(&a.img, wrong, r, 0), kImageOk);
    EXPECT_EQ(a.img.image_width, 37);
    // The extension is .bak, which names no image format, so the picture has to be recognised by
    // its content in spite of the .png in the middle.
    const std::string bak = copy_fixture("jpg_rgb.jpg", "archive.png.bak");
    Loaded b;
    ASSERT_EQ(load(&b.img, bak, r, 0), kImageOk);
    EXPECT_EQ(b.img.image_width, 61);
    EXPECT_EQ(b.img.stored_width, 64);

    Loaded c;
    EXPECT_EQ(load(&c.img, dir.File("missing.png"), r, 0), kImageCannotOpen);
    kt::WriteFile(dir.File("junk.png"), std::string("GIF89a not anything we read"));
    Loaded d;
    // Trying again by content fails too, and the code reported is still that of the first decoder.
    EXPECT_EQ(load(&d.img, dir.File("junk.png"), r, 0), kImageBadHeader);  // the PNG decoder's code
    EXPECT_EQ(d.img.pixels, nullptr);
    // A BMP of an unknown bit count decodes to no pixels: unsupported.
    kt::WriteFile(dir.File("two.bmp"), MakeBmp(1, 1, 2, 0, {}, {0, 0, 0, 0}));
    Loaded e;
    EXPECT_EQ(load(&e.img, dir.File("two.bmp"), r, 0), kImageUnsupported);
    // A failed load leaves the request's file to the caller.
    IFile* file = OpenPath(dir.File("junk.png"));
    // Unlike the success case above, there is no AddRef here: after a failure the single reference
    // still belongs to the test, and its Release brings the count to 0.
    r.file = file;
    Loaded f;
    EXPECT_NE(load(&f.img, dir.File("junk.png"), r, 0), kImageOk);
    EXPECT_EQ(file->Release(), 0u);
}

TEST_F(GfxImageLoadTextureImageTest, NearestFlagAndNoPaddingWithNpot) {
    const std::string path = copy_fixture("png_rgb.png", "n.png");  // 37 x 23
    SImageLoadRequest r;
    // 74 x 46 is exactly twice the 37 x 23 picture, so nearest neighbour has to double each pixel
    // with no uneven steps.
    r.display_size[0] = 74;
    r.display_size[1] = 46;
    r.flags = kTextureFlagNearest | kTextureFlagNoPadding;
    // The no-padding flag has no effect without this; with it the width stays 74 and does not go
    // to 128.
    env.npot_supported = true;
    Loaded img;
    ASSERT_EQ(load(&img.img, path, r, 0), kImageOk);
    EXPECT_EQ(img.img.stored_width, 74);
    EXPECT_FLOAT_EQ(img.img.extent_u, 1.0f);
    const Decoded d = DecodeBytes(DecodePNG, kt::ReadFile(path));
    // Doubling by nearest neighbour: each source pixel twice in each direction.
    EXPECT_EQ(std::memcmp(img.img.pixels + 3 * 3, d.pixels.data() + 3 * 1, 3), 0);
    // Row 3, column 2 of the doubled picture comes from row 1, column 1 of the source. Different
    // row and column numbers catch a wrong row length or swapped axes.
    EXPECT_EQ(std::memcmp(img.img.pixels + (74 * 3 + 2) * 3, d.pixels.data() + (37 * 1 + 1) * 3, 3),
              0);
}

// ---- a load sized from the header, decoded later ------------------------------------------

// The header's plan must give every size the whole load gives: the texture's quad is made from
// it, and the pixels decoded later are uploaded into that quad.
TEST_F(GfxImageLoadTextureImageTest, TheHeadersPlanGivesTheWholeLoadsSizes) {
    // One request to be sized from the header and then loaded whole. No expected sizes are listed,
    // because each case is judged by whether the two routes agree.
    struct Case {
        const char* fixture;
        uint32_t tiling;
        uint32_t flags;
        float max[2], min[2], display[2];
        int64_t divisor;
        bool npot, any_size;
    };
    // Two rows show the order of the steps: the divisor 320000 means 3.2 and takes 40 x 30 to 12.5
    // x 9.4 before rounding, and in the next row the minimum then grows that to 50 x 50.
    const Case cases[] = {
        {"png_rgb.png", 0, 0, {0, 0}, {0, 0}, {0, 0}, 0, false, false},            // padded only
        {"png_rgba.png", 0, 0, {12, 40}, {0, 0}, {0, 0}, 0, false, false},         // shrunk to fit
        {"png_smooth.png", 0, 0, {0, 0}, {0, 0}, {0, 0}, 320000, false, false},    // the screen's
        {"png_smooth.png", 0, 0, {0, 0}, {50, 50}, {0, 0}, 320000, false, false},  // then grown
        {"png_rgb.png", 0, kTextureFlagNearest, {0, 0}, {0, 0}, {74, 46}, 0, false, false},
        {"png_rgb.png", 0, kTextureFlagNoPadding, {0, 0}, {0, 0}, {74, 46}, 0, true, false},
        {"png_rgb.png", 0, kTextureFlagNoPadding, {0, 0}, {0, 0}, {0, 0}, 0, false, false},
        {"png_rgb.png", 0, 0, {0, 0}, {0, 0}, {0, 0}, 0, false, true},       // any size, no padding
        {"png_rgb.png", 1, 0, {20, 20}, {20, 20}, {0, 0}, 0, false, false},  // repeated both ways
        {"png_rgba.png", 2, 0, {0, 0}, {100, 9}, {0, 0}, 0, false, false},   // repeated across
        {"png_rgba.png", 3, 0, {0, 0}, {9, 100}, {0, 0}, 200000, false, false},  // and down
        {"png_interlaced.png", 0, 0, {16, 16}, {0, 0}, {0, 0}, 0, false, false},
        {"png_p_trns.png", 0, 0, {0, 0}, {0, 0}, {0, 0}, 0, false, false},
        {"png_l.png", 0, 0, {0, 0}, {0, 0}, {0, 0}, 0, false, false},
        {"jpg_rgb.jpg", 0, 0, {20, 20}, {0, 0}, {0, 0}, 0, false, false},  // scaled decode
        {"jpg_big.jpg", 0, 0, {64, 64}, {0, 0}, {0, 0}, 0, false, false},
        {"bmp_rgb.bmp", 0, 0, {0, 0}, {0, 0}, {0, 0}, 0, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " case " + std::to_string(n));
        const std::string ext = std::string(c.fixture).substr(std::string(c.fixture).rfind('.'));
        // A name of its own for each case: several share a fixture and all use key 99, so
        // otherwise one case would find the picture cached by another. The extension is kept
        // because the choice of decoder depends on it.
        const std::string name = "p" + std::to_string(n++) + ext;
        if (!oxa::fs::file_exists((ImageFolder() + "/" + c.fixture).c_str())) {
            // Records the failure but goes on, so one missing fixture does not hide the results of
            // the other cases.
            ADD_FAILURE() << "no fixture";
            continue;
        }
        const std::string path = copy_fixture(c.fixture, name);
        SImageLoadRequest r;
        r.name = name.c_str();
        r.tiling_mode = c.tiling;
        r.flags = c.flags;
        std::copy(c.max, c.max + 2, r.max_size);
        std::copy(c.min, c.min + 2, r.min_size);
        std::copy(c.display, c.display + 2, r.display_size);
        r.scale_divisor = c.divisor;
        env.npot_supported = c.npot;
        env.any_size_allowed = c.any_size;
        Loaded plan;
        // Starts at the opposite of what is expected, so the check fails if the call does not set
        // it.
        bool sized_only = false;
        // Has to run before the whole load, which writes the cache: with a cached picture this
        // call would return pixels and leave sized_only false.
        ASSERT_EQ(SizeTextureImage(&plan.img, &sized_only, path.c_str(), DecodeAny, r, env, 99),
                  kImageOk);
        EXPECT_TRUE(sized_only);
        EXPECT_EQ(plan.img.pixels, nullptr);
        // Nothing is cached yet: the decode that follows writes it.
        EXPECT_FALSE(oxa::fs::file_exists((cache + "/" + name + "_99").c_str()));
        Loaded whole;
        // The same request and environment as the plan, so a difference can only come from sizing
        // by header against sizing by decoded pixels.
        ASSERT_EQ(load(&whole.img, path, r), kImageOk);
        EXPECT_TRUE(SameTextureGeometry(plan.img, whole.img))
            << "planned " << plan.img.image_width << "x" << plan.img.image_height << " in "
            << plan.img.stored_width << "x" << plan.img.stored_height << " fitted "
            << plan.img.fitted_width << "x" << plan.img.fitted_height << ", loaded "
            << whole.img.image_width << "x" << whole.img.image_height << " in "
            << whole.img.stored_width << "x" << whole.img.stored_height << " fitted "
            << whole.img.fitted_width << "x" << whole.img.fitted_height;
        EXPECT_EQ(plan.img.fitted_width, whole.img.fitted_width);
        EXPECT_EQ(plan.img.fitted_height, whole.img.fitted_height);
        EXPECT_EQ(plan.img.flags, whole.img.flags);
        EXPECT_EQ(plan.img.tiling_mode, whole.img.tiling_mode);
        env.npot_supported = env.any_size_allowed = false;
    }
}

TEST_F(GfxImageLoadTextureImageTest, WhatTheHeaderCannotStandForLoadsWhole) {
    const std::string path = copy_fixture("png_smooth.png", "w.png");
    SImageLoadRequest r;
    r.name = "w.png";
    Loaded reference;
    // Key 0 keeps this load out of the cache, which makes it an independent reference for the
    // cached pixels below.
    ASSERT_EQ(load(&reference.img, path, r, 0), kImageOk);
    // A picture in the cache, the average colour, fades, a size-only load, an open file.
    Loaded cached;
    // True beforehand, so that the false expected below has to come from the call.
    bool sized_only = true;
    ASSERT_EQ(load(&cached.img, path, r), kImageOk);  // writes the cache under key 99
    Loaded from_cache;
    ASSERT_EQ(SizeTextureImage(&from_cache.img, &sized_only, path.c_str(), DecodeAny, r, env, 99),
              kImageOk);
    EXPECT_FALSE(sized_only);
    ASSERT_NE(from_cache.img.pixels, nullptr);
    ASSERT_EQ(from_cache.img.byte_size, reference.img.byte_size);
    EXPECT_EQ(std::memcmp(from_cache.img.pixels, reference.img.pixels, reference.img.byte_size), 0);
    for (int which = 0; which < 4; ++which) {
        SCOPED_TRACE(which);
        // A copy for each round, so that each one departs from the plain request in a single way.
        SImageLoadRequest w = r;
        if (which == 0) w.average_colour = true;
        if (which == 1) w.bottom_fade = 2000;
        if (which == 2) w.dimensions_only = true;
        // Only a successful load takes over this reference, which is why the ASSERT on the result
        // matters for the file as well.
        if (which == 3) w.file = OpenPath(path);  // released by the load
        Loaded img;
        sized_only = true;
        // Key 0 rules out the cache entry written above, which would make sized_only false by
        // itself and hide what this round tests.
        ASSERT_EQ(SizeTextureImage(&img.img, &sized_only, path.c_str(), DecodeAny, w, env, 0),
                  kImageOk);
        EXPECT_FALSE(sized_only);
        // Only the size-only round comes back without pixels. sized_only is false there too, since
        // the caller asked for no pixels and no decode is to follow.
        EXPECT_EQ(img.img.pixels == nullptr, which == 2);
    }
    // Failures answer as the whole load does.
    Loaded missing;
    // The codes match those of LoadTextureImage for a missing file and for junk content, so a
    // caller can treat both entry points alike.
    EXPECT_EQ(SizeTextureImage(&missing.img, &sized_only, dir.File("none.png").c_str(), DecodeAny,
                               r, env, 0),
              kImageCannotOpen);
    kt::WriteFile(dir.File("junk.png"), std::string("GIF89a not anything we read"));
    Loaded junk;
    EXPECT_EQ(SizeTextureImage(&junk.img, &sized_only, dir.File("junk.png").c_str(), DecodeAny, r,
                               env, 0),
              kImageBadHeader);
}

}  // namespace
}  // namespace ovix::gfx
