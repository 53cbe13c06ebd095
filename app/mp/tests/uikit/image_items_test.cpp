// The player's shapes drawn headless and read back, textures with their
// sharing choices, callbacks destroyed on failure, and the asynchronous
// loads counted while they are on their way.
#include "uikit/image_items.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "ovixgfx/group.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/texture.h"
#include "ovixgfx/texture_loader.h"
#include "scene_fixture.h"

namespace {

using namespace ovix::mp::util;
using ovix::gfx::testing::Pixels;

class CountingCallback : public ovix::gfx::ITextureCallback {
public:
    explicit CountingCallback(int* destroyed) : destroyed_(destroyed) {}
    void OnTextureLoaded(ovix::gfx::ITexture*) override {}
    void OnTextureFailed(ovix::gfx::ITexture*) override {}
    void Destroy() override {
        ++*destroyed_;
        delete this;
    }

private:
    int* destroyed_;
};

// What a caller's callback heard, kept by the test past the callback's end.
struct SHeard {
    int loaded = 0;
    int failed = 0;
    int destroyed = 0;
};
class HearingCallback : public ovix::gfx::ITextureCallback {
public:
    explicit HearingCallback(SHeard* heard) : heard_(heard) {}
    void OnTextureLoaded(ovix::gfx::ITexture*) override { ++heard_->loaded; }
    void OnTextureFailed(ovix::gfx::ITexture*) override { ++heard_->failed; }
    void Destroy() override {
        ++heard_->destroyed;
        delete this;
    }

private:
    SHeard* heard_;
};

class ImageItemsTest : public ovix::gfx::testing::GfxSceneTest {
protected:
    void SetUp() override {
        GfxSceneTest::SetUp();
        ovix::gfx::DisplayMetrics().scale = 1;
        ovix::gfx::DisplayMetrics().unitStretch[0] = 1;
        ovix::gfx::DisplayMetrics().unitStretch[1] = 1;
        SetPlayerDevice(device);
        char dir[] = "/tmp/mp_util_imgXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        folder_ = dir;
        Pixels p;
        p.width = 16, p.height = 8;
        p.rgba.assign(16 * 8 * 4, 255);
        ASSERT_TRUE(ovix::gfx::testing::WritePng(folder_ + "/icon_album.png", p));
    }
    void TearDown() override {
        SetPlayerDevice(nullptr);
        GfxSceneTest::TearDown();
        std::system(("rm -rf " + folder_).c_str());
    }
    static int Count(const Pixels& px, int x0, int y0, int x1, int y1, const uint8_t rgb[3]) {
        return ovix::gfx::testing::CountNear(px, x0, y0, x1, y1, rgb, 8);
    }
    std::string folder_;
};

TEST_F(ImageItemsTest, RectangleFillsItsBoxInItsColour) {
    const float size[2] = {40, 20}, colour[4] = {1, 0, 0, 1}, at[2] = {30, 50};
    ovix::gfx::IRectangle* r = CreateRectItem(size, colour, at);
    ASSERT_NE(nullptr, r);
    EXPECT_FLOAT_EQ(r->boundingBox[2], 40);
    EXPECT_FLOAT_EQ(r->eventBox[3], 20);
    EXPECT_FLOAT_EQ(r->GetPosition()->x, 30);
    EXPECT_EQ(r->GetMaterial()->flags, 0x90u);
    EXPECT_EQ(r->GetMaterial()->blendMode, 1u);
    renderer->Add(r, 0);
    const Pixels px = Draw();
    const uint8_t red[3] = {255, 0, 0}, black[3] = {0, 0, 0};
    // Rows count bottom up; the camera maps layout y up from the bottom or
    // down from the top, so count the whole columns of the box.
    EXPECT_EQ(Count(px, 30, 0, 70, 256, red), 40 * 20) << ovix::gfx::testing::SaveFrame(px);
    EXPECT_EQ(Count(px, 0, 0, 30, 256, black), 30 * 256);
    EXPECT_EQ(Count(px, 70, 0, 256, 256, black), 186 * 256);
    renderer->Remove(r);
    r->Release();
}

TEST_F(ImageItemsTest, TriangleCoversHalfItsBox) {
    const float size[2] = {64, 64}, colour[4] = {0, 1, 0, 1}, at[2] = {0, 0};
    ovix::gfx::IRectangle* t = CreateTriangleItem(size, colour, at);
    ASSERT_NE(nullptr, t);
    renderer->Add(t, 0);
    const Pixels px = Draw();
    const uint8_t green[3] = {0, 255, 0};
    const int n = Count(px, 0, 0, 256, 256, green);
    EXPECT_NEAR(n, 64 * 64 / 2, 64 + 2) << ovix::gfx::testing::SaveFrame(px);
    renderer->Remove(t);
    t->Release();
}

TEST_F(ImageItemsTest, DoubleBorderDrawsTwoFrames) {
    const float size[2] = {10, 10}, outer[4] = {1, 0, 0, 1}, inner[4] = {0, 0, 1, 1};
    const float at[2] = {100, 100};
    ovix::gfx::IRenderableGroup* g = CreateDoubleBorder(size, outer, inner, at);
    ASSERT_NE(nullptr, g);
    ASSERT_EQ(2u, g->GetCount());
    g->First();
    ovix::gfx::IRenderable* first = g->Current();
    g->Next();
    ovix::gfx::IRenderable* second = g->Current();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_FLOAT_EQ(first->boundingBox[2], 10);
    EXPECT_FLOAT_EQ(first->boundingBox[3], 10);
    EXPECT_FLOAT_EQ(second->boundingBox[2], 8);
    EXPECT_FLOAT_EQ(second->boundingBox[3], 8);
    EXPECT_FLOAT_EQ(second->GetPosition()->x, 1);
    EXPECT_FLOAT_EQ(second->GetPosition()->y, 1);
    EXPECT_EQ(first->GetMaterial()->flags, 0xD0u);
    EXPECT_FLOAT_EQ(first->GetMaterial()->pointSize, 1);
    EXPECT_FLOAT_EQ(g->GetPosition()->x, 100);
    renderer->Add(g, 0);
    const Pixels px = Draw();
    const uint8_t red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
    // Two frames: some red and some blue pixels near (100, 100), none
    // elsewhere, and the centre of the inner frame left empty.
    const int reds = Count(px, 95, 0, 115, 256, red);
    const int blues = Count(px, 95, 0, 115, 256, blue);
    EXPECT_GE(reds, 20) << ovix::gfx::testing::SaveFrame(px);
    EXPECT_GE(blues, 14);
    EXPECT_EQ(Count(px, 0, 0, 95, 256, red) + Count(px, 115, 0, 256, 256, red), 0);
    // Inside the inner frame only the frames' top and bottom lines may lie
    // in the middle columns: at most 4 columns x 4 lines.
    EXPECT_LE(Count(px, 103, 0, 107, 256, blue) + Count(px, 103, 0, 107, 256, red), 16);
    renderer->Remove(g);
    g->Release();
}

TEST_F(ImageItemsTest, SharedImageTexturesShareUnsharedOnesDoNot) {
    const std::string path = folder_ + "/icon_album.png";
    const SImageSource source{path.c_str(), nullptr};
    const float size[2] = {16, 8};
    ovix::gfx::ITexture* a = CreateImageTexture(&source, size, nullptr, 0, nullptr, nullptr, 0);
    ovix::gfx::ITexture* b = CreateImageTexture(&source, size, nullptr, 0, nullptr, nullptr, 0);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    auto* ca = static_cast<ovix::gfx::CTexture*>(a);
    auto* cb = static_cast<ovix::gfx::CTexture*>(b);
    EXPECT_EQ(cb->Source(), ca);
    EXPECT_EQ(a->GetMaterial()->flags, 0x90u);
    EXPECT_FLOAT_EQ(a->GetMaterial()->colour[3], 1);

    ovix::gfx::ITexture* c =
        CreateTextureFromSource(&source, size, nullptr, 0, nullptr, nullptr, 0);
    ovix::gfx::ITexture* d =
        CreateTextureFromSource(&source, size, nullptr, 0, nullptr, nullptr, 0);
    ASSERT_NE(nullptr, c);
    ASSERT_NE(nullptr, d);
    auto* cc = static_cast<ovix::gfx::CTexture*>(c);
    auto* cd = static_cast<ovix::gfx::CTexture*>(d);
    EXPECT_EQ(cc->Source(), nullptr);
    EXPECT_EQ(cd->Source(), nullptr);
    EXPECT_NE(cc->GLName(), 0u);
    EXPECT_NE(cd->GLName(), 0u);
    EXPECT_NE(cc->GLName(), cd->GLName());
    for (auto* t : {a, b, c, d}) t->Release();
}

TEST_F(ImageItemsTest, CallbackDestroyedOnEveryFailure) {
    int destroyed = 0;
    // A class the module does not know.
    const ovix::SIdRecord unknown = {0x12345678, 1, 0x7656273E};
    EXPECT_EQ(nullptr, CreateTextureFromFile(nullptr, unknown, nullptr, nullptr, 0, nullptr,
                                             new CountingCallback(&destroyed), 0));
    EXPECT_EQ(destroyed, 1);
    // A file that does not exist.
    const std::string missing = folder_ + "/missing.png";
    const SImageSource source{missing.c_str(), nullptr};
    EXPECT_EQ(nullptr, CreateImageTexture(&source, nullptr, nullptr, 0, nullptr,
                                          new CountingCallback(&destroyed), 0));
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(nullptr, CreateTextureFromSource(&source, nullptr, nullptr, 0, nullptr,
                                               new CountingCallback(&destroyed), 0));
    EXPECT_EQ(destroyed, 3);
}

TEST_F(ImageItemsTest, ImagePanelIsPngWhateverTheExtension) {
    ASSERT_EQ(0,
              std::system(("cp " + folder_ + "/icon_album.png " + folder_ + "/panel.jpg").c_str()));
    device->SetResourceFolder(folder_.c_str());
    const float size[2] = {16, 8};
    ovix::gfx::ITexture* t = CreateImagePanel(device, "panel.jpg", size, 2);
    ASSERT_NE(nullptr, t);
    EXPECT_NE(nullptr, dynamic_cast<ovix::gfx::CTexturePNG*>(t));
    t->Release();
    EXPECT_EQ(nullptr, CreateImagePanel(device, "absent.png", size, 2));
    // Items through the device: shared loads of the same image share.
    ovix::gfx::ITexture* i1 = CreateImageItem(device, "panel.jpg", size);
    ovix::gfx::ITexture* i2 = CreateImageItem(device, "panel.jpg", size);
    ovix::gfx::ITexture* i3 = CreateImageItemUnshared(device, "panel.jpg", size);
    ASSERT_NE(nullptr, i1);
    ASSERT_NE(nullptr, i2);
    ASSERT_NE(nullptr, i3);
    EXPECT_EQ(static_cast<ovix::gfx::CTexture*>(i2)->Source(), i1);
    EXPECT_EQ(static_cast<ovix::gfx::CTexture*>(i3)->Source(), nullptr);
    ovix::gfx::ITexture* i4 = CreateImageItemMin(device, "panel.jpg", size);
    ASSERT_NE(nullptr, i4);
    for (auto* t2 : {i1, i2, i3, i4}) t2->Release();
}

// An asynchronous load counts from its post until its texture hears how it
// ended (the hand-over on the frame thread), or until the texture goes
// first; the caller's callback hears the same as without the count. A load
// at once never counts.
TEST_F(ImageItemsTest, AsynchronousLoadsCountUntilTheirTextureHearsTheEnd) {
    const ovix::gfx::SDeviceInitParams init = {
        nullptr, {0, 0, ovix::gfx::testing::kSurface, ovix::gfx::testing::kSurface}, "t", {0, 0}};
    ASSERT_EQ(0u, device->Init(&init, sizeof init));
    void* loader = ovix::gfx::TextureLoaderOf(device);
    ASSERT_NE(nullptr, loader);
    const std::string image = folder_ + "/icon_album.png";
    const std::string missing = folder_ + "/missing.png";
    const float size[2] = {16, 8};
    // Hands the loader's results over until `heard` says the load ended.
    const auto hand_over_until_ended = [&](const SHeard& heard) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (heard.loaded + heard.failed == 0 && std::chrono::steady_clock::now() < until) {
            ovix::gfx::HandOverTextureLoads(loader);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    const struct {
        const char* what;
        const std::string& path;
        bool loads;
    } cases[] = {{"an image", image, true}, {"a missing file", missing, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SHeard heard;
        const SImageSource source{c.path.c_str(), nullptr};
        ovix::gfx::ITexture* t =
            CreateImageTexture(&source, size, nullptr, 1, size, new HearingCallback(&heard), 0);
        ASSERT_NE(nullptr, t);
        EXPECT_EQ(1u, ImageLoadsInFlight());
        hand_over_until_ended(heard);
        EXPECT_EQ(c.loads ? 1 : 0, heard.loaded);
        EXPECT_EQ(c.loads ? 0 : 1, heard.failed);
        EXPECT_EQ(c.loads, t->IsReady());
        EXPECT_EQ(0u, ImageLoadsInFlight());
        EXPECT_EQ(0, heard.destroyed);
        t->Release();
        EXPECT_EQ(1, heard.destroyed);
    }
    // Released before the hand-over: the count ends with the texture, and
    // the decode that comes later finds no texture to tell.
    SHeard gone;
    const SImageSource source{image.c_str(), nullptr};
    ovix::gfx::ITexture* t =
        CreateImageTexture(&source, size, nullptr, 1, size, new HearingCallback(&gone), 0);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(1u, ImageLoadsInFlight());
    t->Release();
    EXPECT_EQ(0u, ImageLoadsInFlight());
    EXPECT_EQ(1, gone.destroyed);
    // Without a callback of the caller's, and at once.
    ovix::gfx::ITexture* quiet = CreateImageTexture(&source, size, nullptr, 1, size, nullptr, 0);
    ASSERT_NE(nullptr, quiet);
    EXPECT_EQ(1u, ImageLoadsInFlight());
    quiet->Release();
    SHeard direct;
    ovix::gfx::ITexture* now =
        CreateImageTexture(&source, size, nullptr, 0, size, new HearingCallback(&direct), 0);
    ASSERT_NE(nullptr, now);
    EXPECT_TRUE(now->IsReady());
    EXPECT_EQ(0u, ImageLoadsInFlight());
    now->Release();
}

}  // namespace
