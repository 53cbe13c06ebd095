// The GUI's build and release on a headless OpenGL ES context: the build
// refuses without a view size, makes the device, renderer, camera, GUI
// manager, main screen, touch pointer and the player's dialog host, and the
// release takes down all it made (the parts below the screens see the GUI
// come and go through their ports); a release of a GUI that is down does
// nothing; a shut-down release leaves the screen and the graphics module
// alone; a rebuild posts the last view size again and builds. Also the
// peak-overshoot post's merge.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gl_test_context.h"
#include "kestrov/testing.h"
#include "ovixgfx/module.h"
#include "player/core/player_posts.h"
#include "player/core/process_services.h"
#include "player/host/screens_part_data.h"
#include "player/host/touch_pointer.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/ports/core_ports.h"
#include "player/ports/dsp_ports.h"
#include "player/ports/gui_build.h"
#include "player/ports/host_ports.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/playback_ports.h"
#include "player/ports/start_ports.h"
#include "player/tasks/service_tasks.h"
#include "player/tasks/task_queue.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dsp/install.h"
#include "ui/general/install.h"
#include "ui/library/install.h"
#include "ui/screens/browser/lan_view.h"
#include "uikit/image_items.h"
#include "uikit/screen_grid.h"

namespace ovix::mp {
namespace {

std::vector<std::string> g_lifeMessages;
int g_lifeBoosts = 0;

SPlatformPointerPair RecordUiMessage(const char* name, const char*) {
    g_lifeMessages.emplace_back(name);
    return {nullptr, nullptr};
}
void CountLifeBoost() { ++g_lifeBoosts; }

int ClearScreenCount() {
    int n = 0;
    for (const std::string& m : g_lifeMessages) n += m == "UI_CLEAR_SCREEN" ? 1 : 0;
    return n;
}

class GuiBuildTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!gfx::testing::MakeCurrentContext(64, 64, &why))
            GTEST_SKIP() << "no headless OpenGL ES context: " << why;
        if (!gfx::IsInitialized()) {
            const gfx::SInitParams params = {};
            ASSERT_EQ(0u, gfx::Initialize(&params, sizeof params));
        }
        g_lifeMessages.clear();
        g_lifeBoosts = 0;
        SetPlatformCallback(kCallbackPostUiMessage,
                            reinterpret_cast<PlatformCallback>(&RecordUiMessage));
        SetPlatformCallback(kCallbackBoostFrameRate, &CountLifeBoost);
        ArmBoostHook();
        ASSERT_TRUE(dir.ok());
        player = std::make_unique<CPlayer>();
        player->StartValues().cachesFolder = dir.path();
        player->StartValues().resourcesFolder = dir.path();
        ui::ForgetViewSize();
    }
    void TearDown() override {
        ui::ReleaseGui(false);
        player.reset();
        ui::ForgetViewSize();
        ClearBoostHook();
        SetPlatformCallback(kCallbackPostUiMessage, nullptr);
        SetPlatformCallback(kCallbackBoostFrameRate, nullptr);
        util::ClearShuttingDown();
        // Each case starts the module once; the clean-ups leave it started.
        if (gfx::IsInitialized()) gfx::Shutdown();
    }

    // A portrait phone: the layout as wide as the design screen.
    static ui::SViewSize Portrait() { return {480, 800, 480, 800, 0, 0}; }

    // Nothing of the GUI is left.
    void ExpectNothingLeft() {
        EXPECT_FALSE(ui::IsGuiBuilt());
        EXPECT_FALSE(ui::IsReleaseRequested());
        EXPECT_FALSE(ui::IsGuiBusy(*player));
        EXPECT_EQ(nullptr, util::PlayerDevice());
        EXPECT_EQ(nullptr, util::PlayerScene().camera);
        EXPECT_EQ(nullptr, util::PlayerScene().scrollLayer);
        EXPECT_EQ(nullptr, player->GuiRoot());
    }

    // What the parts below the screens see of the GUI, each through its own
    // port as the player makes it: whether one is built, and for the core
    // and the DSP, which find windows by their ids, the root itself.
    void ExpectLowerPartsSee(gfx::IGUIManager* root) {
        const bool built = root != nullptr;
        EXPECT_EQ(built, core::MakeCorePorts(*player)->InterfaceBuilt()) << "the core's";
        EXPECT_EQ(root, core::MakeCorePorts(*player)->GuiRoot()) << "the core's";
        EXPECT_EQ(built, dsp::MakeDspPorts(*player)->HasGui()) << "the DSP's";
        EXPECT_EQ(root, dsp::MakeDspPorts(*player)->GuiRoot()) << "the DSP's";
        EXPECT_EQ(built, playback::MakePlaybackPorts(*player)->InterfaceBuilt())
            << "the playback's";
        EXPECT_EQ(built, start::MakeStartPorts(*player)->InterfaceBuilt()) << "the start's";
        EXPECT_EQ(built, host::MakeHostPorts(*player)->InterfaceBuilt()) << "the host's";
    }

    kestrov::testing::TempDir dir{"gui_build"};
    std::unique_ptr<CPlayer> player;
};

TEST_F(GuiBuildTest, WithoutAViewSizeNothingIsMade) {
    const struct {
        const char* name;
        bool post;
        ui::SViewSize size;
    } cases[] = {
        {"never posted", false, {}},
        {"zero screen", true, {0, 0, 480, 800, 0, 0}},
        {"zero layout", true, {480, 800, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_lifeMessages.clear();
        ui::ForgetViewSize();
        if (c.post) ui::PostViewSize(c.size);
        const uint32_t generations = player->ScreensPart().GuiGenerations();
        EXPECT_FALSE(ui::BuildGui());
        // No device existed, so no clean-up ran: the screen was not cleared.
        EXPECT_EQ(0, ClearScreenCount());
        EXPECT_EQ(generations, player->ScreensPart().GuiGenerations());
        ExpectNothingLeft();
    }
}

TEST_F(GuiBuildTest, ABuildMakesEverythingAndAReleaseTakesItAllDown) {
    ui::PostViewSize(Portrait());
    const uint32_t generations = player->ScreensPart().GuiGenerations();
    ASSERT_TRUE(ui::BuildGui());
    EXPECT_TRUE(ui::IsGuiBuilt());
    EXPECT_NE(nullptr, util::PlayerDevice());
    EXPECT_NE(nullptr, util::PlayerScene().camera);
    EXPECT_NE(nullptr, player->GuiRoot());
    EXPECT_NE(nullptr, GetTouchPointer());
    EXPECT_NE(nullptr, DialogHost().GetDialogLayer()) << "the player's dialog host";
    ASSERT_NE(nullptr, player->GuiRoot()->GetPointer()) << "the manager knows the touch screen";
    EXPECT_TRUE(player->GuiRoot()->GetPointer()->IsVisible()) << "so touches reach the items";
    ExpectLowerPartsSee(player->GuiRoot());
    EXPECT_FALSE(player->InterfaceSuspended());
    EXPECT_EQ(0, ClearScreenCount());
    // The release closed the player's interface state, cleared the screen
    // and started the graphics module again.
    ui::ReleaseGui(false);
    EXPECT_EQ(1, ClearScreenCount());
    EXPECT_EQ(generations + 1, player->ScreensPart().GuiGenerations());
    EXPECT_TRUE(player->InterfaceSuspended());
    EXPECT_TRUE(gfx::IsInitialized());
    EXPECT_TRUE(ui::IsGraphicsModuleReady());
    EXPECT_EQ(nullptr, GetTouchPointer());
    EXPECT_EQ(nullptr, DialogHost().GetDialogLayer());
    ExpectNothingLeft();
    ExpectLowerPartsSee(nullptr);
    // The next frame builds again, and the release goes the same way.
    EXPECT_TRUE(ui::BuildGui());
    ui::ReleaseGui(false);
    EXPECT_EQ(2, ClearScreenCount());
    ExpectNothingLeft();
}

TEST_F(GuiBuildTest, AShutDownCleanUpLeavesTheScreenAndTheModule) {
    ui::PostViewSize(Portrait());
    ASSERT_TRUE(ui::BuildGui());
    util::MarkShuttingDown();
    ui::ReleaseGui(false);
    EXPECT_EQ(0, ClearScreenCount());
    EXPECT_FALSE(gfx::IsInitialized());
    ExpectNothingLeft();
    util::ClearShuttingDown();
    const gfx::SInitParams params = {};
    ASSERT_EQ(0u, gfx::Initialize(&params, sizeof params));
}

TEST_F(GuiBuildTest, AReleaseWhileTheGuiIsDownDoesNothing) {
    ui::PostViewSize(Portrait());
    const uint32_t generations = player->ScreensPart().GuiGenerations();
    ui::ReleaseGui(true);
    ui::ReleaseGui(false);
    EXPECT_EQ(0, ClearScreenCount());
    EXPECT_EQ(generations, player->ScreensPart().GuiGenerations());
    ExpectNothingLeft();
}

TEST_F(GuiBuildTest, ABuildWhileTheGuiIsUpChangesNothing) {
    ui::PostViewSize(Portrait());
    ui::SetGuiBuilt(true);
    EXPECT_FALSE(ui::BuildGui());
    EXPECT_TRUE(ui::IsGuiBuilt());
    EXPECT_EQ(nullptr, util::PlayerDevice());
    EXPECT_EQ(0, ClearScreenCount());
    ui::SetGuiBuilt(false);
}

TEST_F(GuiBuildTest, ARebuildPostsTheLastViewSizeAgainAndBuilds) {
    ui::PostViewSize(Portrait());
    EXPECT_EQ(1, g_lifeBoosts);
    ASSERT_TRUE(ui::BuildGui());
    const int boosts = g_lifeBoosts;
    const uint32_t generations = player->ScreensPart().GuiGenerations();
    EXPECT_TRUE(ui::RebuildGui(*player));
    // The repost boosted the frame rate again; the old GUI was released.
    EXPECT_GT(g_lifeBoosts, boosts);
    ASSERT_NE(nullptr, ui::GetLastViewSize());
    EXPECT_EQ(800, ui::GetLastViewSize()->layoutHeight);
    EXPECT_EQ(1, ClearScreenCount());
    EXPECT_EQ(generations + 1, player->ScreensPart().GuiGenerations());
    EXPECT_TRUE(ui::IsGuiBuilt());
    EXPECT_FALSE(player->InterfaceSuspended()) << "the rebuilt interface is active again";
    // Again: one more release, nothing piles up.
    EXPECT_TRUE(ui::RebuildGui(*player));
    EXPECT_EQ(2, ClearScreenCount());
    ui::ReleaseGui(false);
    ExpectNothingLeft();
}

TEST_F(GuiBuildTest, AReleaseAskedToClearTheTextureCacheEmptiesItsFolder) {
    const std::string ui = dir.File("ui");
    ASSERT_EQ(0, ::mkdir(ui.c_str(), 0700));
    std::ofstream(ui + "/cached.tex") << "texture";
    ui::PostViewSize(Portrait());
    ASSERT_TRUE(ui::BuildGui());
    ui::SetClearTextureCache(true);
    ui::ReleaseGui(false);
    struct stat st {};
    EXPECT_EQ(0, ::stat(ui.c_str(), &st));
    EXPECT_NE(0, ::stat((ui + "/cached.tex").c_str(), &st));
}

TEST(GuiViewport, TheLayoutWithItsPanelsAndTitleBar) {
    const struct {
        const char* name;
        ui::SViewSize size;
        int32_t width, height;
    } cases[] = {
        {"portrait", {480, 800, 480, 800, 0, 0}, 480, 800},
        {"title bar and side panels", {1280, 800, 800, 760, 40, 60}, 920, 800},
        {"long side one pixel longer", {600, 601, 480, 480, 0, 0}, 481, 480},
        {"the same in the wide layout", {600, 601, -480, -480, 0, 0}, 480, 480},
        {"one negative value is no wide layout", {600, 601, -480, 480, 0, 0}, 481, 480},
        {"square screen", {600, 600, 480, 480, 0, 0}, 480, 480},
    };
    for (const auto& c : cases) {
        int32_t viewport[4] = {-1, -1, -1, -1};
        ui::ComputeViewport(c.size, viewport);
        EXPECT_EQ(0, viewport[0]) << c.name;
        EXPECT_EQ(0, viewport[1]) << c.name;
        EXPECT_EQ(c.width, viewport[2]) << c.name;
        EXPECT_EQ(c.height, viewport[3]) << c.name;
    }
}

TEST_F(GuiBuildTest, TwoPeakOvershootsLeaveOneTaskWithTheLargerValue) {
    const int boosts = g_lifeBoosts;
    player->PostPeakOvershoot(1.5f);
    player->PostPeakOvershoot(3.25f);
    player->PostPeakOvershoot(2.0f);
    EXPECT_EQ(boosts + 3, g_lifeBoosts);
    oxautil::EventQueue& queue = player->GetTaskQueue();
    oxautil::EventQueue::event_list queued;
    {
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        queue.collect(kTaskAgpCorrection, queued);
    }
    ASSERT_EQ(1u, queued.size());
    SPeakOvershootArgs args;
    ASSERT_TRUE(GetTaskArgs<kTaskAgpCorrection>(queued.front(), args));
    EXPECT_FLOAT_EQ(3.25f, args.overshootDb);
    const auto* header = static_cast<const STaskHeader*>(queued.front()->event_data);
    EXPECT_TRUE(header->body == BodyOf<&CPlayer::PeakOvershootTask>);
}

// The interface's install registers a dialog class behind every creation
// entry that names a dialog window (a chooser's entry opens a list chooser
// instead), so none of them opens nothing; the withdrawal takes them away
// again.
TEST(DialogClasses, EveryCreationEntryWithAWindowHasItsDialogOnceInstalled) {
    dspdialogs::RegisterDialogs();
    general::RegisterDialogs();
    libdialogs::RegisterDialogs();
    ui::RegisterLanView(true);
    size_t count = 0;
    const SDialogEntryInfo* table = DialogEntryTable(&count);
    size_t named = 0;
    for (size_t i = 0; i < count; ++i) {
        const SDialogEntryInfo& entry = table[i];
        if (entry.windowId == nullptr || std::strstr(entry.entry, "::ShowChooser") != nullptr)
            continue;
        ++named;
        EXPECT_NE(FindDialogClass(entry.windowId), nullptr) << entry.entry << " " << entry.windowId;
    }
    EXPECT_GT(named, 40u);
    ui::RegisterLanView(false);
    libdialogs::UnregisterDialogs();
    general::UnregisterDialogs();
    dspdialogs::UnregisterDialogs();
    EXPECT_EQ(FindDialogClass("SETTINGS"), nullptr);
}

}  // namespace
}  // namespace ovix::mp
