// Textures: loads drawn headless and read back, padding and tiling, the share
// table, deferred uploads, clones, and the loader thread's ordering, hand-over
// and cancellation with the thread really running.

#include "ovixgfx/texture.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "ovixgfx/texture_loader.h"
#include "oxalib/fs.h"
#include "scene_fixture.h"

namespace ovix::gfx {
namespace {

using testing::Pixels;

// Events of every callback in one list, in the order they came.
struct SEvent {
    int tag;
    bool loaded;
};
std::vector<SEvent> g_events;

class RecordingCallback final : public ITextureCallback {
public:
    explicit RecordingCallback(int tag) : tag_(tag) {}
    void Destroy() override { delete this; }
    void OnTextureLoaded(ITexture*) override { g_events.push_back({tag_, true}); }
    void OnTextureFailed(ITexture*) override { g_events.push_back({tag_, false}); }

private:
    int tag_;
};

struct Rgb {
    uint8_t r, g, b;
};

// A w x h RGBA PNG whose columns left of `split` have colour a and the rest colour b.
void WriteSplitPng(const std::string& path, int w, int h, int split, Rgb a, Rgb b) {
    Pixels p;
    p.width = w, p.height = h;
    p.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb c = x < split ? a : b;
            uint8_t* d = &p.rgba[(static_cast<size_t>(y) * w + x) * 4];
            d[0] = c.r, d[1] = c.g, d[2] = c.b, d[3] = 255;
        }
    ASSERT_TRUE(testing::WritePng(path, p));
}

constexpr Rgb kRed = {255, 0, 0}, kGreen = {0, 255, 0}, kBlue = {0, 0, 255};

class GfxTextureTest : public testing::GfxSceneTest {
protected:
    void SetUp() override {
        GfxSceneTest::SetUp();
        g_events.clear();
        char dir[] = "/tmp/gfx_texXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        folder = dir;
        device->SetResourceFolder(folder.c_str());
        savedNpot = Module().nonPowerOfTwo;
        savedMax = Module().maxTextureSize;
        WriteSplitPng(folder + "/split.png", 48, 24, 24, kRed, kGreen);
    }
    void TearDown() override {
        Module().nonPowerOfTwo = savedNpot;
        Module().maxTextureSize = savedMax;
        GfxSceneTest::TearDown();
        std::system(("rm -rf " + folder).c_str());
    }
    STextureLoadParams Params(const char* name) {
        STextureLoadParams p = {};
        p.device = device;
        p.name = name;
        return p;
    }
    static void ExpectColour(const Pixels& px, int x0, int y0, int x1, int y1, Rgb c,
                             const char* what) {
        const uint8_t rgb[3] = {c.r, c.g, c.b};
        EXPECT_EQ((x1 - x0) * (y1 - y0), testing::CountNear(px, x0, y0, x1, y1, rgb, 8))
            << what << " in [" << x0 << "," << x1 << ")x[" << y0 << "," << y1 << ") "
            << testing::SaveFrame(px);
    }
    // The frame with `t` drawn at (x, y), listed for that frame only.
    template <class T>
    Pixels DrawAt(T* t, float x, float y) {
        const vec3 at = {x, y, 0};
        t->SetPosition(&at);
        renderer->Add(t, 0);
        const Pixels px = Draw();
        renderer->Remove(t);
        return px;
    }
    // Runs the loader's hand-over until `count` callbacks came (the thread works meanwhile).
    void WaitForEvents(void* loader, size_t count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (g_events.size() < count && std::chrono::steady_clock::now() < until) {
            HandOverTextureLoads(loader);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(count, g_events.size());
    }
    void* InitLoader() {
        const SDeviceInitParams p = {
            nullptr, {0, 0, testing::kSurface, testing::kSurface}, "t", {0, 0}};
        EXPECT_EQ(0u, device->Init(&p, sizeof p));
        return TextureLoaderOf(device);
    }

    std::string folder;
    uint8_t savedNpot = 0;
    int32_t savedMax = 0;
};

// Each padding path draws the same picture; only the stored size and the extents differ.
TEST_F(GfxTextureTest, DrawsTheImageWithAndWithoutPowerOfTwoPadding) {
    struct Case {
        uint8_t npot;
        uint32_t flags;
        float extentU;
    } cases[] = {
        {0, 0, 0.75f},      // no NPOT support: 48 x 24 stored as 64 x 32
        {1, 0x200, 1.0f},   // NPOT and the no-padding flag: kept as it is
        {1, 0, 0.75f},      // NPOT without the flag still pads
        {0, 0x200, 0.75f},  // the flag alone does nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "npot " << int(c.npot) << " flags " << c.flags);
        Module().nonPowerOfTwo = c.npot;
        auto* t = new CTexturePNG();
        STextureLoadParams p = Params("split.png");
        p.flags = c.flags;
        p.noSharing = 1;
        ASSERT_EQ(0u, t->Load(&p, sizeof p));
        EXPECT_NE(0u, t->GLName());
        EXPECT_TRUE(t->IsReady());
        int32_t w = 0, h = 0;
        t->GetSize(&w, &h);
        EXPECT_EQ(48, w);
        EXPECT_EQ(24, h);
        SVertex3D v = {};
        ASSERT_TRUE(t->GetVertexBuffer()->GetVertex3D(1, &v));
        EXPECT_FLOAT_EQ(48, v.x);
        EXPECT_FLOAT_EQ(24, v.y);
        EXPECT_FLOAT_EQ(c.extentU, v.u);
        const Pixels px = DrawAt(t, 100, 100);
        ExpectColour(px, 101, 101, 123, 123, kRed, "left half");
        ExpectColour(px, 125, 101, 147, 123, kGreen, "right half");
        const uint8_t black[3] = {0, 0, 0};
        EXPECT_EQ(20 * 4, testing::CountNear(px, 150, 100, 170, 104, black, 8)) << "nothing right";
        t->Release();
    }
}

// The upload reads its rows packed tight whatever alignment the caller left
// (45 RGBA pixels a row: 180 bytes, no multiple of 8), and leaves the caller's
// pack and unpack alignments as it found them.
TEST_F(GfxTextureTest, AnUploadReadsTightRowsAndKeepsTheCallersAlignments) {
    WriteSplitPng(folder + "/odd.png", 45, 24, 23, kRed, kGreen);
    Module().nonPowerOfTwo = 1;
    glPixelStorei(GL_PACK_ALIGNMENT, 2);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    auto* t = new CTexturePNG();
    STextureLoadParams p = Params("odd.png");
    p.flags = 0x200;  // kept 45 wide
    p.noSharing = 1;
    ASSERT_EQ(0u, t->Load(&p, sizeof p));
    GLint pack = 0, unpack = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    EXPECT_EQ(2, pack);
    EXPECT_EQ(8, unpack);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const Pixels px = DrawAt(t, 100, 100);
    ExpectColour(px, 101, 101, 122, 123, kRed, "left part");
    ExpectColour(px, 124, 101, 144, 123, kGreen, "right part");
    t->Release();
}

TEST_F(GfxTextureTest, PixelScaleSetsTheLayoutSize) {
    DisplayMetrics().scale = 2;
    auto* t = new CTextureANY();
    STextureLoadParams p = Params("split.png");
    ASSERT_EQ(0u, t->Load(&p, sizeof p));
    int32_t w = 0, h = 0;
    t->GetSize(&w, &h);
    EXPECT_EQ(24, w) << "48 pixels at 2 pixels per unit";
    EXPECT_EQ(12, h);
    EXPECT_FLOAT_EQ(24, t->boundingBox[2]);
    t->Release();
}

TEST_F(GfxTextureTest, TilingRepeatsTheImageOverTheFittedSize) {
    Module().nonPowerOfTwo = 1;
    WriteSplitPng(folder + "/tile.png", 16, 16, 8, kRed, kBlue);
    auto* t = new CTexturePNG();
    STextureLoadParams p = Params("tile.png");
    p.tilingMode = TILE_BOTH;
    p.flags = 0x100;  // nearest: crisp edges to compare
    p.minimumSize[0] = 32, p.minimumSize[1] = 32;
    ASSERT_EQ(0u, t->Load(&p, sizeof p));
    SVertex3D v = {};
    ASSERT_TRUE(t->GetVertexBuffer()->GetVertex3D(1, &v));
    EXPECT_FLOAT_EQ(32, v.x);
    EXPECT_FLOAT_EQ(2, v.u) << "fitted 32 over stored 16";
    EXPECT_FLOAT_EQ(2, v.v);
    renderer->Add(t, 0);
    const Pixels px = Draw();
    for (int k = 0; k < 4; ++k) {
        const Rgb c = (k % 2) == 0 ? kRed : kBlue;
        ExpectColour(px, k * 8 + 2, 2, k * 8 + 6, 30, c, "stripe");
    }
    renderer->Remove(t);
    t->Release();
}

TEST_F(GfxTextureTest, SameImageAndSizesShareOneGLTexture) {
    auto* a = new CTexturePNG();
    STextureLoadParams p = Params("split.png");
    p.averageColour = 1;
    ASSERT_EQ(0u, a->Load(&p, sizeof p));
    ASSERT_NE(0u, a->GLName());

    // Another tiling mode and other flags still share; the callback hears at once.
    auto* b = new CTextureANY();
    STextureLoadParams q = Params("split.png");
    q.tilingMode = TILE_HORIZONTAL;
    q.flags = 0x100;
    q.callback = new RecordingCallback(2);
    ASSERT_EQ(0u, b->Load(&q, sizeof q));
    EXPECT_EQ(0u, b->GLName());
    EXPECT_EQ(a, b->Source());
    EXPECT_EQ(a->GetVertexBuffer(), b->GetVertexBuffer());
    int32_t w = 0, h = 0;
    b->GetSize(&w, &h);
    EXPECT_EQ(48, w);
    EXPECT_EQ(a->GetAverageColour()[0], b->GetAverageColour()[0]);
    EXPECT_GT(a->GetAverageColour()[0], 0.1f);
    ASSERT_EQ(1u, g_events.size());
    EXPECT_TRUE(g_events[0].loaded);

    // Other sizes, or no sharing, make a texture of its own.
    auto* c = new CTexturePNG();
    STextureLoadParams r = Params("split.png");
    r.maximumSize[0] = r.maximumSize[1] = 12;
    ASSERT_EQ(0u, c->Load(&r, sizeof r));
    EXPECT_NE(0u, c->GLName());
    auto* d = new CTexturePNG();
    STextureLoadParams s = Params("split.png");
    s.noSharing = 1;
    ASSERT_EQ(0u, d->Load(&s, sizeof s));
    EXPECT_NE(0u, d->GLName());
    EXPECT_EQ(0u, d->ShareKey());

    // The shared texture draws through its source with its own place.
    const Pixels px = DrawAt(b, 100, 10);
    ExpectColour(px, 101, 11, 123, 33, kRed, "shared left");
    ExpectColour(px, 125, 11, 147, 33, kGreen, "shared right");

    // Detaching gives the dependent a copy of the quad.
    IVertexBuffer* own = b->DetachVertexBuffer();
    EXPECT_NE(a->GetVertexBuffer(), own);
    EXPECT_EQ(4u, own->GetCount());

    const uint64_t key = a->ShareKey();
    EXPECT_EQ(a, Registry()->textures[key]);
    a->Release();  // the dependent still holds it
    EXPECT_EQ(1u, Registry()->textures.count(key));
    b->Release();
    EXPECT_EQ(0u, Registry()->textures.count(key)) << "left the table with its last owner";
    c->Release();
    d->Release();
}

TEST_F(GfxTextureTest, FailedLoadsLeaveTheTextureEmptyAndUnshared) {
    auto* t = new CTextureANY();
    STextureLoadParams p = Params("missing.png");
    p.callback = new RecordingCallback(1);
    EXPECT_EQ(8u, t->Load(&p, sizeof p));
    EXPECT_EQ(nullptr, t->Callback()) << "the caller keeps its callback";
    delete static_cast<RecordingCallback*>(p.callback);
    EXPECT_FALSE(t->IsReady());
    EXPECT_EQ(0u, t->ShareKey());
    EXPECT_TRUE(Registry()->textures.empty());
    STextureLoadParams none = Params("split.png");
    none.device = nullptr;
    EXPECT_EQ(3u, t->Load(&none, sizeof none));
    EXPECT_EQ(3u, t->Load(nullptr, 0));
    EXPECT_TRUE(g_events.empty());
    t->Release();
}

TEST_F(GfxTextureTest, DeferredUploadKeepsThePendingImage) {
    auto* t = new CTexturePNG();
    EXPECT_EQ(5u, t->UploadPendingImage()) << "nothing pending";
    STextureLoadParams p = Params("split.png");
    p.deferredUpload = 1;
    p.noSharing = 1;
    ASSERT_EQ(0u, t->Load(&p, sizeof p));
    ASSERT_NE(nullptr, t->GetPendingImage());
    EXPECT_NE(nullptr, t->GetPendingImage()->pixels);
    EXPECT_EQ(0u, t->GLName());
    EXPECT_EQ(0u, t->UploadPendingImage());
    EXPECT_EQ(nullptr, t->GetPendingImage());
    EXPECT_NE(0u, t->GLName());

    // A second upload only frees the image.
    STextureImage again;
    again.pixels = static_cast<uint8_t*>(oxa::memory::aligned_allocate(16, 16));
    again.gl_format = kGLFormatRGBA;
    EXPECT_EQ(0u, t->Upload(&again));
    EXPECT_EQ(nullptr, again.pixels);
    EXPECT_EQ(5u, t->Upload(nullptr));
    t->Release();
}

TEST_F(GfxTextureTest, DimensionsOnlyGivesASizeAndNoGLTexture) {
    auto* t = new CTextureBMP();
    STextureLoadParams p = Params("split.png");  // the BMP decoder fails, content decides
    p.dimensionsOnly = 1;
    p.noSharing = 1;
    ASSERT_EQ(0u, t->Load(&p, sizeof p));
    int32_t w = 0, h = 0;
    t->GetSize(&w, &h);
    EXPECT_EQ(48, w);
    EXPECT_EQ(24, h);
    EXPECT_EQ(0u, t->GLName());
    EXPECT_FALSE(t->IsReady());
    t->Release();
}

TEST_F(GfxTextureTest, CloneShowsTheSourceWithItsOwnPlaceAndMaterial) {
    auto* t = new CTexturePNG();
    STextureLoadParams p = Params("split.png");
    ASSERT_EQ(0u, t->Load(&p, sizeof p));
    auto* c = static_cast<CTexture*>(t->Clone());
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(t, c->Source());
    EXPECT_TRUE(c->IsReady());
    // Half-bright tint on the clone only.
    SMaterial m = Flat(0.5f, 0.5f, 0.5f);
    c->SetMaterial(&m);
    const vec3 at = {0, 100, 0};
    c->SetPosition(&at);
    renderer->Add(t, 0);
    renderer->Add(c, 0);
    const Pixels px = Draw();
    ExpectColour(px, 1, 1, 23, 23, kRed, "the source");
    ExpectColour(px, 1, 101, 23, 123, {128, 0, 0}, "the tinted clone");
    renderer->Remove(c);
    renderer->Remove(t);
    t->Release();  // the clone keeps it alive
    c->Release();
}

TEST_F(GfxTextureTest, OffScreenTexturesAreCulled) {
    auto* t = new CTexturePNG();
    STextureLoadParams p = Params("split.png");
    ASSERT_EQ(0u, t->Load(&p, sizeof p));
    const vec3 out = {-60, 0, 0};
    t->SetPosition(&out);
    t->UpdateTransform();
    t->Cull(renderer);
    EXPECT_EQ(1, t->IsCulled());
    const vec3 in = {-40, 0, 0};
    t->SetPosition(&in);
    t->UpdateTransform();
    t->Cull(renderer);
    EXPECT_EQ(0, t->IsCulled());
    t->Release();
}

TEST_F(GfxTextureTest, DeviceCreatesTexturesByExtensionWithTheBlendMaterial) {
    WriteSplitPng(folder + "/caps.PNG", 8, 8, 4, kRed, kGreen);
    ITexture* t = device->CreateTexture("caps.PNG", 0, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(KIND_TEXTURE, t->GetKind());
    EXPECT_EQ(MATERIAL_COLOUR | MATERIAL_BLEND, t->GetMaterial()->flags);
    EXPECT_EQ(1u, t->GetMaterial()->blendMode);
    t->Release();
    EXPECT_EQ(nullptr, device->CreateTexture("absent.png", 0, 0, nullptr, nullptr, nullptr));
    void* out = nullptr;
    const SIdRecord id = {CLSID_TextureANY, 7, kModuleId};
    ASSERT_EQ(0u, CreateInstance(&id, &out));
    static_cast<IObject*>(out)->Release();
}

TEST_F(GfxTextureTest, RequestFileIsReleasedOnceDecodedAndKeptByTheCallerOnFailure) {
    std::system(("printf 'not an image' > " + folder + "/junk.png").c_str());
    struct Case {
        const char* file;
        float maximum[2];  // a maximum of 0 x 8 fits the image to nothing: 4 after the decode
        uint32_t code;
        uint32_t callerRefs;  // references left to the caller afterwards
    } cases[] = {
        {"split.png", {0, 0}, 0, 0},
        {"junk.png", {0, 0}, 7, 1},  // no decoder recognises it
        {"split.png", {0, 8}, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        IFile* f = OpenFile((folder + "/" + c.file).c_str(), "rb");
        ASSERT_NE(nullptr, f);
        f->AddRef();  // the test's own, to watch the count
        auto* t = new CTextureANY();
        STextureLoadParams p = Params(nullptr);
        p.file = f;
        p.maximumSize[0] = c.maximum[0], p.maximumSize[1] = c.maximum[1];
        EXPECT_EQ(c.code, t->Load(&p, sizeof p));
        EXPECT_EQ(c.callerRefs, f->Release()) << "only the test's reference goes";
        if (c.callerRefs != 0) f->Release();
        t->Release();
    }
}

TEST_F(GfxTextureTest, SharedLoadsUseTheCacheFileAfterTheTableLetGo) {
    device->SetCacheFolders((folder).c_str(), (folder).c_str());
    auto* a = new CTexturePNG();
    STextureLoadParams p = Params("split.png");
    ASSERT_EQ(0u, a->Load(&p, sizeof p));
    const std::string cached = folder + "/split.png_" + std::to_string(a->ShareKey());
    ASSERT_TRUE(oxa::fs::file_exists(cached.c_str())) << cached;
    a->Release();
    // The picture now comes from the cache file alone.
    std::remove((folder + "/split.png").c_str());
    auto* b = new CTexturePNG();
    ASSERT_EQ(0u, b->Load(&p, sizeof p));
    renderer->Add(b, 0);
    const Pixels px = Draw();
    ExpectColour(px, 1, 1, 23, 23, kRed, "from the cache");
    ExpectColour(px, 25, 1, 47, 23, kGreen, "from the cache");
    renderer->Remove(b);
    b->Release();
}

// ---- decodes left for the first draw --------------------------------------------------------

// A picture loaded while the device defers decodes has its whole load's size and quad at once
// and is decoded at its first draw, also when a texture sharing it or a clone draws first; the
// picture drawn is the one a whole load draws.
TEST_F(GfxTextureTest, ADeferredDecodeDrawsAtTheFirstDrawAsAWholeLoadDoes) {
    WriteSplitPng(folder + "/tile.png", 16, 16, 8, kRed, kBlue);
    struct Case {
        const char* name;
        uint32_t tiling;
        float minimum;
        int drawn;  // 0 the texture, 1 a second load sharing it, 2 a clone
    } cases[] = {{"split.png", TILE_NONE, 0, 0},
                 {"split.png", TILE_NONE, 0, 1},
                 {"split.png", TILE_NONE, 0, 2},
                 {"tile.png", TILE_BOTH, 32, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " drawn " << c.drawn);
        STextureLoadParams p = Params(c.name);
        p.tilingMode = c.tiling;
        p.flags = 0x100;
        p.minimumSize[0] = p.minimumSize[1] = c.minimum;
        p.noSharing = 1;
        auto* whole = new CTexturePNG();
        ASSERT_EQ(0u, whole->Load(&p, sizeof p));
        renderer->Add(whole, 0);
        const Pixels expected = Draw();
        renderer->Remove(whole);

        device->SetDecodesDeferred(true);
        p.noSharing = 0;
        auto* t = new CTexturePNG();
        ASSERT_EQ(0u, t->Load(&p, sizeof p));
        CTexture* other = nullptr;
        if (c.drawn == 1) {
            other = new CTexturePNG();
            ASSERT_EQ(0u, other->Load(&p, sizeof p));
            EXPECT_EQ(t, other->Source());
        } else if (c.drawn == 2) {
            other = static_cast<CTexture*>(t->Clone());
        }
        device->SetDecodesDeferred(false);
        EXPECT_TRUE(t->DecodePending());
        EXPECT_EQ(0u, t->GLName());
        EXPECT_TRUE(t->IsReady());
        int32_t w = 0, h = 0, ww = 0, wh = 0;
        t->GetSize(&w, &h);
        whole->GetSize(&ww, &wh);
        EXPECT_EQ(ww, w);
        EXPECT_EQ(wh, h);
        for (uint32_t i = 0; i < 4; ++i) {
            SVertex3D v = {}, wv = {};
            ASSERT_TRUE(t->GetVertexBuffer()->GetVertex3D(i, &v));
            ASSERT_TRUE(whole->GetVertexBuffer()->GetVertex3D(i, &wv));
            EXPECT_EQ(std::vector<float>({wv.x, wv.y, wv.u, wv.v}),
                      std::vector<float>({v.x, v.y, v.u, v.v}))
                << "corner " << i;
        }
        CTexture* drawn = other != nullptr ? other : t;
        renderer->Add(drawn, 0);
        const Pixels px = Draw();
        renderer->Remove(drawn);
        EXPECT_FALSE(t->DecodePending());
        EXPECT_NE(0u, t->GLName());
        EXPECT_EQ(expected.rgba, px.rgba) << testing::SaveFrame(px);
        if (other != nullptr) other->Release();
        t->Release();
        whole->Release();
    }
}

// A picture whose decode fails at the first draw, or whose file changed its size since its
// header was read, draws nothing and leaves the share table, so that the next load reads it
// afresh.
TEST_F(GfxTextureTest, ADeferredDecodeThatFailsDrawsNothing) {
    for (int changed = 0; changed < 2; ++changed) {
        SCOPED_TRACE(changed ? "another size" : "damaged");
        WriteSplitPng(folder + "/d.png", 48, 24, 24, kRed, kGreen);
        device->SetDecodesDeferred(true);
        auto* t = new CTexturePNG();
        STextureLoadParams p = Params("d.png");
        ASSERT_EQ(0u, t->Load(&p, sizeof p));
        device->SetDecodesDeferred(false);
        ASSERT_TRUE(t->DecodePending());
        if (changed) {
            WriteSplitPng(folder + "/d.png", 16, 16, 8, kRed, kGreen);
        } else {
            // The header stays, the picture's data goes.
            kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(folder + "/d.png");
            bytes.resize(60);
            ASSERT_TRUE(kestrov::testing::WriteFile(folder + "/d.png", bytes));
        }
        renderer->Add(t, 0);
        const Pixels px = Draw();
        renderer->Remove(t);
        const uint8_t black[3] = {0, 0, 0};
        EXPECT_EQ(48 * 24, testing::CountNear(px, 0, 0, 48, 24, black, 8))
            << testing::SaveFrame(px);
        EXPECT_EQ(0u, t->GLName());
        EXPECT_EQ(0u, Registry()->textures.count(t->ShareKey()));
        t->Release();
    }
}

// The device's loader decodes a deferred picture without a draw of it (writing the texture
// cache), and the picture's first draw takes the loader's pixels. With more than one core it
// does so at once; on a single core only after the device's first picture: neither the build's
// own frame (drawn while decodes are still deferred) nor a frame drawn unseen lets it go, and an
// asynchronous load posted after it comes first.
class GfxDeferredDecodeTest : public GfxTextureTest {
protected:
    void DecodesBeforeTheFirstDraw(bool singleCore) {
        cpu_set_t all;
        CPU_ZERO(&all);
        ASSERT_EQ(0, sched_getaffinity(0, sizeof all, &all));
        if (!singleCore && CPU_COUNT(&all) < 2) {
            const char* ci = std::getenv("CI");
            ASSERT_FALSE(ci != nullptr && std::string(ci) == "true") << "a machine of one core";
            GTEST_SKIP() << "a machine of one core";
        }
        // The loader reads the cores it may use at its start, from the thread that starts it.
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &all)) {
                CPU_SET(c, &one);
                break;
            }
        ASSERT_EQ(0, sched_setaffinity(0, sizeof one, singleCore ? &one : &all));
        void* loader = InitLoader();
        ASSERT_EQ(0, sched_setaffinity(0, sizeof all, &all));
        ASSERT_NE(nullptr, loader);
        WriteSplitPng(folder + "/b.png", 8, 8, 4, kBlue, kGreen);
        device->SetCacheFolders(folder.c_str(), folder.c_str());
        device->SetDecodesDeferred(true);
        auto* t = new CTexturePNG();
        STextureLoadParams p = Params("split.png");
        ASSERT_EQ(0u, t->Load(&p, sizeof p));
        ASSERT_TRUE(t->DecodePending());
        const std::string cached = folder + "/split.png_" + std::to_string(t->ShareKey());
        Draw();  // the build's own frame
        device->SetDecodesDeferred(false);
        renderer->SetUnseen(true);
        Draw();
        renderer->SetUnseen(false);
        // The loader works in posting order: this load's answer comes after any decode it let go.
        auto* marker = new CTexturePNG();
        STextureLoadParams mp = Params("b.png");
        mp.asynchronous = 1;
        mp.noSharing = 1;
        mp.callback = new RecordingCallback(1);
        ASSERT_EQ(0u, marker->Load(&mp, sizeof mp));
        WaitForEvents(loader, 1);
        EXPECT_EQ(!singleCore, oxa::fs::file_exists(cached.c_str()));
        Draw();  // the first picture, which does not show the deferred one
        EXPECT_TRUE(t->DecodePending());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!oxa::fs::file_exists(cached.c_str()) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(oxa::fs::file_exists(cached.c_str())) << "decoded by the loader";
        // The source is gone: only the loader's pixels can be drawn.
        std::remove((folder + "/split.png").c_str());
        std::remove(cached.c_str());
        renderer->Add(t, 0);
        const Pixels px = Draw();
        renderer->Remove(t);
        ExpectColour(px, 1, 1, 23, 23, kRed, "the loader's pixels");
        ExpectColour(px, 25, 1, 47, 23, kGreen, "the loader's pixels");
        marker->Release();
        t->Release();
    }
};

TEST_F(GfxDeferredDecodeTest, TheLoaderDecodesADeferredPictureBeforeItsFirstDraw) {
    DecodesBeforeTheFirstDraw(false);
}

TEST_F(GfxDeferredDecodeTest, OnASingleCoreTheLoaderDecodesAfterTheFirstPictureOnly) {
    DecodesBeforeTheFirstDraw(true);
}

// ---- the loader thread ----------------------------------------------------------------------

TEST_F(GfxTextureTest, AsynchronousLoadsArriveInPostingOrder) {
    void* loader = InitLoader();
    ASSERT_NE(nullptr, loader);
    WriteSplitPng(folder + "/b.png", 8, 8, 4, kBlue, kGreen);
    const char* names[3] = {"split.png", "b.png", "split.png"};
    CTexture* textures[3] = {};
    for (int i = 0; i < 3; ++i) {
        textures[i] = new CTexturePNG();
        STextureLoadParams p = Params(names[i]);
        p.asynchronous = 1;
        p.noSharing = 1;
        p.callback = new RecordingCallback(i);
        ASSERT_EQ(0u, textures[i]->Load(&p, sizeof p));
        EXPECT_FALSE(textures[i]->IsReady()) << "nothing before the hand-over";
    }
    WaitForEvents(loader, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(i, g_events[i].tag);
        EXPECT_TRUE(g_events[i].loaded);
        EXPECT_TRUE(textures[i]->IsReady());
        EXPECT_NE(0u, textures[i]->GLName());
    }
    renderer->Add(textures[0], 0);
    const Pixels px = Draw();
    ExpectColour(px, 1, 1, 23, 23, kRed, "uploaded on the frame thread");
    renderer->Remove(textures[0]);
    for (CTexture* t : textures) t->Release();
}

TEST_F(GfxTextureTest, ResultsAreTakenOverOnEverySecondFrame) {
    void* loader = InitLoader();
    ASSERT_NE(nullptr, loader);
    // The hand-over frame runs before the load is posted, so that however fast or slow the
    // decode, the next frame is the odd one and finds the result waiting.
    device->Frame();
    auto* t = new CTexturePNG();
    STextureLoadParams p = Params("split.png");
    p.asynchronous = 1;
    p.callback = new RecordingCallback(0);
    ASSERT_EQ(0u, t->Load(&p, sizeof p));
    // Wait for the decode; no frame runs meanwhile to take it over.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (TextureLoadResultCount(loader) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(1u, TextureLoadResultCount(loader));
    device->Frame();  // the odd frame: no hand-over
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(1u, TextureLoadResultCount(loader));
    device->Frame();
    ASSERT_EQ(1u, g_events.size());
    EXPECT_EQ(0u, TextureLoadResultCount(loader));
    t->Release();
}

TEST_F(GfxTextureTest, TextureReleasedWhileItsLoadIsInFlightGetsNoCallback) {
    void* loader = InitLoader();
    ASSERT_NE(nullptr, loader);
    for (int round = 0; round < 8; ++round) {
        auto* gone = new CTexturePNG();
        STextureLoadParams p = Params("split.png");
        p.asynchronous = 1;
        p.noSharing = 1;
        p.callback = new RecordingCallback(100);
        ASSERT_EQ(0u, gone->Load(&p, sizeof p));
        if (round % 2) std::this_thread::sleep_for(std::chrono::milliseconds(round));
        gone->Release();
    }
    // A later load of a live texture comes after every earlier one.
    auto* live = new CTexturePNG();
    STextureLoadParams p = Params("split.png");
    p.asynchronous = 1;
    p.noSharing = 1;
    p.callback = new RecordingCallback(1);
    ASSERT_EQ(0u, live->Load(&p, sizeof p));
    WaitForEvents(loader, 1);
    EXPECT_EQ(1, g_events[0].tag);
    live->Release();
}

TEST_F(GfxTextureTest, FailedAsynchronousLoadFailsTheDependentsToo) {
    void* loader = InitLoader();
    ASSERT_NE(nullptr, loader);
    auto* a = new CTexturePNG();
    STextureLoadParams p = Params("missing.png");
    p.asynchronous = 1;
    p.callback = new RecordingCallback(0);
    ASSERT_EQ(0u, a->Load(&p, sizeof p));
    auto* b = new CTexturePNG();
    STextureLoadParams q = Params("missing.png");
    q.callback = new RecordingCallback(1);
    ASSERT_EQ(0u, b->Load(&q, sizeof q)) << "waits on the first as a dependent";
    EXPECT_EQ(1u, a->DependentCount());
    WaitForEvents(loader, 2);
    EXPECT_EQ(0, g_events[0].tag);
    EXPECT_FALSE(g_events[0].loaded);
    EXPECT_EQ(1, g_events[1].tag);
    EXPECT_FALSE(g_events[1].loaded);
    EXPECT_EQ(0u, a->DependentCount());
    EXPECT_TRUE(Registry()->textures.empty()) << "a failed image is loaded afresh next time";
    a->Release();
    b->Release();
}

TEST_F(GfxTextureTest, DependentOfAnAsynchronousLoadIsServedOnUpload) {
    void* loader = InitLoader();
    ASSERT_NE(nullptr, loader);
    auto* a = new CTexturePNG();
    STextureLoadParams p = Params("split.png");
    p.asynchronous = 1;
    p.callback = new RecordingCallback(0);
    ASSERT_EQ(0u, a->Load(&p, sizeof p));
    auto* b = new CTexturePNG();
    STextureLoadParams q = Params("split.png");
    q.callback = new RecordingCallback(1);
    ASSERT_EQ(0u, b->Load(&q, sizeof q));
    b->Release();  // the source's list still holds it
    WaitForEvents(loader, 2);
    EXPECT_TRUE(g_events[0].loaded && g_events[1].loaded);
    a->Release();
}

TEST_F(GfxTextureTest, DestroyingTheDeviceFailsQueuedResults) {
    void* loader = InitLoader();
    ASSERT_NE(nullptr, loader);
    auto* ok = new CTexturePNG();
    STextureLoadParams p = Params("split.png");
    p.asynchronous = 1;
    p.noSharing = 1;
    p.callback = new RecordingCallback(0);
    ASSERT_EQ(0u, ok->Load(&p, sizeof p));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (TextureLoadResultCount(loader) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(1u, TextureLoadResultCount(loader));
    device->Destroy();
    device = nullptr;
    ASSERT_EQ(1u, g_events.size());
    EXPECT_FALSE(g_events[0].loaded) << "also a successful decode";
    ok->Release();
    // The fixture's tear-down needs a device.
    device = new CDevice();
}

TEST(GfxTextureLoaderTest, RunsTheModuleThreadHookAtStartAndStop) {
    static int starts = 0, stops = 0;
    static void** seen = nullptr;
    SInitParams params = {};
    params.threadHook = [](int32_t starting, void** slot) {
        if (seen == nullptr) seen = slot;
        if (slot == seen) (starting ? starts : stops)++;
    };
    ASSERT_EQ(0u, Initialize(&params, sizeof params));
    auto* device = new CDevice();
    const SDeviceInitParams p = {nullptr, {0, 0, 16, 16}, "t", {0, 0}};
    ASSERT_EQ(0u, device->Init(&p, sizeof p));
    ASSERT_NE(nullptr, TextureLoaderOf(device));
    device->Destroy();
    EXPECT_NE(nullptr, seen);
    EXPECT_EQ(1, starts);
    EXPECT_EQ(1, stops);
    EXPECT_EQ(0u, Shutdown());
}

// On a single core the loader runs at nice 10 (the frames first); with more
// cores at the nice it was started with. Read on the loader's own thread, at
// its stop hook.
TEST(GfxTextureLoaderTest, YieldsToTheFramesOnASingleCoreOnly) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(0, sched_getaffinity(0, sizeof all, &all));
    std::vector<int> allowed;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) allowed.push_back(c);
    ASSERT_FALSE(allowed.empty());
    const int own = getpriority(PRIO_PROCESS, 0);
    struct Case {
        size_t cores;
        int nice;
    } cases[] = {{1, std::min(own + 10, 19)}, {2, own}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cores);
        if (allowed.size() < c.cores) {
            const char* ci = std::getenv("CI");
            ASSERT_FALSE(ci != nullptr && std::string(ci) == "true") << "a machine of one core";
            continue;
        }
        cpu_set_t set;
        CPU_ZERO(&set);
        for (size_t i = 0; i < c.cores; ++i) CPU_SET(allowed[i], &set);
        ASSERT_EQ(0, sched_setaffinity(0, sizeof set, &set));
        static int seenNice = -100;
        seenNice = -100;
        SInitParams params = {};
        params.threadHook = [](int32_t starting, void**) {
            if (starting == 0)
                seenNice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
        };
        ASSERT_EQ(0u, Initialize(&params, sizeof params));
        auto* device = new CDevice();
        const SDeviceInitParams p = {nullptr, {0, 0, 16, 16}, "t", {0, 0}};
        ASSERT_EQ(0u, device->Init(&p, sizeof p));
        ASSERT_NE(nullptr, TextureLoaderOf(device));
        device->Destroy();
        EXPECT_EQ(0u, Shutdown());
        ASSERT_EQ(0, sched_setaffinity(0, sizeof all, &all));
        EXPECT_EQ(seenNice, c.nice);
    }
}

}  // namespace
}  // namespace ovix::gfx
