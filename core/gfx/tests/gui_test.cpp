// GUI manager, windows and pointer: touch sequences fed as input messages
// reach the right items (hooks, listeners, captures, hit order), with time
// stamps from the device's injected clock; windows deliver their events.

#include "ovixgfx/gui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "ovixgfx/device.h"
#include "ovixgfx/font.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/renderer.h"
#include "scene_fixture.h"

namespace ovix::gfx {
namespace {

// The time the manager sees, set by the tests. It is a global because the device takes its clock
// as a plain function pointer.
uint64_t g_clock = 5000;
uint64_t Clock(IDevice*) { return g_clock; }

// The least a device needs for these tests: a description that states its kind.
class TouchScreen : public inp::IDevice {
public:
    const inp::SDeviceDesc* GetDescription() override { return &desc_; }

private:
    inp::SDeviceDesc desc_ = {sizeof(inp::SDeviceDesc), inp::DEVICE_TOUCH_SCREEN};
};

// What an item saw.
struct Seen {
    std::string name;
    uint32_t flags;
    uint64_t target;
    int32_t x, y;
    uint64_t time;
};
// Filled by the callbacks below, which have no fixture to write to; SetUp empties it, and tests
// clear it again before a step they check on its own.
std::vector<Seen> g_seen;

// Items that record events; some take them, some capture the release on press.
SEventAnswer Record(void* event, IObject* o) {
    auto* e = static_cast<SGUIEvent*>(event);
    g_seen.push_back({o->GetName(), e->flags, e->target, e->x, e->y, e->time});
    return {0, 0};
}
SEventAnswer Take(void* event, IObject* o) {
    Record(event, o);
    return {1, o->GetId()};
}
// A button: on press captures the release; on release clears the capture.
SEventAnswer Button(void* event, IObject* o) {
    auto* e = static_cast<SGUIEvent*>(event);
    Record(event, o);
    // Captures are kept by number, and 1 is the one for releases. Storing the item's id books the
    // release for it wherever the finger lifts; storing 0 gives the capture up. An event may come
    // without a pointer, hence the checks.
    if ((e->flags & GUIEVENT_PRESS) && e->pointer != nullptr) e->pointer->SetCapture(1, o->GetId());
    if ((e->flags & GUIEVENT_RELEASE) && e->pointer != nullptr) e->pointer->SetCapture(1, 0);
    return {1, o->GetId()};
}

// Joins a device with a fixed clock to a manager, and gives the tests helpers that feed it input
// as messages. Most tests connect the touch screen first, since without a visible pointer its
// touches are not routed.
class GfxGUITest : public testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        g_seen.clear();
        g_clock = 5000;
        device = new CDevice();
        device->SetClock(&Clock);
        gui = new CGUIManager();
        const SGUIManagerDevice rec = {device};
        ASSERT_EQ(0u, gui->SetDevice(&rec));
        device->SetGUIManager(gui);
        gui->SetName("gui");
    }
    void TearDown() override {
        // The manager goes before the device, and both before the module's shutdown, which is
        // expected to answer 0.
        gui->Release();
        device->Destroy();
        GfxModuleTest::TearDown();
    }

    // The manager takes over the item's reference, so the pointer returned is only borrowed. After
    // RemoveItem the reference is the test's again and must be released.
    CRenderableGroup* Item(const char* name, float x1, float y1, float x2, float y2,
                           EventCallback cb) {
        auto* g = new CRenderableGroup();
        g->SetName(name);
        g->SetBoxes(x1, y1, x2, y2);
        g->SetEventCallback(cb);
        EXPECT_EQ(0u, gui->AddItem(g));
        g->UpdateTransform();
        return g;
    }

    // Packs the words into a message, leaving the rest 0; the list must not be longer than the
    // message's word array. The message and the event live on the stack, for the length of this
    // call.
    uint32_t Send(uint32_t type, std::initializer_list<int32_t> words) {
        inp::SInputMessage m = {type, {}};
        int i = 0;
        for (int32_t w : words) m.words[i++] = w;
        SGUIEvent e = {};
        e.state = &state;
        e.message = &m;
        return gui->ProcessInput(&e);
    }
    void Connect() {
        // The serial number tells one state change from the next. A motion or touch message with a
        // serial already handled is not decoded, so each new step has to raise it.
        ++state.serial;
        // Makes the pointer, which starts hidden; the show event after it is what lets touches be
        // routed. That event carries no position, so the pointer stands at 0, 0.
        Send(inp::MSG_DEVICE_STATE, {1});
        SGUIEvent show = {};
        show.flags = GUIEVENT_POINTER_SHOW;
        gui->ProcessInput(&show);
    }
    // Phase 0 is a press, 1 a release and 2 a drag. The words go out as contact, phase, x, y and
    // the movement in x and y, which is 0 here; drags that need a movement use Send directly.
    uint32_t Touch(int32_t phase, int32_t x, int32_t y, int32_t touch = 0) {
        ++state.serial;
        return Send(inp::MSG_TOUCH, {touch, phase, x, y, 0, 0});
    }

    CDevice* device = nullptr;
    CGUIManager* gui = nullptr;
    TouchScreen screen;
    inp::SDeviceState state = {0, inp::DEVICE_TOUCH_SCREEN, &screen, 0};
};

TEST_F(GfxGUITest, ConnectingATouchScreenMakesAHiddenPointer) {
    EXPECT_EQ(0u, Touch(0, 1, 1)) << "no pointer yet";
    ++state.serial;
    EXPECT_EQ(0u, Send(inp::MSG_DEVICE_STATE, {1}));
    CGUIPointer* p = dynamic_cast<CGUIPointer*>(gui->GetPointer());
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, p->IsVisible());
    EXPECT_EQ(0, p->IsCursorVisible()) << "touch screens hide the cursor";
    Item("a", 0, 0, 100, 100, &Take);
    // The item covers the point and would take the press, so the answer 0 comes from the hidden
    // pointer alone.
    EXPECT_EQ(0u, Touch(0, 10, 10)) << "a hidden pointer routes no decoded event";
    EXPECT_TRUE(g_seen.empty());
    SGUIEvent show = {};
    // Showing the pointer also moves it to the event's position.
    show.flags = GUIEVENT_POINTER_SHOW;
    show.x = 3, show.y = 4;
    EXPECT_EQ(0u, gui->ProcessInput(&show));
    EXPECT_EQ(1, p->IsVisible());
    EXPECT_FLOAT_EQ(3, p->GetPosition()->x);
    // The same press as before, now with a visible pointer and a new serial, is decoded and taken.
    EXPECT_EQ(1u, Touch(0, 10, 10));
    ASSERT_EQ(1u, g_seen.size());
    EXPECT_EQ(GUIEVENT_PRESS, g_seen[0].flags);
    EXPECT_EQ(5000u, g_seen[0].time) << "time stamp from the device's clock";
    ++state.serial;
    EXPECT_EQ(0u, Send(inp::MSG_DEVICE_STATE, {0})) << "disconnecting its own device";
    EXPECT_EQ(p, gui->GetPointer()) << "the pointer stays";
}

TEST_F(GfxGUITest, AReleaseOffTheItemReachesTheCaptor) {
    Connect();
    Item("under", 200, 0, 300, 100, &Take);
    CRenderableGroup* button = Item("button", 0, 0, 100, 100, &Button);
    EXPECT_EQ(1u, Touch(0, 50, 50));
    // The finger moves from 50 to 250, a movement of 200, from the button's box (0..100) into the
    // other item's (200..300).
    ++state.serial;
    EXPECT_EQ(1u, Send(inp::MSG_TOUCH, {0, 2, 250, 50, 200, 0}))
        << "drag: the button did not capture moves, the item under the finger takes it";
    // The release happens over the other item, yet the capture made by the press sends it to the
    // button, with the finger's real position in the event.
    EXPECT_EQ(1u, Touch(1, 250, 50));
    ASSERT_EQ(3u, g_seen.size());
    EXPECT_EQ("button", g_seen[0].name);
    EXPECT_EQ("under", g_seen[1].name);
    EXPECT_EQ(GUIEVENT_MOVE | GUIEVENT_HELD, g_seen[1].flags);
    EXPECT_EQ("button", g_seen[2].name) << "the release goes to the captor";
    EXPECT_EQ(button->GetId(), g_seen[2].target);
    EXPECT_EQ(250, g_seen[2].x);
    // The button cleared its capture while handling the release, so the next one is routed by
    // position again.
    EXPECT_EQ(0u, gui->GetPointer()->GetCapture(1));
}

TEST_F(GfxGUITest, AGoneCaptorConsumesTheRelease) {
    Connect();
    Item("under", 0, 0, 300, 300, &Take);
    CRenderableGroup* button = Item("button", 0, 0, 100, 100, &Button);
    Touch(0, 50, 50);
    // The id has to be read while the button exists; the capture holds this number, not a pointer.
    const uint64_t id = button->GetId();
    ASSERT_EQ(id, gui->GetPointer()->GetCapture(1));
    // Takes the button out of the manager, and the next line destroys it, so the captured id no
    // longer leads to an object.
    gui->RemoveItem(button);
    button->Release();
    g_seen.clear();
    // The answer is 1 although no callback runs: the release was booked, so the item lying at the
    // same point must not get a release for a press it never saw. The stale capture is dropped on
    // the way.
    EXPECT_EQ(1u, Touch(1, 50, 50));
    EXPECT_TRUE(g_seen.empty()) << "nothing under the finger gets it";
    EXPECT_FALSE(gui->GetPointer()->HasCaptures());
}

TEST_F(GfxGUITest, OverlappingItemsAreOfferedFromTheTopDown) {
    static int fallback = 0;
    // The lambda must be free of captures to serve as a callback, so its counter is static and has
    // to be reset in case the test runs again in the same process.
    fallback = 0;
    Connect();
    gui->SetEventCallback([](void*, IObject*) -> SEventAnswer {
        ++fallback;
        return {0, 0};
    });
    Item("below", 0, 0, 100, 100, &Record);
    CRenderableGroup* above = Item("above", 50, 50, 150, 150, &Take);
    // The point 100, 100 is the corner of the lower box and lies inside the upper one, so both
    // qualify; the item added last takes it and the lower one is not asked.
    Touch(0, 100, 100);
    ASSERT_EQ(1u, g_seen.size());
    EXPECT_EQ("above", g_seen[0].name);
    above->SetEventCallback(&Record);
    g_seen.clear();
    // Now both items only record, so the release goes through both and answers 0. The count of 1
    // after it also shows that the press taken earlier did not reach the manager's callback.
    EXPECT_EQ(0u, Touch(1, 100, 100));
    ASSERT_EQ(2u, g_seen.size());
    EXPECT_EQ("above", g_seen[0].name);
    EXPECT_EQ("below", g_seen[1].name);
    EXPECT_EQ(1, fallback) << "nobody took it: the manager's callback";
    g_seen.clear();
    // The lower box ends at 100, so just the upper item is under this point.
    Touch(0, 150, 150);  // on the corner: inclusive bounds
    EXPECT_EQ(1u, g_seen.size());
}

TEST_F(GfxGUITest, HoverMovesReachNobodyAndHooksSeePressAndRelease) {
    static std::vector<uint32_t> hooked;
    hooked.clear();
    Connect();
    Item("a", 0, 0, 100, 100, &Record);
    int user1 = 0, user2 = 0;
    auto hook = [](SGUIEvent* e, void*) { hooked.push_back(e->flags); };
    EXPECT_EQ(0u, gui->AddInputHook(hook, &user1));
    // A hook is told apart by its user pointer: the same function is refused with 10 for the same
    // user and accepted for another.
    EXPECT_EQ(10u, gui->AddInputHook(hook, &user1));
    EXPECT_EQ(0u, gui->AddInputHook(hook, &user2));
    SGUIEvent hover = {};
    // A move without the HELD bit is a hover. It lies inside the item's box, yet is neither routed
    // nor answered.
    hover.flags = GUIEVENT_MOVE;
    hover.x = 10, hover.y = 10;
    EXPECT_EQ(0u, gui->ProcessInput(&hover));
    EXPECT_TRUE(g_seen.empty());
    Touch(0, 10, 10);
    ++state.serial;
    Send(inp::MSG_TOUCH, {0, 2, 12, 12, 2, 2});
    Touch(1, 12, 12);
    // Both hooks run for the press (1, 1) and again for the release (2, 2); the drag between them
    // adds nothing, although the item does see it.
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 2, 2}), hooked) << "two hooks, press and release";
    ASSERT_EQ(3u, g_seen.size());
    EXPECT_EQ(GUIEVENT_MOVE | GUIEVENT_HELD, g_seen[1].flags);
    gui->RemoveInputHook(&user1);
    gui->RemoveInputHook(&user2);
    // The second removal for this user finds no entry left.
    gui->RemoveInputHook(&user2);
}

TEST_F(GfxGUITest, ASecondContactInTheSameStateChangeDoesNotMoveThePointer) {
    Connect();
    Item("a", 0, 0, 1000, 1000, &Record);
    Touch(0, 10, 10);
    ++state.serial;
    Send(inp::MSG_TOUCH, {0, 2, 20, 20, 10, 10});
    // The first message used up this serial, so the second is not decoded: its 300, 300 is ignored
    // and the event goes out at 20, 20, where the first one left the pointer.
    Send(inp::MSG_TOUCH, {1, 2, 300, 300, 10, 10});  // same serial
    ASSERT_EQ(3u, g_seen.size());
    EXPECT_EQ(0u, g_seen[2].flags) << "routed without kind bits";
    EXPECT_EQ(20, g_seen[2].x) << "at the pointer's position";
    EXPECT_FLOAT_EQ(20, gui->GetPointer()->GetPosition()->x);
}

TEST_F(GfxGUITest, ListenersSeeEventsBeforeTheCaptorAndGoneListenersAreDropped) {
    Connect();
    CRenderableGroup* listener = Item("listener", 500, 500, 600, 600, &Record);
    CRenderableGroup* taker = Item("taker", 700, 700, 800, 800, &Take);
    CRenderableGroup* gone = Item("gone", 900, 900, 950, 950, &Record);
    Item("under", 0, 0, 100, 100, &Record);
    IGUIPointer* p = gui->GetPointer();
    const uint64_t goneId = gone->GetId();
    // The listener that will be gone comes first in the list, so dropping it during the walk must
    // not make the walk skip the next one.
    p->AddListener(0, goneId);
    p->AddListener(0, listener->GetId());
    p->AddListener(0, taker->GetId());
    gui->RemoveItem(gone);
    gone->Release();
    // The listeners' boxes lie far from this point, so they can get the press only because they
    // are listed. The event's target is set to the listener's own id for the call.
    Touch(0, 50, 50);
    ASSERT_EQ(3u, g_seen.size());
    EXPECT_EQ("listener", g_seen[0].name);
    EXPECT_EQ(listener->GetId(), g_seen[0].target);
    // This listener answers 1, which would end normal routing, yet the item under the finger still
    // gets the press.
    EXPECT_EQ("taker", g_seen[1].name);
    EXPECT_EQ("under", g_seen[2].name) << "listeners do not end the routing";
    // The walk itself removed the id that no longer leads to an object; the live listener stays
    // listed.
    EXPECT_FALSE(p->IsCapturing(0, goneId));
    EXPECT_TRUE(p->IsCapturing(0, listener->GetId()));
}

TEST_F(GfxGUITest, HidingThePointerReleasesWhatItHolds) {
    Connect();
    CRenderableGroup* button = Item("button", 0, 0, 100, 100, &Button);
    Touch(0, 50, 50);
    g_seen.clear();
    SGUIEvent hide = {};
    hide.flags = GUIEVENT_POINTER_HIDE;
    hide.x = 60, hide.y = 60;
    // The captor gets the release it is waiting for, so a button is not left pressed when the
    // pointer vanishes. The RELEASE bit added to the event is what makes the callback give up its
    // capture.
    EXPECT_EQ(1u, gui->ProcessInput(&hide));
    ASSERT_EQ(1u, g_seen.size());
    EXPECT_EQ(button->GetId(), g_seen[0].target);
    EXPECT_EQ(GUIEVENT_POINTER_HIDE | GUIEVENT_RELEASE, g_seen[0].flags);
    EXPECT_EQ(0, gui->GetPointer()->IsVisible());
    // The pointer is hidden and its capture gone, so a second hide has nobody to tell.
    EXPECT_EQ(0u, gui->ProcessInput(&hide)) << "already hidden";
}

TEST_F(GfxGUITest, ButtonsAndCustomMessages) {
    static int custom = 0;
    custom = 0;
    gui->SetMessageCallback([](SGUIEvent*, uint32_t) { ++custom; });
    EXPECT_EQ(0u, Send(inp::MSG_CUSTOM, {}));
    EXPECT_EQ(1, custom);
    Item("a", 0, 0, 100, 100, &Take);
    EXPECT_EQ(0u, Send(inp::MSG_BUTTON, {3, 1})) << "no pointer: a button is not routed";
    Connect();
    // The message gives no position, so the press goes out where the pointer stands: 0, 0 after
    // Connect, which is still inside the item's inclusive box.
    EXPECT_EQ(1u, Send(inp::MSG_BUTTON, {3, 1}));
    ASSERT_EQ(1u, g_seen.size());
    EXPECT_EQ(GUIEVENT_PRESS | GUIEVENT_HELD, g_seen[0].flags);
    // An event without state or message: its flags and position are used as they are.
    SGUIEvent plain = {};
    plain.flags = GUIEVENT_PRESS;
    plain.x = 1, plain.y = 1;
    EXPECT_EQ(1u, gui->ProcessInput(&plain)) << "pre-filled events are routed";
    g_clock = 5200;
    device->SetClock(&Clock);
    gui->ProcessInput(&plain);
    EXPECT_EQ(5200u, gui->GetLastInputTime());
    gui->SetEnabled(0);
    // The same event was taken while the manager was enabled.
    EXPECT_EQ(0u, gui->ProcessInput(&plain));
}

TEST(GfxGUIPointerTest, CaptureAndListenerTables) {
    const SInitParams params = {};
    ASSERT_EQ(0u, Initialize(&params, sizeof params));
    auto* p = new CGUIPointer();
    EXPECT_EQ(1, p->cursorReady);
    EXPECT_FALSE(p->HasCaptures());
    // Offers 17 ids to a list that holds 16. The last one is dropped without an error, and the ids
    // already stored stay as they were.
    for (uint64_t id = 1; id <= 17; ++id) p->AddListener(2, id);
    uint32_t n = 0;
    const uint64_t* ids = p->Listeners(2, &n);
    EXPECT_EQ(16u, n);
    EXPECT_EQ(16u, ids[15]);
    // Sets up id 7 in a capture and, among others, in a listener list, so that one DropId has to
    // clear it from both.
    p->SetCapture(1, 7);
    p->AddListener(3, 7);
    p->AddListener(3, 8);
    p->AddListener(3, 7);
    p->AddListener(3, 9);
    p->DropId(7);
    EXPECT_EQ(0u, p->GetCapture(1));
    ids = p->Listeners(3, &n);
    // Only 8 and 9 are left, in the order they were added, whether or not the repeated 7 had been
    // stored a second time.
    ASSERT_EQ(2u, n);
    EXPECT_EQ(8u, ids[0]);
    EXPECT_EQ(9u, ids[1]);
    // Empties list 2 and, as it passes 8 and 9, list 3 as well; the two calls after the loop drop
    // ids that are no longer there.
    for (uint64_t id = 1; id <= 16; ++id) p->DropId(id);
    p->DropId(8);
    p->DropId(9);
    EXPECT_FALSE(p->HasCaptures());
    p->Release();
    ASSERT_EQ(0u, Shutdown());
}

TEST(GfxGUIPointerTest, CursorIsALineGroupOfTwoStrokesThatFollowsThePointer) {
    const SInitParams params = {};
    ASSERT_EQ(0u, Initialize(&params, sizeof params));
    auto* p = new CGUIPointer();
    CLineGroup* cursor = p->Cursor();
    ASSERT_NE(nullptr, cursor);
    EXPECT_EQ(KIND_LINE_GROUP, cursor->GetKind());
    ASSERT_EQ(2u, cursor->GetLineCount());
    struct Case {
        // The expected strokes: one vertical and one horizontal, each running from -6 to 5 through
        // the origin, which is the pointer's position.
        float x1, y1, x2, y2;
    } lines[] = {{0, -6, 0, 5}, {-6, 0, 5, 0}};
    for (uint32_t i = 0; i < 2; ++i) {
        SVertex3D a = {}, b = {};
        ASSERT_EQ(1u, cursor->GetLine(i, &a, &b));
        EXPECT_FLOAT_EQ(lines[i].x1, a.x);
        EXPECT_FLOAT_EQ(lines[i].y1, a.y);
        EXPECT_FLOAT_EQ(lines[i].x2, b.x);
        EXPECT_FLOAT_EQ(lines[i].y2, b.y);
    }
    // The pointer takes the extent of the two strokes, 11 units on each axis, for both its boxes.
    const float box[4] = {-6, -6, 5, 5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(box[i], p->boundingBox[i]);
        EXPECT_FLOAT_EQ(box[i], p->eventBox[i]);
    }
    const SMaterial* m = p->GetMaterial();
    ASSERT_NE(nullptr, m);
    // The same object, not an equal one: a change made through the pointer shows in the cursor.
    EXPECT_EQ(cursor->GetMaterial(), m) << "the pointer's material is the cursor's";
    EXPECT_FLOAT_EQ(0, m->colour[0]);
    EXPECT_FLOAT_EQ(1, m->colour[1]);
    EXPECT_FLOAT_EQ(205.0f / 255.0f, m->colour[3]);
    EXPECT_FLOAT_EQ(1, m->pointSize);
    EXPECT_EQ(1u, m->blendMode);
    EXPECT_EQ(0xd0u, m->flags);

    const vec3 at = {30, 40, 0};
    p->SetPosition(&at);
    // The cursor is a separate object; this update is where it is brought to the pointer's place.
    p->UpdateTransform();
    EXPECT_FLOAT_EQ(30, cursor->GetPosition()->x);
    EXPECT_FLOAT_EQ(40, cursor->GetPosition()->y);

    EXPECT_EQ(1, p->IsCursorVisible());
    p->SetCursorVisible(0);
    EXPECT_EQ(0, cursor->IsVisible());
    p->Release();
    ASSERT_EQ(0u, Shutdown());
}

// ---- windows -------------------------------------------------------------------------------

struct Receiver : IGUIWindowEventReceiver {
    std::vector<SGUIWindowEvent> events;
    int stopAt = -1;  // answer 0 to this posted event (counting from 0)
    IGUIWindow* postTo = nullptr;
    uint32_t OnWindowEvent(const SGUIWindowEvent* e) override {
        events.push_back(*e);
        // Every delivery starts with a tick, so the first posted event is the second entry: 2 - 2
        // = 0. The tick itself gives -1, which equals the default stopAt and is answered 0; posted
        // events still follow it.
        const int posted = static_cast<int>(events.size()) - 2;
        if (e->type >= 2 && postTo != nullptr) {
            SGUIWindowParams p = {99, 0, 0};
            postTo->PostEvent(4, &p);
            // Posts once only. The new event has type 4 and arrives in the same pass, so without
            // this reset it would post another, and so on.
            postTo = nullptr;
        }
        return posted == stopAt ? 0 : 1;
    }
};

class GfxWindowTest : public GfxGUITest {
public:
    // Public because a receiver in one of the tests opens a window through a pointer to this
    // class. The manager keeps the window, so callers do not release what they get.
    IGUIWindow* Open(const char* name) {
        const SIdRecord id = {CLSID_GUIWindow, 1, kModuleId};
        const int32_t size[2] = {320, 200};
        return gui->CreateWindow(&id, name, size);
    }
};

TEST_F(GfxWindowTest, PostedEventsFollowTheTickInOrder) {
    Receiver r;
    IGUIWindow* w = Open("Dlg[EQ]");
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(1, w->IsAttached());
    w->SetEventReceiver(&r);
    for (uint32_t i = 1; i <= 3; ++i) {
        // The middle value is a 64-bit number. It is delivered in two halves, the low one in
        // params[1] and the high one in params[2], between the first value and the last.
        SGUIWindowParams p = {i, 0x1122334455667788ull, 7};
        w->PostEvent(3, &p);
    }
    gui->UpdateWindows(16);
    ASSERT_EQ(4u, r.events.size());
    // The tick comes first, with type 1, no window, the time passed to UpdateWindows as its
    // argument and all bits set in params[0].
    EXPECT_EQ(1, r.events[0].type);
    EXPECT_EQ(nullptr, r.events[0].window);
    EXPECT_EQ(16u, r.events[0].arg);
    EXPECT_EQ(0xFFFFFFFFu, r.events[0].params[0]);
    EXPECT_EQ(w, r.events[1].window);
    EXPECT_EQ(1u, r.events[1].params[0]);
    EXPECT_EQ(0x55667788u, r.events[1].params[1]);
    EXPECT_EQ(0x11223344u, r.events[1].params[2]);
    EXPECT_EQ(7u, r.events[1].params[3]);
    EXPECT_EQ(3u, r.events[3].params[0]);

    r.events.clear();
    // The second posted event will be answered 0, so the delivery holds the tick and two posted
    // events.
    r.stopAt = 1;
    for (uint32_t i = 1; i <= 3; ++i) {
        SGUIWindowParams p = {i, 0, 0};
        w->PostDefaultEvent(&p);
    }
    gui->UpdateWindows(16);
    EXPECT_EQ(3u, r.events.size()) << "the third is dropped after a 0";
    gui->UpdateWindows(16);
    // The next pass adds nothing but its tick, so the third event was discarded and not put off.
    EXPECT_EQ(4u, r.events.size());
    // The window outlives the receiver, which sits on this test's stack, so the pointer to it must
    // be cleared before the test returns.
    w->SetEventReceiver(nullptr);
}

TEST_F(GfxWindowTest, EventsPostedDuringDeliveryArriveInTheSameTick) {
    Receiver r;
    IGUIWindow* w = Open("W");
    w->SetEventReceiver(&r);
    r.postTo = w;
    SGUIWindowParams p = {1, 0, 0};
    w->PostEvent(2, &p);
    gui->UpdateWindows(10);
    // The tick, the posted event and the one posted while that was being handled.
    ASSERT_EQ(3u, r.events.size());
    EXPECT_EQ(4, r.events[2].type);
    EXPECT_EQ(99u, r.events[2].params[0]);
    w->SetEventReceiver(nullptr);
}

TEST_F(GfxWindowTest, AWindowWithoutReceiverKeepsItsQueue) {
    IGUIWindow* w = Open("W");
    SGUIWindowParams p = {1, 0, 0};
    w->PostEvent(2, &p);
    gui->UpdateWindows(10);
    // The pass found no receiver and left the event where it was; the count is asked of the
    // concrete class.
    EXPECT_EQ(1u, static_cast<CGUIWindow*>(w)->QueuedEvents());
    Receiver r;
    w->SetEventReceiver(&r);
    gui->UpdateWindows(10);
    // The tick and then the event that had waited since before the receiver was set.
    EXPECT_EQ(2u, r.events.size());
    w->SetEventReceiver(nullptr);
}

TEST_F(GfxWindowTest, ClosingDeliversOneClosedEventAndReleasesTheWindow) {
    Receiver r;
    IGUIWindow* w = Open("W");
    w->SetEventReceiver(&r);
    SGUIWindowParams p = {1, 0, 0};
    w->PostEvent(2, &p);
    // The next pass releases the window, so its id is read now and the pointer is not used after
    // that.
    const uint64_t id = w->GetId();
    w->SetClosing(1);
    // A closing window stops counting at once, though the object stays until the next pass.
    EXPECT_EQ(0u, gui->CountOpenWindows());
    gui->UpdateWindows(10);
    // The posted event is lost and there is no tick: closing replaces the whole delivery with one
    // event of type 0.
    ASSERT_EQ(1u, r.events.size());
    EXPECT_EQ(0, r.events[0].type);
    EXPECT_EQ(nullptr, r.events[0].window);
    EXPECT_EQ(nullptr, FindObject(id, true));
    EXPECT_TRUE(gui->GetWindows().empty());
}

TEST_F(GfxWindowTest, AWindowAttachedDuringThePassWaitsForTheNext) {
    struct Opener : Receiver {
        GfxWindowTest* test = nullptr;
        IGUIWindow* opened = nullptr;
        Receiver inner;
        uint32_t OnWindowEvent(const SGUIWindowEvent* e) override {
            // Opens the second window during the first delivery to this one, while the manager is
            // in the middle of its pass; the check keeps later deliveries from opening more.
            if (opened == nullptr) {
                opened = test->Open("Late");
                opened->SetEventReceiver(&inner);
            }
            return Receiver::OnWindowEvent(e);
        }
    } r;
    r.test = this;
    IGUIWindow* w = Open("First");
    w->SetEventReceiver(&r);
    gui->UpdateWindows(10);
    // The first window gets its tick as usual, and the new one gets its first tick in the next
    // pass.
    EXPECT_EQ(1u, r.events.size());
    EXPECT_TRUE(r.inner.events.empty());
    gui->UpdateWindows(10);
    EXPECT_EQ(1u, r.inner.events.size());
    w->SetEventReceiver(nullptr);
    r.opened->SetEventReceiver(nullptr);
}

TEST_F(GfxWindowTest, CloseWindowsByListAndFindByName) {
    Receiver r1, r2, r3;
    IGUIWindow* a = Open("DLG[A]");
    IGUIWindow* b = Open("dlg[a]");
    IGUIWindow* c = Open(nullptr);
    a->SetEventReceiver(&r1);
    b->SetEventReceiver(&r2);
    c->SetEventReceiver(&r3);
    // Names are compared without regard to case, so both windows match.
    EXPECT_EQ(a, gui->FindWindow("dlg[a]")) << "the older of two";
    char expect[32];
    // A window opened without a name is named after its address. The interface pointer is cast to
    // the concrete class first, since converting it straight to void* could give another address.
    std::snprintf(expect, sizeof expect, "Wnd[%p]",
                  static_cast<void*>(static_cast<CGUIWindow*>(c)));
    EXPECT_STREQ(expect, c->GetName());
    EXPECT_STREQ(expect, c->GetRoot()->GetName());
    EXPECT_EQ(c, gui->FindWindow(expect));
    EXPECT_EQ(nullptr, gui->FindWindow(nullptr));
    EXPECT_FLOAT_EQ(320, c->GetRoot()->boundingBox[2]);

    IGUIWindow* keep[1] = {b};
    const SGUIWindowList list = {keep, 1};
    // With 1 as the second argument the list names the windows to keep: a and c close, b stays
    // open.
    gui->CloseWindows(&list, 1);
    EXPECT_EQ(1u, r1.events.size()) << "closed before the call returns";
    EXPECT_EQ(0, r1.events[0].type);
    EXPECT_EQ(1u, r3.events.size());
    EXPECT_EQ(1u, gui->CountOpenWindows());
    EXPECT_TRUE(gui->HasOpenWindows());
    // Without a list every window left is closed. No pass has run in this test, so the closed
    // event is the one event each receiver has seen.
    gui->CloseWindows(nullptr, 0);
    EXPECT_EQ(1u, r2.events.size());
    EXPECT_FALSE(gui->HasOpenWindows());
}

TEST_F(GfxWindowTest, BroadcastPostsToOpenWindows) {
    Receiver r1, r2;
    IGUIWindow* a = Open("A");
    IGUIWindow* b = Open("B");
    a->SetEventReceiver(&r1);
    b->SetEventReceiver(&r2);
    // The broadcast names no window and is queued in each one; it arrives with the next pass,
    // after the tick, which is why the checks look at index 1.
    const SGUIWindowEvent layout = {nullptr, 3, 0, 0, {3, 0, 0, 0}};
    gui->BroadcastEvent(&layout);
    gui->UpdateWindows(10);
    ASSERT_EQ(2u, r1.events.size());
    EXPECT_EQ(3, r1.events[1].type);
    EXPECT_EQ(3u, r2.events[1].params[0]);
    a->SetEventReceiver(nullptr);
    b->SetEventReceiver(nullptr);
}

// ---- tasks and fonts -----------------------------------------------------------------------

struct Task : IGUIItem {
    // With left at 2 the first Tick answers 0 and the second answers 1, which tells the manager
    // that the task is finished.
    int ticks = 0, left = 2, released = 0;
    void SetUserData(IDestroyable*) override {}
    IDestroyable* GetUserData() override { return nullptr; }
    uint32_t AddRef() override { return 1; }
    // The test keeps the task on its stack, so a release is counted and must not delete.
    uint32_t Release() override {
        ++released;
        return 0;
    }
    uint32_t SetRenderer(IRenderer*) override { return 0; }
    uint32_t Render(IRenderer*, uint32_t) override { return 0; }
    void Cull(IRenderer*) override {}
    void SetMaterial(const SMaterial*) override {}
    SMaterial* GetMaterial() override { return nullptr; }
    int32_t Tick(uint32_t) override {
        ++ticks;
        return --left <= 0 ? 1 : 0;
    }
};

TEST_F(GfxGUITest, FinishedTasksAreReleased) {
    Task t;
    EXPECT_EQ(0u, gui->AddTask(&t));
    // A task can be listed once; adding it again answers 10, and a null one 3.
    EXPECT_EQ(10u, gui->AddTask(&t));
    EXPECT_EQ(3u, gui->AddTask(nullptr));
    gui->UpdateWindows(10);
    EXPECT_EQ(0, t.released);
    gui->UpdateWindows(10);
    EXPECT_EQ(1, t.released);
    // The manager already took the finished task off its list, so there is nothing to remove, and
    // the pass below does not tick it a third time.
    EXPECT_EQ(8u, gui->RemoveTask(&t));
    gui->UpdateWindows(10);
    EXPECT_EQ(2, t.ticks);
}

// Counts releases in place of real reference counting, so that fonts on the stack can stand in a
// registry that releases them.
struct Font : CGUIFont {
    int released = 0;
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override {
        ++released;
        return 0;
    }
};

// The factory is a plain function pointer, so the font it hands out is passed to it through a
// global.
Font* g_made = nullptr;
IGUIFont* MakeFont(IDevice*, const char* name) {
    return std::string(name) == "FreeSans14" ? g_made : nullptr;
}

TEST_F(GfxGUITest, FontsByNameWithFactoryAndFallback) {
    Font sans, made;
    g_made = &made;
    gui->RegisterFont("FreeSans12", &sans);
    EXPECT_EQ(&sans, gui->GetFont("FreeSans12"));
    EXPECT_EQ(nullptr, gui->GetFont("FreeSans14"));
    EXPECT_EQ(&sans, gui->GetFontOr("FreeSans14", "FreeSans12"));
    gui->SetFontFactory(&MakeFont);
    // The factory is asked before the fallback is used, so the made font wins over the registered
    // one.
    EXPECT_EQ(g_made, gui->GetFontOr("FreeSans14", "FreeSans12"));
    // With the factory gone, the next lookup can succeed only from the registry.
    gui->SetFontFactory(nullptr);
    EXPECT_EQ(g_made, gui->GetFont("FreeSans14")) << "the made font was registered";
    EXPECT_EQ(&sans, gui->GetFontOr("Other", "FreeSans12"));
    EXPECT_EQ(nullptr, gui->GetFontOr("Other", "Missing"));
    // Registering null leaves the earlier font in place.
    gui->RegisterFont("FreeSans12", nullptr);
    EXPECT_EQ(&sans, gui->GetFont("FreeSans12"));
    // The device must let go of the manager before it is released, and the new manager below gives
    // TearDown one to release.
    device->SetGUIManager(nullptr);
    gui->Release();  // the registry empties with the manager
    gui = new CGUIManager();
    // One release each: the registry held a single entry per font, also for the one that the
    // factory made.
    EXPECT_EQ(1, sans.released);
    EXPECT_EQ(1, g_made->released);
}

TEST_F(GfxGUITest, ItemsAndWindowsByClassId) {
    const SIdRecord button = {CLSID_GUIButton, 1, kModuleId};
    IRenderable* made = gui->CreateItem(&button);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(KIND_BUTTON, made->GetKind());
    made->Release();
    // A valid class id, but of a window, which CreateItem does not make; the case below is its
    // mirror, an item's id given to CreateWindow.
    const SIdRecord unknown = {CLSID_GUIWindow, 1, kModuleId};
    EXPECT_EQ(nullptr, gui->CreateItem(&unknown)) << "windows are not items";
    const SIdRecord wrong = {CLSID_GUIButton, 1, kModuleId};
    const int32_t size[2] = {1, 1};
    EXPECT_EQ(nullptr, gui->CreateWindow(&wrong, "x", size));
    auto* g = new CRenderableGroup();
    // The codes match those of the groups: 10 when the item is already added, 8 when it is not
    // there, 3 for null. Removal hands the reference back for the release at the end.
    EXPECT_EQ(0u, gui->AddItem(g));
    EXPECT_EQ(10u, gui->AddItem(g));
    EXPECT_EQ(0u, gui->RemoveItem(g));
    EXPECT_EQ(8u, gui->RemoveItem(g));
    EXPECT_EQ(3u, gui->AddItem(nullptr));
    g->Release();
}

}  // namespace
}  // namespace ovix::gfx

namespace ovix::gfx {
namespace {

// The counterpart of the touch screen: a device that reports movement instead of positions.
class Mouse : public inp::IDevice {
public:
    const inp::SDeviceDesc* GetDescription() override { return &desc_; }

private:
    inp::SDeviceDesc desc_ = {sizeof(inp::SDeviceDesc), inp::DEVICE_RELATIVE_POINTER};
};

TEST_F(GfxGUITest, RelativeMotionMovesThePointerAndDragsWithTheButtonHeld) {
    Mouse mouse;
    // Replaces the fixture's touch screen with the mouse; from here on the test sets the serial by
    // hand.
    state = {1, inp::DEVICE_RELATIVE_POINTER, &mouse, 0};
    Send(inp::MSG_DEVICE_STATE, {1});
    CGUIPointer* p = dynamic_cast<CGUIPointer*>(gui->GetPointer());
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(1, p->IsCursorVisible()) << "a pointing device shows its cursor";
    SGUIEvent show = {};
    show.flags = GUIEVENT_POINTER_SHOW;
    show.x = 100, show.y = 100;
    gui->ProcessInput(&show);
    Item("a", 0, 0, 1000, 1000, &Take);
    state.serial = 2;
    // The first word says which axes moved, and 3 means both. From 100, 100 the pointer goes to
    // 100 + 5 = 105 and 100 - 7 = 93.
    EXPECT_EQ(0u, Send(inp::MSG_RELATIVE_MOTION, {3, 5, 7})) << "a hover move reaches nobody";
    EXPECT_FLOAT_EQ(105, p->GetPosition()->x);
    EXPECT_FLOAT_EQ(93, p->GetPosition()->y) << "y grows upwards: the movement is negated";
    EXPECT_TRUE(g_seen.empty());
    // The same state again: routed undecoded, without kind bits, at the pointer.
    EXPECT_EQ(1u, Send(inp::MSG_RELATIVE_MOTION, {3, 5, 7}));
    EXPECT_FLOAT_EQ(105, p->GetPosition()->x);
    ASSERT_EQ(1u, g_seen.size());
    EXPECT_EQ(0u, g_seen[0].flags);
    EXPECT_EQ(105, g_seen[0].x);
    state.serial = 3;
    // The held button turns the next movement into a drag, which is routed where the same movement
    // without it was a hover.
    state.buttonHeld = 1;
    EXPECT_EQ(1u, Send(inp::MSG_RELATIVE_MOTION, {3, -5, 3}));
    ASSERT_EQ(2u, g_seen.size());
    EXPECT_EQ(GUIEVENT_MOVE | GUIEVENT_HELD, g_seen[1].flags);
    // 105 - 5 = 100 and 93 - 3 = 90: the event carries the position after the movement.
    EXPECT_EQ(100, g_seen[1].x);
    EXPECT_EQ(90, g_seen[1].y);
    state.serial = 4;
    Send(inp::MSG_RELATIVE_MOTION, {1, 5, 5});  // one axis: undecoded
    ASSERT_EQ(3u, g_seen.size());
    EXPECT_EQ(0u, g_seen[2].flags);
    // The serial is new, but one axis is not enough for a decoded movement, so the pointer stays
    // where the drag left it.
    EXPECT_FLOAT_EQ(100, p->GetPosition()->x);
}

TEST_F(GfxGUITest, TheRendererHandsEventsToGUIManagers) {
    ++state.serial;
    Send(inp::MSG_DEVICE_STATE, {1});
    auto* r = new CRenderer();
    // The renderer takes over one reference with Add and gives it back with Remove, where it is
    // released; the fixture's own is left for TearDown.
    gui->AddRef();
    ASSERT_EQ(0u, r->Add(gui, 0));
    SGUIEvent show = {};
    show.flags = GUIEVENT_POINTER_SHOW;
    // The event is given to the renderer, not to the manager, so a visible pointer shows that it
    // was passed on.
    r->DispatchInput(&show);
    EXPECT_EQ(1, gui->GetPointer()->IsVisible());
    r->Remove(gui);
    gui->Release();
    r->Release();
}

}  // namespace
}  // namespace ovix::gfx

namespace ovix::gfx {
namespace {

class GfxGUIDrawTest : public testing::GfxSceneTest {};

TEST_F(GfxGUIDrawTest, ItemsThenThePointersCrossHairOnTop) {
    auto* gui = new CGUIManager();
    const SGUIManagerDevice rec = {device};
    gui->SetDevice(&rec);
    // Hands the test's one reference to the renderer; it comes back with Remove at the end.
    ASSERT_EQ(0u, renderer->Add(gui, 0));
    auto* panel = new CRectangle();
    panel->SetBoxes(50, 50, 150, 150);
    SMaterial m = Flat(0, 0, 1);
    panel->SetMaterial(&m);
    auto* layer = new CRenderableGroup();
    // The layer spans the whole 256 by 256 surface, so its own box does not get the panel culled.
    layer->SetBoxes(0, 0, 256, 256);
    layer->Add(panel, 0);
    gui->AddItem(layer);

    Mouse mouse;
    inp::SDeviceState state = {1, inp::DEVICE_RELATIVE_POINTER, &mouse, 0};
    inp::SInputMessage connect = {inp::MSG_DEVICE_STATE, {1}};
    SGUIEvent e = {};
    e.state = &state;
    e.message = &connect;
    gui->ProcessInput(&e);
    SGUIEvent show = {};
    show.flags = GUIEVENT_POINTER_SHOW;
    show.x = 100, show.y = 100;
    gui->ProcessInput(&show);

    const testing::Pixels px = Draw();
    // The green is compared with a tolerance of 110 because the cursor's alpha is 205/255: blended
    // over the blue it gives about 0, 205, 50, which still counts, while the bare panel does not.
    const uint8_t blue[3] = {0, 0, 255}, green[3] = {0, 255, 0};
    // The cross-hair: two green strokes of 11 pixels through (100, 100) over the blue panel.
    const int stroke = testing::CountNear(px, 90, 90, 111, 111, green, 110);
    // Two strokes of 11 pixels that share their crossing make 21; the limits of 18 and 30 leave
    // room for how line ends and edges are rasterised.
    EXPECT_GE(stroke, 18) << testing::SaveFrame(px);
    EXPECT_LE(stroke, 30) << testing::SaveFrame(px);
    // The area is 96 by 96 pixels inside the panel, and the strokes may hide up to 30 of them, the
    // same limit as above.
    EXPECT_GE(testing::CountNear(px, 52, 52, 148, 148, blue, 2), 96 * 96 - 30);

    dynamic_cast<CGUIPointer*>(gui->GetPointer())->SetCursorVisible(0);
    // Drawing the scene again must leave no green in the area where the strokes were.
    const testing::Pixels hidden = Draw();
    EXPECT_EQ(0, testing::CountNear(hidden, 90, 90, 111, 111, green, 110))
        << "a hidden cursor is not drawn " << testing::SaveFrame(hidden);
    // The renderer gives its reference back, so the release on the next line is the test's to
    // make.
    renderer->Remove(gui);
    gui->Release();
}

}  // namespace
}  // namespace ovix::gfx
