// The render-to-texture group: target sizes on both padding paths and at the
// size limit, the quad after a resize, content drawn headless and read back,
// refresh rules, event offsets, culling, and nothing drawn (nor the screen
// cleared) before the group has a target.

#include "ovixgfx/render_target.h"

#include <GLES/gl.h>
#include <GLES/glext.h>
#include <gtest/gtest.h>

#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/primitives.h"
#include "scene_fixture.h"

namespace ovix::gfx {
namespace {

using testing::Pixels;

// Builds texture-backed groups on a live OpenGL ES context and checks the target they get, the
// pixels they show and how often their content is drawn. Some tests call UpdateTransform directly,
// which is enough to create or resize the target. The others add the group to the fixture's
// renderer and let Draw take it through a frame. Target sizes depend on two values in Module()
// that outlive a test, so the fixture saves both before each test and puts them back afterwards.
class GfxRenderTargetTest : public testing::GfxSceneTest {
protected:
    void SetUp() override {
        GfxSceneTest::SetUp();
        savedNpot = Module().nonPowerOfTwo;
        savedMax = Module().maxTextureSize;
    }
    void TearDown() override {
        Module().nonPowerOfTwo = savedNpot;
        Module().maxTextureSize = savedMax;
        GfxSceneTest::TearDown();
    }
    // Each row is x, y, u, v, with the upper edge (y = h) first. The far corner's u and v are the
    // share of the texture that the group fills, so padding stays outside the quad. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    static void ExpectQuad(CRenderableGroupTexture* g, float w, float h, float u, float v) {
        IVertexBuffer* vb = g->Target().texture->GetVertexBuffer();
        ASSERT_NE(nullptr, vb);
        const float expect[4][4] = {{0, h, 0, v}, {w, h, u, v}, {0, 0, 0, 0}, {w, 0, u, 0}};
        for (uint32_t i = 0; i < 4; ++i) {
            SVertex3D q = {};
            ASSERT_TRUE(vb->GetVertex3D(i, &q));
            EXPECT_FLOAT_EQ(expect[i][0], q.x) << "vertex " << i;
            EXPECT_FLOAT_EQ(expect[i][1], q.y) << "vertex " << i;
            EXPECT_FLOAT_EQ(expect[i][2], q.u) << "vertex " << i;
            EXPECT_FLOAT_EQ(expect[i][3], q.v) << "vertex " << i;
        }
    }
    // The rectangle is handed over to the group: tests do not release it while it is a child, and
    // the one test that removes it again releases it itself.
    CRectangle* AddRect(CRenderableGroupTexture* g, float x0, float y0, float x1, float y1, float r,
                        float gr, float b) {
        auto* rect = new CRectangle();
        rect->SetBoxes(x0, y0, x1, y1);
        const SMaterial m = Flat(r, gr, b);
        rect->SetMaterial(&m);
        g->Add(rect, 0);
        return rect;
    }

    uint8_t savedNpot = 0;
    int32_t savedMax = 0;
};

// Without non-power-of-two support each side goes up to the next power of two: 300 x 200 becomes
// 512 x 256, so u = 300 / 512 = 0.5859375 and v = 200 / 256 = 0.78125. The limit cuts the texture
// but not the quad, so with a limit of 128 a width of 300 gives u = 300 / 128, which is above 1.
TEST_F(GfxRenderTargetTest, TargetSizeFollowsPaddingAndTheSizeLimit) {
    struct Case {
        uint8_t npot;
        int32_t limit;
        float w, h;
        int32_t tw, th;
        float u, v;
    } cases[] = {
        {0, 1024, 300, 200, 512, 256, 0.5859375f, 0.78125f},
        {1, 1024, 300, 200, 300, 200, 1, 1},
        {0, 1024, 64, 32, 64, 32, 1, 1},
        {0, 256, 300, 200, 256, 256, 300.0f / 256, 0.78125f},  // clamped to the limit
        {1, 128, 300, 100, 128, 100, 300.0f / 128, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " npot " << int(c.npot));
        Module().nonPowerOfTwo = c.npot;
        Module().maxTextureSize = c.limit;
        auto* g = new CRenderableGroupTexture();
        g->SetBoxes(0, 0, c.w, c.h);
        g->UpdateTransform();
        ASSERT_TRUE(g->HasTarget());
        EXPECT_NE(0u, g->Target().framebuffer);
        // The viewport holds two corners, not an origin and a size, hence the differences.
        const float* vp = g->PrivateRenderer()->GetViewport();
        EXPECT_EQ(c.tw, vp[2] - vp[0]);
        EXPECT_EQ(c.th, vp[3] - vp[1]);
        ExpectQuad(g, c.w, c.h, c.u, c.v);
        // Bit 0 is a pending content render: UpdateTransform makes the target but draws nothing
        // into it.
        EXPECT_EQ(1u, g->GetRefresh() & 1);
        // Starting from -1 keeps a query that writes nothing from passing as framebuffer 0.
        GLint bound = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
        EXPECT_EQ(0, bound) << "the screen's framebuffer is bound again";
        g->Release();
    }
}

TEST_F(GfxRenderTargetTest, EveryResizeSetsTheQuadAsAFirstUploadWould) {
    Module().nonPowerOfTwo = 0;
    auto* g = new CRenderableGroupTexture();
    g->SetBoxes(0, 0, 100, 50);
    g->UpdateTransform();
    ExpectQuad(g, 100, 50, 100.0f / 128, 50.0f / 64);
    const uint32_t name = g->Target().texture->GLName();
    // 60 x 60 needs 64 x 64, so the width shrinks from 128 while the height stays. A quad still
    // reckoned from the old width would have u = 60 / 128.
    g->SetBoxes(0, 0, 60, 60);
    g->UpdateTransform();
    EXPECT_EQ(name, g->Target().texture->GLName()) << "the same texture, resized";
    ExpectQuad(g, 60, 60, 60.0f / 64, 60.0f / 64);
    // Both sides are powers of two already, so nothing is padded and u and v come out as exactly
    // 1.
    g->SetBoxes(0, 0, 64, 128);
    g->UpdateTransform();
    ExpectQuad(g, 64, 128, 1, 1);
    const float* vp = g->PrivateRenderer()->GetViewport();
    EXPECT_EQ(128, vp[3]);
    int32_t w = 0, h = 0;
    g->Target().texture->GetSize(&w, &h);
    EXPECT_EQ(64, w);
    EXPECT_EQ(128, h);
    g->Release();
}

TEST_F(GfxRenderTargetTest, ContentIsDrawnIntoTheTextureAndShownWhereTheGroupStands) {
    Module().nonPowerOfTwo = 0;
    auto* g = new CRenderableGroupTexture();
    AddRect(g, 0, 0, 24, 48, 1, 0, 0);
    AddRect(g, 24, 0, 48, 48, 0, 0, 1);
    g->SetBoxes(0, 0, 48, 48);  // padded to 64 x 64
    const vec3 at = {100, 60, 0};
    g->SetPosition(&at);
    renderer->Add(g, 0);
    const Pixels px = Draw();
    const uint8_t red[3] = {255, 0, 0}, blue[3] = {0, 0, 255}, black[3] = {0, 0, 0};
    // The red half covers x 100 to 124 and y 60 to 108. Counting starts two pixels inside each
    // edge, which leaves 20 x 44 pixels that filtering at the borders cannot change.
    EXPECT_EQ(20 * 44, testing::CountNear(px, 102, 62, 122, 106, red, 8)) << testing::SaveFrame(px);
    EXPECT_EQ(20 * 44, testing::CountNear(px, 126, 62, 146, 106, blue, 8));
    // The group ends at x = 148, but a quad showing the whole 64-pixel texture would reach 164.
    // The strip from 150 to 160 is where padding would appear.
    EXPECT_EQ(10 * 44, testing::CountNear(px, 150, 62, 160, 106, black, 8))
        << "the padding of the texture is not shown";
    EXPECT_EQ(1u, g->ContentRenders());
    renderer->Remove(g);
    g->Release();
}

TEST_F(GfxRenderTargetTest, AnUnseenFrameDrawsTheContentWholeAndTheScreenIntoOnePixel) {
    // The content is drawn once into the texture and kept: drawn during an
    // unseen frame, it must be whole when a later frame is seen.
    Module().nonPowerOfTwo = 0;
    auto* g = new CRenderableGroupTexture();
    AddRect(g, 0, 0, 48, 48, 1, 0, 0);
    g->SetBoxes(0, 0, 48, 48);
    const vec3 at = {100, 60, 0};
    g->SetPosition(&at);
    renderer->Add(g, 0);
    const uint8_t red[3] = {255, 0, 0};
    // An unseen frame clears only its pixel: the surface black first.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer->SetUnseen(true);
    const Pixels unseen = Draw();
    EXPECT_EQ(1u, g->ContentRenders());
    EXPECT_EQ(0, testing::CountNear(unseen, 0, 0, testing::kSurface, testing::kSurface, red, 8))
        << "nothing of the group on the screen: " << testing::SaveFrame(unseen);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(1, viewport[2]) << "the screen's viewport came back as one pixel";
    EXPECT_EQ(1, viewport[3]);
    renderer->SetUnseen(false);
    const Pixels seen = Draw();
    EXPECT_EQ(1u, g->ContentRenders()) << "the kept content is not drawn again";
    // With no second content render, these pixels can only come from the texture filled in the
    // unseen frame. Had the one-pixel limit applied to that pass too, the red square would be
    // missing here.
    EXPECT_EQ(44 * 44, testing::CountNear(seen, 102, 62, 146, 106, red, 8))
        << testing::SaveFrame(seen);
    renderer->Remove(g);
    g->Release();
}

TEST_F(GfxRenderTargetTest, WithoutATargetNothingIsDrawnAndTheScreenIsNotCleared) {
    const float blue[4] = {0, 0, 1, 1};
    renderer->SetClearColor(blue);
    auto* g = new CRenderableGroupTexture();
    AddRect(g, 0, 0, 10, 10, 1, 0, 0);
    // The two clear colours tell the renderers apart: a white pixel would mean that the private
    // renderer had cleared the screen for want of its own framebuffer.
    const float white[4] = {1, 1, 1, 1};
    g->PrivateRenderer()->SetClearColor(white);
    // This request cannot be met without a target. It has to stay pending, not be used up by the
    // frame that draws nothing.
    g->Invalidate(0);
    renderer->Add(g, 0);  // never given a size
    const Pixels px = Draw();
    const uint8_t b[3] = {0, 0, 255};
    EXPECT_EQ(testing::kSurface * testing::kSurface,
              testing::CountNear(px, 0, 0, testing::kSurface, testing::kSurface, b, 4))
        << testing::SaveFrame(px);
    EXPECT_EQ(0u, g->ContentRenders());
    EXPECT_EQ(1u, g->GetRefresh() & 1) << "still waiting to draw";
    renderer->Remove(g);
    g->Release();
}

TEST_F(GfxRenderTargetTest, InvalidateAsksForOneMoreRenderOrForEveryFrame) {
    auto* g = new CRenderableGroupTexture();
    AddRect(g, 0, 0, 10, 10, 1, 0, 0);
    g->SetBoxes(0, 0, 32, 32);
    renderer->Add(g, 0);
    Draw();
    Draw();
    EXPECT_EQ(1u, g->ContentRenders()) << "nothing changed in the second frame";
    g->Invalidate(0);
    Draw();
    Draw();
    EXPECT_EQ(2u, g->ContentRenders());
    // The argument 1 keeps the request standing: the count goes from 2 to 5 over three frames,
    // where the argument 0 above added one render over two frames.
    g->Invalidate(1);
    Draw();
    Draw();
    Draw();
    EXPECT_EQ(5u, g->ContentRenders());
    renderer->Remove(g);
    g->Release();
}

TEST_F(GfxRenderTargetTest, EventsReachTheInnerGroupRelativeToTheGroup) {
    // Static because the callback is a lambda without captures, which cannot reach a local
    // variable of the test.
    static SGUIEvent seen = {};
    auto* g = new CRenderableGroupTexture();
    g->InnerGroup()->SetEventCallback([](void* e, IObject*) -> SEventAnswer {
        seen = *static_cast<SGUIEvent*>(e);
        return {1, 7};
    });
    // The fractions show how the offset is taken: 50 - 10 = 40 and 60 - 20 = 40. Rounding 10.7 to
    // 11 first would give 39 for x.
    const vec3 at = {10.7f, 20.2f, 0};
    g->SetPosition(&at);
    g->UpdateTransform();
    SGUIEvent e = {};
    e.x = 50, e.y = 60;
    const SEventAnswer a = g->OnEvent(&e);
    EXPECT_EQ(1u, a.code);
    EXPECT_EQ(40, seen.x);
    EXPECT_EQ(40, seen.y);
    EXPECT_EQ(50, e.x) << "the caller's event is untouched";
    g->Release();
}

TEST_F(GfxRenderTargetTest, ChildrenLiveInTheUnnamedInnerGroup) {
    auto* g = new CRenderableGroupTexture();
    auto* r = AddRect(g, 0, 0, 1, 1, 1, 1, 1);
    r->SetName("dot");
    EXPECT_EQ(r, g->FindByName("dot"));
    EXPECT_EQ(1u, g->GetCount());
    EXPECT_STREQ("", g->InnerGroup()->GetName());
    EXPECT_EQ(KIND_GROUP, g->GetKind());
    // The data deletes itself in Destroy, so it has to come from new, and the test never deletes
    // it.
    struct Data : SUserData {
        void Destroy() override { delete this; }
    };
    auto* d = new Data();
    g->SetUserData(d);
    EXPECT_EQ(d, g->InnerGroup()->GetUserData());
    EXPECT_EQ(0u, g->Remove(r));
    r->Release();
    void* out = nullptr;
    const SIdRecord id = {CLSID_RenderableGroupTexture, 1, kModuleId};
    ASSERT_EQ(0u, CreateInstance(&id, &out));
    // A void pointer carries no type, so it is first cast back to the IObject it was handed out
    // as. Only then can dynamic_cast check the real class.
    EXPECT_NE(nullptr, dynamic_cast<CRenderableGroupTexture*>(static_cast<IObject*>(out)));
    static_cast<IObject*>(out)->Release();
    g->Release();
}

TEST_F(GfxRenderTargetTest, GroupOutsideTheViewIsCulledAndNotRendered) {
    auto* g = new CRenderableGroupTexture();
    AddRect(g, 0, 0, 10, 10, 1, 0, 0);
    g->SetBoxes(0, 0, 32, 32);
    // The group spans x -100 to -68, wholly left of the view. Its first content render stays
    // pending while it is culled and is done once it moves into view, so the three later frames
    // add one render in all.
    const vec3 out = {-100, 0, 0};
    g->SetPosition(&out);
    renderer->Add(g, 0);
    Draw();
    EXPECT_EQ(1, g->IsCulled());
    EXPECT_EQ(0u, g->ContentRenders());
    const vec3 in = {10, 0, 0};
    g->SetPosition(&in);
    Draw();
    Draw();
    Draw();
    EXPECT_EQ(0, g->IsCulled());
    EXPECT_EQ(1u, g->ContentRenders());
    renderer->Remove(g);
    g->Release();
}

}  // namespace
}  // namespace ovix::gfx
