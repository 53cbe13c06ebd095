// Line groups and vertex groups: scaling of units, boxes that always hold the
// origin, in-place rewrites, draw counts, Clear, and a grid drawn headless.

#include "ovixgfx/line_group.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "ovixgfx/column_pixels.h"
#include "scene_fixture.h"

namespace ovix::gfx {
namespace {

using testing::Pixels;

class GfxLineGroupTest : public testing::GfxSceneTest {
protected:
    // The scale is shared by the whole process. Putting it back here rather than in the test also
    // covers a test that stops early on a failed ASSERT.
    void TearDown() override {
        DisplayMetrics().scale = 1;
        GfxSceneTest::TearDown();
    }
    static SVertex3D P(float x, float y) { return SVertex3D{x, y, 0, 1, 1, 1, 1, 0, 0}; }
};

TEST_F(GfxLineGroupTest, UnitsArePixelsTimesTheScaleUnlessGivenAsPixels) {
    // With scale 2, unit input (1, 2) is stored as (2, 4) while the box stays in units. Pixel
    // input is stored unchanged and the box is divided instead: 3 / 2 = 1.5 and 4 / 2 = 2. The
    // lower box edges are 0 because the origin always belongs to the box.
    struct Case {
        uint16_t pixelInput;
        float vb[4];
        float box[4];
    } cases[] = {
        {0, {2, 4, 6, 8}, {0, 0, 3, 4}},
        {1, {1, 2, 3, 4}, {0, 0, 1.5f, 2}},
    };
    // Set before the groups are made, so that both Init and AddLine run under this scale.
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
        // GetLine hands back the line as the caller gave it, not the scaled copy in the buffer,
        // and takes a null pointer for an end that is not wanted.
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
    // A tight box round this line would be -5, 1, -1, 2. Taking in the origin pulls the lower edge
    // down to 0 and the right edge up to 0.
    const float expect[4] = {-5, 0, 0, 2};
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(expect[k], g->boundingBox[k]);
    // The new line lies wholly to the right of the origin: the right edge grows to 2, while the
    // left edge stays at the -5 that no line reaches any more.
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
    // A request above the line count is cut down to it, so 50 becomes 10. The buffer counts
    // vertices, two to a line. Drawing 0 lines leaves the lines themselves in place.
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
    // Raising the count brings lines within reach of SetLine without any AddLine. Index 3 is now
    // the last one, and GetLine refuses 4 although ten lines had been added before the Clear.
    g->SetLineCount(4);
    EXPECT_EQ(4u, g->GetLineCount());
    EXPECT_EQ(1u, g->SetLine(3, &a, &a));
    EXPECT_EQ(0u, g->GetLine(4, &end, nullptr));
    g->Release();

    auto* before = new CVertexGroup();
    // Init reports a null description with code 3 and leaves the group without a buffer. Adding or
    // setting a vertex in that state must do nothing, so a caller that ignored the code does not
    // crash.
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
    // Strip order: the two upper corners, then the two lower ones, each pair from left to right.
    // The second triangle reuses vertices 1 and 2, so four vertices fill the square from 10 to 50.
    const SVertex3D corners[4] = {P(10, 50), P(50, 50), P(10, 10), P(50, 10)};
    for (const SVertex3D& c : corners) g->AddVertex(&c);
    EXPECT_EQ(4u, g->GetVertexCount());
    SMaterial m = Flat(0, 1, 0);
    g->SetMaterial(&m);
    ASSERT_NE(nullptr, g->GetMaterial());
    renderer->Add(g, 0);
    Pixels px = Draw();
    const uint8_t green[3] = {0, 255, 0}, black[3] = {0, 0, 0};
    // The window keeps two pixels clear of every edge of the square: 48 - 12 = 36 each way.
    EXPECT_EQ(36 * 36, testing::CountNear(px, 12, 12, 48, 48, green, 8)) << testing::SaveFrame(px);
    // Move the right edge in place.
    const SVertex3D r0 = P(30, 50), r1 = P(30, 10);
    // Vertices 1 and 3 are the right-hand corners. Both are rewritten before the one Commit, and
    // the next frame must show the edge at 30: black from 32 on, green up to 29.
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
        // The class id in the record picks the type that is made, and the kind tells the two types
        // apart through the common interface. Each object is released before the pointer is used
        // again.
        ASSERT_EQ(0u, CreateInstance(&ids[i], &out));
        EXPECT_EQ(kinds[i], static_cast<IObject*>(out)->GetKind());
        static_cast<IObject*>(out)->Release();
    }
}

// The pixels the rule gives a vertical line are the ones OpenGL lights: lines
// with ends of every kind (on pixel edges, on centres, on quarters,
// anywhere), drawn up and down, each in a slot of its own, read back and
// compared pixel by pixel wherever the rule gives an answer. Where a line
// starts and stands on pixel edges or its ends lie anywhere (a curve's fill
// in a layout on whole pixels, or on none), it answers nearly always.
TEST_F(GfxLineGroupTest, VerticalLinePixelsAreThePixelsOpenGLLights) {
    // The seed is fixed, so a failure comes back with the same lines on the next run.
    std::mt19937 random(87);
    std::uniform_real_distribution<float> unit(0, 1);
    enum { kEdge, kCentre, kQuarter, kAnywhere };
    // Snaps a coordinate to the wanted kind of place. For 7.8 that is 7 on an edge, 7.5 on a
    // centre, one of 7, 7.25, 7.5 and 7.75 on a quarter, and 7.8 itself for anywhere.
    auto end = [&](float at, int kind) {
        switch (kind) {
            case kEdge:
                return std::floor(at);
            case kCentre:
                return std::floor(at) + 0.5f;
            case kQuarter:
                return std::floor(at) + 0.25f * std::floor(unit(random) * 4);
            default:
                return at;
        }
    };
    int answered = 0, lines = 0, fills = 0, fillsAnswered = 0, free = 0, freeAnswered = 0;
    for (int round = 0; round < 64; ++round) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // One unit is one pixel under this projection, so the coordinates passed to the rule are
        // also the window coordinates that OpenGL rasterises.
        glOrthof(0, testing::kSurface, 0, testing::kSurface, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glViewport(0, 0, testing::kSurface, testing::kSurface);
        // What other drawing left bound or switched on stays out of the way.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        for (GLenum cap : {GL_BLEND, GL_TEXTURE_2D, GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_ALPHA_TEST,
                           GL_CULL_FACE, GL_LINE_SMOOTH, GL_LIGHTING})
            glDisable(cap);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glLineWidth(1);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1, 1, 1, 1);
        constexpr int kSlots = 64;
        std::vector<float> v;
        std::vector<int> kinds;
        for (int i = 0; i < kSlots; ++i) {
            const int kx = static_cast<int>(random() % 4), k0 = static_cast<int>(random() % 4),
                      k1 = static_cast<int>(random() % 4);
            // Slot i owns columns 4i to 4i + 3, and x stays from 4i + 1 to below 4i + 3. A line
            // therefore cannot light a neighbour's slot, and a pixel lit one column off is still
            // seen.
            const float x = end(static_cast<float>(4 * i + 1) + 2 * unit(random), kx);
            float y0 = end(2 + 100 * unit(random), k0);
            // The second end lies more than one unit above the first even after snapping down, and
            // below 254, so no line is empty.
            float y1 = end(y0 + 2 + 150 * unit(random), k1);
            // Every other round draws downwards, since the direction decides which end is the
            // line's start and OpenGL's rule for lines treats the two ends differently.
            if (round % 2 == 1) std::swap(y0, y1);
            v.insert(v.end(), {x, y0, x, y1});
            // Two mixes are counted apart: 1 for lines with x and the lower end on pixel edges and
            // the upper end anywhere, 2 for lines with nothing snapped. Each turns up about once
            // in 64 lines, so some 64 times among the 4096 lines of the test.
            kinds.push_back(kx == kEdge && k0 == kEdge && k1 == kAnywhere           ? 1
                            : kx == kAnywhere && k0 == kAnywhere && k1 == kAnywhere ? 2
                                                                                    : 0);
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        // With buffer 0 bound the pointer means client memory, which is read at the draw call, so
        // v must not grow or go away before glDrawArrays.
        glVertexPointer(2, GL_FLOAT, 0, v.data());
        glDrawArrays(GL_LINES, 0, 2 * kSlots);
        glDisableClientState(GL_VERTEX_ARRAY);
        const Pixels px = testing::ReadPixels(testing::kSurface, testing::kSurface);
        for (int i = 0; i < kSlots; ++i) {
            ++lines;
            fills += kinds[i] == 1;
            free += kinds[i] == 2;
            SColumnPixels p;
            // False means that the rule gives no answer for this line. Such a line is not
            // compared, only missing from the answered counts that are checked at the end.
            if (!VerticalLinePixels(v[4 * i], v[4 * i + 1], v[4 * i + 3], &p)) continue;
            ++answered;
            fillsAnswered += kinds[i] == 1;
            freeAnswered += kinds[i] == 2;
            // The whole slot is checked over its full height, so stray pixels fail as well as
            // missing ones. Both first and last belong to the line.
            for (int c = 4 * i; c < 4 * i + 4; ++c)
                for (int r = 0; r < testing::kSurface; ++r) {
                    const bool lit = px.at(c, r)[0] > 128;
                    const bool want = c == p.column && r >= p.first && r <= p.last;
                    ASSERT_EQ(want, lit) << "x " << v[4 * i] << " y " << v[4 * i + 1] << " to "
                                         << v[4 * i + 3] << ", pixel " << c << "," << r;
                }
        }
    }
    // Without these bounds a rule that never answered would pass, as nothing would be compared.
    // The checks on fills and free make sure that the two percentages rest on enough lines.
    EXPECT_GT(answered, lines / 4);
    EXPECT_GT(fills, 20);
    EXPECT_GT(free, 20);
    EXPECT_GT(fillsAnswered, fills * 95 / 100);
    EXPECT_GT(freeAnswered, free * 9 / 10);
}

// A line group of columns (the fill under a curve: flat stretches, slopes,
// ends anywhere in a pixel, a column lit twice, a slanted line, an empty
// one) drawn faintly over the clear as lines and as column runs: every byte
// equal wherever the group stands (on whole, half, quarter and odd pixels,
// turned upside down), on the test surface and on one without a depth
// buffer (where llvmpipe may shade tiles of rectangles by its other path),
// mostly as rectangles; after a column changes the runs follow.
TEST_F(GfxLineGroupTest, ColumnRunsLightTheSamePixelsAsTheLines) {
    const float grey[4] = {0.3f, 0.45f, 0.6f, 1};
    renderer->SetClearColor(grey);
    auto* fill = new CLineGroup();
    const SVertexGroupDesc d = {GL_LINES, VB_2D | VB_STATIC | VB_KEEP_VERTICES, 1, 1};
    ASSERT_EQ(0u, fill->Init(&d));
    for (int i = 0; i < 200; ++i) {
        // Columns 0 to 39 and 171 to 199 share one height, which gives neighbours that fit a
        // single rectangle. Between them the sine makes nearly every column end at a different
        // fraction of a pixel.
        const float top = i < 40 || i > 170 ? 190.37f : 150 + 60 * std::sin(i / 17.0f) + i * 0.013f;
        const SVertex3D a = P(static_cast<float>(i), 0), b = P(static_cast<float>(i), top);
        fill->AddLine(&a, &b);
    }
    // Column 100 already has a line from the loop. Its lowest 30 or so pixels are blended twice,
    // and the runs have to repeat that instead of merging the two lines into one.
    const SVertex3D twiceA = P(100, 0), twiceB = P(100, 30.6f);
    fill->AddLine(&twiceA, &twiceB);
    // Not vertical, so no column can stand for it. It has to come out the same when the rest is
    // drawn as rectangles.
    const SVertex3D slantA = P(20, 10), slantB = P(60, 150);
    fill->AddLine(&slantA, &slantB);
    const SVertex3D emptyA = P(30, 40.2f), emptyB = P(30, 40.3f);
    fill->AddLine(&emptyA, &emptyB);
    fill->Commit();
    // The low alpha makes the comparison strict: with an opaque colour, a pixel drawn twice would
    // look just like one drawn once.
    SMaterial faint = Flat(0.9f, 0.2f, 0.1f, 0.02f);
    faint.flags |= MATERIAL_POINT_SIZE;
    faint.pointSize = 1;
    fill->SetMaterial(&faint);
    renderer->Add(fill, 0);

    // Draws the same scene with column runs off and then on, and counts the pixels that differ in
    // any of their four bytes. It returns the frame drawn as lines and leaves the runs on, so the
    // run counters read after it belong to the second draw.
    auto both = [&](const char* what) {
        SCOPED_TRACE(what);
        fill->SetColumnRuns(0);
        const Pixels lines = Draw();
        fill->SetColumnRuns(1);
        const Pixels runs = Draw();
        int differing = 0;
        for (int y = 0; y < testing::kSurface; ++y)
            for (int x = 0; x < testing::kSurface; ++x)
                if (std::memcmp(lines.at(x, y), runs.at(x, y), 4) != 0) ++differing;
        EXPECT_EQ(0, differing) << testing::SaveFrame(runs);
        return lines;
    };
    // Whole pixels, odd ones and upside down go mostly as rectangles; on
    // half and quarter pixels every start is on the rule's edge and the
    // lines stay lines.
    struct SPlace {
        float x, y, scale;
        bool runs;
    };
    // In the last place the group is mirrored about y = 240.4, so its tallest columns reach down
    // to about 50 and stay on the surface.
    const SPlace places[] = {{20, 30, 1, true},        {15.75f, 20.25f, 1, true},
                             {20.5f, 30.5f, 1, false}, {20.25f, 30.75f, 1, false},
                             {7.3f, 11.9f, 1, true},   {12.6f, 240.4f, -1, true}};
    // The framebuffer calls are an extension in OpenGL ES 1, so they are looked up at run time.
    // The order in the tuple must match the names it is unpacked into below.
    const auto fbo = [] {
        const auto gen = reinterpret_cast<PFNGLGENFRAMEBUFFERSOESPROC>(
            eglGetProcAddress("glGenFramebuffersOES"));
        const auto bind = reinterpret_cast<PFNGLBINDFRAMEBUFFEROESPROC>(
            eglGetProcAddress("glBindFramebufferOES"));
        const auto genRb = reinterpret_cast<PFNGLGENRENDERBUFFERSOESPROC>(
            eglGetProcAddress("glGenRenderbuffersOES"));
        const auto bindRb = reinterpret_cast<PFNGLBINDRENDERBUFFEROESPROC>(
            eglGetProcAddress("glBindRenderbufferOES"));
        const auto storage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEOESPROC>(
            eglGetProcAddress("glRenderbufferStorageOES"));
        const auto attach = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFEROESPROC>(
            eglGetProcAddress("glFramebufferRenderbufferOES"));
        return std::make_tuple(gen, bind, genRb, bindRb, storage, attach);
    }();
    auto [gen, bind, genRb, bindRb, storage, attach] = fbo;
    // Stops before the first use if a single entry point was not found.
    ASSERT_TRUE(gen && bind && genRb && bindRb && storage && attach);
    GLuint framebuffer = 0, colour = 0;
    gen(1, &framebuffer);
    genRb(1, &colour);
    bindRb(GL_RENDERBUFFER_OES, colour);
    // As large as the test surface, so the same positions and the same pixel loops serve both
    // passes.
    storage(GL_RENDERBUFFER_OES, GL_RGBA8_OES, testing::kSurface, testing::kSurface);
    for (const bool colourOnly : {false, true}) {
        SCOPED_TRACE(colourOnly ? "no depth buffer" : "the test surface");
        // The attachment below goes to whichever framebuffer is bound, so binding has to come
        // first.
        bind(GL_FRAMEBUFFER_OES, colourOnly ? framebuffer : 0);
        if (colourOnly)
            attach(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, colour);
        for (const SPlace& at : places) {
            const vec3 position = {at.x, at.y, 0}, scale = {1, at.scale, 1};
            fill->SetPosition(&position);
            fill->SetScale(&scale);
            both("moved");
            if (at.runs) {
                // The group holds 203 lines. Fewer than 150 rectangles with fewer than 10 lines
                // left over means that neighbouring columns really were joined, and more than 10
                // means that the rectangle path was taken at all.
                EXPECT_GT(fill->RunRectangles(), 10u);
                EXPECT_LT(fill->RunRectangles(), 150u);
                EXPECT_LT(fill->RunLeftLines(), 10u);
            } else {
                EXPECT_EQ(0u, fill->RunRectangles());
            }
        }
        const Pixels before = both("as it stood");
        // The two passes use different heights because the change outlives the first pass. Column
        // 120 starts near 193.6, falls to 20.2 and then rises to 60.7, so about 40 pixels still
        // change the second time.
        const SVertex3D a = P(120, 0), b = P(120, colourOnly ? 60.7f : 20.2f);
        ASSERT_EQ(1u, fill->SetLine(120, &a, &b));
        // The comparison after this also shows that the runs are rebuilt from the changed column:
        // runs kept from before would still light its old height and differ from the lines.
        fill->Commit();
        const Pixels after = both("a column changed");
        int changed = 0;
        for (int y = 0; y < testing::kSurface; ++y)
            for (int x = 0; x < testing::kSurface; ++x)
                if (std::memcmp(before.at(x, y), after.at(x, y), 4) != 0) ++changed;
        EXPECT_GT(changed, 15) << "the changed column shows";
    }
    // The test surface is bound again before the objects are deleted, so whatever draws next does
    // not depend on them.
    bind(GL_FRAMEBUFFER_OES, 0);
    const auto deleteFb = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSOESPROC>(
        eglGetProcAddress("glDeleteFramebuffersOES"));
    const auto deleteRb = reinterpret_cast<PFNGLDELETERENDERBUFFERSOESPROC>(
        eglGetProcAddress("glDeleteRenderbuffersOES"));
    // These two are looked up apart from the others, and a missing one only skips the cleanup
    // instead of failing the test.
    if (deleteFb != nullptr) deleteFb(1, &framebuffer);
    if (deleteRb != nullptr) deleteRb(1, &colour);
    renderer->Remove(fill);
    fill->Release();
}

}  // namespace
}  // namespace ovix::gfx
