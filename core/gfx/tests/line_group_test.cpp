// Line groups and vertex groups: scaling of units, boxes that always hold the
// origin, in-place rewrites, draw counts, Clear, and a grid drawn headless.

#include "ovixgfx/line_group.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include "scene_fixture.h"

namespace ovix::gfx {
namespace {

using testing::Pixels;

class GfxLineGroupTest : public testing::GfxSceneTest {
protected:
    void TearDown() override {
        DisplayMetrics().scale = 1;
        GfxSceneTest::TearDown();
    }
    static SVertex3D P(float x, float y) { return SVertex3D{x, y, 0, 1, 1, 1, 1, 0, 0}; }
};

TEST_F(GfxLineGroupTest, UnitsArePixelsTimesTheScaleUnlessGivenAsPixels) {
    struct Case {
        uint16_t pixelInput;
        float vb[4];
        float box[4];
    } cases[] = {
        {0, {2, 4, 6, 8}, {0, 0, 3, 4}},
        {1, {1, 2, 3, 4}, {0, 0, 1.5f, 2}},
    };
    DisplayMetrics().scale = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixelInput);
        auto* g = new CLineGroup();
        const SVertexGroupDesc d = {GL_LINES, VB_2D, 0, c.pixelInput};
        ASSERT_EQ(0u, g->Init(&d));
        const SVertex3D a = P(1, 2), b = P(3, 4);
        g->AddLine(&a, &b);
        SVertex3D v = {};
        ASSERT_TRUE(g->Buffer()->GetVertex3D(0, &v));
        EXPECT_FLOAT_EQ(c.vb[0], v.x);
        EXPECT_FLOAT_EQ(c.vb[1], v.y);
        ASSERT_TRUE(g->Buffer()->GetVertex3D(1, &v));
        EXPECT_FLOAT_EQ(c.vb[2], v.x);
        EXPECT_FLOAT_EQ(c.vb[3], v.y);
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(c.box[k], g->boundingBox[k]);
            EXPECT_FLOAT_EQ(c.box[k], g->eventBox[k]);
        }
        SVertex3D kept = {};
        ASSERT_EQ(1u, g->GetLine(0, nullptr, &kept));
        EXPECT_FLOAT_EQ(3, kept.x) << "kept as given";
        g->Release();
    }
}

TEST_F(GfxLineGroupTest, BoxesGrowFromTheOriginAndNeverShrink) {
    auto* g = new CLineGroup();
    const SVertexGroupDesc d = {GL_LINES, VB_2D, 0, 0};
    ASSERT_EQ(0u, g->Init(&d));
    const SVertex3D a = P(-5, 1), b = P(-1, 2);
    g->AddLine(&a, &b);
    const float expect[4] = {-5, 0, 0, 2};
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(expect[k], g->boundingBox[k]);
    const SVertex3D c = P(1, 1), e = P(2, 1);
    ASSERT_EQ(1u, g->SetLine(0, &c, &e));
    EXPECT_FLOAT_EQ(-5, g->boundingBox[0]) << "a rewrite does not shrink the box";
    EXPECT_FLOAT_EQ(2, g->boundingBox[2]);
    g->Release();
}

TEST_F(GfxLineGroupTest, IndicesCountsDrawCountsAndClear) {
    auto* g = new CLineGroup();
    const SVertexGroupDesc d = {GL_LINES, VB_2D, 0, 0};
    ASSERT_EQ(0u, g->Init(&d));
    g->ReserveLines(10);
    for (int i = 0; i < 10; ++i) {
        const SVertex3D a = P(float(i), 0), b = P(float(i), 10);
        g->AddLine(&a, &b);
    }
    EXPECT_EQ(10u, g->GetLineCount());
    const SVertex3D a = P(0, 0);
    EXPECT_EQ(0u, g->SetLine(10, &a, &a)) << "one past the end";
    EXPECT_EQ(0u, g->GetLine(10, nullptr, nullptr));
    struct {
        uint32_t asked, draws, vertices;
    } draws[] = {{3, 3, 6}, {50, 10, 20}, {0, 0, 0}};
    for (const auto& c : draws) {
        g->SetDrawCount(c.asked);
        EXPECT_EQ(c.draws, g->GetDrawCount());
        EXPECT_EQ(c.vertices, g->Buffer()->drawCount);
    }
    g->Clear();
    EXPECT_EQ(0u, g->GetLineCount());
    EXPECT_EQ(0u, g->SetLine(0, &a, &a));
    SVertex3D end = {};
    EXPECT_EQ(1u, g->GetLine(0, nullptr, &end)) << "the kept lines stay";
    EXPECT_FLOAT_EQ(10, end.y);
    g->SetLineCount(4);
    EXPECT_EQ(4u, g->GetLineCount());
    EXPECT_EQ(1u, g->SetLine(3, &a, &a));
    EXPECT_EQ(0u, g->GetLine(4, &end, nullptr));
    g->Release();

    auto* before = new CVertexGroup();
    EXPECT_EQ(3u, before->Init(nullptr));
    before->AddVertex(&a);  // no buffer yet: nothing happens
    EXPECT_EQ(0u, before->GetVertexCount());
    EXPECT_EQ(0u, before->SetVertex(0, &a));
    before->Release();
}

TEST_F(GfxLineGroupTest, VertexGroupDrawsInItsModeAndRewritesInPlace) {
    auto* g = new CVertexGroup();
    const SVertexGroupDesc d = {GL_TRIANGLE_STRIP, VB_2D | VB_KEEP_VERTICES, 0, 0};
    ASSERT_EQ(0u, g->Init(&d));
    const SVertex3D corners[4] = {P(10, 50), P(50, 50), P(10, 10), P(50, 10)};
    for (const SVertex3D& c : corners) g->AddVertex(&c);
    EXPECT_EQ(4u, g->GetVertexCount());
    SMaterial m = Flat(0, 1, 0);
    g->SetMaterial(&m);
    ASSERT_NE(nullptr, g->GetMaterial());
    renderer->Add(g, 0);
    Pixels px = Draw();
    const uint8_t green[3] = {0, 255, 0}, black[3] = {0, 0, 0};
    EXPECT_EQ(36 * 36, testing::CountNear(px, 12, 12, 48, 48, green, 8)) << testing::SaveFrame(px);
    // Move the right edge in place.
    const SVertex3D r0 = P(30, 50), r1 = P(30, 10);
    ASSERT_EQ(1u, g->SetVertex(1, &r0));
    ASSERT_EQ(1u, g->SetVertex(3, &r1));
    g->Commit();
    px = Draw();
    EXPECT_EQ(16 * 36, testing::CountNear(px, 32, 12, 48, 48, black, 8)) << testing::SaveFrame(px);
    EXPECT_EQ(18 * 36, testing::CountNear(px, 11, 12, 29, 48, green, 8));
    renderer->Remove(g);
    g->Release();

    void* out = nullptr;
    const SIdRecord ids[2] = {{CLSID_LineGroup, 9, kModuleId}, {CLSID_VertexGroup, 1, kModuleId}};
    const int32_t kinds[2] = {KIND_LINE_GROUP, KIND_VERTEX_GROUP};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(0u, CreateInstance(&ids[i], &out));
        EXPECT_EQ(kinds[i], static_cast<IObject*>(out)->GetKind());
        static_cast<IObject*>(out)->Release();
    }
}

}  // namespace
}  // namespace ovix::gfx
