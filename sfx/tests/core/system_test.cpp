// The system object: initialisation, information, speaker layouts, the base
// path, the voice tables, per-sound tasks, loads, deferred releases and the
// three workers.
#include "sfx/system.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/services.h"
#include "core/system_impl.h"
#include "core_test_support.h"
#include "oxalib/fs.h"

namespace sfx_core_test {
namespace {

using engine::CSystem;

// Braces zero the fields not set here. With all bits set in api_index the system picks the API
// itself: GetInfo later reports index 0 for a system made this way.
engine::SSystemInit DefaultInit(uint32_t flags = 0) {
    engine::SSystemInit init{};
    init.api_index = ~0u;
    init.flags = flags;
    init.distance_model = 1;
    init.distance_scale = 1.0f;
    init.doppler_factor = 1.0f;
    return init;
}

// A system object made by interface id, destroyed at the end of the scope.
struct SystemHandle {
    // The void pointer goes back to ISystem first and only then down to CSystem. A direct cast
    // from void* would skip any offset between the base and the full object.
    SystemHandle() {
        const ovix::SIdRecord id{engine::kIdSystem, 1, engine::kEngineFamily};
        void* out = nullptr;
        EXPECT_EQ(engine::ILibrary::QueryInterface(&id, &out), 0u);
        system = static_cast<CSystem*>(static_cast<engine::ISystem*>(out));
    }
    ~SystemHandle() {
        if (system != nullptr) system->Destroy();
    }
    // Clears the pointer so that the destructor does not destroy the system a second time. After
    // this the handle must not be dereferenced.
    void Destroy() {
        system->Destroy();
        system = nullptr;
    }
    CSystem* operator->() { return system; }
    CSystem* system = nullptr;
};

// Names of this process's threads.
std::multiset<std::string> ThreadNames() {
    // A multiset keeps repeats, so a count of 1 also rules out two workers with the same name.
    std::multiset<std::string> names;
    // Linux shows each thread of the process as a folder here, named by its thread id.
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir)) {
            // Skips "." and "..", which are not threads.
            if (e->d_name[0] == '.') continue;
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            // A thread may end between the listing and the read; its file then gives no line and
            // it is left out.
            if (std::getline(comm, name)) names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

// Waits for a condition that another thread brings about; false when it did
// not come within a generous bound (a hang, not a speed check).
template <class F>
bool Eventually(F condition) {
    // 20000 sleeps of at least 1 ms make the bound no shorter than 20 seconds.
    for (int i = 0; i < 20000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more look after the last sleep, which would otherwise go unchecked.
    return condition();
}

// Holds a voice's lock on another thread until released.
class LockHolder {
public:
    // Returns only once the lock is held, so the caller can rely on the voice being busy. The hold
    // belongs to another thread because the test thread is the one that calls Update.
    explicit LockHolder(FakeVoice& voice) {
        thread_ = std::thread([this, &voice] {
            voice.LockVoice();
            held_ = true;
            while (!release_) std::this_thread::yield();
            voice.UnlockVoice();
        });
        while (!held_) std::this_thread::yield();
    }
    ~LockHolder() { Release(); }
    // May be called early and again from the destructor: the second call finds the thread no
    // longer joinable. The join ensures that the voice is unlocked on return.
    void Release() {
        release_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> held_{false}, release_{false};
    std::thread thread_;
};

TEST(SystemInit, Answers) {
    {
        SystemHandle stray;  // no library: no API object
        const engine::SSystemInit init = DefaultInit();
        EXPECT_EQ(stray->Initialize(&init, sizeof(init)), 3u);
    }
    StartedLibrary lib;
    lib.builtins->create_listener = &FakeListener::Create;
    lib.builtins->destroy_listener = &FakeListener::Destroy;
    // The counter is static and lives across tests, so only the difference is compared.
    const int listeners_destroyed = FakeListener::destroyed;
    {
        SystemHandle sys;
        engine::SSystemInit init = DefaultInit(engine::kSystemNoThreads);
        // One less than the 56 that the accepted calls pass, so a short record is refused.
        EXPECT_EQ(sys->Initialize(&init, 55), 3u);
        EXPECT_EQ(sys->Initialize(nullptr, 56), 3u);
        init.api_index = 1;
        // The empty slot answers before the missing software-mixing flag is looked at.
        EXPECT_EQ(sys->Initialize(&init, 56), 3u);
        init.api_index = 2;
        init.flags |= engine::kSystemSoftwareMixing;
        EXPECT_EQ(sys->Initialize(&init, 56), 3u);  // no such API in this build
        init.api_index = 3;
        EXPECT_EQ(sys->Initialize(&init, 56), 3u);
        // None of the refused calls leaves the object half started, which is why the same system
        // can be initialised below.
        EXPECT_FALSE(sys->IsInitialized());

        int opaque_target[8];
        init = DefaultInit(engine::kSystemNoThreads);
        init.opaque = opaque_target;
        init.coordinate_convention = 1;
        init.distance_model = 4;
        init.distance_scale = 2.5f;
        init.doppler_factor = 0.5f;
        init.opaque_value = 0x1122334455667788ull;
        ASSERT_EQ(sys->Initialize(&init, 56), 0u);
        EXPECT_TRUE(sys->IsInitialized());
        EXPECT_EQ(sys->Initialize(&init, 56), 5u);  // once only
        // The software-mixing flag was not in this record: the system adds it to its own flags,
        // while GetInfo returns the flags as given.
        EXPECT_EQ(sys->Flags(), engine::kSystemNoThreads | engine::kSystemSoftwareMixing);
        EXPECT_EQ(sys->DistanceModel(), 4u);
        EXPECT_EQ(sys->DistanceScale(), 2.5f);
        EXPECT_EQ(sys->DopplerFactor(), 0.5f);
        EXPECT_EQ(sys->Api(), engine::LibraryApi(0));

        engine::SSystemInfo info;
        // The fill makes an unwritten field visible: the reserved bytes must come back as 0 and
        // not as 0xEE.
        std::memset(&info, 0xEE, sizeof(info));
        ASSERT_EQ(sys->GetInfo(&info, 100), 0u);
        EXPECT_EQ(info.api_index, 0u);
        EXPECT_EQ(info.reserved0, 0u);
        // The system reports an address 16 bytes past the one it was given. The array of eight
        // ints keeps that address inside a real object.
        EXPECT_EQ(info.opaque, reinterpret_cast<uint8_t*>(opaque_target) + 16);
        EXPECT_EQ(info.flags, engine::kSystemNoThreads);  // as given
        EXPECT_EQ(info.coordinate_convention, 1u);
        EXPECT_EQ(info.opaque_value, 0x1122334455667788ull);
        for (uint8_t b : info.reserved) EXPECT_EQ(b, 0);
        uint8_t partial[48];
        std::memset(partial, 0xEE, sizeof(partial));
        // The size limits what is written: with 4, the byte at index 4 keeps its fill.
        ASSERT_EQ(sys->GetInfo(partial, 4), 0u);
        EXPECT_EQ(partial[4], 0xEE);
        EXPECT_EQ(sys->GetInfo(partial, 0), 3u);
        EXPECT_EQ(sys->GetInfo(nullptr, 48), 3u);
        // The listener comes from the table, made with the system's coordinate convention.
        EXPECT_EQ(sys->GetListener(),
                  reinterpret_cast<engine::IListener*>(&FakeListener::instance));
        EXPECT_EQ(FakeListener::convention, 1u);
        EXPECT_EQ(sys->Reserved(), 0u);
    }
    // and goes with the system.
    EXPECT_EQ(FakeListener::destroyed, listeners_destroyed + 1);
}

TEST(SystemLayouts, BuiltInLayouts) {
    SystemHandle sys;  // the layouts exist from construction on
    // The count is the number of bits in the mask, so 0x107 with bits 0, 1, 2 and 8 gives 4. Mask
    // 0x1 is the exception, with two speakers for one bit.
    const std::pair<uint32_t, uint32_t> kCounts[] = {
        {0x1, 2},  {0x3, 2},   {0xb, 3},   {0x107, 4}, {0x33, 4}, {0x3b, 5},
        {0x3f, 6}, {0x60f, 6}, {0x13f, 7}, {0x70f, 7}, {0xff, 8}, {0x63f, 8},
    };
    for (auto [mask, count] : kCounts) {
        const engine::SSpeakerLayout* layout = nullptr;
        ASSERT_EQ(sys->GetSpeakerLayout(mask, &layout), 0u) << mask;
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->channel_mask, mask);
        ASSERT_EQ(layout->count, count) << mask;
        // Ascending azimuths within [-pi, pi], the low-frequency speaker last.
        float previous = -4.0f;
        for (uint32_t i = 0; i < count; ++i) {
            const auto& s = layout->speakers[i];
            EXPECT_LE(std::fabs(s.azimuth), static_cast<float>(M_PI)) << mask;
            // Speaker 3 is the low-frequency one. It has to close the list, and its azimuth takes
            // no part in the ascending order.
            if (s.speaker == 3) {
                EXPECT_EQ(i, count - 1) << mask;
                continue;
            }
            if (mask != 0x1) {  // mono is panned over a pair
                EXPECT_NE(mask & (1u << s.speaker), 0u) << mask << " speaker " << s.speaker;
            }
            EXPECT_GT(s.azimuth, previous) << mask;
            previous = s.azimuth;
        }
    }

    const engine::SSpeakerLayout* layout = nullptr;
    ASSERT_EQ(sys->GetSpeakerLayout(0x3f, &layout), 0u);
    // A speaker number is a bit position in the mask: 0x3f has bits 0 to 5, listed here by azimuth
    // from left to right.
    const uint32_t speakers[] = {4, 0, 2, 1, 5, 3};
    const double degrees[] = {-110, -30, 0, 30, 110, 0 /* 360 wrapped */};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(layout->speakers[i].speaker, speakers[i]);
        // Layouts hold radians: 110 degrees is expected as about 1.92.
        EXPECT_NEAR(layout->speakers[i].azimuth, degrees[i] * M_PI / 180.0, 1e-6) << i;
    }
    // No built-in layout has this mask. The pointer still holds the layout found before, so the
    // null check shows that a failed lookup clears it.
    EXPECT_EQ(sys->GetSpeakerLayout(0x7, &layout), 3u);
    EXPECT_EQ(layout, nullptr);
    EXPECT_EQ(sys->GetSpeakerLayout(0x3, nullptr), 3u);
}

TEST(SystemLayouts, ExtraLayoutsReplaceBuiltIns) {
    StartedLibrary lib;
    SystemHandle sys;
    // Positions are given as speaker and degrees, while the layouts read back are in radians.
    const engine::SSpeakerPosition wide[] = {{0, -120}, {1, 120}, {3, 270}};
    const engine::SSpeakerPosition seven[] = {{2, 10}};
    // Mask 0x3 exists as a built-in with two speakers, so a count of 3 proves the replacement;
    // mask 0x7 is new.
    const engine::SSpeakerLayout extra[] = {{0x3, wide, 3}, {0x7, seven, 1}};
    const engine::SSpeakerLayoutList list{extra, 2};
    engine::SSystemInit init = DefaultInit(engine::kSystemNoThreads);
    init.extra_layouts = &list;
    init.opaque_value = 99;
    ASSERT_EQ(sys->Initialize(&init, 56), 0u);
    const engine::SSpeakerLayout* layout = nullptr;
    ASSERT_EQ(sys->GetSpeakerLayout(0x3, &layout), 0u);
    ASSERT_EQ(layout->count, 3u);
    EXPECT_NEAR(layout->speakers[0].azimuth, -120 * M_PI / 180, 1e-6);
    EXPECT_NEAR(layout->speakers[2].azimuth, -90 * M_PI / 180, 1e-6);  // 270 wraps to -90
    ASSERT_EQ(sys->GetSpeakerLayout(0x7, &layout), 0u);
    EXPECT_NEAR(layout->speakers[0].azimuth, 10 * M_PI / 180, 1e-6);
    engine::SSystemInfo info{};
    ASSERT_EQ(sys->GetInfo(&info, sizeof(info)), 0u);
    EXPECT_EQ(info.opaque_value, 0u);  // taken with the layouts
}

TEST(SystemBasePath, Prefix) {
    StartedLibrary lib;
    SystemHandle sys;
    const engine::SSystemInit init = DefaultInit(engine::kSystemNoThreads);
    ASSERT_EQ(sys->Initialize(&init, 56), 0u);
    // Before any SetBasePath the prefix is the current directory with a slash.
    EXPECT_EQ(sys->GetBasePathPrefix(), oxa::fs::current_dir() + "/");
    // A path that is not empty ends in exactly one slash, whether it came with none or several. A
    // path of slashes alone gives the empty prefix, as the empty path does.
    const std::pair<const char*, const char*> cases[] = {
        {"/music//", "/music/"},  {"/music", "/music/"}, {"/", ""}, {"//", ""}, {"", ""},
        {"rel/dir/", "rel/dir/"}, {"a", "a/"},
    };
    for (auto [path, prefix] : cases) {
        ASSERT_EQ(sys->SetBasePath(path), 0u);
        EXPECT_EQ(sys->GetBasePathPrefix(), prefix) << path;
    }
    // Null is accepted and clears the prefix, just as an empty path does.
    ASSERT_EQ(sys->SetBasePath(nullptr), 0u);
    EXPECT_EQ(sys->GetBasePathPrefix(), "");
}

TEST(SystemWorkers, ThreadsByFlags) {
    StartedLibrary lib;
    // Linux keeps at most 15 characters of a thread name. "sfx:snd_updater" has exactly 15, so a
    // longer name would no longer be found by this comparison.
    const char* const kNames[] = {"sfx:file_proc", "sfx:task_proc", "sfx:snd_updater"};
    {
        SystemHandle sys;
        const engine::SSystemInit init = DefaultInit();
        ASSERT_EQ(sys->Initialize(&init, 56), 0u);
        // Each thread names itself when it starts.
        for (const char* name : kNames)
            EXPECT_TRUE(Eventually([&] { return ThreadNames().count(name) == 1; })) << name;
    }
    // A joined thread leaves /proc/self/task a moment after the join returns
    // (the kernel wakes the joiner before it takes the thread out of the
    // process): the threads go, bounded.
    for (const char* name : kNames)
        EXPECT_TRUE(Eventually([&] { return ThreadNames().count(name) == 0; })) << name;
    {
        SystemHandle sys;
        const engine::SSystemInit init = DefaultInit(engine::kSystemNoSoundUpdater);
        ASSERT_EQ(sys->Initialize(&init, 56), 0u);
        // Waits for the other two workers first, so that the missing updater is not judged before
        // the system's threads have come up.
        EXPECT_TRUE(Eventually([&] {
            const auto names = ThreadNames();
            return names.count("sfx:file_proc") == 1 && names.count("sfx:task_proc") == 1;
        }));
        EXPECT_EQ(ThreadNames().count("sfx:snd_updater"), 0u);
        EXPECT_FALSE(sys->HasSoundUpdater());
    }
    {
        SystemHandle sys;
        const engine::SSystemInit init = DefaultInit(engine::kSystemNoThreads);
        ASSERT_EQ(sys->Initialize(&init, 56), 0u);
        // The previous system's threads go as above; none of this one's start.
        for (const char* name : kNames)
            EXPECT_TRUE(Eventually([&] { return ThreadNames().count(name) == 0; })) << name;
        // Without threads the loader and the updater still exist; their work is done inside
        // Update.
        EXPECT_TRUE(sys->HasFileLoader());
        EXPECT_TRUE(sys->HasSoundUpdater());
    }
}

class PumpedSystem : public testing::Test {
protected:
    // No worker threads run in this fixture, so work happens only when a test calls Update. That
    // makes the counters between two calls exact.
    void SetUp() override {
        ASSERT_EQ(lib.answer, 0u);
        const engine::SSystemInit init = DefaultInit(engine::kSystemNoThreads);
        ASSERT_EQ(sys->Initialize(&init, 56), 0u);
    }
    StartedLibrary lib{engine::kOptionTrapReports};
    FakeVoice a{2, engine::MakeObjectId(engine::kTagSound, 1)};
    FakeVoice b{2, engine::MakeObjectId(engine::kTagSound, 2)};
    SystemHandle sys;  // destroyed before the voices
};

TEST_F(PumpedSystem, EachKindIsQueuedOncePerSound) {
    a.free_buffers = 10;
    sys->PostFillTask(&a);
    sys->PostFillTask(&a);
    sys->PostFillTask(&b);  // nothing to fill: the task just ends
    // The marks hold one bit for each kind of task queued for the sound. The second post finds the
    // bit set and adds nothing.
    EXPECT_EQ(a.marks.load(), engine::kTaskFill);
    sys->Update();
    // One task does one fill, however many buffers are free.
    EXPECT_EQ(a.fills.load(), 1);
    EXPECT_EQ(a.finished_fills.load(), 1);
    EXPECT_EQ(b.fills.load(), 0);
    // Running a task clears its bit, also when there was nothing to fill as for b. Without that
    // the sound could never queue this kind again.
    EXPECT_EQ(a.marks.load(), 0u);
    EXPECT_EQ(b.marks.load(), 0u);
    sys->PostFillTask(&a);
    sys->Update();
    EXPECT_EQ(a.fills.load(), 2);

    sys->PostChangeTask(&a);
    sys->PostChangeTask(&a);
    // The posts carry no length: the sound holds the 5 frames, and they are applied once although
    // two tasks were asked for.
    a.fade_frames = 5;
    sys->PostFadeTask(&a);
    sys->PostFadeTask(&a);
    sys->Update();
    EXPECT_EQ(a.child_updates.load(), 1);
    EXPECT_EQ(a.applied_fade_frames.load(), 5u);
    EXPECT_EQ(a.marks.load(), 0u);
}

TEST_F(PumpedSystem, PositionalRequestsWaitForPlay) {
    // The sound is not playing, so the request leaves no task behind, only a status bit that
    // remembers it.
    sys->PostPositionalTask(&a);
    EXPECT_EQ(a.marks.load(), 0u);
    EXPECT_NE(a.VoiceStatus() & engine::kVoicePositionalDeferred, 0u);
    sys->Update();
    EXPECT_EQ(a.positional_updates.load(), 0);

    a.ChangeVoiceStatus(engine::kVoicePlaying | engine::kVoiceChild, 0);
    sys->PostPositionalTask(&a);
    sys->PostPositionalTask(&a);
    sys->Update();
    EXPECT_EQ(a.positional_updates.load(), 1);
    // A child voice's update posts the voice change, which waits for the next pass.
    EXPECT_EQ(a.child_updates.load(), 0);
    // The change task was posted from within the pass that ran the positional one. Its mark shows
    // it queued but not yet run.
    EXPECT_EQ(a.marks.load(), engine::kTaskChange);
    sys->Update();
    EXPECT_EQ(a.child_updates.load(), 1);
    EXPECT_EQ(a.marks.load(), 0u);
}

TEST_F(PumpedSystem, BusySoundsAreRetriedByTryLockTasks) {
    a.ChangeVoiceStatus(engine::kVoicePlaying, 0);
    sys->PostPositionalTask(&a);
    sys->PostChangeTask(&a);
    {
        // Update must come back while the other thread holds the lock. If it waited for the voice,
        // the test would hang here, since the holder lets go only after this block.
        LockHolder holder(a);
        sys->Update();
        EXPECT_EQ(a.positional_updates.load(), 0);
        EXPECT_EQ(a.child_updates.load(), 0);
        // The marks stay set because the tasks are still queued, and they keep the post below from
        // adding a second copy.
        EXPECT_EQ(a.marks.load(), engine::kTaskPositional | engine::kTaskChange);
        sys->PostChangeTask(&a);  // still queued once
        sys->Update();
    }
    sys->Update();
    EXPECT_EQ(a.positional_updates.load(), 1);
    EXPECT_EQ(a.child_updates.load(), 1);
    EXPECT_EQ(a.marks.load(), 0u);
    // One more pass shows that no copy of the change task was left in the queue.
    sys->Update();
    EXPECT_EQ(a.child_updates.load(), 1);
}

TEST_F(PumpedSystem, CancelledTasksNeverRun) {
    a.ChangeVoiceStatus(engine::kVoicePlaying, 0);
    a.free_buffers = 1;
    a.fade_frames = 3;
    sys->PostPositionalTask(&a);
    sys->PostFillTask(&a);
    sys->PostChangeTask(&a);
    sys->PostFadeTask(&a);
    sys->PostFillTask(&b);
    // Four kinds with one bit each give 1 + 2 + 4 + 8 = 15.
    EXPECT_EQ(a.marks.load(), 15u);
    sys->CancelTasks(&a);
    // Cancelling must clear the bits together with the tasks; a bit left behind would block later
    // posts of that kind.
    EXPECT_EQ(a.marks.load(), 0u);
    sys->Update();
    EXPECT_EQ(a.positional_updates.load() + a.fills.load() + a.child_updates.load(), 0);
    EXPECT_EQ(a.applied_fade_frames.load(), 0u);
    EXPECT_EQ(b.marks.load(), 0u);  // the other sound's task ran
    // The sound can be used again after a cancel: a new fill is queued and runs.
    sys->PostFillTask(&a);
    sys->Update();
    EXPECT_EQ(a.fills.load(), 1);
}

// The host's receiver of load results.
struct LoadResults {
    // Results are kept in the order in which they were delivered, which is what the load test
    // checks.
    std::vector<std::pair<uint32_t, engine::ISound*>> got;
    // A plain function pointer cannot carry an object, so the receiver travels in the user
    // pointer.
    static void On(uint32_t code, engine::ISound* sound, void* user) {
        static_cast<LoadResults*>(user)->got.emplace_back(code, sound);
    }
};

// The result only carries the address of a FakeVoice under another type, and must not be used as a
// real ISound. CreatedSounds::Voice casts it back, so a test that lets a load open such a sound
// has to install that hook.
engine::ISound* AsSound(FakeVoice* v) { return reinterpret_cast<engine::ISound*>(v); }

// Stands in for the sound class while a load runs. The vector owns the sounds and is static
// because the hooks are plain functions, so it outlives a test and has to be cleared before its
// size is counted.
struct CreatedSounds {
    static inline std::vector<std::unique_ptr<FakeVoice>> made;
    static uint32_t Create(const ovix::SIdRecord*, void** out) {
        made.push_back(std::make_unique<FakeVoice>(2, 0x77));
        *out = AsSound(made.back().get());
        return 0;
    }
    static engine::ISystemVoice* Voice(engine::ISound* sound) {
        return reinterpret_cast<FakeVoice*>(sound);
    }
};

// A null sound asks the loader to make one from class_id. The system pointer is copied in by bytes
// because open_record is raw storage, with no promise that the offset is aligned for a pointer.
engine::SLoadRequest Request(FakeVoice* sound, engine::ISystem* system, uint32_t class_id) {
    engine::SLoadRequest r{};
    r.id = ovix::SIdRecord{class_id, 1, engine::kEngineFamily};
    r.sound = sound != nullptr ? AsSound(sound) : nullptr;
    std::memcpy(r.open_record + engine::kOpenRecordSystemOffset, &system, sizeof(system));
    return r;
}

TEST(SystemLoads, ResultsInArrivalOrder) {
    StartedLibrary lib;
    lib.builtins->create_sound = &CreatedSounds::Create;
    lib.builtins->sound_voice = &CreatedSounds::Voice;
    CreatedSounds::made.clear();
    FakeVoice a{2, 1}, b{3, 2};
    // A distinctive answer from opening a, to show that it reaches the host unchanged.
    a.open_answer = 22;
    SystemHandle sys;
    LoadResults results;

    // Without a loader (not initialised) every request answers 3 at once.
    engine::SLoadRequest early = Request(&a, sys.system, engine::kIdSound);
    engine::SLoadRequestList one{&early, 1};
    // The call itself succeeds; the failure of the request arrives later as a result with code 3.
    ASSERT_EQ(sys->LoadFiles(&one), 0u);
    EXPECT_EQ(sys->LoadFiles(nullptr), 3u);
    engine::SLoadRequestList none{nullptr, 0};
    EXPECT_EQ(sys->LoadFiles(&none), 0u);
    ASSERT_EQ(sys->DispatchLoadResults(&LoadResults::On, &results), 0u);
    ASSERT_EQ(results.got.size(), 1u);
    EXPECT_EQ(results.got[0], std::make_pair(3u, AsSound(&a)));
    // Dispatch adds to the list, so it is emptied to let the indices below start at 0.
    results.got.clear();

    const engine::SSystemInit init = DefaultInit(engine::kSystemNoThreads);
    ASSERT_EQ(sys->Initialize(&init, 56), 0u);
    // Only its address matters: it differs from this system, so the request for b is answered 3
    // and b is never opened.
    int other_system = 0;
    // The four cases are a given sound, a sound meant for another system, a sound to be created,
    // and a class that does not exist.
    const engine::SLoadRequest requests[] = {
        Request(&a, sys.system, engine::kIdSound),
        Request(&b, reinterpret_cast<engine::ISystem*>(&other_system), engine::kIdSound),
        Request(nullptr, sys.system, engine::kIdSound),
        Request(nullptr, sys.system, 0xABCDEF),
    };
    const engine::SLoadRequestList list{requests, 4};
    ASSERT_EQ(sys->LoadFiles(&list), 0u);
    EXPECT_EQ(sys->DispatchLoadResults(&LoadResults::On, &results), 0u);
    EXPECT_TRUE(results.got.empty());  // the loader has not run yet
    sys->Update();
    ASSERT_EQ(sys->DispatchLoadResults(&LoadResults::On, &results), 0u);
    ASSERT_EQ(results.got.size(), 4u);
    EXPECT_EQ(results.got[0], std::make_pair(22u, AsSound(&a)));
    EXPECT_EQ(results.got[1], std::make_pair(3u, AsSound(&b)));
    ASSERT_EQ(CreatedSounds::made.size(), 1u);
    EXPECT_EQ(results.got[2], std::make_pair(0u, AsSound(CreatedSounds::made[0].get())));
    // The unknown class yields code 2 and no sound, so a receiver has to expect a null pointer.
    EXPECT_EQ(results.got[3], std::make_pair(2u, static_cast<engine::ISound*>(nullptr)));
    EXPECT_EQ(a.opens.load(), 1);
    EXPECT_EQ(b.opens.load(), 0);
    EXPECT_EQ(CreatedSounds::made[0]->opens.load(), 1);
    // The queue is empty by now, and a null receiver is accepted in that state.
    EXPECT_EQ(sys->DispatchLoadResults(nullptr, nullptr), 0u);
}

TEST_F(PumpedSystem, DeferredReleaseWaitsUntilCollectable) {
    a.collectable = false;
    a.free_buffers = 1;
    sys->PostFillTask(&a);
    // The fill was posted first and would have run in the next pass. Deferring the release has to
    // overtake it, so that nothing works on a sound that is about to go.
    ASSERT_TRUE(sys->DeferRelease(&a));
    sys->Update();  // the sweep cancels the sound's tasks, but it is not collectable yet
    EXPECT_EQ(a.released.load(), 0);
    EXPECT_EQ(a.fills.load(), 0);
    EXPECT_EQ(a.marks.load(), 0u);
    a.collectable = true;
    sys->Update();
    EXPECT_EQ(a.released.load(), 1);
    EXPECT_NE(a.VoiceStatus() & engine::kVoiceReleasing, 0u);
    // A further pass must not release the sound again.
    sys->Update();
    EXPECT_EQ(a.released.load(), 1);
}

TEST_F(PumpedSystem, RegisteredVoicesAndTheClearOut) {
    FakeVoice sub{4, engine::MakeObjectId(engine::kTagSubMix, 1)};
    FakeVoice master{5, engine::MakeObjectId(engine::kTagMasterMix, 1)};
    sys->AddSound(&a);
    sys->AddSound(&b);
    sys->AddSubMix(&sub);
    sys->AddMasterMix(&master);
    // Adding a voice also tells it its system, and removing it sets that back to null.
    EXPECT_EQ(a.VoiceSystem(), sys.system);
    EXPECT_EQ(master.VoiceSystem(), sys.system);

    // Muting reaches sounds and sub-mixers but leaves the master mixer alone.
    sys->MuteAll(true);
    EXPECT_TRUE(a.muted.load());
    EXPECT_TRUE(b.muted.load());
    EXPECT_TRUE(sub.muted.load());
    EXPECT_FALSE(master.muted.load());

    sys->RemoveSound(&b);
    EXPECT_EQ(b.VoiceSystem(), nullptr);
    // Put back so that the clear-out finds two sounds; the message below counts a and b.
    sys->AddSound(&b);

    // Destroyed by hand because sub and master are locals: they would die at the end of the test
    // body, before the fixture's system, which still refers to them.
    sys.Destroy();
    EXPECT_EQ(a.stops.load(), 1);
    EXPECT_EQ(a.disconnects.load(), 1);
    EXPECT_EQ(b.stops.load(), 1);
    EXPECT_EQ(sub.disconnects.load(), 1);
    // A sub-mixer is disconnected but not stopped, unlike the sounds and the master mixer.
    EXPECT_EQ(sub.stops.load(), 0);
    EXPECT_EQ(master.stops.load(), 1);
    // The voices outlive the system, so none may keep a pointer to it.
    for (FakeVoice* v : {&a, &b, &sub, &master}) EXPECT_EQ(v->VoiceSystem(), nullptr);
    EXPECT_TRUE(
        lib.host.AnyLineContains("| Message: leaking 2 sound objects being still not deleted\n"));
    EXPECT_TRUE(lib.host.AnyLineContains(
        "| Message: leaking 1 sub-mixer objects being still not deleted\n"));
    EXPECT_TRUE(lib.host.AnyLineContains(
        "| Message: leaking 1 master-mixer objects being still not deleted\n"));
    EXPECT_TRUE(lib.host.AnyLineContains("| Function: _Clear\n| Error Id: 2\n"));
}

TEST_F(PumpedSystem, SoundUpdaterSkipsBusySounds) {
    sys->AddToSoundUpdater(&a);
    // A second add has no effect; otherwise one pass would count two requests.
    sys->AddToSoundUpdater(&a);
    sys->Update();
    EXPECT_EQ(a.update_requests.load(), 1);
    {
        LockHolder holder(a);
        // A busy sound is passed over for this round and not queued for a retry, so the count is
        // still 1 after the lock is free.
        sys->Update();
    }
    EXPECT_EQ(a.update_requests.load(), 1);
    sys->RemoveFromSoundUpdater(&a);
    sys->Update();
    EXPECT_EQ(a.update_requests.load(), 1);
}

TEST(SystemWorkers, NoSoundUpdaterWithFlagBitOne) {
    StartedLibrary lib;
    FakeVoice a{2, 1};
    SystemHandle sys;
    // The first flag alone keeps an updater that Update drives; with the second there is none, and
    // adding a sound has no effect.
    const engine::SSystemInit init =
        DefaultInit(engine::kSystemNoThreads | engine::kSystemNoSoundUpdater);
    ASSERT_EQ(sys->Initialize(&init, 56), 0u);
    sys->AddToSoundUpdater(&a);
    sys->Update();
    EXPECT_EQ(a.update_requests.load(), 0);
}

TEST(SystemWorkers, ThreadsServeLoadsTasksAndUpdates) {
    StartedLibrary lib;
    // The request brings its own sound, so only the hook that finds its voice is needed, not the
    // one that creates sounds.
    lib.builtins->sound_voice = &CreatedSounds::Voice;
    FakeVoice a{2, 1};
    // Declared after the voice, so the system and its workers go first and no thread is left to
    // touch a dead voice.
    SystemHandle sys;
    const engine::SSystemInit init = DefaultInit();
    ASSERT_EQ(sys->Initialize(&init, 56), 0u);

    const engine::SLoadRequest request = Request(&a, sys.system, engine::kIdSound);
    const engine::SLoadRequestList list{&request, 1};
    ASSERT_EQ(sys->LoadFiles(&list), 0u);
    LoadResults results;
    EXPECT_TRUE(Eventually([&] {
        // Each poll may deliver results, and they collect in the same list; the exact size is
        // checked once the wait is over.
        sys->DispatchLoadResults(&LoadResults::On, &results);
        return !results.got.empty();
    }));
    ASSERT_EQ(results.got.size(), 1u);
    EXPECT_EQ(results.got[0], std::make_pair(0u, AsSound(&a)));

    a.free_buffers = 1;
    sys->PostFillTask(&a);
    EXPECT_TRUE(Eventually([&] { return a.finished_fills.load() == 1; }));

    sys->AddToSoundUpdater(&a);
    // Three requests from one add show that the updater keeps coming back by itself.
    EXPECT_TRUE(Eventually([&] { return a.update_requests.load() >= 3; }));
    // Taken out before the release, so that the updater no longer holds a sound about to go.
    sys->RemoveFromSoundUpdater(&a);

    a.collectable = true;
    ASSERT_TRUE(sys->DeferRelease(&a));
    EXPECT_TRUE(Eventually([&] { return a.released.load() == 1; }));
}

// Many threads post every kind for many sounds while the task thread is held
// inside a task: when it is let go, each kind runs exactly once per sound.
TEST(SystemWorkers, ConcurrentPostsQueueEachKindOnce) {
    StartedLibrary lib;
    // Within 32 rounds a poster meets all 8 sounds with all 4 kinds, so 500 rounds post each pair
    // at least 15 times. For p = 1 and r = 9, the sound is 10 % 8 = 2 and the kind is (1 + 1) % 4
    // = 2, a change.
    constexpr int kSounds = 8, kPosters = 4, kRounds = 500;
    FakeVoice gate{2, 100};
    std::vector<std::unique_ptr<FakeVoice>> sounds;
    for (int i = 0; i < kSounds; ++i) {
        sounds.push_back(std::make_unique<FakeVoice>(2, i + 1));
        sounds.back()->ChangeVoiceStatus(engine::kVoicePlaying, 0);
        // Many free buffers, so that a fill queued twice would show as a second fill and not end
        // for lack of room.
        sounds.back()->free_buffers = 1000;
        sounds.back()->fade_frames = 1;
    }
    SystemHandle sys;
    const engine::SSystemInit init = DefaultInit(engine::kSystemNoSoundUpdater);
    ASSERT_EQ(sys->Initialize(&init, 56), 0u);

    gate.free_buffers = 1;
    // Has to be set before the post, or the worker could be through the fill before the gate is
    // closed.
    gate.hold_fill = true;
    sys->PostFillTask(&gate);
    // The posts may start only when the worker is stuck in the gate's fill. If it were free, it
    // could run a task and clear the bit, and a later post would rightly queue the kind again.
    ASSERT_TRUE(Eventually([&] { return gate.in_fill.load(); }));

    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&, p] {
            for (int r = 0; r < kRounds; ++r) {
                FakeVoice* s = sounds[(r + p) % kSounds].get();
                switch ((r / kSounds + p) % 4) {
                    case 0:
                        sys->PostPositionalTask(s);
                        break;
                    case 1:
                        sys->PostFillTask(s);
                        break;
                    case 2:
                        sys->PostChangeTask(s);
                        break;
                    default:
                        sys->PostFadeTask(s);
                        break;
                }
            }
        });
    for (auto& t : posters) t.join();
    // All posters have ended and the worker is still held, so each sound must show all four bits.
    for (auto& s : sounds) EXPECT_EQ(s->marks.load(), 15u);
    gate.hold_fill = false;
    // The marks falling to 0 are the sign that the queue is worked off; only then are the counters
    // read.
    ASSERT_TRUE(Eventually([&] {
        for (auto& s : sounds)
            if (s->marks.load() != 0) return false;
        return true;
    }));
    for (auto& s : sounds) {
        EXPECT_EQ(s->positional_updates.load(), 1);
        EXPECT_EQ(s->fills.load(), 1);
        EXPECT_EQ(s->child_updates.load(), 1);
        EXPECT_EQ(s->applied_fade_frames.load(), 1u);
    }
}

// The processor time (user and system, in clock ticks) this process's thread
// named `name` has used, from /proc; -1 when no thread has the name.
long ThreadTicks(const std::string& name) {
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return -1;
    long ticks = -1;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string task = std::string("/proc/self/task/") + e->d_name;
        std::string comm;
        // A thread that ended since the listing gives no name and is skipped like one with another
        // name.
        if (!std::getline(std::ifstream(task + "/comm"), comm) || comm != name) continue;
        std::string stat;
        // The name may itself contain spaces or brackets, so the split starts after the last ")"
        // and the blank that follows it.
        std::getline(std::ifstream(task + "/stat"), stat);
        // The fields count from after the name in parentheses; utime and
        // stime are the 14th and 15th.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        // Counting starts at 3 because the process id and the name, fields 1 and 2, have been cut
        // off.
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stol(field);
            if (i == 15) stime = std::stol(field);
        }
        ticks = utime + stime;
        // The first thread with the name decides, so the caller must make sure that only one has
        // it.
        break;
    }
    closedir(dir);
    return ticks;
}

// A change task whose sound another thread holds for 600 ms (asleep, as a
// holder that waits on a file or was descheduled): the task thread waits for
// the lock without spending the hold on the processor (a retry with only a
// yield between passes spins all of it), and runs the task once it is let go.
TEST(SystemWorkers, ATaskForABusySoundWaitsWithoutSpinning) {
    StartedLibrary lib;
    FakeVoice a{2, 1};
    SystemHandle sys;
    const engine::SSystemInit init = DefaultInit(engine::kSystemNoSoundUpdater);
    ASSERT_EQ(sys->Initialize(&init, 56), 0u);
    // The thread takes its name once it runs.
    ASSERT_TRUE(Eventually([] { return ThreadTicks("sfx:task_proc") >= 0; }));
    constexpr int kHoldMs = 600;
    // Tells the test that the lock is taken. Posting earlier could let the task run at once, with
    // no wait to measure.
    std::atomic<bool> held{false};
    std::thread holder([&] {
        a.LockVoice();
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(kHoldMs));
        a.UnlockVoice();
    });
    while (!held) std::this_thread::yield();
    // Read after the hold began and before the post, so the thread's start-up is not counted.
    const long before = ThreadTicks("sfx:task_proc");
    sys->PostChangeTask(&a);
    // Returns when the hold is over, so the difference below covers the whole wait.
    holder.join();
    const long spent = ThreadTicks("sfx:task_proc") - before;
    EXPECT_TRUE(Eventually([&] { return a.child_updates.load() == 1; }));
    EXPECT_EQ(a.marks.load(), 0u);
    // A quarter of the hold is far above what the waits cost, far below a spin.
    const long hold_ticks = ::sysconf(_SC_CLK_TCK) * kHoldMs / 1000;
    // With 100 ticks a second, the 600 ms hold is 60 ticks and the limit is 15; a spinning thread
    // that had a processor to itself would use close to 60.
    EXPECT_LT(spent, hold_ticks / 4) << "ticks of the " << hold_ticks << " the hold lasted";
}

}  // namespace
}  // namespace sfx_core_test
