// The device's frame clock and timers on an injected clock, animators,
// texture classes by name, and the frame-rate limiter's stepped wait.

#include "ovixgfx/device.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "gfx_fixture.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/renderer.h"

namespace ovix::gfx {
namespace {

// A clock the test moves by hand.
uint64_t g_now = 1000;
// The clock ignores the device it is handed, so all devices in these tests that use it share one
// time, g_now.
uint64_t TestClock(IDevice*) { return g_now; }

// Owns one device on the hand-moved clock. The device is made after the base class has set up and
// destroyed before the base class tears down, so it lives wholly inside the module's lifetime.
class GfxDeviceTest : public testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        // g_now is a global and keeps the value the previous test left. It goes back to 1000
        // before SetClock reads it, so that a frame at 1012 means 12 ms after the start.
        g_now = 1000;
        device = new CDevice();
        device->SetClock(&TestClock);
    }
    void TearDown() override {
        if (device != nullptr) device->Destroy();
        GfxModuleTest::TearDown();
    }
    // Takes an absolute time, not a step: 1004 and then 1012 are frames 4 and 8 ms long. The
    // result is what Frame returns, the stop value of the frame hook.
    uint8_t FrameAt(uint64_t t) {
        g_now = t;
        return device->Frame();
    }
    CDevice* device = nullptr;
};

// Case is ignored and the extension needs at least three letters, of which the first three decide:
// "pngx" counts as PNG, "pn" as nothing. A dot in a folder name, a dot with no name before it and
// an unknown extension give 0, and so does a null name.
TEST(GfxTextureClassTest, ExtensionsChooseTheClass) {
    const struct {
        const char* name;
        uint32_t cls;
    } cases[] = {
        {"art/cover.PNG", CLSID_TexturePNG},
        {"cover.jpeg", CLSID_TextureJPG},
        {"a.jpg", CLSID_TextureJPG},
        {"a.JFIF", CLSID_TextureJPG},
        {"a.jif", CLSID_TextureJPG},
        {"icon.pngx", CLSID_TexturePNG},
        {"x.bmp", CLSID_TextureBMP},
        {"dir.v2/name", 0},
        {"name.", 0},
        {".png", 0},
        {"noext", 0},
        {"a.gif", 0},
        {"a.pn", 0},
        {"p", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.cls, TextureClassForName(c.name)) << c.name;
    EXPECT_EQ(0u, TextureClassForName(nullptr));
}

TEST_F(GfxDeviceTest, SetClockReadsTheClockTwice) {
    // The lambda has to convert to a plain function pointer and so can capture nothing; a static
    // is how it reaches the counter. The assignment below restarts the count if the test is run
    // again in one process.
    static uint64_t ticks = 0;
    ticks = 500;
    device->SetClock([](IDevice*) { return ticks += 7; });
    // The two reads inside SetClock return 507 and 514. The later one becomes the frame time and
    // their difference, 7, the frame delta.
    EXPECT_EQ(514u, device->GetFrameTime());
    EXPECT_EQ(7, device->GetFrameDelta());
}

// The animator callbacks below are plain functions with no user pointer, so they report through
// the one global log. A test that reads the log must empty it first.
struct StepLog {
    std::vector<int32_t> ticks;
    int finished = 0;
    int detached = 0;
};
StepLog g_log;

// The step arrives untyped, and the cast holds only for linear animators. Faders pass an
// SScalarStep instead, so this callback must not be set on them.
void OnStep(IAnimator*, IRenderable*, const void* step) {
    g_log.ticks.push_back(static_cast<const SLinearStep*>(step)->tick);
}
void OnFinish(IAnimator*, IRenderable*, const void*) { ++g_log.finished; }
void OnDetach(IAnimator*, IRenderable*, const void*) { ++g_log.detached; }

// The caller gets a reference of its own and must release it; adding the animator to a device does
// not use it up. The cast rests on the class id asked for here.
IAnimatorLinear* MakeLinear(IDevice* d) {
    const SIdRecord id = {CLSID_LinearAnimator, 1, kModuleId};
    return static_cast<IAnimatorLinear*>(d->CreateAnimator(&id));
}

// The first frame is too short for a timer, and the second must then deliver 4 + 8 = 12 ms, not
// just its own 8. The animator and the window's receiver are both told 12, so time from frames
// without a timer isn't lost.
TEST_F(GfxDeviceTest, TimersGiveTheSummedTimeToAnimatorsAndWindows) {
    g_log = {};
    auto* target = new CRectangle();
    IAnimatorLinear* a = MakeLinear(device);
    const SAnimatorCallbacks cb = {&OnStep, &OnFinish, &OnDetach};
    a->SetTarget(target, &cb);
    const vec3 dir = {1, 0, 0}, dist = {1000, 0, 0};
    a->SetDirection(&dir);
    a->SetDistance(&dist);
    a->SetRunning(1);
    ASSERT_EQ(0u, device->AddAnimator(a));

    auto* gui = new CGUIManager();
    device->SetGUIManager(gui);
    // The device holds a reference by now, which keeps gui valid for the calls below.
    gui->Release();
    struct Receiver : IGUIWindowEventReceiver {
        std::vector<uint64_t> args;
        uint32_t OnWindowEvent(const SGUIWindowEvent* e) override {
            args.push_back(e->arg);
            return 1;
        }
    } receiver;
    const SIdRecord wid = {CLSID_GUIWindow, 1, kModuleId};
    const int32_t size[2] = {10, 10};
    IGUIWindow* w = gui->CreateWindow(&wid, "W", size);
    w->SetEventReceiver(&receiver);

    FrameAt(1004);
    EXPECT_TRUE(g_log.ticks.empty()) << "4 ms: no timer is due";
    EXPECT_TRUE(receiver.args.empty());
    FrameAt(1012);
    EXPECT_EQ(std::vector<int32_t>{12}, g_log.ticks);
    EXPECT_EQ(std::vector<uint64_t>{12}, receiver.args);
    // No speed was set, so the default of one unit per millisecond applies: 12 ms along x with
    // direction 1 gives 12.
    EXPECT_FLOAT_EQ(12, target->GetPosition()->x);
    // The device's frame also publishes its time for the whole module, where both the field and
    // the free function read it.
    EXPECT_EQ(1012u, Module().frameTime);
    EXPECT_EQ(1012u, GetFrameTime());

    // Removing comes first, so that the Release after it drops the last reference and the detach
    // callback runs before the count is checked.
    device->RemoveAnimator(a);
    a->Release();
    EXPECT_EQ(1, g_log.detached) << "destroying detaches the target";
    target->Release();
    w->SetEventReceiver(nullptr);  // the receiver dies with this test body
}

// Both animators have 5 units to go and get a 16 ms step, so both finish in the one frame. They
// differ only in the auto-remove flag, which decides whether the device still lists them
// afterwards.
TEST_F(GfxDeviceTest, FinishedAnimatorsWithAutoRemoveAreReleasedInTheSameFrame) {
    g_log = {};
    auto* target = new CRectangle();
    IAnimatorLinear* keep = MakeLinear(device);
    IAnimatorLinear* drop = MakeLinear(device);
    const SAnimatorCallbacks cb = {&OnStep, &OnFinish, nullptr};
    const vec3 dir = {1, 0, 0}, dist = {5, 0, 0};
    for (IAnimatorLinear* a : {keep, drop}) {
        // The two animators share one target, so their moves add up: 5 + 5 gives the 10 checked
        // below.
        a->SetTarget(target, &cb);
        a->SetDirection(&dir);
        a->SetDistance(&dist);
        a->SetRunning(1);
        device->AddAnimator(a);
    }
    drop->SetAutoRemove(1);
    keep->SetName("Anm[AART-FADE-IN]");
    EXPECT_EQ(2u, device->GetAnimatorCount());
    EXPECT_EQ(2u, device->CountRunningAnimators());
    // An animator already listed is refused with 10 and a null one with 3. Neither call changes
    // the list, which the count of 1 after the frame depends on.
    EXPECT_EQ(10u, device->AddAnimator(keep));
    EXPECT_EQ(3u, device->AddAnimator(nullptr));
    // From here on drop must not be touched, because the frame has let it go; only keep is used
    // and released below.
    FrameAt(1016);
    EXPECT_EQ(2, g_log.finished);
    EXPECT_EQ(1u, device->GetAnimatorCount()) << "the auto-remove animator is gone";
    // The one left is listed but stopped: nothing moves any more.
    EXPECT_EQ(0u, device->CountRunningAnimators());
    // The lookup ignores case: the name was set as "Anm" and is found as "ANM".
    EXPECT_EQ(keep, device->FindAnimator("ANM[AART-FADE-IN]"));
    EXPECT_EQ(0, keep->IsRunning());
    EXPECT_FLOAT_EQ(10, target->GetPosition()->x) << "each moved exactly its distance";
    EXPECT_EQ(0u, device->RemoveAnimator(keep));
    // A second removal answers 8, as the animator is no longer listed. The test's own reference is
    // untouched by both calls and is released next.
    EXPECT_EQ(8u, device->RemoveAnimator(keep));
    keep->Release();
    target->Release();
}

// Overrides the frame hook to ask for a stop with the value 3, which Frame must pass back to its
// caller unchanged.
class StoppingDevice final : public CDevice {
public:
    uint32_t OnFrameTimer(uint8_t* stop) override {
        *stop = 3;
        return 0;
    }
};

// Uses a device of its own next to the fixture's, as the hook is virtual and needs the derived
// class. The stop must take effect before the animators are stepped.
TEST_F(GfxDeviceTest, AStopFromTheFrameHookEndsTheFrame) {
    auto* d = new StoppingDevice();
    d->SetClock(&TestClock);
    g_log = {};
    IAnimatorLinear* a = MakeLinear(d);
    auto* target = new CRectangle();
    const SAnimatorCallbacks cb = {&OnStep, nullptr, nullptr};
    a->SetTarget(target, &cb);
    a->SetRunning(1);
    d->AddAnimator(a);
    // 20 ms is beyond the 12 ms at which the timers fired in the test above, so a timer that isn't
    // due can't be what keeps the log empty.
    g_now += 20;
    EXPECT_EQ(3, d->Frame());
    EXPECT_TRUE(g_log.ticks.empty());
    d->RemoveAnimator(a);
    a->Release();
    target->Release();
    d->Destroy();
}

TEST_F(GfxDeviceTest, FrameCullsEverySecondFrameAndRendersEveryFrame) {
    std::string why;
    ASSERT_TRUE(testing::MakeCurrentContext(testing::kSurface, testing::kSurface, &why)) << why;
    auto* r = new CRenderer();
    r->Initialize(nullptr, 0);
    auto* rect = new CRectangle();
    // Static for the sake of the captureless callback, which runs whenever the culled flag
    // changes, in both directions.
    static int culls = 0;
    culls = 0;
    rect->SetCulledCallback([](IObject*) { ++culls; });
    rect->SetBoxes(10, 10, 20, 20);
    r->Add(rect, 0);
    device->AttachRenderer(r);
    // The device keeps the renderer alive from here, so r may still be used through it, but the
    // test has no reference left to release.
    r->Release();
    const int32_t vp[4] = {0, 0, 256, 256};
    device->SetViewport(vp);
    device->SetClock(&TestClock);
    // Out, in, in, out: culling on every frame would flip the flag three
    // times; culling on frames 1 and 3 sees out, in.
    const bool outside[4] = {true, false, false, true};
    for (bool out : outside) {
        // x from -100 to -50 lies wholly left of the viewport, which spans 0 to 256; 10 to 20 lies
        // inside it.
        rect->SetBoxes(out ? -100 : 10, 10, out ? -50 : 20, 20);
        FrameAt(g_now + 16);
    }
    EXPECT_EQ(2, culls);
    rect->Release();
}

// Needs a current context, since the limit is read from GL. Null parameters are refused with 3
// before the real Init, and the same device can still be initialised afterwards.
TEST_F(GfxDeviceTest, PosixInitChecksTheContextAndReadsTheTextureLimit) {
    std::string why;
    ASSERT_TRUE(testing::MakeCurrentContext(testing::kSurface, testing::kSurface, &why)) << why;
    auto* d = new CDevicePosix();
    const SDeviceInitParams p = {nullptr, {0, 0, 256, 256}, "KestrovPX", {480, 480}};
    EXPECT_EQ(3u, d->Init(nullptr, 0));
    // Cleared so that the value compared below can only have been written by the Init that
    // follows.
    Module().maxTextureSize = 0;
    EXPECT_EQ(0u, d->Init(&p, sizeof p));
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    EXPECT_EQ(max, Module().maxTextureSize);
    EXPECT_EQ(256, d->GetViewport()[2]);
    EXPECT_EQ(nullptr, d->CreateTexture("cover.png", 0, 0, nullptr, nullptr, nullptr))
        << "no texture part installed yet";
    d->Destroy();
}

TEST_F(GfxDeviceTest, CreateTextureHandsTheRequestToTheTexturePart) {
    static STextureRequest seen = {};
    // A made-up address that is only compared and never followed, so no real texture is needed to
    // see that the hook's result comes back unchanged.
    static ITexture* const kMarker = reinterpret_cast<ITexture*>(0x10);
    SetTextureCreateHook([](const STextureRequest& r) {
        seen = r;
        return kMarker;
    });
    const float maximum[2] = {100, 100}, display[2] = {50, 50};
    EXPECT_EQ(kMarker, device->CreateTexture("art/Cover.JPEG", 3, 1, maximum, nullptr, nullptr));
    EXPECT_EQ(device, seen.device);
    EXPECT_EQ(CLSID_TextureJPG, seen.classId);
    EXPECT_EQ(3u, seen.flags);
    EXPECT_EQ(1, seen.noSharing);
    // This compares pointers, not contents: the request refers to the caller's array, so a hook
    // that keeps the request must not read it after that array is gone.
    EXPECT_EQ(maximum, seen.maximumSize);
    EXPECT_EQ(320000u, seen.scaleDivisor) << "256000000 / 800";
    device->CreateTexture("a.bmp", 0, 0, nullptr, nullptr, display);
    EXPECT_EQ(0u, seen.scaleDivisor) << "a display size asks for no divisor";
    // An unknown extension gives null even with the hook installed, so the marker coming back here
    // would mean the class wasn't checked.
    EXPECT_EQ(nullptr, device->CreateTexture("a.tiff", 0, 0, nullptr, nullptr, nullptr));
    // The hook is shared by all devices and outlasts this one. Left in place, it would give the
    // marker to a later test that expects null.
    SetTextureCreateHook(nullptr);
}

// ---- animators -----------------------------------------------------------------------------

class GfxAnimatorTest : public GfxDeviceTest {};

TEST_F(GfxAnimatorTest, LinearAnimatorMovesTheRestOnTheLastStep) {
    g_log = {};
    auto* target = new CRectangle();
    IAnimatorLinear* a = MakeLinear(device);
    const SAnimatorCallbacks cb = {&OnStep, &OnFinish, nullptr};
    a->SetTarget(target, &cb);
    const vec3 dir = {1, 0, 0}, speed = {0.5f, 1, 1}, dist = {100, 0, 0};
    a->SetDirection(&dir);
    a->SetSpeed(&speed);
    a->SetDistance(&dist);
    a->SetRunning(1);
    // Each update moves 0.5 x 16 = 8 units, so twelve of them reach 96 of the 100.
    for (int i = 0; i < 12; ++i) a->Update(16);
    EXPECT_FLOAT_EQ(96, target->GetPosition()->x) << "8 units per 16 ms";
    EXPECT_EQ(1, a->IsRunning());
    // Only 4 units are left, so the thirteenth update moves 4 instead of 8 and stops the animator.
    // It reports to the finish callback and not to the step callback, which is why the log holds
    // 12 ticks and not 13.
    a->Update(16);
    EXPECT_FLOAT_EQ(100, target->GetPosition()->x);
    EXPECT_EQ(0, a->IsRunning());
    EXPECT_EQ(1, g_log.finished);
    EXPECT_EQ(12u, g_log.ticks.size());

    // A y distance that is never reached keeps it running; direction.x 0 never ends.
    const vec3 far = {10, 5, 0}, flat = {1, 0, 0};
    a->Reset();
    a->SetDistance(&far);
    a->SetDirection(&flat);
    a->SetRunning(1);
    // x covers its 10 in the second update, but y has direction 0 and never gets nearer to 5, so
    // the animator isn't finished.
    for (int i = 0; i < 10; ++i) a->Update(16);
    EXPECT_EQ(1, a->IsRunning());
    const vec3 none = {0, 1, 0};
    a->SetDirection(&none);
    // Now y covers its distance in the first of these updates, yet the animator goes on, because x
    // has direction 0.
    for (int i = 0; i < 10; ++i) a->Update(1000);
    EXPECT_EQ(1, a->IsRunning());

    // A group moves with the target.
    auto* group = new CAnimatorGroup();
    auto* member = new CRectangle();
    group->members.push_back(member);
    a->SetGroup(group);
    group->Release();
    const vec3 up = {1, 1, 1}, one = {1, 1, 1}, big = {100, 100, 100};
    a->Reset();
    a->SetDistance(&big);
    a->SetDirection(&up);
    a->SetSpeed(&one);
    // 2 ms at speed 1 along all axes moves the group's member by 2, though it isn't the target
    // itself.
    a->Update(2);
    EXPECT_FLOAT_EQ(2, member->GetPosition()->y);
    a->SetTarget(nullptr, nullptr);
    EXPECT_EQ(1, a->IsRunning()) << "a group alone keeps it running";
    // With the target gone already, this takes away the last thing to move, and the animator stops
    // by itself.
    a->SetGroup(nullptr);
    EXPECT_EQ(0, a->IsRunning());
    a->Release();
    member->Release();
    target->Release();
}

// Alpha starts at 0 and rises by 0.002 x 25 = 0.05 per update, which is 0.5 after ten.
TEST_F(GfxAnimatorTest, FaderReachesExactlyItsEnd) {
    const SIdRecord id = {CLSID_LinearFader, 1, kModuleId};
    auto* f = static_cast<IAnimatorFader*>(device->CreateAnimator(&id));
    auto* target = new CRectangle();
    SMaterial m = {};
    m.flags = MATERIAL_COLOUR;
    target->SetMaterial(&m);
    f->SetTarget(target, nullptr);
    f->SetEnd(1);
    f->SetDirection(1);
    f->SetSpeed(0.002f);
    f->SetRunning(1);
    for (int i = 0; i < 10; ++i) f->Update(25);
    EXPECT_NEAR(0.5f, target->GetMaterial()->colour[3], 1e-5f);
    // Twenty updates add up to 1 only in theory, as 0.05 is rounded in a float; one more makes
    // sure the end is passed. The last step sets the end value itself, which allows the exact
    // comparison below.
    for (int i = 0; i < 11; ++i) f->Update(25);
    EXPECT_EQ(1.0f, target->GetMaterial()->colour[3]);
    EXPECT_EQ(0, f->IsRunning());
    f->Release();
    target->Release();
}

// One update takes alpha from 1 to only 0.99, far from 0.25. The last Release must then jump to
// the end and call the finish callback, with a tick of 0 as no time has passed.
TEST_F(GfxAnimatorTest, DestroyingARunningFaderSetsItsEnd) {
    static SScalarStep finish = {};
    // The tick starts at -1 so that the 0 expected later proves the callback ran.
    finish = {-1, 0, 0, 0};
    const SIdRecord id = {CLSID_LinearFader, 1, kModuleId};
    auto* f = static_cast<IAnimatorFader*>(device->CreateAnimator(&id));
    auto* target = new CRectangle();
    SMaterial m = {};
    m.flags = MATERIAL_COLOUR;
    m.colour[3] = 1;
    target->SetMaterial(&m);
    const SAnimatorCallbacks cb = {nullptr,
                                   [](IAnimator*, IRenderable*, const void* s) {
                                       finish = *static_cast<const SScalarStep*>(s);
                                   },
                                   nullptr};
    f->SetTarget(target, &cb);
    f->SetEnd(0.25f);
    f->SetDirection(-1);
    f->SetSpeed(0.001f);
    f->SetRunning(1);
    f->Update(10);
    f->Release();
    EXPECT_EQ(0, finish.tick);
    EXPECT_EQ(0.25f, finish.b);
    EXPECT_EQ(0.25f, target->GetMaterial()->colour[3]);
    target->Release();
}

TEST_F(GfxAnimatorTest, RotatorSpeedDecaysToItsFloor) {
    const SIdRecord id = {CLSID_LinearRotator, 1, kModuleId};
    auto* r = static_cast<CLinearRotator*>(device->CreateAnimator(&id));
    auto* target = new CRectangle();
    const vec3 start = {1, 2, 30};
    target->SetRotation(&start);
    r->SetTarget(target, nullptr);
    // SetTarget takes the starting angle from the z rotation the target already has.
    EXPECT_EQ(30, r->Current());
    // An end this far away keeps the rotator from finishing while its speed is watched.
    r->SetEnd(1e6f);
    r->SetDirection(1);
    // The arguments are the speed, the factor applied after each update and the lowest speed. The
    // first update turns 1 x 10 degrees, from 30 to 40, and only then does the speed drop to 0.9.
    r->SetSpeed(1, 0.9f, 0.1f);
    r->SetRunning(1);
    r->Update(10);
    EXPECT_FLOAT_EQ(40, target->GetRotation()->z) << "the step uses the speed before decay";
    EXPECT_FLOAT_EQ(0.9f, r->Speed());
    EXPECT_FLOAT_EQ(1, target->GetRotation()->x);
    // 0.9 to the power 22 is about 0.098, below the floor, so the speed has long been held at 0.1
    // after 41 updates.
    for (int i = 0; i < 40; ++i) r->Update(10);
    EXPECT_FLOAT_EQ(0.1f, r->Speed());
    r->SetTarget(nullptr, nullptr);
    EXPECT_EQ(0, r->IsRunning());
    r->Release();
    target->Release();
    EXPECT_EQ(nullptr, device->CreateAnimator(nullptr));
    const SIdRecord bad = {0x1234, 1, kModuleId};
    EXPECT_EQ(nullptr, device->CreateAnimator(&bad));
}

// ---- frame-rate limiter --------------------------------------------------------------------

TEST(GfxFPSLimiterTest, WaitsInStepsAndStopsOnAbort) {
    CFPSLimiter limiter;
    struct Log {
        CFPSLimiter* limiter;
        std::vector<int32_t> steps;
        bool abortFirst;
    } log = {&limiter, {}, false};
    // The callback captures nothing and gets its log through the user pointer, which also lets it
    // reach the limiter to abort the wait it is running in.
    auto step = [](void* user, int32_t ms) {
        auto* l = static_cast<Log*>(user);
        l->steps.push_back(ms);
        if (l->abortFirst) l->limiter->Abort();
    };
    limiter.WaitInSteps(25, 10, step, nullptr, &log);
    EXPECT_EQ((std::vector<int32_t>{10, 10, 5}), log.steps);
    log.steps.clear();
    log.abortFirst = true;
    limiter.WaitInSteps(25, 10, step, nullptr, &log);
    EXPECT_EQ(std::vector<int32_t>{10}, log.steps);
    // Init starts afresh after the abort, with the full interval remaining.
    limiter.Init(16);
    EXPECT_EQ(16, limiter.GetRemaining());
    limiter.FrameDone();
    // How much is left depends on the time that really passed, so only the bounds 0 and 16 are
    // checked.
    EXPECT_LE(limiter.GetRemaining(), 16);
    EXPECT_GE(limiter.GetRemaining(), 0);
}

}  // namespace
}  // namespace ovix::gfx
