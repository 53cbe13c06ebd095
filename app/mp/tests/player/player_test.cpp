#include "player/player.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "player/seam_log.h"
#include "util/player_context.h"

namespace ovix::mp {
namespace {

struct DefaultCase {
    const char* key;
    double (*read)(const CPlayer&);
    double expected;
};

#define FIELD(key) [](const CPlayer& p) { return static_cast<double>(p.settings.key); }

TEST(Player, ArmsExactlyTheFiveStartTimers) {
    CPlayer player;
    const int32_t expected[CPlayer::kTimerCount] = {0, 1000, 500,  0,   0,     0,
                                                    0, 0,    5000, 150, 30000, 0};
    for (int i = 0; i < CPlayer::kTimerCount; ++i) {
        EXPECT_EQ(player.timers[i].period, expected[i]) << "timer " << i;
        EXPECT_EQ(player.timers[i].elapsed, 0) << "timer " << i;
    }
}

TEST(Player, SettingsDefaultsFollowTheTable) {
    CPlayer player;
    const DefaultCase cases[] = {
        {"AGP", FIELD(AGP), 1},
        {"AGPSens", FIELD(AGPSens), 1.0},
        {"DitherType", FIELD(DitherType), 2},
        {"CrossfadeIn", FIELD(CrossfadeIn), 5250},
        {"CrossfadeOut", FIELD(CrossfadeOut), 5250},
        {"PresetBindUSB", FIELD(PresetBindUSB), -1},
        {"Value (tempo)", FIELD(TempoValue), 1.0},
        {"Id (reverb)", FIELD(ReverbId), 2},
        {"MixLevel (reverb)", FIELD(ReverbMixLevel), 0.6},
        {"PbModeType", FIELD(PbModeType), 2},
        {"Shuffle", FIELD(Shuffle), 0},
        {"SpectrScale", FIELD(SpectrScale), 0.615},
        {"BodePlotMin", FIELD(BodePlotMin), 20},
        {"Weekdays", FIELD(Weekdays), 127},
        {"Clock", FIELD(OptClock), 0},
        {"Queue", FIELD(OptQueue), 1},
        {"RecentlyPlayed", FIELD(OptRecentlyPlayed), 0},
        {"FastSeekTime", FIELD(FastSeekTime), 1500},
        {"RewindPCT", FIELD(RewindPCT), 30},
        {"StopFadeOut", FIELD(StopFadeOut), 500},
        {"ActiveFPSSleepTime", FIELD(ActiveFPSSleepTime), 16},
        {"ListDamping3", FIELD(ListDamping3), 0.055},
        {"UIGroupAArt", FIELD(UIGroupAArt), 548},
        {"GroupAllSongs", FIELD(GroupAllSongs), -1},
        {"EQSensitivity", FIELD(EQSensitivity), 0.45},
        {"CtrlColor", FIELD(CtrlColor), 0x666666},
        {"NetBufferSize", FIELD(NetBufferSize), 15000},
        {"NetBufferPreload", FIELD(NetBufferPreload), 5000},
        {"OutVolumeLimit", FIELD(OutVolumeLimit), 100},
        {"UPnPStreamSizeType", FIELD(UPnPStreamSizeType), 2},
        {"NormGainRef", FIELD(NormGainRef), -14},
        {"SfxFrequency", FIELD(SfxFrequency), -1},
        {"UPnPDMR (initialiser)", FIELD(UPnPDMR), 0},
        {"NormGainR128 (initialiser)", FIELD(NormGainR128), 0},
    };
    for (const DefaultCase& c : cases) EXPECT_NEAR(c.read(player), c.expected, 1e-6) << c.key;
    EXPECT_EQ(player.idlePollResult, 255);
    EXPECT_EQ(player.baseFrameInterval, 16);
    EXPECT_EQ(player.frameTimeWindowSec, 2);
    EXPECT_EQ(player.currentSound, 0u);
    EXPECT_EQ(player.defaultSortList, (std::vector<int32_t>{5, 2, 1, 9}));
    EXPECT_EQ(player.defaultFormatList, (std::vector<int32_t>{14, 13, 12}));
    for (int i = 0; i < CPlayer::kCategoryCount; ++i) EXPECT_EQ(player.categoryOrder[i], i);
    ASSERT_EQ(player.panelButtons.size(), 5u);
    EXPECT_TRUE(player.panelButtons[1].shown);
    EXPECT_FALSE(player.panelButtons[0].shown);
    EXPECT_EQ(player.deviceDescriptor, -1);
}

TEST(Player, InitialiserClearsWhatTheConstructorFillsLater) {
    SSettingsBlock block;
    block.CrossfadeIn = 7;
    block.AGPSens = 3.0f;
    block.netText = "x";
    CPlayer::InitSettingsBlock(block);
    EXPECT_EQ(block.CrossfadeIn, 0);
    EXPECT_EQ(block.AGPSens, 0.0f);
    EXPECT_TRUE(block.netText.empty());
    EXPECT_TRUE(block.TapHideCtrl);
    EXPECT_FALSE(block.OnScreenCtrls);
    EXPECT_EQ(block.outSpeakerSetup, util::FindSpeakerSetupByMask(0));
}

TEST(Player, GlobalPointerAndContextLiveWithThePlayer) {
    EXPECT_EQ(GetPlayer(), nullptr);
    EXPECT_FALSE(util::Player().HasPlayer());
    {
        CPlayer player;
        EXPECT_EQ(GetPlayer(), &player);
        util::IPlayerContext& context = util::Player();
        EXPECT_TRUE(context.HasPlayer());
        EXPECT_FALSE(context.IsClosing());
        context.SetClosing();
        EXPECT_TRUE(player.closing);
        context.MarkSettingsChanged();
        EXPECT_NE(player.dirtyMask, 0u);
        player.settings.GuessMetadata = false;
        EXPECT_FALSE(context.GetOption(util::EPlayerOption::GuessMetadata));
        player.settings.GuessMetadata = true;
        EXPECT_TRUE(context.GetOption(util::EPlayerOption::GuessMetadata));
        // Not wired to a queue yet: nothing is posted.
        EXPECT_FALSE(context.PostCall(nullptr, nullptr, {}, false, 0));
    }
    EXPECT_EQ(GetPlayer(), nullptr);
    EXPECT_FALSE(util::Player().HasPlayer());
}

TEST(Player, DirtyFlagSetsOneBit) {
    CPlayer player;
    player.SetDirtyFlag(0);
    player.SetDirtyFlag(17);
    player.SetDirtyFlag(40);  // out of range: ignored
    EXPECT_EQ(player.dirtyMask, 0x20001u);
}

TEST(Player, ReleaseUiTwiceDoesItsWorkOnce) {
    CPlayer player;
    int root = 0;
    player.guiRoot = &root;
    player.ReleaseUi();
    player.ReleaseUi();
    EXPECT_EQ(player.guiGenerations, 1u);
    EXPECT_EQ(player.guiRoot, nullptr);
    EXPECT_EQ(player.uiVisibility, 8);
    EXPECT_TRUE(player.uiSuspended);
}

TEST(Player, ShutdownUnlinksQueuedFilesAndClosesTheDevice) {
    char folder[] = "/tmp/kestrov-player-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(std::string(folder) + "/f" + std::to_string(i));
        int fd = ::open(paths.back().c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    CPlayer player;
    for (const auto& p : paths) player.filesToDelete.container().push(p);
    player.deviceDescriptor = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(player.deviceDescriptor, 0);
    player.Shutdown();
    EXPECT_TRUE(player.closing);
    EXPECT_TRUE(player.filesToDelete.container().empty());
    for (const auto& p : paths) EXPECT_NE(::access(p.c_str(), F_OK), 0) << p;
    EXPECT_EQ(player.deviceDescriptor, -1);
    EXPECT_EQ(player.dirtyMask & CPlayer::kShutdownSaveBits, CPlayer::kShutdownSaveBits);
    ::rmdir(folder);
}

TEST(PlayerSeams, EachLogsOnceWhateverTheCallCount) {
    CPlayer player;
    using Call = void (*)(CPlayer&);
    const struct {
        const char* name;
        Call call;
    } cases[] = {
        {"CPlayer::OnFrame", [](CPlayer& p) { p.OnFrame(); }},
        {"CPlayer::OpenExternalUrl", [](CPlayer& p) { p.OpenExternalUrl("https://example.org"); }},
        {"CPlayer::SetEqBandGain", [](CPlayer& p) { p.SetEqBandGain(1, 2.0f); }},
        {"CPlayer::IsBusy", [](CPlayer& p) { EXPECT_FALSE(p.IsBusy()); }},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 3; ++i) c.call(player);
        int seen = 0;
        for (const std::string& name : LoggedSeams()) seen += name == c.name;
        EXPECT_EQ(seen, 1) << c.name;
        EXPECT_FALSE(LogSeamOnce(c.name)) << c.name;
    }
}

}  // namespace
}  // namespace ovix::mp
