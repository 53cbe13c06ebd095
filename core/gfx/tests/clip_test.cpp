// Clipping groups: children drawn only inside the group's box (read back
// from the headless surface), nested clips intersecting, the clip put back
// for whatever is drawn next, and touches outside the box kept from the
// children.

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovixgfx/group.h"
#include "ovixgfx/input_event.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/render_target.h"
#include "scene_fixture.h"

namespace ovix::gfx {
namespace {

using testing::CountNear;
using testing::Pixels;

const uint8_t kClipRed[3] = {255, 0, 0}, kClipGreen[3] = {0, 255, 0}, kClipBlue[3] = {0, 0, 255},
              kClipYellow[3] = {255, 255, 0};

class GfxClipTest : public testing::GfxSceneTest {
protected:
    // A filled rectangle of one colour; the caller's reference.
    CRectangle* Fill(float x1, float y1, float x2, float y2, float r, float g, float b) {
        auto* rect = new CRectangle();
        rect->SetBoxes(x1, y1, x2, y2);
        const SMaterial m = Flat(r, g, b);
        rect->SetMaterial(&m);
        return rect;
    }
    CRenderableGroup* Layer(float x, float y, float w, float h, bool clip) {
        auto* g = new CRenderableGroup();
        g->SetBoxes(0, 0, w, h);
        const vec3 at = {x, y, 0};
        g->SetPosition(&at);
        g->SetClipping(clip ? 1 : 0);
        return g;
    }
    void SaveOnFailure(const Pixels& px) {
        if (HasFailure()) ADD_FAILURE() << "frame written to " << testing::SaveFrame(px);
    }
};

TEST_F(GfxClipTest, AnUnseenFrameTouchesOnePixelAndTheNextSeenFrameIsWhole) {
    // Everything drawn, a clipped layer and an unclipped one, lands in the one
    // pixel of an unseen frame, and so does its clear: the rest of the surface
    // keeps what was there.
    CRenderableGroup* list = Layer(0, 0, 100, 100, true);
    list->Add(Fill(0, 0, 256, 256, 1, 0, 0), 0);
    CRenderableGroup* band = Layer(0, 0, 256, 256, false);
    band->Add(Fill(0, 200, 256, 256, 0, 0, 1), 0);
    ASSERT_EQ(0u, renderer->Add(list, 0));
    ASSERT_EQ(0u, renderer->Add(band, 0));
    const uint8_t black[3] = {0, 0, 0};

    // The surface black first: whatever an earlier test drew stays under an
    // unseen frame.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer->SetUnseen(true);
    const Pixels unseen = Draw();
    EXPECT_GE(CountNear(unseen, 0, 0, 256, 256, black, 2), 256 * 256 - 1);
    SaveOnFailure(unseen);

    // A seen frame, then an unseen one over it: only its pixel changes.
    renderer->SetUnseen(false);
    const Pixels before = Draw();
    renderer->SetUnseen(true);
    const Pixels over = Draw();
    EXPECT_GE(CountNear(over, 0, 0, 100, 100, kClipRed, 2), 100 * 100 - 1);
    EXPECT_GE(CountNear(over, 0, 200, 256, 256, kClipBlue, 2), 256 * 56 - 1);
    EXPECT_GE(CountNear(over, 100, 0, 256, 200, black, 2), 156 * 200 - 1);
    SaveOnFailure(over);

    renderer->SetUnseen(false);
    const Pixels seen = Draw();
    EXPECT_EQ(100 * 100, CountNear(seen, 0, 0, 100, 100, kClipRed, 2));
    EXPECT_EQ(256 * 56, CountNear(seen, 0, 200, 256, 256, kClipBlue, 2));
    SaveOnFailure(seen);
}

TEST_F(GfxClipTest, AnUnseenFrameLeavesEveryPixelAsItWas) {
    // Nothing of an unseen frame reaches the surface, not even its pixel:
    // neither the clear nor a fill over the whole surface, clipped or not.
    // The seen frame after it is whole.
    CRenderableGroup* list = Layer(0, 0, 256, 256, true);
    list->Add(Fill(0, 0, 256, 256, 1, 0, 0), 0);
    CRenderableGroup* band = Layer(0, 0, 256, 256, false);
    band->Add(Fill(0, 0, 256, 256, 0, 0, 1), 0);
    ASSERT_EQ(0u, renderer->Add(list, 0));
    ASSERT_EQ(0u, renderer->Add(band, 0));
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer->SetUnseen(true);
    for (int frame = 0; frame < 3; ++frame) {
        const Pixels unseen = Draw();
        EXPECT_EQ(256 * 256, CountNear(unseen, 0, 0, 256, 256, kClipGreen, 0)) << frame;
        SaveOnFailure(unseen);
    }
    renderer->SetUnseen(false);
    const Pixels seen = Draw();
    EXPECT_EQ(256 * 256, CountNear(seen, 0, 0, 256, 256, kClipBlue, 2));
    SaveOnFailure(seen);
}

TEST_F(GfxClipTest, AClippingGroupDrawsOnlyInsideItsBoxAndTheNextGroupIsWhole) {
    // A child that covers the whole surface, in a group of 100 x 100 at (50, 60).
    CRenderableGroup* list = Layer(50, 60, 100, 100, true);
    ASSERT_EQ(1, list->IsClipping());
    list->Add(Fill(-50, -60, 206, 196, 1, 0, 0), 0);
    // Drawn after it, unclipped: a band across the top of the surface (in a
    // group, so it is drawn in the same list, after the clipped one).
    CRenderableGroup* band = Layer(0, 0, 256, 256, false);
    band->Add(Fill(0, 200, 256, 256, 0, 0, 1), 0);
    ASSERT_EQ(0u, renderer->Add(list, 0));
    ASSERT_EQ(0u, renderer->Add(band, 0));

    const Pixels px = Draw();
    EXPECT_EQ(100 * 100, CountNear(px, 50, 60, 150, 160, kClipRed, 2));
    EXPECT_EQ(100 * 100, CountNear(px, 0, 0, 256, 256, kClipRed, 100)) << "nothing red outside";
    EXPECT_EQ(256 * 56, CountNear(px, 0, 200, 256, 256, kClipBlue, 2)) << "the clip was put back";
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << "the frame ends unclipped";
    SaveOnFailure(px);

    // Without clipping the same child fills the surface below the band.
    list->SetClipping(0);
    const Pixels open = Draw();
    EXPECT_EQ(256 * 200, CountNear(open, 0, 0, 256, 256, kClipRed, 2));
    SaveOnFailure(open);
    list->Release();
    band->Release();
}

TEST_F(GfxClipTest, NestedClipsIntersectAndTheOuterClipComesBack) {
    // Outer area [20, 120) on both axes; the inner group reaches [80, 180).
    CRenderableGroup* outer = Layer(20, 20, 100, 100, true);
    outer->Add(Fill(-20, -20, 236, 236, 1, 0, 0), 0);
    CRenderableGroup* inner = Layer(60, 60, 100, 100, true);
    inner->Add(Fill(-80, -80, 176, 176, 1, 1, 0), 0);
    outer->Add(inner, 0);
    // After the inner group: a strip in the outer group's coordinates from
    // x -20 to 10 (window 0 to 30) and every y, cut to the outer area only.
    outer->Add(Fill(-20, -20, 10, 236, 0, 1, 0), 0);
    renderer->Add(outer, 0);

    const Pixels px = Draw();
    EXPECT_EQ(40 * 40, CountNear(px, 80, 80, 120, 120, kClipYellow, 2)) << "the intersection";
    EXPECT_EQ(40 * 40, CountNear(px, 0, 0, 256, 256, kClipYellow, 100)) << "nothing beyond it";
    EXPECT_EQ(10 * 100, CountNear(px, 20, 20, 30, 120, kClipGreen, 2));
    EXPECT_EQ(10 * 100, CountNear(px, 0, 0, 256, 256, kClipGreen, 100)) << "outer clip, not none";
    EXPECT_EQ(100 * 100 - 40 * 40 - 10 * 100, CountNear(px, 20, 20, 120, 120, kClipRed, 2));
    EXPECT_EQ(100 * 100 - 40 * 40 - 10 * 100, CountNear(px, 0, 0, 256, 256, kClipRed, 100));
    SaveOnFailure(px);
    outer->Release();
}

TEST_F(GfxClipTest, TheClipFollowsPositionAndPixelScale) {
    DisplayMetrics().scale = 2;
    DisplayMetrics().pixelScale[0] = DisplayMetrics().pixelScale[1] = 2;
    // Position (10, 15) and box 20 x 30 units: window [20, 60) x [30, 90).
    CRenderableGroup* list = Layer(10, 15, 20, 30, true);
    list->Add(Fill(-10, -15, 118, 118, 0, 0, 1), 0);
    renderer->Add(list, 0);
    const Pixels px = Draw();
    EXPECT_EQ(40 * 60, CountNear(px, 20, 30, 60, 90, kClipBlue, 2));
    EXPECT_EQ(40 * 60, CountNear(px, 0, 0, 256, 256, kClipBlue, 100));
    SaveOnFailure(px);
    list->Release();
}

// Where the two sides scale unlike, the clip is the group's layout box on
// each side's own scale, as its children's positions are: a child placed at
// the box's right edge shows whole. Taken at the one display scale, the
// clip ended a sixth short on the wider side.
TEST_F(GfxClipTest, TheClipTakesEachSidesScale) {
    DisplayMetrics().scale = 2;
    DisplayMetrics().pixelScale[0] = 2.4f;
    DisplayMetrics().pixelScale[1] = 2;
    // Position (10, 15) and box 50 x 30 units: window [24, 144) x [30, 90).
    CRenderableGroup* list = Layer(10, 15, 50, 30, true);
    list->Add(Fill(-10, -15, 118, 118, 0, 0, 1), 0);
    renderer->Add(list, 0);
    const Pixels px = Draw();
    EXPECT_EQ(120 * 60, CountNear(px, 24, 30, 144, 90, kClipBlue, 2));
    EXPECT_EQ(120 * 60, CountNear(px, 0, 0, 256, 256, kClipBlue, 100));
    SaveOnFailure(px);
    list->Release();
}

TEST_F(GfxClipTest, DisjointClipsDrawNothingAndLeaveTheRestAlone) {
    CRenderableGroup* outer = Layer(0, 0, 50, 50, true);
    CRenderableGroup* inner = Layer(100, 100, 50, 50, true);
    inner->Add(Fill(-100, -100, 156, 156, 1, 0, 0), 0);
    outer->Add(inner, 0);
    CRenderableGroup* after = Layer(0, 0, 256, 256, false);
    after->Add(Fill(200, 0, 256, 256, 0, 1, 0), 0);
    renderer->Add(outer, 0);
    renderer->Add(after, 0);
    const Pixels px = Draw();
    EXPECT_EQ(0, CountNear(px, 0, 0, 256, 256, kClipRed, 100));
    EXPECT_EQ(56 * 256, CountNear(px, 200, 0, 256, 256, kClipGreen, 2));
    int32_t clip[4] = {};
    EXPECT_FALSE(renderer->GetClip(clip)) << "every push was popped";
    SaveOnFailure(px);
    outer->Release();
    after->Release();
}

TEST_F(GfxClipTest, TheRendererIntersectsRestoresAndStartsEachPassUnclipped) {
    const int32_t a[4] = {10, 20, 100, 200}, b[4] = {50, 0, 300, 150},
                  far[4] = {400, 400, 500, 500};
    int32_t got[4] = {};
    renderer->PushClip(a);
    ASSERT_TRUE(renderer->GetClip(got));
    EXPECT_EQ((std::vector<int32_t>{10, 20, 100, 200}), std::vector<int32_t>(got, got + 4));
    renderer->PushClip(b);
    ASSERT_TRUE(renderer->GetClip(got));
    EXPECT_EQ((std::vector<int32_t>{50, 20, 100, 150}), std::vector<int32_t>(got, got + 4));
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ((std::vector<GLint>{50, 20, 50, 130}), std::vector<GLint>(box, box + 4));
    renderer->PushClip(far);
    ASSERT_TRUE(renderer->GetClip(got));
    EXPECT_LE(got[2] - got[0], 0) << "an empty intersection stays empty";
    EXPECT_LE(got[3] - got[1], 0);
    renderer->PopClip();
    renderer->PopClip();
    ASSERT_TRUE(renderer->GetClip(got));
    EXPECT_EQ((std::vector<int32_t>{10, 20, 100, 200}), std::vector<int32_t>(got, got + 4));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    // A pass left with a clip in force (an interrupted one) starts over
    // unclipped: its clear covers the whole surface.
    const float white[4] = {1, 1, 1, 1};
    renderer->SetClearColor(white);
    const Pixels px = Draw();
    const uint8_t w[3] = {255, 255, 255};
    EXPECT_EQ(256 * 256, CountNear(px, 0, 0, 256, 256, w, 2));
    EXPECT_FALSE(renderer->GetClip(got));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    renderer->PopClip();  // more pops than pushes do nothing
    EXPECT_FALSE(renderer->GetClip(got));
}

TEST_F(GfxClipTest, AGroupDrawnIntoATextureInsideAClipIsDrawnWholeThenCut) {
    const uint8_t saved_npot = Module().nonPowerOfTwo;
    Module().nonPowerOfTwo = 0;
    // The clip: window [100, 130) x [60, 108); the texture group of 48 x 48
    // at its corner, red on its left half and blue on its right.
    CRenderableGroup* list = Layer(100, 60, 30, 48, true);
    auto* g = new CRenderableGroupTexture();
    g->Add(Fill(0, 0, 24, 48, 1, 0, 0), 0);
    g->Add(Fill(24, 0, 48, 48, 0, 0, 1), 0);
    g->SetBoxes(0, 0, 48, 48);
    list->Add(g, 0);
    renderer->Add(list, 0);
    const Pixels px = Draw();
    // The texture's own pass was not cut by the clip around it: its red half
    // is whole; the blue half shows only up to the clip's edge.
    EXPECT_EQ(20 * 44, CountNear(px, 102, 62, 122, 106, kClipRed, 8));
    EXPECT_EQ(4 * 44, CountNear(px, 126, 62, 130, 106, kClipBlue, 8));
    EXPECT_EQ(0, CountNear(px, 130, 0, 256, 256, kClipBlue, 100));
    SaveOnFailure(px);
    list->Release();
    Module().nonPowerOfTwo = saved_npot;
}

std::vector<std::string> g_clipHits;
SEventAnswer TakeClipped(void*, IObject* o) {
    g_clipHits.emplace_back(o->GetName());
    return {1, o->GetId()};
}

TEST_F(GfxClipTest, TouchesOutsideAClippingGroupNeverReachItsChildren) {
    // A page with a button below a list; the list's event box reaches down
    // over the button (as a list's layer may), its rows beyond its area.
    auto* page = new CRenderableGroup();
    page->SetName("page");
    page->SetBoxes(0, 0, 200, 300);
    auto* button = new CRenderableGroup();
    button->SetName("button");
    button->SetBoxes(0, 0, 200, 99);
    button->SetEventCallback(&TakeClipped);
    page->Add(button, 0);
    CRenderableGroup* list = Layer(0, 100, 200, 200, true);
    list->SetName("list");
    list->eventBox[1] = -100;  // the event box reaches y 0
    list->AddFlags(DIRTY_ABS_EVENT_BOX);
    auto* spare = new CRenderableGroup();
    spare->SetName("spare row");
    spare->SetBoxes(0, -80, 200, 0);  // window y 20 to 100: over the button
    spare->SetEventCallback(&TakeClipped);
    list->Add(spare, 0);
    auto* row = new CRenderableGroup();
    row->SetName("row");
    row->SetBoxes(0, 0, 200, 80);
    row->SetEventCallback(&TakeClipped);
    list->Add(row, 0);
    page->Add(list, 0);  // the list is last: offered touches first
    page->UpdateTransform();

    struct SCase {
        int32_t x, y;
        bool clipping;
        const char* taker;
    };
    const SCase cases[] = {
        {100, 30, true, "button"},      // under the spare row, outside the area
        {100, 99, true, "button"},      // just below the area's edge
        {100, 150, true, "row"},        // inside the area
        {100, 30, false, "spare row"},  // unclipped, the spare row takes it
    };
    for (const SCase& c : cases) {
        g_clipHits.clear();
        list->SetClipping(c.clipping ? 1 : 0);
        SGUIEvent e = {};
        e.flags = GUIEVENT_PRESS;
        e.x = c.x, e.y = c.y;
        const SEventAnswer a = page->OnEvent(&e);
        EXPECT_EQ(1u, a.code) << c.x << "," << c.y;
        EXPECT_EQ(std::vector<std::string>{c.taker}, g_clipHits) << c.x << "," << c.y;
    }
    page->Release();
}

}  // namespace
}  // namespace ovix::gfx
