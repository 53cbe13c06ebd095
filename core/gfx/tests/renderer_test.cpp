// The renderer's lists, passes and visible area, the material cache with the
// capability scopes, and the camera's matrices, read back from OpenGL.

#include "ovixgfx/renderer.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gfx_fixture.h"
#include "ovixgfx/group.h"
#include "ovixgfx/primitives.h"

namespace ovix::gfx {
namespace {

// Drives a renderer on a live OpenGL ES context and compares what it sends with what OpenGL
// reports back, as state, matrices or pixels. Two caches stand between the calls and OpenGL: the
// material cache belongs to a renderer, while the capability cache is reached through free
// functions and is shared by all renderers. Many tests therefore change OpenGL directly, to show
// whether a later call was sent or skipped, and then bring the caches back into step. The fixture
// itself serves as the renderer's device.
class GfxRendererTest : public testing::GfxGLTest {
protected:
    void SetUp() override {
        GfxGLTest::SetUp();
        renderer = new CRenderer();
        renderer->Initialize(nullptr, 0);
        renderer->SetDevice(this);
        // Done after Initialize, which switches capabilities itself. A state remembered from an
        // earlier test would make a later enable look needless, and it would never reach OpenGL.
        ResetCapabilityCache();
        ReadCapabilityStates();
    }
    void TearDown() override {
        // The renderer goes first, before the base class takes down what the renderer was using.
        renderer->Release();
        GfxGLTest::TearDown();
    }
    static GLint Get(GLenum e) {
        GLint v = 0;
        glGetIntegerv(e, &v);
        return v;
    }
    CRenderer* renderer = nullptr;
};

TEST_F(GfxRendererTest, InitializeProbesExtensionsAndSwitchesCapabilitiesOff) {
    // Cleared by hand, so the 1 expected below can only come from the extension probe.
    Module().nonPowerOfTwo = 0;
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    renderer->Initialize(nullptr, 0);
    EXPECT_EQ(1, Module().nonPowerOfTwo) << "Mesa offers GL_OES_texture_npot";
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(GetCapability(CAP_BLEND));
    EXPECT_EQ(GL_CW, Get(GL_FRONT_FACE));
    glEnable(GL_BLEND);
    // The options are passed as an address and a size in bytes, here one 32-bit word. The calls
    // with a null address and size 0 give no options and run the full set-up.
    const uint32_t skip = 1;
    renderer->Initialize(&skip, 4);
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "option bit 0 skips the set-up";
    // Blending was switched on directly, so it is switched off directly too, which leaves OpenGL
    // as the cache has it.
    glDisable(GL_BLEND);
}

// The codes seen here are 0 for success, 3 for a null object or anchor, 4 for an anchor that is in
// no list, 8 for removing an object the renderer does not list, and 10 for adding an object that
// is already in a list.
TEST_F(GfxRendererTest, ListsKeepCategoriesOrderAndCodes) {
    auto* r1 = new CRectangle();
    auto* r2 = new CRectangle();
    auto* r3 = new CRectangle();
    auto* g = new CRenderableGroup();
    auto* inGroup = new CRectangle();
    EXPECT_EQ(3u, renderer->Add(nullptr, 0));
    EXPECT_EQ(0u, renderer->Add(r1, 0));
    EXPECT_EQ(10u, renderer->Add(r1, 0));
    // The last argument of Insert picks the side of the anchor, 0 before and 1 after, so the scene
    // list becomes r2, r1, r3.
    EXPECT_EQ(0u, renderer->Insert(r2, r1, 0));
    EXPECT_EQ(0u, renderer->Insert(r3, r1, 1));
    // The 1 sends the group to the GUI list, so the scene list still counts three.
    EXPECT_EQ(0u, renderer->Add(g, 1));
    // This is a reference to the live list, so the counts read further down follow each later
    // removal and release.
    const ObjectList& scene = renderer->GetList(CATEGORY_SCENE);
    ASSERT_EQ(3u, scene.count);
    EXPECT_EQ(r2->base, scene.first) << "before the first entry: new first";
    EXPECT_EQ(r3->base, scene.last) << "after the last entry: new last";
    EXPECT_EQ(g->base, renderer->GetList(CATEGORY_GUI).first);

    ASSERT_EQ(0u, g->Add(inGroup, 0));
    // An object is in one list at a time. While the group holds it, the renderer can neither add
    // nor remove it, and the refused calls leave the group's count alone.
    EXPECT_EQ(10u, renderer->Add(inGroup, 0));
    EXPECT_EQ(8u, renderer->Remove(inGroup));
    EXPECT_EQ(1u, g->GetCount());
    auto* loose = new CRectangle();
    EXPECT_EQ(4u, renderer->Insert(loose, new CRectangle(), 0)) << "anchor in no list";
    EXPECT_EQ(3u, renderer->Insert(loose, nullptr, 0));

    EXPECT_EQ(0u, renderer->Remove(r1));
    EXPECT_EQ(8u, renderer->Remove(r1));
    EXPECT_EQ(2u, scene.count);
    r1->Release();
    r2->Release();  // a destroyed object unlinks itself
    EXPECT_EQ(1u, scene.count);
    r3->Release();
    g->Release();
    loose->Release();
}

TEST_F(GfxRendererTest, TheLastCameraAddedIsCurrent) {
    auto* c1 = new CCamera();
    auto* c2 = new CCamera();
    renderer->Add(c1, 0);
    EXPECT_EQ(c1, renderer->GetCamera());
    EXPECT_EQ(renderer, c1->renderer);
    renderer->Add(c2, 0);
    EXPECT_EQ(c2, renderer->GetCamera());
    // Taking out a camera that is not the current one must not disturb the current one.
    EXPECT_EQ(0u, renderer->Remove(c1));
    EXPECT_EQ(c2, renderer->GetCamera());
    c1->Release();
    c2->Release();  // the current camera asks its renderer to forget it
    // The camera was still listed when it was destroyed. Both the current pointer and the list
    // entry have to go with it, or they would point at freed memory.
    EXPECT_EQ(nullptr, renderer->GetCamera());
    EXPECT_EQ(0u, renderer->GetList(CATEGORY_CAMERA).count);
}

TEST_F(GfxRendererTest, FindByNameFoldsCaseAndMatchesWholeNames) {
    auto* g = new CRenderableGroup();
    g->SetName("Lyr[LIST-TOP]");
    renderer->Add(g, 0);
    EXPECT_EQ(g, renderer->FindByName("lyr[list-top]"));
    // One name is a character too short and the next a character too long, so a comparison that
    // stops at the end of either string would be caught.
    EXPECT_EQ(nullptr, renderer->FindByName("lyr[list-to"));
    EXPECT_EQ(nullptr, renderer->FindByName("lyr[list-top]x"));
    EXPECT_EQ(nullptr, renderer->FindByName(nullptr));
    g->Release();
}

TEST_F(GfxRendererTest, DrawModeSelectsTheModelViewMatrixOnlyForZeroAndOne) {
    renderer->SetDrawMode(1);
    // The projection matrix serves as a marker: mode 2 has to leave it selected, and mode 0 has to
    // switch away from it.
    glMatrixMode(GL_PROJECTION);
    renderer->SetDrawMode(2);
    EXPECT_EQ(GL_PROJECTION, Get(GL_MATRIX_MODE));
    renderer->SetDrawMode(0);
    EXPECT_EQ(GL_MODELVIEW, Get(GL_MATRIX_MODE));
    EXPECT_EQ(0u, renderer->GetDrawMode());
}

TEST_F(GfxRendererTest, VisibleAreaFollowsViewportCameraAndDesign) {
    const int32_t vp[4] = {0, 0, 1024, 768};
    renderer->SetViewport(vp);
    const float* a = renderer->GetVisibleArea();
    // The area is not the viewport itself: its width is 912 + 112 = 1024, as in the viewport, but
    // it starts at -112, and its height is 1056, not 768.
    EXPECT_FLOAT_EQ(-112, a[0]);
    EXPECT_FLOAT_EQ(0, a[1]);
    EXPECT_FLOAT_EQ(912, a[2]);
    EXPECT_FLOAT_EQ(1056, a[3]);
    EXPECT_EQ(RENDER_VIEW_CHANGED, renderer->GetChangeFlags());

    auto* cam = new CCamera();
    // A zero scale must give an area of four zeros. Plain division by the scale would give
    // infinities or NaN instead.
    const vec3 zero = {0, 0, 0};
    cam->SetScale(&zero);
    renderer->Add(cam, 0);
    renderer->SetViewport(vp);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(0, renderer->GetVisibleArea()[i]);
    cam->Release();
}

// ---- materials and scopes ------------------------------------------------------------------

SMaterial Blend(uint32_t mode) {
    // Zeroed first, so that blending is the only thing ApplyMaterial is asked to change. Tests
    // that need more add their own flags.
    SMaterial m = {};
    m.flags = MATERIAL_BLEND;
    m.blendMode = mode;
    return m;
}

// The blend mode and the blend capability are remembered separately. Clear forgets the first and
// not the second, so after a Clear the factors are sent again but the enable is not.
TEST_F(GfxRendererTest, BlendFactorsAreSentOncePerFrame) {
    const SMaterial m = Blend(1);
    renderer->ApplyMaterial(&m);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GL_SRC_ALPHA, Get(GL_BLEND_SRC));
    glBlendFunc(GL_ONE, GL_ONE);  // behind the cache's back
    renderer->ApplyMaterial(&m);
    EXPECT_EQ(GL_ONE, Get(GL_BLEND_SRC)) << "the same mode sends no factors";
    renderer->Clear();
    glDisable(GL_BLEND);  // the cache still believes it on
    renderer->ApplyMaterial(&m);
    EXPECT_EQ(GL_SRC_ALPHA, Get(GL_BLEND_SRC)) << "a clear resets the cached mode";
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "capabilities are not enabled again";
    // Going through mode 0 makes the capability cache note that blending is off, which OpenGL
    // already has. The next material is then a real change, and its enable is sent.
    const SMaterial off = Blend(0);
    renderer->ApplyMaterial(&off);
    renderer->ApplyMaterial(&m);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

TEST_F(GfxRendererTest, BlendTableAndModesAboveEight) {
    const struct {
        uint32_t mode;
        GLint src, dst;
    } cases[] = {{1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                 {2, GL_ONE, GL_ONE},
                 {3, GL_DST_COLOR, GL_ZERO},
                 {4, GL_SRC_COLOR, GL_ONE},
                 {5, GL_ONE_MINUS_DST_COLOR, GL_ONE},
                 {6, GL_SRC_ALPHA, GL_ONE},
                 {7, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
                 {8, GL_ONE, GL_ONE_MINUS_SRC_ALPHA}};
    for (const auto& c : cases) {
        // Clear drops the remembered mode, so each row has to send its own factors. Modes 7 and 8
        // share the same pair.
        renderer->Clear();
        const SMaterial m = Blend(c.mode);
        renderer->ApplyMaterial(&m);
        EXPECT_EQ(c.src, Get(GL_BLEND_SRC)) << c.mode;
        EXPECT_EQ(c.dst, Get(GL_BLEND_DST)) << c.mode;
    }
    // No row of the table has GL_ZERO as its source factor, so finding it afterwards shows that
    // mode 9 switched blending on but sent no factors.
    glBlendFunc(GL_ZERO, GL_ZERO);
    renderer->Clear();
    const SMaterial nine = Blend(9);
    renderer->ApplyMaterial(&nine);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GL_ZERO, Get(GL_BLEND_SRC));
}

TEST_F(GfxRendererTest, DepthModeAddsTheDepthBufferToOneClear) {
    SMaterial m = {};
    m.flags = MATERIAL_DEPTH;
    // The depth flag with mode 0 means test off, and such a material must not add the depth buffer
    // to the clear.
    m.depthMode = 0;
    renderer->ApplyMaterial(&m);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(static_cast<uint32_t>(GL_COLOR_BUFFER_BIT), renderer->GetClearMask());
    // Mode 5 selects GL_GEQUAL and adds the depth bit to the clear mask. The next Clear uses that
    // bit up, and the mask falls back to colour alone.
    m.depthMode = 5;
    renderer->ApplyMaterial(&m);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GL_GEQUAL, Get(GL_DEPTH_FUNC));
    EXPECT_EQ(static_cast<uint32_t>(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT),
              renderer->GetClearMask());
    renderer->Clear();
    EXPECT_EQ(static_cast<uint32_t>(GL_COLOR_BUFFER_BIT), renderer->GetClearMask());
    // The test is switched off through the renderer, so OpenGL and the capability cache agree for
    // whatever runs next.
    m.depthMode = 0;
    renderer->ApplyMaterial(&m);
}

TEST_F(GfxRendererTest, ColoursPointSizeAndLightingColours) {
    SMaterial m = {};
    m.flags = MATERIAL_COLOUR | MATERIAL_POINT_SIZE | MATERIAL_DIFFUSE;
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::memcpy(m.colour, colour, sizeof colour);
    // The two colours differ in their first channel, 0.5 against 0.75, so the value read back
    // tells which of them was sent.
    m.diffuse[0] = 0.5f;
    m.ambient[0] = 0.75f;
    m.pointSize = 3;
    renderer->ApplyMaterial(&m);
    float got[4];
    glGetFloatv(GL_CURRENT_COLOR, got);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(colour[i], got[i]);
    glGetFloatv(GL_LINE_WIDTH, got);
    // The one pointSize sets the line width as well as the point size.
    EXPECT_FLOAT_EQ(3, got[0]);
    glGetFloatv(GL_POINT_SIZE, got);
    EXPECT_FLOAT_EQ(3, got[0]);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, got);
    EXPECT_FLOAT_EQ(0.5f, got[0]);
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, got);
    EXPECT_NE(0.75f, got[0]) << "diffuse alone leaves the ambient colour";
    m.flags = MATERIAL_AMBIENT | MATERIAL_DIFFUSE;
    renderer->ApplyMaterial(&m);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, got);
    EXPECT_FLOAT_EQ(0.75f, got[0]) << "both bits: the ambient colour for both";
}

// A frame of rectangles drawn by the renderer beside the same frame sent to
// OpenGL by hand: every byte equal, whether a rectangle covers whole pixels
// or not, its colour rounds to a byte or ties, the blend, the scissor and
// the surface's edges cut it or not; the scissor and the clear colour stand
// as they were after each draw.
TEST_F(GfxRendererTest, RectanglesWriteTheBytesOfTheSameDrawsSentByHand) {
    struct SRect {
        float x0, y0, x1, y1;
        GLenum mode;
        bool reversed;  // the other diagonal first
    };
    // Besides whole-pixel boxes, the list has one that starts left of the surface at x = -40, one
    // with edges at 50.5 and 130.25, and one from x = 200 to 200, which has no width and must
    // leave no pixel.
    const SRect rects[] = {{0, 0, 256, 256, GL_TRIANGLE_STRIP, false},
                           {10, 20, 100, 200, GL_TRIANGLE_STRIP, true},
                           {-40, 30, 300, 90, GL_TRIANGLE_FAN, false},
                           {50.5f, 60, 120, 130.25f, GL_TRIANGLE_STRIP, false},
                           {130, 5, 250, 250, GL_TRIANGLE_FAN, true},
                           {200, 200, 200, 240, GL_TRIANGLE_STRIP, false}};
    // 0.5 x 255 = 127.5 and 3 / 510 x 255 = 1.5 lie halfway between two bytes, where a different
    // rounding rule would show. The last colour has alpha 0.6, so the modes that use source alpha
    // really mix.
    const float colours[][4] = {{0.5f, 0.5f, 0.5f, 1.0f},
                                {3.0f / 510, 0.3f, 1.0f, 1.0f},
                                {0.2f, 0.7f, 0.33f, 1.0f},
                                {0.9f, 0.1f, 0.45f, 0.6f}};
    const float background[4] = {0.1f, 0.4f, 0.8f, 1.0f};
    // Mirroring replaces x by x0 + x1 - x, so for the box from 10 to 100 the two sides swap
    // places. The area stays the same, but the triangles are split along the other diagonal and
    // wind the other way.
    auto quad = [](const SRect& r, float out[8]) {
        // A strip's corners in zigzag order, a fan's around.
        const float strip[8] = {r.x0, r.y0, r.x1, r.y0, r.x0, r.y1, r.x1, r.y1};
        const float fan[8] = {r.x0, r.y0, r.x1, r.y0, r.x1, r.y1, r.x0, r.y1};
        const float* from = r.mode == GL_TRIANGLE_STRIP ? strip : fan;
        for (int i = 0; i < 8; ++i) out[i] = from[i];
        // Mirrored across the rectangle's middle: the same rectangle.
        if (r.reversed)
            for (int i = 0; i < 8; i += 2) out[i] = r.x0 + r.x1 - from[i];
    };
    for (uint32_t blend : {0u, 1u, 8u, 2u}) {
        for (bool scissored : {false, true}) {
            testing::Pixels frames[2];
            // Frame 0 comes from the renderer and frame 1 from direct calls. Both start from the
            // same matrices, viewport and background.
            for (int byHand = 0; byHand < 2; ++byHand) {
                glMatrixMode(GL_PROJECTION);
                glLoadIdentity();
                glOrthof(0, testing::kSurface, 0, testing::kSurface, -1, 1);
                glMatrixMode(GL_MODELVIEW);
                glLoadIdentity();
                glViewport(0, 0, testing::kSurface, testing::kSurface);
                // The scissor may still be on from the previous frame. Left on, it would confine
                // the Clear below to its box, and old pixels would remain outside it.
                glDisable(GL_SCISSOR_TEST);
                renderer->SetClearColor(background);
                renderer->Clear();
                if (scissored) {
                    glEnable(GL_SCISSOR_TEST);
                    glScissor(30, 40, 150, 170);
                }
                for (const SRect& r : rects) {
                    for (const auto& colour : colours) {
                        SMaterial m = Blend(blend);
                        m.flags |= MATERIAL_COLOUR;
                        std::memcpy(m.colour, colour, sizeof m.colour);
                        // The material goes through the renderer on both paths, so colour and
                        // blending are equal and only the draw itself is compared.
                        renderer->ApplyMaterial(&m);
                        float v[8];
                        quad(r, v);
                        if (byHand) {
                            glEnableClientState(GL_VERTEX_ARRAY);
                            glVertexPointer(2, GL_FLOAT, 0, v);
                            glDrawArrays(r.mode, 0, 4);
                            glDisableClientState(GL_VERTEX_ARRAY);
                        } else {
                            renderer->DrawArrays2D(r.mode, v, nullptr, nullptr, nullptr, 0, 0, 0,
                                                   4);
                            // Read after every draw, because a changed clear colour would tint the
                            // next Clear, and a lost or altered scissor would cut the following
                            // rectangles differently.
                            GLfloat clear[4];
                            glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
                            for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(background[i], clear[i]);
                            EXPECT_EQ(scissored, glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE);
                            if (scissored) {
                                GLint box[4];
                                glGetIntegerv(GL_SCISSOR_BOX, box);
                                EXPECT_EQ(30, box[0]);
                                // The scissor box is an origin and a size, so 170 is its height;
                                // its upper edge lies at 40 + 170 = 210.
                                EXPECT_EQ(170, box[3]);
                            }
                        }
                    }
                }
                frames[byHand] = testing::ReadPixels(testing::kSurface, testing::kSurface);
            }
            // There is no tolerance: all four bytes are compared, alpha included, and a pixel
            // counts as soon as one channel is off by one.
            int differing = 0;
            for (int y = 0; y < testing::kSurface; ++y)
                for (int x = 0; x < testing::kSurface; ++x)
                    if (std::memcmp(frames[0].at(x, y), frames[1].at(x, y), 4) != 0) ++differing;
            EXPECT_EQ(0, differing) << "blend mode " << blend << (scissored ? ", scissored" : "")
                                    << ": " << testing::SaveFrame(frames[0]);
        }
    }
    // These calls bypass the capability cache, which still has blending on from the last material,
    // so the states are read from OpenGL again.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    ReadCapabilityStates();
}

TEST_F(GfxRendererTest, ScopesPutCapabilitiesBack) {
    OpenStateScope();
    const SMaterial m = Blend(1);
    renderer->ApplyMaterial(&m);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    CloseStateScope();
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "the outermost scope restores";

    // A scope in which nothing changed has nothing to put back, so blending stays off.
    OpenStateScope();
    CloseStateScope();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // The change is made at depth two. Closing the inner scope does not undo it, and the outer one
    // does not know of it, so the depth test outlives both.
    OpenStateScope();
    OpenStateScope();
    SMaterial d = {};
    d.flags = MATERIAL_DEPTH;
    d.depthMode = 1;
    renderer->ApplyMaterial(&d);
    CloseStateScope();
    CloseStateScope();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << "changes in deeper scopes stay";
    // A surplus close must leave the depth at 0, or the next scope opened would no longer count as
    // the outermost.
    CloseStateScope();  // none open: nothing
    EXPECT_EQ(0u, GetStateScopeDepth());
    // No scope restored the depth test, so it is switched off here, through the cache to keep both
    // in step.
    SetCapability(CAP_DEPTH_TEST, false);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

// ---- camera --------------------------------------------------------------------------------

void ExpectMatrix(GLenum which, const float expect[16]) {
    // OpenGL gives matrices column by column, so elements 12 to 14 hold the translation.
    float got[16];
    glGetFloatv(which, got);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(expect[i], got[i], 1e-5f) << i;
}

TEST_F(GfxRendererTest, OrthographicCameraProjection) {
    auto* cam = new CCamera();
    cam->SetProjectionMode(1);
    cam->SetNear(-400);
    cam->SetFar(400);
    renderer->Add(cam, 0);
    const int32_t vp[4] = {0, 0, 640, 960};
    renderer->SetViewport(vp);
    cam->Render(renderer, RENDER_VIEW_CHANGED);
    EXPECT_NEAR(0.6667f, cam->GetAspect(), 1e-4f);
    // Scales are 2 / 640 and 2 / 960 for the viewport and -2 / 800 for the depth from -400 to 400.
    // The -1, -1 puts the origin in a corner of the view, and the z shift is 0 because near and
    // far lie evenly around zero.
    const float ortho[16] = {2.0f / 640, 0, 0,           0, 0,  2.0f / 960, 0, 0,
                             0,          0, -2.0f / 800, 0, -1, -1,         0, 1};
    ExpectMatrix(GL_PROJECTION_MATRIX, ortho);
    EXPECT_EQ(GL_MODELVIEW, Get(GL_MATRIX_MODE));
    cam->Release();
}

TEST_F(GfxRendererTest, PerspectiveCameraProjection) {
    auto* cam = new CCamera();
    renderer->Add(cam, 0);
    const int32_t vp[4] = {0, 0, 640, 960};
    renderer->SetViewport(vp);
    cam->Render(renderer, RENDER_VIEW_CHANGED);
    // glFrustumf(-r, r, -t, t, 1, 1000) with t = tan(22.5 degrees), r = t * 2/3.
    const float t = 0.41421356f, r = t * 640 / 960, n = 1, f = 1000;
    // In numbers: n / t is about 2.414, n / r is one and a half times that, about 3.621, and the
    // depth terms are -1001 / 999 and -2000 / 999.
    const float frustum[16] = {
        n / r, 0, 0, 0, 0, n / t, 0, 0, 0, 0, -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n),
        0};
    ExpectMatrix(GL_PROJECTION_MATRIX, frustum);
    cam->Release();
}

TEST_F(GfxRendererTest, CameraReappliesOnlyWhenDirtyOrViewChanged) {
    auto* cam = new CCamera();
    cam->SetProjectionMode(2);
    renderer->Add(cam, 0);
    const int32_t vp[4] = {0, 0, 256, 256};
    renderer->SetViewport(vp);
    glMatrixMode(GL_PROJECTION);
    // The scale marks the matrix: the first element reads 1 if the camera loaded its projection
    // and 3 if it left the matrix alone.
    glScalef(3, 3, 3);
    cam->Render(renderer, 0);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ExpectMatrix(GL_PROJECTION_MATRIX, identity);  // dirty from construction
    EXPECT_FALSE(cam->IsDirty());
    glMatrixMode(GL_PROJECTION);
    glScalef(3, 3, 3);
    glMatrixMode(GL_MODELVIEW);  // as the camera leaves it
    cam->Render(renderer, 0);
    float got[16];
    glGetFloatv(GL_PROJECTION_MATRIX, got);
    EXPECT_FLOAT_EQ(3, got[0]) << "not dirty, no view change: left alone";
    // Setting the field of view marks the camera dirty, even though the projection in this mode
    // comes out as the identity either way.
    cam->SetFov(60);
    cam->Render(renderer, 0);
    ExpectMatrix(GL_PROJECTION_MATRIX, identity);

    // The view transform, and the locked view.
    const vec3 p = {10, 20, 0}, rot = {0, 0, -180};
    // The view is the inverse of the camera's placing, so a camera at 10, 20 shifts the scene by
    // -10, -20. With the two steps in the other order, the half turn would flip that shift to 10,
    // 20.
    cam->SetPosition(&p);
    cam->SetRotation(&rot);
    cam->UpdateTransform();
    cam->Render(renderer, 0);
    glGetFloatv(GL_MODELVIEW_MATRIX, got);
    EXPECT_NEAR(-1, got[0], 1e-6f);
    // translate(-10, -20) then rotate(180): the turn applies to the geometry first.
    EXPECT_NEAR(-10, got[12], 1e-4f);
    EXPECT_NEAR(-20, got[13], 1e-4f);
    cam->SetViewLocked(1);
    // The camera leaves the model-view matrix selected, so these calls mark that matrix: the 5
    // survives only if a locked view really loads nothing.
    glLoadIdentity();
    glTranslatef(5, 0, 0);
    cam->Render(renderer, 0);
    glGetFloatv(GL_MODELVIEW_MATRIX, got);
    EXPECT_FLOAT_EQ(5, got[12]) << "a locked view loads nothing";
    cam->Release();
}

TEST_F(GfxRendererTest, CaptureAndApplyTargetRestoreMatricesAndViewport) {
    auto* cam = new CCamera();
    cam->SetProjectionMode(1);
    renderer->Add(cam, 0);
    const int32_t vp[4] = {0, 0, 128, 64};
    renderer->SetViewport(vp);
    cam->Render(renderer, RENDER_VIEW_CHANGED);  // captures the target
    float projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glMatrixMode(GL_PROJECTION);
    // Projection and viewport are spoiled on purpose, so the values found after ApplyTarget can
    // only come from what the camera's Render captured.
    glLoadIdentity();
    glViewport(0, 0, 1, 1);
    auto* other = new CRenderer();
    const SMaterial m = Blend(2);
    other->ApplyMaterial(&m);
    // The other renderer sent its factors to the same OpenGL, so its material cache is the one
    // that matches. Keeping its own, this renderer could take a mode for already set and skip
    // factors that are no longer there.
    renderer->ApplyTarget(other);
    ExpectMatrix(GL_PROJECTION_MATRIX, projection);
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(128, v[2]);
    EXPECT_EQ(64, v[3]);
    EXPECT_EQ(2u, renderer->GetMaterialCache().blendMode) << "the cache follows the other renderer";
    other->Release();
    cam->Release();
    // The other renderer's material left blending on, and the capability cache is shared, so it is
    // switched off through that cache.
    SetCapability(CAP_BLEND, false);
}

}  // namespace
}  // namespace ovix::gfx
