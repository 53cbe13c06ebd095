// Primitives: vertices from boxes and end points, the circle's segment rules,
// materials, culling, and each primitive drawn headless and read back.

#include "ovixgfx/primitives.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "ovixgfx/group.h"
#include "scene_fixture.h"

namespace ovix::gfx {
namespace {

using testing::Pixels;

// Tests primitives in two ways: by reading their vertices back through ExpectVertices and
// GetVertex2D, and by drawing a frame and counting pixels near a colour. Shapes with a box build
// their vertices in UpdateTransform, so a changed box shows only after it; the smooth line takes
// two end points and a material instead and needs Rebuild. Several tests change the shared
// DisplayMetrics, which scales what is built afterwards.
class GfxPrimitivesTest : public testing::GfxSceneTest {};

// Pairs are x and y in buffer order. A failed ASSERT leaves only this helper, so the calling test
// goes on with its next check.
void ExpectVertices(CVertexBuffer* vb, std::initializer_list<std::pair<float, float>> expect) {
    ASSERT_EQ(expect.size(), vb->GetCount());
    uint32_t i = 0;
    for (const auto& e : expect) {
        SVertex2D v = {};
        ASSERT_TRUE(vb->GetVertex2D(i, &v));
        EXPECT_NEAR(e.first, v.x, 1e-4f) << "vertex " << i;
        EXPECT_NEAR(e.second, v.y, 1e-4f) << "vertex " << i;
        ++i;
    }
}

TEST_F(GfxPrimitivesTest, RectangleFamilyVerticesFollowTheBoxAndPixelScale) {
    DisplayMetrics().scale = 2;
    auto* r = new CRectangle();
    r->SetBoxes(0, 0, 100, 40);
    r->UpdateTransform();
    // Box coordinates are multiplied by the scale of 2, so 100 by 40 becomes 200 by 80. The first
    // vertex is the corner at low x and high y.
    ExpectVertices(r->Buffer(), {{0, 80}, {200, 80}, {0, 0}, {200, 0}});
    const vec3 p = {5, 5, 0};
    r->SetPosition(&p);
    // A mark no rebuild would produce: had the move rebuilt the buffer, vertex 0 would be (0, 80)
    // again.
    SVertex2D marker = {-1, -1, 0, 0, 0, 0, 0, 0};
    r->Buffer()->SetVertex2D(0, &marker);
    r->UpdateTransform();
    SVertex2D v = {};
    r->Buffer()->GetVertex2D(0, &v);
    EXPECT_EQ(-1, v.x) << "a move does not rebuild the vertices";
    r->Release();

    // Back to 1, so that the vertices below equal the box coordinates.
    DisplayMetrics().scale = 1;
    auto* t = new CTriangle();
    t->SetBoxes(0, 0, 10, 10);
    t->UpdateTransform();
    ExpectVertices(t->Buffer(), {{0, 10}, {0, 0}, {10, 0}});
    t->Release();
    auto* b = new CBorder();
    b->SetBoxes(1, 2, 3, 4);
    b->UpdateTransform();
    ExpectVertices(b->Buffer(), {{1, 2}, {1, 4}, {3, 4}, {3, 2}});
    // A line loop joins the last vertex to the first, so four vertices close the outline.
    EXPECT_EQ(static_cast<uint32_t>(GL_LINE_LOOP), b->Buffer()->mode);
    b->Release();
}

TEST_F(GfxPrimitivesTest, SmoothLineVertices) {
    auto* l = new CSmoothLine();
    SMaterial m = Flat(1, 1, 1, 0.75f);
    m.pointSize = 2;
    // Set before Rebuild, which takes the half width from pointSize and the centre's alpha from
    // the colour.
    l->SetMaterial(&m);
    l->GetPoint(0)[0] = 0, l->GetPoint(0)[1] = 0;
    l->GetPoint(1)[0] = 10, l->GetPoint(1)[1] = 0;
    // There are just two end points; an index past them gives null.
    EXPECT_EQ(nullptr, l->GetPoint(2));
    l->Rebuild();
    // Three pairs, each with the first end and then the second: one side at +2, the centre, the
    // other side at -2.
    ExpectVertices(l->Buffer(), {{0, 2}, {10, 2}, {0, 0}, {10, 0}, {0, -2}, {10, -2}});
    SVertex2D v = {};
    l->Buffer()->GetVertex2D(2, &v);
    EXPECT_EQ(0.75f, v.a);
    l->Buffer()->GetVertex2D(0, &v);
    // The outer pairs have alpha 0, so the line fades out towards both sides.
    EXPECT_EQ(0.0f, v.a) << "only the centre carries the alpha";
    const float offset[2] = {0, 1};
    // Applies to the second end alone, on both sides: vertices 1 and 5 come in from 2 and -2 to 1
    // and -1.
    l->SetEndOffset(offset);
    l->Rebuild();
    l->Buffer()->GetVertex2D(1, &v);
    EXPECT_FLOAT_EQ(1, v.y);
    l->Buffer()->GetVertex2D(5, &v);
    EXPECT_FLOAT_EQ(-1, v.y);
    // Both ends are now (0, 0), which leaves no direction to set the sides off from; vertex 4 must
    // land on the point itself instead of 2 below it.
    l->GetPoint(1)[0] = 0;
    l->SetEndOffset((const float[2]){0, 0});
    l->Rebuild();
    l->Buffer()->GetVertex2D(4, &v);
    EXPECT_FLOAT_EQ(0, v.x) << "coincident ends collapse onto the first point";
    EXPECT_FLOAT_EQ(0, v.y);
    l->Release();
}

TEST_F(GfxPrimitivesTest, CircleRingInWholeDegreeSteps) {
    auto* c = new CCircle();
    // 60 segments by default and one more vertex to close the ring.
    EXPECT_EQ(61u, c->Buffer()->GetCount());
    c->SetBoxes(0, 0, 20, 20);
    c->UpdateTransform();
    SVertex2D v0 = {}, v15 = {}, v60 = {};
    c->Buffer()->GetVertex2D(0, &v0);
    c->Buffer()->GetVertex2D(15, &v15);
    c->Buffer()->GetVertex2D(60, &v60);
    EXPECT_NEAR(0, v0.x, 1e-5f);
    EXPECT_NEAR(10, v0.y, 1e-5f);
    // Each step is 360 / 60 = 6 degrees, so vertex 15 is at 90. The ring is centred on the origin
    // with half the box's width as radius, here 10.
    EXPECT_NEAR(10, v15.x, 1e-5f) << "clockwise: 90 degrees later at the right";
    EXPECT_NEAR(0, v15.y, 1e-5f);
    // Compared exactly, since the closing vertex is a copy of the first and not a computed one
    // that could differ by rounding.
    EXPECT_EQ(v0.x, v60.x);
    EXPECT_EQ(v0.y, v60.y);
    EXPECT_NE(0u, c->Buffer()->vertexBufferObject) << "61 vertices go to a buffer object";

    EXPECT_EQ(0u, c->SetSegments(7));
    // A new segment count alone does not mark the box, so the flag is set by hand to have the ring
    // filled again.
    c->AddFlags(DIRTY_BOX);
    c->UpdateTransform();
    SVertex2D v7 = {};
    c->Buffer()->GetVertex2D(7, &v7);  // 357 degrees, replaced by vertex 0
    c->Buffer()->GetVertex2D(0, &v0);
    EXPECT_EQ(v0.x, v7.x);
    EXPECT_EQ(v0.y, v7.y);
    // The step is cut to whole degrees, 360 / 7 = 51, so x is 10 * sin(51) = 7.77 and not the
    // value for 51.43 degrees.
    c->Buffer()->GetVertex2D(1, &v0);  // 51 degrees clockwise from the top
    EXPECT_NEAR(10 * std::sin(51 * M_PI / 180), v0.x, 1e-4);

    // Counts the whole-degree ring cannot hold are refused and keep the old count.
    for (uint32_t bad : {0u, 26u, 100u, 361u, 1000u}) {
        EXPECT_EQ(3u, c->SetSegments(bad)) << bad;
        // Still the 7 segments set above, plus the closing vertex.
        EXPECT_EQ(8u, c->Buffer()->GetCount()) << bad;
    }
    // 25 fits: steps of 14 end at 350, and the 10 degrees left are less than a step. 26 would take
    // steps of 13, end at 338 and leave 22, more than a step, so it is refused.
    for (uint32_t good : {1u, 15u, 25u, 60u, 360u}) EXPECT_EQ(0u, c->SetSegments(good)) << good;
    // The last count accepted was 360, one degree for each segment.
    EXPECT_EQ(361u, c->Buffer()->GetCount());
    c->SetFilled(true);
    EXPECT_EQ(static_cast<uint32_t>(GL_TRIANGLE_FAN), c->Buffer()->mode);
    c->Release();
}

TEST_F(GfxPrimitivesTest, MaterialsSwitchOnAndOff) {
    auto* r = new CRectangle();
    EXPECT_EQ(nullptr, r->GetMaterial());
    const SMaterial m = Flat(1, 0, 0);
    r->SetMaterial(&m);
    ASSERT_NE(nullptr, r->GetMaterial());
    EXPECT_EQ(1.0f, r->GetMaterial()->colour[0]);
    // Null takes the material away, and a later one can be set again.
    r->SetMaterial(nullptr);
    EXPECT_EQ(nullptr, r->GetMaterial());
    r->SetMaterial(&m);
    EXPECT_NE(nullptr, r->GetMaterial());
    r->Release();
    auto* p = new CPoint();
    ASSERT_NE(nullptr, p->GetMaterial());
    EXPECT_EQ(0u, p->GetMaterial()->flags);
    // Unlike the rectangle, a point has a material from the start and keeps one when null is set.
    p->SetMaterial(nullptr);
    EXPECT_NE(nullptr, p->GetMaterial());
    p->Release();
}

TEST_F(GfxPrimitivesTest, TouchingTheViewEdgeIsCulled) {
    const int32_t vp[4] = {0, 0, 480, 800};
    renderer->SetViewport(vp);
    auto* r = new CRectangle();
    const struct {
        float box[4];
        uint8_t culled;
    } cases[] = {{{-10, 0, 0, 10}, 1},   {{-10, 0, 0.5f, 10}, 0}, {{480, 0, 500, 10}, 1},
                 {{0, 800, 10, 900}, 1}, {{0, -5, 10, 0}, 1},     {{10, 10, 20, 20}, 0}};
    // Touching counts as outside: a right side at x = 0 is culled, at 0.5 it is not. One rectangle
    // serves all cases, so Cull must also clear the flag that the case before has set.
    for (const auto& c : cases) {
        r->SetBoxes(c.box[0], c.box[1], c.box[2], c.box[3]);
        r->UpdateTransform();
        r->Cull(renderer);
        EXPECT_EQ(c.culled, r->IsCulled()) << c.box[0] << "," << c.box[1];
    }
    auto* p = new CPoint();
    p->SetBoxes(-10, 0, 0, 10);
    p->UpdateTransform();
    p->Cull(renderer);
    EXPECT_EQ(1, p->IsCulled());
    p->Release();
    r->Release();
}

// ---- drawn and read back -------------------------------------------------------------------

TEST_F(GfxPrimitivesTest, EveryPrimitiveDrawsWhereItsBoxSays) {
    const uint8_t red[3] = {255, 0, 0}, green[3] = {0, 255, 0}, blue[3] = {0, 0, 255},
                  white[3] = {255, 255, 255}, yellow[3] = {255, 255, 0}, black[3] = {0, 0, 0};
    auto* rect = new CRectangle();
    rect->SetBoxes(10, 10, 60, 40);
    SMaterial m = Flat(1, 0, 0);
    rect->SetMaterial(&m);
    auto* tri = new CTriangle();
    tri->SetBoxes(100, 10, 150, 60);
    m = Flat(1, 1, 0);
    tri->SetMaterial(&m);
    auto* border = new CBorder();
    // Half-pixel coordinates put lines one pixel wide on pixel centres, so that they do not fall
    // between two rows or columns.
    border->SetBoxes(10.5f, 100.5f, 60.5f, 140.5f);
    m = Flat(0, 1, 0);
    m.flags |= MATERIAL_POINT_SIZE;
    m.pointSize = 1;
    border->SetMaterial(&m);
    auto* circle = new CCircle();
    circle->SetBoxes(0, 0, 40, 40);
    const vec3 centre = {200, 200, 0};
    // The ring is centred on the origin whatever the box's corner, so the position is the disc's
    // centre and the box of 40 gives the radius of 20.
    circle->SetPosition(&centre);
    circle->SetFilled(true);
    m = Flat(0, 0, 1);
    circle->SetMaterial(&m);
    auto* line = new CSmoothLine();
    m = Flat(1, 1, 1);
    m.pointSize = 3;
    line->SetMaterial(&m);
    line->GetPoint(0)[0] = 100, line->GetPoint(0)[1] = 100;
    line->GetPoint(1)[0] = 180, line->GetPoint(1)[1] = 100;
    line->Rebuild();
    // The vertices came from the two points, so the box is matched to them by hand: 3 on either
    // side of y = 100, as wide as pointSize makes the line.
    line->SetBoxes(100, 97, 180, 103);
    auto* point = new CPoint();
    m = Flat(1, 1, 0);
    m.flags |= MATERIAL_POINT_SIZE;
    m.pointSize = 4;
    point->SetMaterial(&m);
    const vec3 at = {230.5f, 30.5f, 0};
    point->SetPosition(&at);
    // Around the position, half the point size of 4 on each side.
    point->SetBoxes(-2, -2, 2, 2);
    IRenderable* all[] = {rect, tri, border, circle, line, point};
    for (IRenderable* o : all) ASSERT_EQ(0u, renderer->Add(o, 0));

    const Pixels px = Draw();
    const char* saved = "";
    // Filled rectangle: inside all red, a ring around it black.
    EXPECT_EQ(48 * 28, testing::CountNear(px, 11, 11, 59, 39, red, 2)) << saved;
    // The filled area is counted one pixel inside the box and the empty area starts one pixel
    // outside, so edge pixels decide nothing. The tolerance is tight inside and wide outside,
    // where even a weak red must be caught.
    EXPECT_EQ(0, testing::CountNear(px, 0, 0, 9, 256, red, 100)) << saved;
    EXPECT_EQ(0, testing::CountNear(px, 61, 0, 99, 99, red, 100)) << saved;
    // Right triangle with its right angle at (100, 10).
    EXPECT_EQ(yellow[0], px.at(105, 15)[0]);
    EXPECT_EQ(yellow[1], px.at(105, 15)[1]) << saved;
    // This corner of the box lies beyond the slanted side: x - 100 plus y - 10 is at least 80
    // there, and the triangle ends at 50.
    EXPECT_EQ(0, testing::CountNear(px, 140, 50, 150, 60, yellow, 100)) << saved;
    // Outline: four edges green, the inside black.
    EXPECT_GE(testing::CountNear(px, 9, 105, 12, 136, green, 30), 31) << saved;
    // The window is three pixels wide and 31 rows high, so 31 hits are enough for a full edge
    // whichever column it falls in.
    EXPECT_GE(testing::CountNear(px, 59, 105, 62, 136, green, 30), 31) << saved;
    EXPECT_GE(testing::CountNear(px, 15, 99, 56, 102, green, 30), 41) << saved;
    EXPECT_EQ(0, testing::CountNear(px, 13, 103, 58, 138, green, 100)) << saved;
    // Disc of radius 20 around (200, 200): area pi r^2 within 3 %.
    const int disc = testing::CountNear(px, 170, 170, 231, 231, blue, 10);
    // About 1257 pixels, give or take 38 for the edge made of straight segments.
    EXPECT_NEAR(M_PI * 400, disc, M_PI * 400 * 0.03) << saved;
    EXPECT_EQ(0, testing::CountNear(px, 222, 170, 256, 231, blue, 100)) << saved;
    // Smooth line: full colour along its centre, fading to black within 3 px.
    EXPECT_GE(testing::CountNear(px, 105, 100, 176, 101, white, 60), 70) << saved;
    EXPECT_EQ(0, testing::CountNear(px, 100, 104, 180, 110, white, 200)) << saved;
    // Point of size 4 at (230.5, 30.5).
    EXPECT_EQ(16, testing::CountNear(px, 226, 26, 236, 36, yellow, 2)) << saved;
    // Everything else stays the clear colour.
    EXPECT_EQ(64 * 56, testing::CountNear(px, 0, 192, 64, 248, black, 0)) << saved;

    // Written once, after the checks, and only when one has failed.
    if (HasFailure()) ADD_FAILURE() << "frame written to " << testing::SaveFrame(px);
    for (IRenderable* o : all) o->Release();
}

TEST_F(GfxPrimitivesTest, PositionAndPixelScaleMoveTheDrawing) {
    DisplayMetrics().scale = 2;
    DisplayMetrics().pixelScale[0] = DisplayMetrics().pixelScale[1] = 2;
    auto* rect = new CRectangle();
    rect->SetBoxes(0, 0, 10, 10);
    const vec3 p = {20, 30, 0};
    rect->SetPosition(&p);
    const SMaterial m = Flat(1, 0, 0);
    rect->SetMaterial(&m);
    renderer->Add(rect, 0);
    const Pixels px = Draw();
    const uint8_t red[3] = {255, 0, 0};
    // The box of 10 becomes 20 pixels and the position (20, 30) becomes (40, 60).
    EXPECT_EQ(20 * 20, testing::CountNear(px, 40, 60, 60, 80, red, 2)) << testing::SaveFrame(px);
    // The same count over the whole frame shows that nothing was drawn elsewhere.
    EXPECT_EQ(20 * 20, testing::CountNear(px, 0, 0, 256, 256, red, 100));
    // Hidden or culled objects are not drawn.
    rect->SetVisible(0);
    const Pixels hidden = Draw();
    EXPECT_EQ(0, testing::CountNear(hidden, 0, 0, 256, 256, red, 100));
    rect->Release();
}

TEST_F(GfxPrimitivesTest, DrawingLeavesCapabilitiesAsTheyWere) {
    auto* rect = new CRectangle();
    rect->SetBoxes(0, 0, 10, 10);
    // Half-transparent, so that drawing it has a reason to turn blending on.
    const SMaterial m = Flat(1, 0, 0, 0.5f);
    rect->SetMaterial(&m);
    renderer->Add(rect, 0);
    Draw();
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "the vertex buffer's scope restores blending";
    // Every scope opened while drawing has to be closed again by the end of the frame.
    EXPECT_EQ(0u, GetStateScopeDepth());
    rect->Release();
}

}  // namespace
}  // namespace ovix::gfx

namespace ovix::gfx {
namespace {

TEST_F(GfxPrimitivesTest, CulledObjectsAreSkippedAndGroupsMoveTheirChildren) {
    auto* layer = new CRenderableGroup();
    layer->SetBoxes(0, 0, 256, 256);
    auto* rect = new CRectangle();
    rect->SetBoxes(0, 0, 20, 20);
    SMaterial m = Flat(0, 1, 0);
    rect->SetMaterial(&m);
    layer->Add(rect, 0);
    const vec3 shift = {100, 50, 0};
    layer->SetPosition(&shift);
    renderer->Add(layer, 0);
    const uint8_t green[3] = {0, 255, 0};
    Pixels px = Draw();
    // The child's box of 0 to 20 is moved by its group's (100, 50), giving 20 * 20 = 400 pixels.
    EXPECT_EQ(400, testing::CountNear(px, 100, 50, 120, 70, green, 2)) << testing::SaveFrame(px);
    EXPECT_EQ(400, testing::CountNear(px, 0, 0, 256, 256, green, 100));
    rect->SetCulled(1);
    px = Draw();  // a render-only frame: the flag set by hand stays
    EXPECT_EQ(0, testing::CountNear(px, 0, 0, 256, 256, green, 100)) << testing::SaveFrame(px);
    // Only the layer is released here; the rectangle added to it is left to the group.
    layer->Release();
}

}  // namespace
}  // namespace ovix::gfx
