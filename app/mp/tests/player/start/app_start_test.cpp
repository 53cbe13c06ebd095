// The core's start and stop in this process: refused starts create nothing,
// the device id's hash against openssl, the build stamp, a database that does
// not open, a hundred starts and stops, and the pump of a shut-down.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "app_start_support.h"
#include "kestrov/testing.h"
#include "player/core/process_services.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/ports/player_hosts.h"
#include "player/start/asset_stamp.h"
#include "player/state/app_state.h"
#include "player/tasks/player_lock.h"
#include "services/global_services.h"
#include "test_shell.h"

namespace ovix::mp {
namespace {

namespace fs = std::filesystem;
using testing::CStartFolders;
using testing::SStartArgs;

bool AnyGlobalService() {
    for (uint32_t s = 0; s < util::kGlobalServiceCount; ++s)
        if (util::GetGlobalService(static_cast<util::EGlobalService>(s)) != nullptr) return true;
    return false;
}

std::string UpperCase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Starts refused at the kind or the version check, and by the folder checks
// in front of the deletions: nothing is made, and a stop afterwards is safe.
TEST(AppStart, RefusedStartsCreateNothing) {
    struct Case {
        const char* name;
        void (*change)(SStartArgs& args);
    };
    const Case cases[] = {
        {"version 11097", [](SStartArgs& a) { a.version = 11097; }},
        {"kind 6", [](SStartArgs& a) { a.kind = 6; }},
        {"caches empty", [](SStartArgs& a) { a.caches = ""; }},
        {"caches relative", [](SStartArgs& a) { a.caches = "caches/kestrovpx"; }},
        {"caches root", [](SStartArgs& a) { a.caches = "/"; }},
        {"caches root after normalising", [](SStartArgs& a) { a.caches = "/tmp/../"; }},
        {"product data empty", [](SStartArgs& a) { a.productData = ""; }},
        {"product data root", [](SStartArgs& a) { a.productData = "//"; }},
        {"caches hold documents",
         [](SStartArgs& a) { a.caches = fs::path(a.documents).parent_path(); }},
        {"caches are product data", [](SStartArgs& a) { a.caches = a.productData + "/"; }},
        {"caches hold resources",
         [](SStartArgs& a) { a.caches = fs::path(a.resources).parent_path(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStartFolders folders;
        SStartArgs args = folders.Args();
        c.change(args);
        EXPECT_EQ(folders.Start(args), 0);
        EXPECT_FALSE(AnyGlobalService());
        EXPECT_EQ(GetPlayer(), nullptr);
        EXPECT_FALSE(fs::exists(folders.Caches()));
        EXPECT_FALSE(fs::exists(folders.ProductData() + "/playlists"));
        APP_Stop(0);
        EXPECT_FALSE(AnyGlobalService());
    }
}

TEST(AppStart, KindsZeroAndFivePass) {
    for (int32_t kind : {0, 5}) {
        SCOPED_TRACE(kind);
        CStartFolders folders;
        SStartArgs args = folders.Args();
        args.kind = kind;
        EXPECT_EQ(folders.Start(args), 1);
        EXPECT_EQ(GetPlatformKind(), kind);
        APP_Shutdown(nullptr);
        EXPECT_EQ(GetPlayer(), nullptr);
    }
}

// The published FIPS 180-1 vectors, and any bytes as openssl hashes them.
TEST(AppStart, DeviceIdIsTheUpperCaseSha1OfItsBytes) {
    EXPECT_EQ(HashDeviceId("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(HashDeviceId(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    const std::string dir = util::testing::MakeTempFolder();
    const std::string ids[] = {"", "device", "Ünïcode ✓", std::string(200, 'x'), "a;b:c%d\"e"};
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        const std::string path = dir + "/id";
        std::ofstream(path, std::ios::binary) << id;
        const std::string reference =
            UpperCase(util::testing::Shell("openssl dgst -sha1 -r " + path).substr(0, 40));
        EXPECT_EQ(HashDeviceId(id), reference);
    }
    fs::remove_all(dir);

    // The player keeps the hash, never the text.
    CStartFolders folders;
    SStartArgs args = folders.Args();
    args.deviceId = "abc";
    ASSERT_EQ(folders.Start(args), 1);
    EXPECT_EQ(GetPlayer()->StartValues().deviceId, "A9993E364706816ABA3E25717850C26C9CD0D89D");
    APP_Shutdown(nullptr);
}

// A first start finds no stamp: the caches go, come back, and the stamp is
// written. A stamp of 7 bytes counts as absent.
// The stamp and the changed flag live for the process, so only its first
// start shows them: this suite holds this one case, and CTest runs each suite
// in a process of its own.
TEST(AppFirstStart, BuildStampDecidesTheCaches) {
    CStartFolders folders;
    bool known = false;
    if (AssetsChanged() || CheckAssetStamp(folders.Root().c_str(), known))
        GTEST_SKIP() << "an earlier start in this process already read or wrote the stamp";
    const std::string stale = folders.Caches() + "/ui/stale.png";
    fs::create_directories(folders.Caches() + "/ui");
    std::ofstream(stale) << "x";
    std::ofstream(folders.ProductData() + "/" + kAssetStampFile, std::ios::binary) << "1234567";

    bool changed = false;
    EXPECT_FALSE(CheckAssetStamp(folders.ProductData().c_str(), changed));
    EXPECT_FALSE(changed);

    ASSERT_EQ(folders.Start(folders.Args()), 1);
    EXPECT_TRUE(AssetsChanged());
    EXPECT_FALSE(fs::exists(stale));
    for (const char* sub : {"", "/ui", "/ui_absolute", "/tmp"})
        EXPECT_TRUE(fs::exists(folders.Caches() + sub + "/.metadata_never_index")) << sub;
    EXPECT_EQ(fs::file_size(folders.ProductData() + "/" + kAssetStampFile), 8u);
    APP_Shutdown(nullptr);

    // The stamp now matches this build.
    EXPECT_TRUE(CheckAssetStamp(folders.ProductData().c_str(), changed));
    EXPECT_FALSE(changed);
}

TEST(AppStart, UnopenableDatabaseFailsTheStartAndTheStopIsSafe) {
    CStartFolders folders;
    folders.BlockProductData();
    EXPECT_EQ(folders.Start(folders.Args()), 0);
    EXPECT_NE(GetPlayer(), nullptr);
    APP_Stop(0);
    EXPECT_EQ(GetPlayer(), nullptr);
    EXPECT_EQ(GetPlayerDatabase(), nullptr);
    EXPECT_FALSE(AnyGlobalService());
}

TEST(AppStart, HundredStartsAndStopsLeaveNoThread) {
    CStartFolders folders;
    const int threads = testing::CountThreads();
    // Under the sanitizers the same start and stop, a quarter as many times.
    const int starts = kestrov::testing::UnderSanitizers() ? 25 : 100;
    for (int i = 0; i < starts; ++i) {
        ASSERT_EQ(folders.Start(folders.Args()), 1) << i;
        // The thread names itself once it runs.
        bool running = false;
        for (int wait = 0; wait < 200 && !running; ++wait) {
            running = testing::HasThreadNamed("mp:task_proc");
            if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(running) << i;
        APP_Shutdown(nullptr);
        ASSERT_EQ(GetPlayer(), nullptr);
    }
    // A joined thread leaves /proc/self/task a moment after its join returns:
    // the count may take that moment to settle (bounded).
    for (int wait = 0; wait < 2000 && testing::CountThreads() != threads; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(testing::CountThreads(), threads);
    EXPECT_FALSE(AnyGlobalService());
}

// A holder of the global player lock keeps the stop waiting; the pump must
// run meanwhile, and once more after the stop's thread was joined.
struct SPumpState {
    std::mutex mutex;  // guards release
    std::condition_variable changed;
    bool release = false;
    std::atomic<int> calls{0};
    std::atomic<int> callsWhileStopWaits{0};
};
SPumpState* g_pump = nullptr;

void Pump() {
    const int calls = ++g_pump->calls;
    if (GetPlayer() != nullptr) ++g_pump->callsWhileStopWaits;
    if (calls == 3) {
        std::lock_guard<std::mutex> lock(g_pump->mutex);
        g_pump->release = true;
        g_pump->changed.notify_all();
    }
}

TEST(AppStart, ShutdownPumpsWhileTheStopWaits) {
    CStartFolders folders;
    const int threads = testing::CountThreads();
    ASSERT_EQ(folders.Start(folders.Args()), 1);

    SPumpState state;
    g_pump = &state;
    std::mutex heldMutex;
    std::condition_variable heldChanged;
    bool held = false;
    std::thread holder([&] {
        AcquirePlayerLock();
        {
            std::lock_guard<std::mutex> lock(heldMutex);
            held = true;
        }
        heldChanged.notify_all();
        std::unique_lock<std::mutex> lock(state.mutex);
        state.changed.wait(lock, [&] { return state.release; });
        ReleasePlayerLock();
    });
    {
        std::unique_lock<std::mutex> lock(heldMutex);
        heldChanged.wait(lock, [&] { return held; });
    }
    APP_Shutdown(&Pump);
    holder.join();
    g_pump = nullptr;

    EXPECT_GE(state.callsWhileStopWaits.load(), 3);
    EXPECT_GT(state.calls.load(), state.callsWhileStopWaits.load());  // once more after the join
    EXPECT_EQ(GetPlayer(), nullptr);
    EXPECT_EQ(testing::CountThreads(), threads);
}

}  // namespace
}  // namespace ovix::mp
