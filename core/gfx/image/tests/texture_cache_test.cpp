// The texture cache file: names, the file written as Python's zlib and struct read it, reading
// back, and bad files dropped.

#include "gfx/image/texture_cache.h"

#include <gtest/gtest.h>
#include <oxalib/file.h>
#include <oxalib/fs.h>
#include <oxalib/memory.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "gfx/image/image_decoders.h"
#include "image_fixtures.h"

namespace ovix::gfx {
namespace {

using namespace ovix::gfx::testing;
namespace kt = kestrov::testing;

// Checks how texture cache files are named, written, read back and rejected. Most tests build a
// picture with make_image, write it through the fixture's store, perhaps damage the bytes on disk,
// and then read it with ReadTextureCache. A Python script reads the same files independently, so
// that an error shared by writer and reader would still show. The rule running through the read
// tests is that a file is either accepted with consistent sizes or deleted, so that the next load
// can write it anew. The last tests cover failing writes and the flag that switches the cache off.
TEST(GfxImageTextureCacheName, Rules) {
    // The name is folder, slash, name, underscore and key, with the key in unsigned decimal up to
    // the largest 64-bit value. An empty expected string means that no cache file is used, as for
    // a key of 0 or an empty or null folder. Backslashes separate path parts just as slashes do.
    const struct {
        const char* folder;
        const char* name;
        bool full_path;
        uint64_t key;
        const char* expected;
    } cases[] = {
        {"/tmp/tc2", "/var/art/cover.jpg", true, 1234, "/tmp/tc2/cover.jpg_1234"},
        {"/tmp/tc2", "C:\\art\\cover.jpg", true, 5, "/tmp/tc2/cover.jpg_5"},
        {"/tmp/tc2", "bare.png", true, 18446744073709551615ull,
         "/tmp/tc2/bare.png_18446744073709551615"},
        {"/tmp/tc1", "icons/play.png", false, 77, "/tmp/tc1/icons/play.png_77"},
        // A full path may go anywhere: only its base name is used.
        {"/tmp/tc2", "/var/../art/x.png", true, 9, "/tmp/tc2/x.png_9"},
        // Relative names that could leave the folder get no cache file.
        {"/tmp/tc1", "../escape.png", false, 77, ""},
        {"/tmp/tc1", "icons/../../escape.png", false, 77, ""},
        {"/tmp/tc1", "icons\\..\\x.png", false, 77, ""},
        {"/tmp/tc1", "..", false, 77, ""},
        // ".." only as part of a name is harmless.
        {"/tmp/tc1", "a..b/..c.png", false, 3, "/tmp/tc1/a..b/..c.png_3"},
        {"/tmp/tc1", "x.png", false, 0, ""},
        {"", "x.png", false, 3, ""},
        {nullptr, "x.png", false, 3, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextureCacheName(c.folder, c.name, c.full_path, c.key), c.expected) << c.name;
}

// A stored image: `w` x `h` pixels, the picture in the first iw x ih, zeros elsewhere.
STextureImage make_image(int32_t w, int32_t h, int32_t iw, int32_t ih, uint32_t bpp, bool noisy) {
    STextureImage img;
    img.stored_width = w;
    img.stored_height = h;
    img.image_width = iw;
    img.image_height = ih;
    img.gl_format = GLFormatForBytesPerPixel(bpp);
    img.byte_size = static_cast<uint32_t>(w * h * bpp);
    // Whoever receives the image has to release these pixels with FreeTextureImagePixels, which is
    // what Owned does.
    img.pixels = static_cast<uint8_t*>(oxa::memory::aligned_allocate(img.byte_size, 16));
    std::memset(img.pixels, 0, img.byte_size);
    // The fixed seed gives the same noise on each run, so whether a picture shrinks under
    // compression does not vary.
    std::mt19937 rng(5);
    // x counts bytes, not pixels, and each row starts at y * w * bpp, so the columns right of the
    // picture stay zero. The smooth pattern repeats each value three times, row 2 beginning 2 2 2
    // 3 3 3, and therefore deflates well.
    for (int32_t y = 0; y < ih; ++y)
        for (int32_t x = 0; x < iw * static_cast<int32_t>(bpp); ++x)
            img.pixels[(y * w) * bpp + x] = static_cast<uint8_t>(noisy ? rng() : (x / 3 + y));
    return img;
}

// Frees the pixels at the end of the scope, also when a failed ASSERT leaves the test early. Keep
// one Owned per image, since a copy would hold the same pointer and free it again. Tests that
// expect a miss end with null pixels, which the release has to accept.
struct Owned {
    STextureImage image;
    ~Owned() { FreeTextureImagePixels(&image); }
};

// Python's own reading of a cache file: header fields, and the body inflated when it is shorter
// than the raw size. Prints "w h iw ih bpp offset compressed", then writes the pixels to `out`.
const char* kPythonReader = R"(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
tag, w, h, iw, ih, bpp, off = struct.unpack_from('<4siiiiIQ', data, 0)
assert tag == b'oGrT', tag
body = data[off:]
raw = w * h * bpp
compressed = len(body) < raw
if compressed:
    body = zlib.decompress(body)
assert len(body) == raw, (len(body), raw)
open(sys.argv[2], 'wb').write(body)
print(w, h, iw, ih, bpp, off, int(compressed))
)";

// fields is the script's printed line with its newline, and body the pixels after any inflating,
// so it compares directly with the source image.
struct CheckedFromOutside {
    std::string fields;
    Bytes body;
};

CheckedFromOutside python_read(const std::string& path) {
    CheckedFromOutside r;
    kt::TempDir dir;
    kt::WriteFile(dir.File("reader.py"), std::string(kPythonReader));
    // The script takes the cache file first and the output file second. Its own asserts on the tag
    // and the body length end it with an error, which shows up here as a failed run.
    EXPECT_TRUE(kt::RunPythonCapture({dir.File("reader.py"), path, dir.File("body")}, r.fields));
    r.body = kt::ReadFile(dir.File("body"));
    return r;
}

// Gives each test a fresh folder and a fresh switch, so a failed write in one test cannot turn
// caching off in another.
class GfxImageTextureCacheFile : public ::testing::Test {
protected:
    kt::TempDir dir{"texcache"};
    // Passed to StoreTextureCache by address: it stays 0 through ordinary stores and becomes 1
    // when a write fails.
    std::atomic<uint32_t> disabled{0};

    // The second argument is the folder that goes away if writing fails, here the whole test
    // folder. Nothing is reported back, so callers learn of success by reading the file.
    std::string store(const STextureImage& img, bool compress,
                      const std::string& name = "img.png_42") {
        const std::string path = dir.File(name);
        StoreTextureCache(path.c_str(), dir.path().c_str(), img, compress, &disabled);
        return path;
    }
};

// The header has no field for compression: a body shorter than width * height * bytes per pixel is
// a zlib stream, any other is raw. This is why noise has to be stored raw when deflating does not
// make it smaller. The last number in fields is that verdict, and the 32 before it is the body
// offset, equal to the header size.
TEST_F(GfxImageTextureCacheFile, WrittenAsPythonReadsIt) {
    const struct {
        int32_t w, h, iw, ih;
        uint32_t bpp;
        bool noisy, compress;
        const char* fields;
    } cases[] = {
        // Smooth content deflates: the body is a zlib stream.
        {64, 32, 50, 20, 4, false, true, "64 32 50 20 4 32 1\n"},
        {16, 16, 16, 16, 3, false, true, "16 16 16 16 3 32 1\n"},
        // Without the switch the body stays raw.
        {64, 32, 50, 20, 4, false, false, "64 32 50 20 4 32 0\n"},
        // Noise does not shrink: raw although compression was asked for.
        {8, 8, 8, 8, 1, true, true, "8 8 8 8 1 32 0\n"},
    };
    for (const auto& c : cases) {
        Owned o{make_image(c.w, c.h, c.iw, c.ih, c.bpp, c.noisy)};
        const std::string path = store(o.image, c.compress);
        const CheckedFromOutside r = python_read(path);
        EXPECT_EQ(r.fields, c.fields);
        EXPECT_TRUE(r.body == Bytes(o.image.pixels, o.image.pixels + o.image.byte_size))
            << c.fields;

        Owned back;
        ASSERT_TRUE(ReadTextureCache(path.c_str(), false, &back.image)) << c.fields;
        EXPECT_EQ(back.image.stored_width, c.w);
        EXPECT_EQ(back.image.stored_height, c.h);
        EXPECT_EQ(back.image.image_width, c.iw);
        EXPECT_EQ(back.image.image_height, c.ih);
        EXPECT_EQ(back.image.gl_format, GLFormatForBytesPerPixel(c.bpp));
        // The extents are the used share of the stored size: 50 of 64 columns gives 0.78125 and 20
        // of 32 rows gives 0.625.
        EXPECT_FLOAT_EQ(back.image.extent_u, float(c.iw) / float(c.w));
        EXPECT_FLOAT_EQ(back.image.extent_v, float(c.ih) / float(c.h));
        ASSERT_EQ(back.image.byte_size, o.image.byte_size);
        EXPECT_EQ(std::memcmp(back.image.pixels, o.image.pixels, o.image.byte_size), 0);
        // The reader has to allocate with 16-byte alignment too, not just return the right bytes.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(back.image.pixels) % 16, 0u);
    }
    EXPECT_EQ(disabled.load(), 0u);
}

TEST_F(GfxImageTextureCacheFile, TruncatedRawBodyIsDeletedAndRebuilt) {
    Owned o{make_image(8, 8, 8, 8, 4, true)};
    const std::string path = store(o.image, false);
    Bytes file = kt::ReadFile(path);
    // 32 header bytes plus 8 * 8 * 4 pixel bytes. The exact size matters, because the next step
    // relies on the body being just one byte short.
    ASSERT_EQ(file.size(), 32u + 256u);
    file.pop_back();  // one byte short: taken for a compressed body, which fails to inflate
    kt::WriteFile(path, file);
    Owned miss;
    EXPECT_FALSE(ReadTextureCache(path.c_str(), false, &miss.image));
    EXPECT_EQ(miss.image.pixels, nullptr);
    EXPECT_FALSE(oxa::fs::file_exists(path.c_str()));
    // The load decodes from the source and writes the file again.
    store(o.image, false);
    Owned hit;
    ASSERT_TRUE(ReadTextureCache(path.c_str(), false, &hit.image));
    EXPECT_EQ(std::memcmp(hit.image.pixels, o.image.pixels, o.image.byte_size), 0);
    EXPECT_EQ(python_read(path).fields, "8 8 8 8 4 32 0\n");
}

TEST_F(GfxImageTextureCacheFile, TrustedAndExtraBytes) {
    for (bool compress : {false, true}) {
        Owned o{make_image(32, 8, 30, 8, 3, false)};
        const std::string path = store(o.image, compress);
        Bytes file = kt::ReadFile(path);
        file[1] = 'X';  // only the first tag byte is compared
        file[3] = 'X';
        // The raw size is 32 * 8 * 3 = 768 bytes. A raw body grows to 868 and is still taken as
        // raw; the deflated one has to remain below 768 even with the extra bytes, or it would be
        // taken for raw, and the smooth picture leaves room for that.
        file.insert(file.end(), 100, 0xEE);  // never read
        kt::WriteFile(path, file);
        Owned back;
        ASSERT_TRUE(ReadTextureCache(path.c_str(), false, &back.image)) << compress;
        EXPECT_EQ(std::memcmp(back.image.pixels, o.image.pixels, o.image.byte_size), 0);
    }
}

TEST_F(GfxImageTextureCacheFile, DimensionsOnlyNeedsTheHeaderAlone) {
    Owned o{make_image(16, 4, 10, 3, 4, false)};
    const std::string path = store(o.image, true);
    Bytes file = kt::ReadFile(path);
    // With no body left, a full read would reject and delete this file, as the "empty body" case
    // below shows; asking for the dimensions alone must accept and keep it.
    file.resize(kTextureCacheHeaderSize);
    kt::WriteFile(path, file);
    Owned back;
    ASSERT_TRUE(ReadTextureCache(path.c_str(), true, &back.image));
    EXPECT_EQ(back.image.pixels, nullptr);
    EXPECT_EQ(back.image.image_width, 16);  // the stored size stands as both
    EXPECT_EQ(back.image.image_height, 4);
    EXPECT_EQ(back.image.stored_width, 16);
    EXPECT_EQ(back.image.stored_height, 4);
    EXPECT_TRUE(oxa::fs::file_exists(path.c_str()));
}

TEST_F(GfxImageTextureCacheFile, BadFilesAreDeleted) {
    // The raw body is 4 * 4 * 3 = 48 bytes, so the good file has 80, and the cases below are
    // measured against that.
    Owned o{make_image(4, 4, 4, 4, 3, true)};
    const Bytes good = kt::ReadFile(store(o.image, false));
    // Overwrites one or two little-endian 32-bit fields in a copy of the good file. The offsets
    // used are 4 stored width, 8 stored height, 16 image height, 20 bytes per pixel and 24 the low
    // half of the body offset. An at2 of 0 means no second change, which costs nothing as offset 0
    // is the tag.
    auto with32 = [&](size_t at, uint32_t v, size_t at2 = 0, uint32_t v2 = 0) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        for (int i = 0; at2 != 0 && i < 4; ++i) b[at2 + i] = static_cast<uint8_t>(v2 >> (8 * i));
        return b;
    };
    // Cases with dimensions_only set must fail on the header even though the body is not wanted.
    // 40000 * 40000 * 3 is 4,800,000,000, above the 32-bit limit of 4,294,967,295. Deflate yields
    // at most about 1032 bytes per input byte, so 48 bytes can never fill the 201,326,592 that
    // 8192 x 8192 x 3 asks for.
    const struct {
        const char* what;
        Bytes file;
        bool dimensions_only;
    } cases[] = {
        {"short header", Bytes(good.begin(), good.begin() + 31), true},
        {"wrong first tag byte",
         [&] {
             Bytes b = good;
             b[0] = 'O';
             return b;
         }(),
         false},
        {"two bytes per pixel", with32(20, 2), false},
        {"zero stored width", with32(4, 0), false},
        {"negative stored height", with32(8, 0xFFFFFFFF), true},
        {"stored width above 2^26", with32(4, (1u << 26) + 1), true},
        {"image height 0", with32(16, 0), false},
        {"40000 x 40000 x 3 does not fit 32 bits", with32(4, 40000, 8, 40000), false},
        {"body offset past the end", with32(24, 4096), false},
        // 8192 x 8192 x 3 bytes cannot come out of a 48-byte body, raw or deflated.
        {"a body too small for its size", with32(4, 8192, 8, 8192), false},
        {"empty body", Bytes(good.begin(), good.begin() + 32), false},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File("bad.png_1");
        // Written anew for each case, because the read before it is expected to have deleted the
        // file.
        kt::WriteFile(path, c.file);
        Owned back;
        EXPECT_FALSE(ReadTextureCache(path.c_str(), c.dimensions_only, &back.image)) << c.what;
        EXPECT_EQ(back.image.pixels, nullptr) << c.what;
        EXPECT_FALSE(oxa::fs::file_exists(path.c_str())) << c.what;
    }
    // A missing file is a plain miss.
    Owned none;
    EXPECT_FALSE(ReadTextureCache(dir.File("none.png_1").c_str(), false, &none.image));
}

TEST_F(GfxImageTextureCacheFile, DamagedFilesNeverCrash) {
    Owned o{make_image(16, 8, 12, 8, 4, false)};
    const std::string path = store(o.image, true);
    const Bytes good = kt::ReadFile(path);
    // Flips each bit of the file in turn. Some flips may still give a hit, for example in the tag
    // bytes that are not compared, so the test asks only for a consistent image or a deleted file.
    for (size_t bit = 0; bit < good.size() * 8; ++bit) {
        Bytes b = good;
        b[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        kt::WriteFile(path, b);
        Owned back;
        const bool hit = ReadTextureCache(path.c_str(), false, &back.image);
        if (hit) {
            // The product is formed in 64 bits, so a size that had wrapped around in 32 bits would
            // not match.
            EXPECT_EQ(uint64_t{back.image.byte_size},
                      uint64_t(back.image.stored_width) * back.image.stored_height *
                          BytesPerPixelForGLFormat(back.image.gl_format));
        } else {
            EXPECT_FALSE(oxa::fs::file_exists(path.c_str())) << bit;
        }
    }
    // Tries each shorter length, from an empty file to one lacking just its last byte. Even that
    // one must miss, since a zlib stream ends in a checksum.
    for (size_t n = 0; n < good.size(); ++n) {
        const Bytes cut(good.begin(), good.begin() + n);
        kt::WriteFile(path, cut);
        Owned back;
        EXPECT_FALSE(ReadTextureCache(path.c_str(), false, &back.image)) << n;
        // The failed read has deleted the file, so it is put back before asking for the
        // dimensions, which need only the first 32 bytes.
        kt::WriteFile(path, cut);
        EXPECT_EQ(ReadTextureCache(path.c_str(), true, &back.image), n >= 32) << n;
    }
}

// A writer that takes only so many bytes.
class ShortFile : public CFileMemoryStatic {
public:
    explicit ShortFile(uint32_t room) : room_(room) {}
    // Stores nothing and only counts: a call gets as much as still fits, and the room left carries
    // over to the next call.
    uint32_t Write(const void*, uint32_t length) override {
        const uint32_t n = length < room_ ? length : room_;
        room_ -= n;
        return n;
    }

private:
    uint32_t room_;
};

TEST(GfxImageWriteTextureCache, ShortWritesAnswer12) {
    STextureCacheHeader h{2, 2, 2, 2, 1};
    const uint8_t px[4] = {1, 2, 3, 4};
    // Header and pixels need 32 + 4 = 36 bytes. Room for 0 or 31 fails within the header, and 35
    // lets the header through but leaves the pixels one byte short.
    for (uint32_t room : {0u, 31u, 35u}) {
        auto* f = new ShortFile(room);
        EXPECT_EQ(WriteTextureCache(f, px, 4, h, false), kImageBadHeader) << room;
        // The file is given up through Release and not with delete, so it has to live on the heap.
        f->Release();
    }
    // Exactly enough room, which pins the limit from the other side.
    auto* f = new ShortFile(36);
    EXPECT_EQ(WriteTextureCache(f, px, 4, h, false), 0u);
    f->Release();
}

TEST_F(GfxImageTextureCacheFile, FailedWriteSwitchesTheCacheOffAndDeletesTheFolder) {
    // The cache file is a link to a device that is always full.
    const std::string folder = dir.File("cache");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // A second, unrelated file shows that the whole folder is removed and not just the entry that
    // failed.
    kt::WriteFile(folder + "/other.png_1", std::string("kept until the folder goes"));
    // Opening /dev/full succeeds and writing to it fails for lack of space, so the failure comes
    // after the file has been opened, unlike in the next test.
    ASSERT_EQ(::symlink("/dev/full", (folder + "/img.png_42").c_str()), 0);
    Owned o{make_image(64, 64, 64, 64, 4, true)};  // larger than the stream's buffer
    StoreTextureCache((folder + "/img.png_42").c_str(), folder.c_str(), o.image, false, &disabled);
    EXPECT_EQ(disabled.load(), 1u);
    EXPECT_FALSE(oxa::fs::dir_exists(folder.c_str()));
    EXPECT_TRUE(oxa::fs::file_exists("/dev/full"));  // the link was removed, not followed
}

// A file that cannot be opened, here because its parent folders do not exist, counts as a skipped
// store: the switch stays 0 and the cache folder remains. Only a failure while writing has the
// harsher effect.
TEST_F(GfxImageTextureCacheFile, UncreatableFileIsNoError) {
    Owned o{make_image(4, 4, 4, 4, 1, false)};
    const std::string path = dir.File("no/such/folder/img.png_42");
    StoreTextureCache(path.c_str(), dir.path().c_str(), o.image, true, &disabled);
    EXPECT_EQ(disabled.load(), 0u);
    EXPECT_TRUE(oxa::fs::dir_exists(dir.path().c_str()));
}

}  // namespace
}  // namespace ovix::gfx
