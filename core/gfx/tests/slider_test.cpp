// Sliders: value to thumb offset and back (ranges with and without 0), drags
// through captured move events, giving a touch up across the axis, limits,
// the highlight and the n-times-press tracker on event time stamps.

#include "ovixgfx/slider.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfx_fixture.h"
#include "ovixgfx/primitives.h"

namespace ovix::gfx {
namespace {

CRectangle* Box(float w, float h) {
    auto* r = new CRectangle();
    r->SetBoxes(0, 0, w, h);
    return r;
}

std::vector<int32_t> g_values;
std::vector<uint32_t> g_taps;
std::vector<uint32_t> g_states;

class GfxSliderTest : public testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        g_values.clear();
        g_taps.clear();
        g_states.clear();
        slider = new CGUISlider();
        slider->SetValueCallback([](int32_t v, IRenderable*) { g_values.push_back(v); });
    }
    void TearDown() override {
        slider->Release();
        GfxModuleTest::TearDown();
    }
    void Fresh() {
        slider->Release();
        slider = new CGUISlider();
        slider->SetValueCallback([](int32_t v, IRenderable*) { g_values.push_back(v); });
        g_values.clear();
    }
    // A thumb of 10 on a rail: travel = rail - 10.
    void Build(float travel, bool horizontal = true) {
        slider->SetFace(0, Box(10, 10));
        slider->SetCaption(horizontal ? Box(travel + 10, 4) : Box(4, travel + 10));
        if (!horizontal) slider->SetBoxes(0, 0, 10, 10);
    }
    float Thumb() {
        const vec3* p = slider->GetFace(0)->GetPosition();
        return slider->IsHorizontal() ? p->x : p->y;
    }
    SEventAnswer Send(uint32_t flags, int32_t x, int32_t y, int32_t dx = 0, int32_t dy = 0,
                      uint64_t time = 1000) {
        SGUIEvent e = {};
        e.flags = flags;
        e.x = x, e.y = y, e.dx = dx, e.dy = dy;
        e.time = time;
        e.pointer = &pointer;
        e.target = pointer.GetCapture(3);
        return slider->OnEvent(&e);
    }

    CGUISlider* slider = nullptr;
    CGUIPointer pointer;
};

TEST_F(GfxSliderTest, ValuesMapLinearlyOntoTheTravel) {
    struct Case {
        int32_t min, max;
        float travel;
        int32_t value;
        float offset;
    } cases[] = {
        {0, 100, 200, 50, 100},   {-12, 12, 240, -12, 0},
        {-12, 12, 240, 0, 120},   {-12, 12, 240, 12, 240},
        {20, 100, 240, 20, 0},    {20, 100, 240, 60, 120},
        {20, 100, 240, 100, 240}, {-100, -20, 80, -60, 40},
        {5, 5, 100, 5, 0},  // an empty range leaves the thumb at the start
    };
    for (const Case& c : cases) {
        Fresh();
        Build(c.travel);
        ASSERT_EQ(static_cast<int32_t>(c.travel), slider->Travel());
        slider->SetRange(c.min, c.max);
        slider->SetValue(c.value == 0 ? 1 : 0, 0);
        slider->SetValue(c.value, 0);
        EXPECT_EQ(c.value, slider->GetValue());
        EXPECT_FLOAT_EQ(c.offset, Thumb()) << c.min << ".." << c.max << " value " << c.value;
        EXPECT_FLOAT_EQ(c.offset, slider->eventBox[0]) << "the event box follows the thumb";
    }
}

// Where the screen's sides scale unlike, the rail and the thumb are drawn at
// the display's one scale and the thumb is moved in layout units: the
// travel is the drawn one in layout units, so that the thumb at the top of
// the range ends at the rail's end (it ran a stretch's worth past it).
TEST_F(GfxSliderTest, TheTravelIsTheDrawnRailInLayoutUnits) {
    for (const bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
        DisplayMetrics().unitStretch[horizontal ? 0 : 1] = 1.25f;
        Fresh();
        // A rail of 250 drawn: 200 in layout units; the thumb 10 in them
        // (a horizontal slider's box is its face's layout size, a vertical
        // one's its face's drawn box).
        slider->SetFace(0, Box(12.5f, 12.5f));
        if (horizontal) slider->SetBoxes(0, 0, 10, 10);
        slider->SetCaption(horizontal ? Box(250, 4) : Box(4, 250));
        EXPECT_EQ(190, slider->Travel());
        slider->SetRange(0, 100);
        slider->SetValue(100, 0);
        EXPECT_FLOAT_EQ(190, Thumb());
        DisplayMetrics().unitStretch[horizontal ? 0 : 1] = 1.0f;
    }
}

// A vertical slider fitted to its face keeps the face's drawn box: the
// thumb's extent is still the face's in layout units, so that the thumb at
// the top of the range meets the rail's end (it stopped a stretch's worth
// of its own height short of it: the main screen's volume at 1080x1920).
TEST_F(GfxSliderTest, AThumbFittedToItsFaceTravelsToTheRailsEnd) {
    DisplayMetrics().unitStretch[1] = 1.25f;
    Fresh();
    slider->SetFace(0, Box(12.5f, 12.5f));
    slider->FitToFace(0);
    slider->SetCaption(Box(4, 250));
    ASSERT_FALSE(slider->IsHorizontal());
    EXPECT_EQ(190, slider->Travel());
    // A stretch whose quotients are not exact in floats still gives the
    // whole travel: 300 / (16 / 15) less 28 / (16 / 15) is 255.
    DisplayMetrics().unitStretch[1] = 2.4f / 2.25f;
    Fresh();
    slider->SetFace(0, Box(28, 28));
    slider->FitToFace(0);
    slider->SetCaption(Box(4, 300));
    EXPECT_EQ(255, slider->Travel());
    DisplayMetrics().unitStretch[1] = 1.0f;
}

TEST_F(GfxSliderTest, DragsMapOffsetsBackToValues) {
    Build(200);
    slider->SetValue(50, 0);
    Send(GUIEVENT_PRESS, 105, 5);
    EXPECT_EQ(slider->GetId(), pointer.GetCapture(3));
    EXPECT_EQ(1u, Send(GUIEVENT_MOVE | GUIEVENT_HELD, 106, 5, 1, 0).code);
    EXPECT_EQ((std::vector<int32_t>{51}), g_values) << "offset 101: 50.5 rounds to 51";
    EXPECT_FLOAT_EQ(101, Thumb());
    Send(GUIEVENT_MOVE | GUIEVENT_HELD, 300, 5, 150, 0);
    EXPECT_FLOAT_EQ(200, Thumb()) << "a move past the end takes the thumb to the end";
    EXPECT_EQ((std::vector<int32_t>{51, 100}), g_values);
    Send(GUIEVENT_MOVE | GUIEVENT_HELD, 310, 5, 10, 0);
    EXPECT_FLOAT_EQ(200, Thumb()) << "past the end the thumb stays";
    EXPECT_EQ(2u, g_values.size()) << "and reports nothing new";
    Send(GUIEVENT_RELEASE, 300, 5);
    EXPECT_FALSE(pointer.HasCaptures());
}

// A stroke in moves of any size reaches both ends of the range, and the
// thumb, the event box and the value agree at each end.
TEST_F(GfxSliderTest, AStrokeInStepsReachesBothEnds) {
    struct Case {
        int32_t step;
        bool horizontal;
    } cases[] = {{6, true}, {7, false}, {13, false}, {199, true}, {250, false}};
    for (const Case& c : cases) {
        Fresh();
        Build(200, c.horizontal);
        slider->SetRange(0, 10000000);
        slider->SetValue(0, 0);
        Send(GUIEVENT_PRESS, 5, 5);
        auto move = [&](int32_t d) {
            Send(GUIEVENT_MOVE | GUIEVENT_HELD, 5, 5, c.horizontal ? d : 0, c.horizontal ? 0 : d);
        };
        for (int i = 0; i < 400 / c.step + 2; ++i) move(c.step);
        EXPECT_EQ(10000000, slider->GetValue()) << "step " << c.step << " up";
        EXPECT_FLOAT_EQ(200, Thumb()) << "step " << c.step;
        EXPECT_FLOAT_EQ(200, slider->eventBox[c.horizontal ? 0 : 1]) << "step " << c.step;
        for (int i = 0; i < 400 / c.step + 2; ++i) move(-c.step);
        EXPECT_EQ(0, slider->GetValue()) << "step " << c.step << " down";
        EXPECT_FLOAT_EQ(0, Thumb()) << "step " << c.step;
        Send(GUIEVENT_RELEASE, 5, 5);
    }
}

// Limits still stop a move that ends at an end beyond them.
TEST_F(GfxSliderTest, AMovePastTheEndKeepsTheLimits) {
    Build(200);
    slider->SetValue(50, 0);
    const int32_t high = 90;
    slider->SetHighLimit(&high);
    Send(GUIEVENT_PRESS, 105, 5);
    Send(GUIEVENT_MOVE | GUIEVENT_HELD, 300, 5, 150, 0);
    EXPECT_FLOAT_EQ(100, Thumb());
    EXPECT_TRUE(g_values.empty());
}

TEST_F(GfxSliderTest, DragsInARangeAboveZero) {
    Build(240);
    slider->SetRange(20, 100);
    slider->SetValue(20, 0);
    Send(GUIEVENT_PRESS, 5, 5);
    Send(GUIEVENT_MOVE | GUIEVENT_HELD, 125, 5, 120, 0);
    EXPECT_EQ((std::vector<int32_t>{60}), g_values);
}

TEST_F(GfxSliderTest, AVerticalDriftOfMoreThanFifteenGivesTheTouchUp) {
    for (int32_t drift : {15, 16}) {
        Fresh();
        Build(200, false);
        ASSERT_FALSE(slider->IsHorizontal());
        Send(GUIEVENT_PRESS, 5, 5);
        const uint32_t code = Send(GUIEVENT_MOVE | GUIEVENT_HELD, 5 + drift, 15, 0, 10).code;
        EXPECT_EQ(drift == 15 ? 1u : 0u, code) << drift;
        EXPECT_EQ(drift == 15, !g_values.empty()) << drift;
        EXPECT_EQ(drift == 15, pointer.HasCaptures()) << drift;
        pointer.DropId(slider->GetId());
    }
}

TEST_F(GfxSliderTest, LimitsStopTheDrag) {
    Build(100);
    slider->SetValue(12, 0);
    const int32_t low = 10;
    slider->SetLowLimit(&low);
    Send(GUIEVENT_PRESS, 15, 5);
    Send(GUIEVENT_MOVE | GUIEVENT_HELD, 12, 5, -3, 0);  // would give 9
    EXPECT_TRUE(g_values.empty());
    EXPECT_EQ(12, slider->GetValue());
    EXPECT_FLOAT_EQ(12, Thumb());
    Send(GUIEVENT_MOVE | GUIEVENT_HELD, 13, 5, -2, 0);
    EXPECT_EQ((std::vector<int32_t>{10}), g_values);
}

TEST_F(GfxSliderTest, MovesForAnotherTargetAreNotHandled) {
    Build(100);
    SGUIEvent e = {};
    e.flags = GUIEVENT_MOVE | GUIEVENT_HELD;
    e.dx = 3;
    e.target = 12345;
    EXPECT_EQ(0u, slider->OnEvent(&e).code);
}

TEST_F(GfxSliderTest, SetValueReportsThePressedBitWithoutSettingIt) {
    Build(100);
    slider->SetStateCallback(
        [](uint32_t now, uint32_t, uint32_t, IRenderable*) { g_states.push_back(now); });
    slider->SetValue(0, 1);
    EXPECT_TRUE(g_states.empty()) << "the same value does nothing";
    slider->SetValue(40, 1);
    ASSERT_EQ(1u, g_states.size());
    EXPECT_EQ(GUISTATE_OFF | GUISTATE_PRESSED, g_states[0]);
    EXPECT_EQ(GUISTATE_OFF, slider->GetState());
    auto* bare = new CGUISlider();
    bare->SetValue(30, 0);
    EXPECT_EQ(0, bare->GetValue()) << "without a rail length nothing changes";
    bare->Release();
}

TEST_F(GfxSliderTest, TapsAreCountedWithinAQuarterSecond) {
    Build(100);
    slider->SetMultiPressCallback([](uint32_t n, IGUISlider*) { g_taps.push_back(n); }, 2);
    for (uint64_t t : {1000u, 1200u, 1400u}) {
        Send(GUIEVENT_PRESS, 5, 5, 0, 0, t);
        Send(GUIEVENT_RELEASE, 6, 5, 0, 0, t + 20);
    }
    EXPECT_EQ((std::vector<uint32_t>{2}), g_taps) << "the third tap starts again at 1";
    Send(GUIEVENT_PRESS, 5, 5, 0, 0, 1500);
    Send(GUIEVENT_RELEASE, 5, 5, 0, 0, 1520);
    EXPECT_EQ((std::vector<uint32_t>{2, 2}), g_taps);
}

TEST_F(GfxSliderTest, HighlightCoversAFractionOfTheRail) {
    Build(200);  // rail 210 wide, 4 high
    slider->SetHighlight(nullptr, 0.25f, 0.75f);
    IRenderable* h = slider->GetHighlight();
    ASSERT_NE(nullptr, h);
    EXPECT_FLOAT_EQ(0.25f * 209, h->boundingBox[0]);
    EXPECT_FLOAT_EQ(0.75f * 209, h->boundingBox[2]);
    EXPECT_FLOAT_EQ(4, h->boundingBox[3]);
    const SMaterial* m = h->GetMaterial();
    EXPECT_FLOAT_EQ(1, m->colour[1]);
    EXPECT_FLOAT_EQ(0.5f, m->colour[3]);
    EXPECT_EQ(6u, m->blendMode);
    slider->SetHighlight(nullptr, 0, 0);
    EXPECT_EQ(nullptr, slider->GetHighlight());
}

TEST_F(GfxSliderTest, ProgressLineFollowsTheValue) {
    Build(200);
    const float green[4] = {0, 1, 0, 1};
    slider->ShowProgressLine(green);
    ASSERT_NE(nullptr, slider->GetProgressLine());
    slider->SetValue(50, 0);
    EXPECT_FLOAT_EQ(50.0f * 209 / 100, slider->GetProgressLine()->GetPoint(1)[0]);
    EXPECT_FLOAT_EQ(1.0f, slider->GetProgressLine()->GetMaterial()->pointSize);
}

}  // namespace
}  // namespace ovix::gfx
