// The touch pointer: its descriptor and state record as copied out (the name
// id checked against zlib's CRC-32), the guarded destinations, the events a
// poll reports for sequences of slot updates (down, move with its delta, up;
// a second down; a move after an up; ten slots; slots out of range; the
// position scale), the poll's refusals and status events, the GUI manager
// receiving a press where the scaled touch went down, and a device made after
// the host reported a scaled screen taking that screen's scale.
#include "player/host/touch_pointer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/module.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/renderer.h"
#include "player/host/view_size.h"
#include "player/player.h"
#include "uikit/screen_grid.h"

namespace ovix::mp {
namespace {

using ovix::inp::STouchEvent;
using ovix::inp::STouchState;
using ovix::inp::TouchPointer;

// An event as the tests compare it.
struct STouchSeen {
    // The six fields after kind take the event's words 0 to 5 in order. The names slot and phase
    // fit touch events only: a status event of kind 1 puts its value in word 0, so it shows up
    // here as slot.
    int32_t kind, slot, phase, x, y, dx, dy;
    bool operator==(const STouchSeen&) const = default;
};
// Lets googletest print readable values when a comparison fails. It has to stay in the same
// namespace as STouchSeen to be found by argument lookup.
std::ostream& operator<<(std::ostream& out, const STouchSeen& e) {
    return out << "{" << e.kind << " slot " << e.slot << " phase " << e.phase << " at " << e.x
               << "," << e.y << " d " << e.dx << "," << e.dy << "}";
}

// The user pointer must be the vector of STouchSeen given to Poll. The words are copied out at
// once, so no test depends on the event outliving the callback, and each call appends without
// clearing what is already there.
void RecordTouchEvent(const STouchEvent* event, void* user) {
    auto* seen = static_cast<std::vector<STouchSeen>*>(user);
    const int32_t* w = event->words;
    seen->push_back({event->kind, w[0], w[1], w[2], w[3], w[4], w[5]});
}

constexpr int32_t kTouchMessage = 23;
// These are the phase kinds passed in to Update, not the phases that come out. A move goes in as 3
// and is reported as phase 2, while down and up keep 0 and 1. The value 2 is not a valid input,
// and tests below use it as the unknown kind.
constexpr int32_t kSlotDown = 0, kSlotUp = 1, kSlotMove = 3;

// One slot update, then a state copy polled as the touch task does; the
// events it reported.
std::vector<STouchSeen> TouchStep(TouchPointer& device, int32_t phaseKind, int32_t slot, int32_t x,
                                  int32_t y) {
    // Steps of one sequence must share a device, because the delta of a move and the up forced by
    // a second down depend on the earlier steps.
    device.Update(phaseKind, slot, x, y);
    STouchState copy{};
    // EXPECT is used because googletest's ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    EXPECT_EQ(0u, device.GetState(&copy, sizeof copy));
    std::vector<STouchSeen> seen;
    EXPECT_EQ(0u, device.Poll(&copy, &RecordTouchEvent, &seen));
    // A device no slot was written to still reports its arrival; only the
    // pointer events count here.
    std::erase_if(seen, [](const STouchSeen& e) { return e.kind != kTouchMessage; });
    return seen;
}

TEST(TouchPointer, TheDescriptorIsCopiedUpTo564Bytes) {
    TouchPointer device;
    // The filler tells a byte written as 0 apart from a byte never written, which the bounds check
    // at the end relies on.
    std::vector<uint8_t> out(1000, 0x5A);
    ASSERT_EQ(0u, device.GetDeviceInfo(out.data(), out.size()));
    auto word = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, out.data() + at, sizeof v);
        return v;
    };
    EXPECT_EQ(0x17414e05u, word(0)) << "zlib.crc32(b'Generic Touch')";
    EXPECT_EQ(5u, word(4));
    EXPECT_STREQ("Generic Touch", reinterpret_cast<const char*>(out.data() + 8));
    EXPECT_EQ(0x20Cu, word(520));
    EXPECT_EQ(10u, word(536));
    size_t nonZero = 0;
    // Starts after the 13 characters of the name and its terminator, at byte 22, and skips the two
    // words checked above at 520 and 536. The words at 0 and 4 lie before the start.
    for (size_t i = 8 + 14; i < 564; ++i)
        if (i < 520 || (i >= 524 && i < 536) || i >= 540) nonZero += out[i] != 0 ? 1 : 0;
    EXPECT_EQ(0u, nonZero) << "all other bytes are 0";
    for (size_t i = 564; i < out.size(); ++i) ASSERT_EQ(0x5A, out[i]) << "byte " << i;
    // A shorter destination gets the first bytes only.
    uint8_t four[8] = {0, 0, 0, 0, 0x5A, 0x5A, 0x5A, 0x5A};
    // With a length of 4, byte 4 is the first one that must keep its filler.
    ASSERT_EQ(0u, device.GetDeviceInfo(four, 4));
    EXPECT_EQ(0x5A, four[4]);
}

TEST(TouchPointer, BadDestinationsAreRefused) {
    TouchPointer device;
    uint8_t buffer[16];
    const struct {
        uint64_t address;
        size_t length;
        // A null address or a zero length gives 3, and an address made of one of the listed
        // patterns gives 4. The refusal must come from the address value alone, before any write,
        // since the pattern addresses point at no buffer of this test.
        uint32_t expected;
    } cases[] = {
        {0, 16, 3},
        {reinterpret_cast<uintptr_t>(buffer), 0, 3},
        {0xCDCDCDCDCDCDCDCDull, 16, 4},
        {0xABABABABABABABABull, 16, 4},
        {0xBAADF00DBAADF00Dull, 16, 4},
        {0xCCCCCCCCCCCCCCCCull, 16, 4},
        {0xDDDDDDDDDDDDDDDDull, 16, 4},
        {0xFDFDFDFDFDFDFDFDull, 16, 4},
        {0xFEEEFEEEFEEEFEEEull, 16, 4},
    };
    for (const auto& c : cases) {
        void* at = reinterpret_cast<void*>(static_cast<uintptr_t>(c.address));
        EXPECT_EQ(c.expected, device.GetDeviceInfo(at, c.length)) << std::hex << c.address;
        // Both copy calls must apply the same guard and return the same codes.
        EXPECT_EQ(c.expected, device.GetState(at, c.length)) << std::hex << c.address;
    }
}

TEST(TouchPointer, TheStateRecordStartsAsArrivedAndCountsUpdates) {
    TouchPointer device;
    device.Initialise();
    STouchState state{};
    ASSERT_EQ(0u, device.GetState(&state, sizeof state));
    EXPECT_EQ(1u, state.changeCount);
    EXPECT_EQ(5u, state.kind);
    EXPECT_EQ(1u, state.request) << "device arrived";
    EXPECT_EQ(&device, state.owner);
    EXPECT_EQ(0u, state.slotsInUse);
    // Slot 3 is the only one written, yet slotsInUse becomes 4: it is the highest slot written
    // plus one, not a count of touches. The update also raises changeCount from 1 to 2 and
    // replaces the arrival request with 0.
    device.Update(kSlotDown, 3, 10, 20);
    ASSERT_EQ(0u, device.GetState(&state, sizeof state));
    EXPECT_EQ(2u, state.changeCount);
    EXPECT_EQ(0u, state.request);
    EXPECT_EQ(4u, state.slotsInUse);
    // Slot 1 on its own would give 2, so this shows that a lower slot does not shrink the earlier
    // 4.
    device.Update(kSlotUp, 1, 10, 20);
    ASSERT_EQ(0u, device.GetState(&state, sizeof state));
    EXPECT_EQ(4u, state.slotsInUse) << "never decreases";
}

TEST(TouchPointer, SequencesReportTheirEvents) {
    struct SUpdate {
        int32_t phaseKind, slot, x, y;
    };
    const struct {
        const char* name;
        std::vector<SUpdate> updates;
        // The events of all steps, joined in order. A move from (100, 200) to (105, 197) carries
        // the delta (5, -3). A second down on a held slot yields two events from one poll: an up
        // at the old position (10, 10), then a down at (50, 60), so a receiver sees each down
        // closed before the next.
        std::vector<STouchSeen> expected;
    } cases[] = {
        {"down, move by (+5, -3), up",
         {{kSlotDown, 0, 100, 200}, {kSlotMove, 0, 105, 197}, {kSlotUp, 0, 105, 197}},
         {{kTouchMessage, 0, 0, 100, 200, 0, 0},
          {kTouchMessage, 0, 2, 105, 197, 5, -3},
          {kTouchMessage, 0, 1, 105, 197, 0, 0}}},
        {"two downs without an up",
         {{kSlotDown, 0, 10, 10}, {kSlotDown, 0, 50, 60}},
         {{kTouchMessage, 0, 0, 10, 10, 0, 0},
          {kTouchMessage, 0, 1, 10, 10, 0, 0},
          {kTouchMessage, 0, 0, 50, 60, 0, 0}}},
        {"a move after an up has no delta",
         {{kSlotDown, 2, 10, 10}, {kSlotUp, 2, 20, 20}, {kSlotMove, 2, 40, 45}},
         {{kTouchMessage, 2, 0, 10, 10, 0, 0},
          {kTouchMessage, 2, 1, 20, 20, 0, 0},
          {kTouchMessage, 2, 2, 40, 45, 0, 0}}},
        {"an up without a down is not reported", {{kSlotUp, 1, 5, 5}}, {}},
        {"slots out of range change nothing",
         {{kSlotDown, 10, 1, 1}, {kSlotDown, -1, 1, 1}, {kSlotDown, 99, 1, 1}},
         {}},
        {"an unknown phase kind reports nothing", {{2, 0, 7, 7}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each case, so that a slot left down by one case cannot add an up to the
        // next.
        TouchPointer device;
        std::vector<STouchSeen> seen;
        for (const SUpdate& u : c.updates) {
            const std::vector<STouchSeen> step = TouchStep(device, u.phaseKind, u.slot, u.x, u.y);
            seen.insert(seen.end(), step.begin(), step.end());
        }
        EXPECT_EQ(c.expected, seen);
    }
}

TEST(TouchPointer, OutOfRangeSlotsLeaveTheRecordAlone) {
    TouchPointer device;
    STouchState before{}, after{};
    ASSERT_EQ(0u, device.GetState(&before, sizeof before));
    device.Update(kSlotDown, 10, 1, 1);
    device.Update(kSlotDown, -1, 1, 1);
    ASSERT_EQ(0u, device.GetState(&after, sizeof after));
    // Compares the whole record, the change count included, so an ignored slot must not even count
    // as an update.
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
}

TEST(TouchPointer, ATouchIsPendingFromItsDownToItsUp) {
    TouchPointer device;
    EXPECT_FALSE(device.HasPendingTouches()) << "nothing written yet";
    const struct {
        const char* what;
        int32_t phaseKind, slot;
        // The expected answer after this row, with all earlier rows applied to the same device, so
        // the order of rows matters. Lifting slot 0 leaves it true because slot 4 is still down;
        // only lifting slot 4 makes it false.
        bool pending;
    } steps[] = {
        {"a finger goes down", kSlotDown, 0, true},
        {"it moves", kSlotMove, 0, true},
        {"a second finger goes down", kSlotDown, 4, true},
        {"the first is lifted, the second stays", kSlotUp, 0, true},
        {"the second is lifted too", kSlotUp, 4, false},
        {"an unknown phase changes nothing", 2, 4, false},
        {"a slot out of range is ignored", kSlotDown, 10, false},
    };
    for (const auto& step : steps) {
        device.Update(step.phaseKind, step.slot, 10, 20);
        EXPECT_EQ(device.HasPendingTouches(), step.pending) << step.what;
    }
}

TEST(TouchPointer, EveryChangedSlotOfTenIsReported) {
    TouchPointer device;
    // All ten updates come before a single state copy, so one poll has to find every changed slot,
    // not just the latest.
    for (int32_t slot = 0; slot < 10; ++slot) device.Update(kSlotDown, slot, slot * 10, slot * 20);
    STouchState copy{};
    ASSERT_EQ(0u, device.GetState(&copy, sizeof copy));
    std::vector<STouchSeen> seen;
    ASSERT_EQ(0u, device.Poll(&copy, &RecordTouchEvent, &seen));
    // Must stop the test on a mismatch, because the loop below indexes seen by slot.
    ASSERT_EQ(10u, seen.size());
    for (int32_t slot = 0; slot < 10; ++slot)
        EXPECT_EQ((STouchSeen{kTouchMessage, slot, 0, slot * 10, slot * 20, 0, 0}), seen[slot]);
    // All ten move at once: ten moves with their deltas.
    for (int32_t slot = 0; slot < 10; ++slot)
        device.Update(kSlotMove, slot, slot * 10 + 1, slot * 20);
    // Poll works from the copy it is given, so the moves are only seen once the state is copied
    // again.
    ASSERT_EQ(0u, device.GetState(&copy, sizeof copy));
    seen.clear();
    ASSERT_EQ(0u, device.Poll(&copy, &RecordTouchEvent, &seen));
    // Slot 3, for example, goes from (30, 60) to (31, 60) and reports the delta (1, 0).
    ASSERT_EQ(10u, seen.size());
    for (int32_t slot = 0; slot < 10; ++slot)
        EXPECT_EQ((STouchSeen{kTouchMessage, slot, 2, slot * 10 + 1, slot * 20, 1, 0}), seen[slot]);
}

TEST(TouchPointer, PositionsAreScaledAndTruncated) {
    TouchPointer device;
    device.SetScale(0.5f, 1.0f / 1.5f);
    // 101 * 0.5 is 50.5 and becomes 50; 301 / 1.5 is about 200.67 and becomes 200, where rounding
    // would give 201.
    const std::vector<STouchSeen> seen = TouchStep(device, kSlotDown, 0, 101, 301);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(50, seen[0].x);   // 50.5
    EXPECT_EQ(200, seen[0].y);  // 200.67
}

TEST(TouchPointer, PollRefusesAndReportsStatus) {
    TouchPointer device;
    std::vector<STouchSeen> seen;
    STouchState copy{};
    // Starts from a valid record, so each refusal below is due to the one argument or field that
    // was changed.
    ASSERT_EQ(0u, device.GetState(&copy, sizeof copy));
    EXPECT_EQ(3u, device.Poll(nullptr, &RecordTouchEvent, &seen));
    EXPECT_EQ(3u, device.Poll(&copy, nullptr, &seen));
    STouchState other = copy;
    // The device's own records have kind 5; another kind is refused with 7, and the callback is
    // not called.
    other.kind = 2;
    EXPECT_EQ(7u, device.Poll(&other, &RecordTouchEvent, &seen));
    EXPECT_TRUE(seen.empty());
    const struct {
        // Request 1 reports a kind 1 event with word 0 set to 1, and request 2 the same event with
        // 0. Request 5 reports nothing, but the poll still succeeds.
        uint32_t request;
        std::vector<STouchSeen> expected;
    } cases[] = {
        {1, {{1, 1, 0, 0, 0, 0, 0}}},
        {2, {{1, 0, 0, 0, 0, 0, 0}}},
        {5, {}},
    };
    for (const auto& c : cases) {
        STouchState r = copy;
        r.request = c.request;
        seen.clear();
        EXPECT_EQ(0u, device.Poll(&r, &RecordTouchEvent, &seen)) << c.request;
        EXPECT_EQ(c.expected, seen) << c.request;
    }
}

// The core's device on a GUI manager: the manager learns of the touch
// screen, its pointer shows, and a touch reaches it scaled.
class TouchOnGui : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gfx::IsInitialized()) {
            const gfx::SInitParams params = {};
            ASSERT_EQ(0u, gfx::Initialize(&params, sizeof params));
        }
        device = new gfx::CDevice();
        renderer = new gfx::CRenderer();
        // Option bit 0: no OpenGL query (there is no context here).
        const uint32_t options = 1;
        ASSERT_EQ(0u, renderer->Initialize(&options, sizeof options));
        gui = new gfx::CGUIManager();
        device->SetGUIManager(gui);
        device->AttachRenderer(renderer);
        ASSERT_EQ(0u, renderer->Add(gui, 0));
        // The fixture itself is the hook's user pointer, which is how the static OnInput reaches
        // presses.
        ASSERT_EQ(0u, gui->AddInputHook(&OnInput, this));
    }
    // Runs even when an ASSERT in SetUp stopped partway, hence the null checks. The touch device
    // goes first, as it was made on the device and GUI manager, and links between the objects are
    // undone before they are released.
    void TearDown() override {
        delete pointer;
        if (renderer != nullptr && gui != nullptr) renderer->Remove(gui);
        if (device != nullptr) {
            device->AttachRenderer(nullptr);
            device->SetGUIManager(nullptr);
            device->Destroy();
        }
        if (gui != nullptr) gui->Release();
        if (renderer != nullptr) renderer->Release();
        if (gfx::IsInitialized()) gfx::Shutdown();
    }
    static void OnInput(gfx::SGUIEvent* e, void* self) {
        static_cast<TouchOnGui*>(self)->presses.push_back({e->flags, e->x, e->y});
    }
    struct SPress {
        uint32_t flags;
        int32_t x, y;
        bool operator==(const SPress&) const = default;
    };

    gfx::CDevice* device = nullptr;
    gfx::CRenderer* renderer = nullptr;
    gfx::CGUIManager* gui = nullptr;
    ovix::IDestroyable* pointer = nullptr;
    // Holds every event the hook receives, releases as well as presses, in order of arrival.
    std::vector<SPress> presses;
};

TEST_F(TouchOnGui, APressArrivesWhereTheScaledTouchWentDown) {
    EXPECT_EQ(nullptr, TouchPointerScale());
    TouchInputTask(0, 0, 10, 10);  // no device: nothing
    pointer = ui::CreateTouchPointer(device, gui);
    ASSERT_NE(nullptr, pointer);
    ASSERT_NE(nullptr, GetTouchPointer());
    ASSERT_NE(nullptr, gui->GetPointer()) << "the manager knows a touch screen";
    EXPECT_TRUE(gui->GetPointer()->IsVisible());
    // Takes divisors, whereas SetScale on the device takes multipliers: 2.0 here is stored as 0.5,
    // so a touch at (300, 500) arrives at (150, 250).
    TouchPointerSetScale(2.0f, 2.0f);
    ASSERT_NE(nullptr, TouchPointerScale());
    EXPECT_FLOAT_EQ(0.5f, TouchPointerScale()[0]);
    // One zero rejects the whole call, so the valid second value is not applied either.
    TouchPointerSetScale(0.0f, 2.0f);  // refused: the last scale stays
    EXPECT_FLOAT_EQ(0.5f, TouchPointerScale()[0]);
    TouchInputTask(0, 0, 300, 500);
    TouchInputTask(1, 0, 300, 500);
    const std::vector<SPress> expected = {{gfx::GUIEVENT_PRESS, 150, 250},
                                          {gfx::GUIEVENT_RELEASE, 150, 250}};
    EXPECT_EQ(expected, presses);
    // The same state polled again reports nothing new.
    presses.clear();
    TouchInputTask(0, 12, 300, 500);  // an ignored slot: the count stays
    EXPECT_TRUE(presses.empty());
    delete static_cast<ovix::inp::TouchPointer*>(pointer);
    // Cleared so that TearDown does not delete the device a second time.
    pointer = nullptr;
    EXPECT_EQ(nullptr, GetTouchPointer()) << "a destroyed device is forgotten";
    EXPECT_EQ(nullptr, TouchPointerScale());
}

// A host reports its view size before the GUI (and with it the device)
// exists. The device made then still takes touches in window pixels to the
// layout's units: the far corner of each screen is the far corner of the
// 480x800 layout.
TEST_F(TouchOnGui, ADeviceMadeAfterTheViewSizeTakesTheScreensScale) {
    // Taken by value, because the loop overwrites the shared grid and metrics that later tests in
    // the process would also see.
    const util::SScreenGrid savedGrid = util::ScreenGrid();
    const gfx::SDisplayMetrics savedMetrics = gfx::DisplayMetrics();
    const struct { int32_t width, height; } screens[] = {{480, 800}, {1080, 1920}, {720, 1280}};
    for (const auto& s : screens) {
        // Resets the grid so that each screen starts without the previous one's values.
        util::ScreenGrid() = {};
        {
            // The player is gone before the touch device is made, so the scale has to come from
            // state that outlives the player.
            CPlayer player;
            SViewSizeArgs args;
            args.width = args.layoutWidth = s.width;
            args.height = args.layoutHeight = s.height;
            ApplyViewSize(player, args);
        }
        pointer = ui::CreateTouchPointer(device, gui);
        ASSERT_NE(nullptr, pointer);
        presses.clear();
        TouchInputTask(0, 0, s.width, s.height);
        // The release is at half the screen size: on 1080x1920, (540, 960) maps to (240, 400).
        // Width and height scale by different factors there, 480/1080 and 800/1920, so swapped
        // axes would show.
        TouchInputTask(1, 0, s.width / 2, s.height / 2);
        ASSERT_EQ(2u, presses.size()) << s.width << "x" << s.height;
        // One unit of tolerance, since a scaled value just under 480 is truncated to 479.
        EXPECT_NEAR(480, presses[0].x, 1) << s.width << "x" << s.height;
        EXPECT_NEAR(800, presses[0].y, 1) << s.width << "x" << s.height;
        EXPECT_NEAR(240, presses[1].x, 1) << s.width << "x" << s.height;
        EXPECT_NEAR(400, presses[1].y, 1) << s.width << "x" << s.height;
        // Deleted within the loop so that the next pass makes a new device, which must pick up the
        // next screen's scale.
        delete static_cast<ovix::inp::TouchPointer*>(pointer);
        pointer = nullptr;
    }
    util::ScreenGrid() = savedGrid;
    gfx::DisplayMetrics() = savedMetrics;
}

}  // namespace
}  // namespace ovix::mp
