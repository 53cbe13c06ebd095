// Passes drawn by regions over a kept picture: after each change to a scene
// of overlapping, blended, clipped and texture-kept layers, the frame drawn
// only where draws changed has every byte of the same frame drawn whole, and
// the regions cover the change and not the whole surface.

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "ovixgfx/group.h"
#include "ovixgfx/line_group.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/render_target.h"
#include "scene_fixture.h"

namespace ovix::gfx {
namespace {

using testing::Pixels;

class GfxRedrawRegionsTest : public testing::GfxSceneTest {
protected:
    CRectangle* Fill(float x1, float y1, float x2, float y2, const SMaterial& m) {
        auto* rect = new CRectangle();
        rect->SetBoxes(x1, y1, x2, y2);
        rect->SetMaterial(&m);
        return rect;
    }
    static int Differing(const Pixels& a, const Pixels& b) {
        int n = 0;
        for (int y = 0; y < testing::kSurface; ++y)
            for (int x = 0; x < testing::kSurface; ++x)
                if (std::memcmp(a.at(x, y), b.at(x, y), 4) != 0) ++n;
        return n;
    }
    // One change drawn on the kept surface by regions, then the same frame
    // drawn whole by a renderer that keeps nothing: every byte must agree.
    // Gives the regions the kept frame was drawn by.
    std::vector<std::array<int32_t, 4>> DrawChangeByRegions(const std::function<void()>& change) {
        renderer->SetPictureKept(true);
        Draw();
        Draw();
        change();
        const Pixels byRegions = Draw();
        std::vector<std::array<int32_t, 4>> regions = *renderer->GetLastRegions();
        renderer->SetPictureKept(false);
        const Pixels whole = Draw();
        EXPECT_EQ(0, Differing(byRegions, whole)) << testing::SaveFrame(byRegions);
        return regions;
    }
    static void Move(IPositional* o, float x, float y) {
        const vec3 at = {x, y, 0};
        o->SetPosition(&at);
    }
    static int64_t Area(const std::vector<std::array<int32_t, 4>>& regions) {
        int64_t area = 0;
        for (const auto& r : regions) area += int64_t{r[2] - r[0]} * (r[3] - r[1]);
        return area;
    }
};

TEST_F(GfxRedrawRegionsTest, AFrameDrawnByRegionsHasEveryByteOfTheWholeRedraw) {
    // The scene: an opaque backdrop (sent as a clear), half-transparent
    // panels over each other on and off whole pixels, a circle, a clipping
    // layer, and a layer kept in a texture.
    CRectangle* backdrop = Fill(0, 0, 256, 256, Flat(0.2f, 0.3f, 0.4f));
    renderer->Add(backdrop, 0);
    CRectangle* under = Fill(20.5f, 30, 140, 120.25f, Flat(0.9f, 0.2f, 0.1f, 0.6f));
    CRectangle* over = Fill(60, 70.5f, 200.75f, 180, Flat(0.1f, 0.8f, 0.3f, 0.45f));
    renderer->Add(under, 0);
    renderer->Add(over, 0);
    auto* circle = new CCircle();
    circle->SetBoxes(150, 20, 230, 100);
    circle->SetFilled(true);
    const SMaterial faint = Flat(1, 1, 0.5f, 0.3f);
    circle->SetMaterial(&faint);
    renderer->Add(circle, 0);
    auto* clipped = new CRenderableGroup();
    clipped->SetBoxes(0, 0, 90, 60);
    const vec3 clipAt = {10, 180, 0};
    clipped->SetPosition(&clipAt);
    clipped->SetClipping(1);
    CRectangle* inClip = Fill(-20, -10, 70, 90, Flat(0.3f, 0.3f, 1, 0.7f));
    clipped->Add(inClip, 0);
    renderer->Add(clipped, 0);
    auto* kept = new CRenderableGroupTexture();
    kept->SetBoxes(0, 0, 48, 48);
    const vec3 keptAt = {190, 190, 0};
    kept->SetPosition(&keptAt);
    CRectangle* inKept = Fill(0, 0, 24, 48, Flat(1, 0, 0));
    kept->Add(inKept, 0);
    kept->Add(Fill(24, 0, 48, 48, Flat(0, 0, 1, 0.5f)), 0);
    renderer->Add(kept, 0);
    // Lines apart in one buffer object.
    auto* lines = new CLineGroup();
    const SVertexGroupDesc linesDesc = {GL_LINES, VB_2D | VB_DYNAMIC | VB_KEEP_VERTICES, 0, 1};
    ASSERT_EQ(0u, lines->Init(&linesDesc));
    auto line = [&](float x0, float y0, float x1, float y1) {
        SVertex3D a = {}, b = {};
        a.x = x0, a.y = y0, b.x = x1, b.y = y1;
        lines->AddLine(&a, &b);
    };
    line(5, 5, 40, 5.5f);
    line(200, 240, 250, 251);
    line(100, 128, 140, 160);
    const SMaterial white = Flat(1, 1, 1, 0.8f);
    lines->SetMaterial(&white);
    lines->Commit();
    renderer->Add(lines, 0);
    // A strip down the whole height, shown later across the lower panel.
    CRectangle* strip = Fill(100, 0, 108, 256, Flat(0.8f, 0.8f, 0.8f, 0.5f));
    strip->SetVisible(0);
    renderer->Add(strip, 0);

    struct SStep {
        const char* what;
        std::function<void()> change;
        int64_t most;  // the pixels drawn again at most; 0: none
    };
    constexpr int64_t kHalf = testing::kSurface * testing::kSurface / 2;
    const SStep steps[] = {
        {"a panel moved under another", [&] { Move(under, 7.25f, -3); }, kHalf},
        {"the panel on top recoloured",
         [&] {
             const SMaterial m = Flat(0.6f, 0.1f, 0.9f, 0.5f);
             over->SetMaterial(&m);
         },
         kHalf},
        {"the circle hidden", [&] { circle->SetVisible(0); }, kHalf},
        {"the circle shown again", [&] { circle->SetVisible(1); }, kHalf},
        {"nothing", [] {}, 0},
        {"a layer moved inside its clip", [&] { Move(inClip, 5, 4); }, kHalf},
        {"one line of a buffer moved, far from the others",
         [&] {
             SVertex3D a = {}, b = {};
             a.x = 104, a.y = 131, b.x = 150, b.y = 170;
             lines->SetLine(2, &a, &b);
             lines->Commit();
         },
         80 * 80},
        {"a strip shown down the side of a panel that changed",
         [&] {
             strip->SetVisible(1);
             const SMaterial m = Flat(0.2f, 0.9f, 0.6f, 0.6f);
             under->SetMaterial(&m);
         },
         // Their pixels with margins, not the bounding box's 256 rows.
         130 * 100 + 16 * 256},
        {"the texture's content changed",
         [&] {
             const SMaterial m = Flat(0, 1, 0);
             inKept->SetMaterial(&m);
             kept->Invalidate(0);
         },
         kHalf},
    };
    renderer->SetPictureKept(true);
    Draw();
    ASSERT_NE(nullptr, renderer->GetLastRegions());
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.what);
        const auto regions = DrawChangeByRegions(step.change);
        if (step.most == 0) {
            EXPECT_EQ(0u, regions.size());
        } else {
            EXPECT_GT(Area(regions), 0);
            EXPECT_LE(Area(regions), step.most);
        }
    }
    renderer->SetPictureKept(false);
    for (IRenderable* o :
         std::initializer_list<IRenderable*>{backdrop, under, over, circle, clipped, kept, strip})
        o->Release();
}

TEST_F(GfxRedrawRegionsTest, AnUntexturedDrawStaysTheSameWhateverTextureIsLeftBound) {
    // In one group: two layers kept in textures, then a wide untextured
    // panel. The texture bound when the panel is drawn is the last shown
    // layer's, which the panel's pixels do not depend on.
    CRectangle* backdrop = Fill(0, 0, 256, 256, Flat(0.2f, 0.3f, 0.4f));
    renderer->Add(backdrop, 0);
    auto* group = new CRenderableGroup();
    group->SetBoxes(0, 0, 256, 256);
    renderer->Add(group, 0);
    auto kept = [&](float x, const SMaterial& m) {
        auto* layer = new CRenderableGroupTexture();
        layer->SetBoxes(0, 0, 32, 32);
        const vec3 at = {x, 8, 0};
        layer->SetPosition(&at);
        layer->Add(Fill(0, 0, 32, 32, m), 0);
        group->Add(layer, 0);
        return layer;
    };
    kept(8, Flat(1, 0, 0));
    CRenderableGroupTexture* second = kept(200, Flat(0, 0, 1, 0.5f));
    group->Add(Fill(0, 64, 256, 256, Flat(0.9f, 0.9f, 0.1f, 0.6f)), 0);
    struct SStep {
        const char* what;
        int shown;
    };
    const SStep steps[] = {{"the second layer hidden", 0}, {"the second layer shown again", 1}};
    renderer->SetPictureKept(true);
    Draw();
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.what);
        const auto regions = DrawChangeByRegions([&] { second->SetVisible(step.shown); });
        // The layer's 32 by 32 pixels and a margin, not the panel's 256 by 192.
        EXPECT_GT(Area(regions), 0);
        EXPECT_LE(Area(regions), 48 * 48);
    }
    renderer->SetPictureKept(false);
    backdrop->Release();
    group->Release();
}

TEST_F(GfxRedrawRegionsTest, ABlackDrawOverTheBlackClearOfASurfaceWithoutAlphaIsLeftOut) {
    // The window's surface keeps no alpha: drawn into colour bytes alone.
    const auto gen =
        reinterpret_cast<PFNGLGENFRAMEBUFFERSOESPROC>(eglGetProcAddress("glGenFramebuffersOES"));
    const auto bind =
        reinterpret_cast<PFNGLBINDFRAMEBUFFEROESPROC>(eglGetProcAddress("glBindFramebufferOES"));
    const auto drop = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSOESPROC>(
        eglGetProcAddress("glDeleteFramebuffersOES"));
    const auto genRb =
        reinterpret_cast<PFNGLGENRENDERBUFFERSOESPROC>(eglGetProcAddress("glGenRenderbuffersOES"));
    const auto bindRb =
        reinterpret_cast<PFNGLBINDRENDERBUFFEROESPROC>(eglGetProcAddress("glBindRenderbufferOES"));
    const auto dropRb = reinterpret_cast<PFNGLDELETERENDERBUFFERSOESPROC>(
        eglGetProcAddress("glDeleteRenderbuffersOES"));
    const auto storage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEOESPROC>(
        eglGetProcAddress("glRenderbufferStorageOES"));
    const auto attach = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFEROESPROC>(
        eglGetProcAddress("glFramebufferRenderbufferOES"));
    ASSERT_TRUE(gen && bind && drop && genRb && bindRb && dropRb && storage && attach);
    GLuint framebuffer = 0, colour = 0;
    gen(1, &framebuffer);
    genRb(1, &colour);
    bindRb(GL_RENDERBUFFER_OES, colour);
    storage(GL_RENDERBUFFER_OES, GL_RGB8_OES, testing::kSurface, testing::kSurface);
    bind(GL_FRAMEBUFFER_OES, framebuffer);
    attach(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, colour);
    GLint alphaBits = -1;
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    ASSERT_EQ(0, alphaBits);

    // A list's screen: the black backdrop, rows of dark panels each with a
    // label on it, a grey bar over the lowest row and a dark shade over the
    // bar (black, but not over black), a dark scroll track at the edge.
    std::vector<IRenderable*> all;
    auto add = [&](float x1, float y1, float x2, float y2, const SMaterial& m) {
        CRectangle* r = Fill(x1, y1, x2, y2, m);
        renderer->Add(r, 0);
        all.push_back(r);
        return r;
    };
    add(0, 0, 256, 256, Flat(0, 0, 0));
    std::vector<IRenderable*> rows;
    for (int i = 0; i < 5; ++i) {
        const float y = 20.5f + 45 * static_cast<float>(i);
        rows.push_back(add(0, y, 230, y + 40, Flat(0, 0, 0, 0.8f)));
        rows.push_back(add(10, y + 10, 90.25f, y + 25, Flat(0.8f, 0.7f, 0.2f, 0.9f)));
    }
    add(0, 0, 256, 30, Flat(0.3f, 0.35f, 0.4f, 0.9f));
    CRectangle* shade = add(40, 5, 120, 25, Flat(0, 0, 0, 0.6f));
    CRectangle* track = add(240, 40, 256, 256, Flat(0, 0, 0, 0.5f));
    struct SStep {
        const char* what;
        std::function<void()> change;
        bool drawn;  // some pixels drawn again
    };
    const SStep steps[] = {
        {"the track fades",
         [&] {
             const SMaterial m = Flat(0, 0, 0, 0.35f);
             track->SetMaterial(&m);
         },
         false},
        {"the rows move",
         [&] {
             for (IRenderable* r : rows) Move(r, 0, 7.25f);
         },
         true},
        {"the shade over the bar moves", [&] { Move(shade, 30, 0); }, true},
        {"a row's panel lightens",
         [&] {
             const SMaterial m = Flat(0.1f, 0.1f, 0.1f, 0.8f);
             rows[4]->SetMaterial(&m);
         },
         true},
        {"nothing", [] {}, false},
    };
    renderer->SetPictureKept(true);
    Draw();
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.drawn, !DrawChangeByRegions(step.change).empty());
    }
    renderer->SetPictureKept(false);
    for (IRenderable* o : all) o->Release();
    bind(GL_FRAMEBUFFER_OES, 0);
    drop(1, &framebuffer);
    dropRb(1, &colour);
}

}  // namespace
}  // namespace ovix::gfx
