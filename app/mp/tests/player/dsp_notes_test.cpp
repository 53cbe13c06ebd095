// The DSP setters' bookkeeping without an engine output: what they note in
// the active profile record and when, the preamp and device-volume
// conversions, the loop button's cycle and the refusals of the small
// operations.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "player/playback/playback_part_data.h"
#include "player/playback/track_end.h"
#include "player/player.h"
#include "player/state/settings_block.h"
#include "player/tasks/player_lock.h"
#include "settings/dsp_state.h"
#include "settings/eq_presets.h"

namespace {

using namespace ovix::mp;

// Bit 30 of the mask DirtyAreas() returns. The tests expect it to be raised together with a write
// to the active profile record.
constexpr uint32_t kProfilesBit = 1u << 30;

class DspNotes : public ::testing::Test {
protected:
    // The defaults are reset and the dirty mask emptied before the record is attached, so the
    // reset itself leaves no trace in the record or the mask that a test could take for its own
    // change.
    void SetUp() override {
        player.ResetDspDefaults();
        player.TakeDirtyAreas();
        player.MutableDspOptions().activeProfile = &record;
    }
    // Makes a graphic preset with id 40 current. The reference made here is released after the
    // selection, yet the tests go on using the preset as the player's current one.
    void UsePreset(int32_t index) {
        SEQPresetRef* ref = MakeEqPresetRef(CreateGraphicPreset(index, 40));
        player.SelectEqPreset(ref, false);
        ReleaseEqPresetRef(ref);
    }

    // Declared ahead of the player, so the lock is already held while the player is constructed
    // and is still held while it is destroyed.
    PlayerLockScope lock;
    CPlayer player;
    SDspState record;
};

// One setter and the trace it should leave. Two tests share the table with opposite expectations,
// so each predicate has to be false for a default SDspState.
struct NoteCase {
    const char* name;
    std::function<void(CPlayer&)> change;
    std::function<bool(const SDspState&)> noted;
};

// The order of the entries matters: the tests renew the record between cases but keep the player,
// so crossfeed is still on when the surround case runs.
std::vector<NoteCase> NoteCases() {
    return {
        {"agc",
         [](CPlayer& p) {
             // The id goes straight into the options; finding 2 in the record shows that the
             // setter copies the preset id along with the switch.
             p.MutableDspOptions().agcId = 2;
             p.SetAgcEnabled(true);
         },
         [](const SDspState& s) { return s.agc.active == 1 && s.agc.preset == 2; }},
        {"compressor",
         [](CPlayer& p) {
             p.MutableDspOptions().compressorId = 1;
             p.SetCompressorEnabled(true);
         },
         [](const SDspState& s) { return s.compressor.active == 1 && s.compressor.preset == 1; }},
        {"crossfeed", [](CPlayer& p) { p.SetCrossfeedEnabled(true); },
         [](const SDspState& s) { return s.crossfeed.active == 1; }},
        // Crossfeed is the stereo stage: surround is stored and noted all the same.
        {"surround",
         [](CPlayer& p) {
             p.MutableDspOptions().surroundId = 5;
             p.SetSurroundEnabled(true);
         },
         [](const SDspState& s) { return s.surround.active == 1 && s.surround.preset == 5; }},
        {"agp", [](CPlayer& p) { p.SetAgpEnabled(true); },
         [](const SDspState& s) { return s.agpActive == 1; }},
        {"tempo", [](CPlayer& p) { p.SetTempoEnabled(true); },
         [](const SDspState& s) { return s.tempoActive == 1; }},
        // The main screen's filter switch is the per-sound filter's.
        {"filter", [](CPlayer& p) { p.SetFilterEnabled(true); },
         [](const SDspState& s) { return s.recFilter.active == 1; }},
        {"equaliser",
         [](CPlayer& p) {
             // The preset has to be current before the switch, because SetEqEnabled(true) without
             // one returns 0 and changes nothing.
             SEQPresetRef* ref = MakeEqPresetRef(CreateGraphicPreset(2, 40));
             p.SelectEqPreset(ref, false);
             ReleaseEqPresetRef(ref);
             p.SetEqEnabled(true);
         },
         [](const SDspState& s) { return s.eq.active == 1 && s.eq.preset == 40; }},
    };
}

TEST_F(DspNotes, AChangeIsNotedInTheActiveProfile) {
    for (const NoteCase& c : NoteCases()) {
        SCOPED_TRACE(c.name);
        record = SDspState{};
        player.TakeDirtyAreas();
        c.change(player);
        EXPECT_TRUE(c.noted(record));
        // Masked, so a setter may mark further areas too. The test below compares the whole mask
        // with zero.
        EXPECT_EQ(player.DirtyAreas() & kProfilesBit, kProfilesBit);
    }
}

TEST_F(DspNotes, NothingIsNotedWhileSettingsLoadOrStagesSwitchByMask) {
    for (const NoteCase& c : NoteCases()) {
        SCOPED_TRACE(c.name);
        record = SDspState{};
        player.TakeDirtyAreas();
        // The flag covers only the change itself. It must silence both the record and the dirty
        // mask.
        player.MutableDspOptions().loadingSettings = true;
        c.change(player);
        player.MutableDspOptions().loadingSettings = false;
        EXPECT_FALSE(c.noted(record));
        EXPECT_EQ(player.DirtyAreas(), 0u);
    }
    // Loading is over here, so switching by mask must stay silent by itself. The stages end up
    // off, so zeros in the record would also fit a noted on and off; the empty dirty mask rules
    // that out.
    player.SwitchDspStages(0x1000 | 0x200, true);
    player.SwitchDspStages(0x1000 | 0x200, false);
    EXPECT_EQ(record.agc.active, 0);
    EXPECT_EQ(record.tempoActive, 0);
    EXPECT_EQ(player.DirtyAreas(), 0u);
    EXPECT_FALSE(player.DspOptions().applyingProfile);
    // Without an active record the setters still work.
    player.MutableDspOptions().activeProfile = nullptr;
    player.SetAgcEnabled(true);
    EXPECT_TRUE(player.DspOptions().agcEnabled);
    EXPECT_EQ(player.DirtyAreas(), 0u);
}

TEST_F(DspNotes, TheEqualiserSwitchSetsThePreamp) {
    EXPECT_EQ(player.SetEqEnabled(true), 0);  // no current preset: nothing changes
    EXPECT_FALSE(player.Settings().EqEnabled);
    UsePreset(1);
    EXPECT_EQ(player.SetEqEnabled(true), 1);
    EXPECT_TRUE(player.Settings().EqEnabled);  // marked active until an output makes it
    // The gain is held in hundredths of a dB: -2.375 dB gives -237.5, rounded to -238. GetEqPreamp
    // still returns the unrounded value.
    EXPECT_EQ(player.SoundGainMb(), -238);     // the preset's -2.375 dB
    EXPECT_EQ(player.GetEqPreamp(), -2.375f);
    // With the equaliser off the preamp comes from this setting instead of the preset: -6 dB
    // becomes -600.
    player.MutableSettings().AGPResetGainValue = -6.0f;
    player.SetEqEnabled(false);
    EXPECT_EQ(player.SoundGainMb(), -600);
    EXPECT_EQ(player.GetEqPreamp(), -6.0f);
    // -1000 dB would be -100000, but the stored gain stops at -75800, that is -758 dB.
    player.MutableSettings().AGPResetGainValue = -1000.0f;
    player.SetEqEnabled(false);
    EXPECT_EQ(player.SoundGainMb(), -75800);
    // A stored track gain without keep-preamp leaves the preamp alone.
    player.MutableDspOptions().trackGainInForce = true;
    // The preset would bring -238; the value left from the step before shows that the preamp was
    // not touched.
    player.SetEqEnabled(true);
    EXPECT_EQ(player.SoundGainMb(), -75800);
    player.MutableDspOptions().trackKeepPreamp = true;
    player.SetEqEnabled(true);
    EXPECT_EQ(player.SoundGainMb(), -238);
}

TEST_F(DspNotes, SelectingAPresetKeepsThePanelInRange) {
    // Ten sliders show a window of the bands, so the largest offset is the band count less ten.
    // With 60 bands that is 50, and 45 stays.
    player.MutableDspOptions().eqBandSliders = 10;
    player.MutableDspOptions().eqShownBandCount = 60;
    player.MutableDspOptions().eqBandOffset = 45;
    UsePreset(30);  // 60 bands
    EXPECT_EQ(player.DspOptions().eqBandOffset, 45);
    // A stale count of 20 would limit the offset to 10. The result of 40 shows that the limit
    // follows the newly selected preset, 50 - 10.
    player.MutableDspOptions().eqShownBandCount = 20;
    UsePreset(27);  // 50 bands: at most 40
    EXPECT_EQ(player.DspOptions().eqBandOffset, 40);
    // The band count less the sliders would be negative here, so the offset stops at 0.
    UsePreset(0);  // fewer bands than sliders
    EXPECT_EQ(player.DspOptions().eqBandOffset, 0);
    EXPECT_EQ(player.DspOptions().eqChannel, -1);
}

TEST_F(DspNotes, DeviceVolumeIsClampedAndRounded) {
    // Percent is clamped to 0..100 and then divided by 100, so 150 gives 1.0 and -5 gives 0.
    const std::pair<int32_t, float> cases[] = {{150, 1.0f}, {-5, 0.0f}, {33, 0.33f}, {100, 1.0f}};
    for (const auto& [percent, stored] : cases) {
        player.SetDeviceVolume(percent, false, false, false);
        EXPECT_FLOAT_EQ(player.VolumeLevel(), stored) << percent;
    }
    // Hundredths of a dB to a linear factor: 10^(-600 / 2000) = 0.5011872.
    player.SetGlobalVolume(-600, true, true);
    EXPECT_NEAR(player.MasterVolume(), 0.5011872f, 1e-7);
}

TEST_F(DspNotes, TheLoopButtonCyclesThroughTheTypes) {
    player.MutableSettings().PbModeToggle = true;
    player.MutableSettings().PbMode = false;
    player.MutableSettings().PbModeType = kLoopList;
    // From the off state the first press only has to switch looping on; the four presses after it
    // step through the other types.
    player.CycleLoopMode(true);
    EXPECT_TRUE(player.Settings().PbMode);
    const int32_t order[] = {kLoopListOnce, kLoopTrack, kLoopSingle, kLoopSingleNext};
    for (const int32_t type : order) {
        player.CycleLoopMode(true);
        EXPECT_EQ(player.Settings().PbModeType, type);
        EXPECT_TRUE(player.Settings().PbMode);
    }
    // The sixth press wraps round to the list type and switches looping off, back to the starting
    // state.
    player.CycleLoopMode(true);
    EXPECT_EQ(player.Settings().PbModeType, kLoopList);
    EXPECT_FALSE(player.Settings().PbMode);
    EXPECT_NE(player.DirtyAreas() & (1u << 16), 0u);
    // The type is already kLoopList at this point, and the setter returns false.
    EXPECT_FALSE(player.SetPlaybackModeType(kLoopList));
}

TEST_F(DspNotes, SmallOperationsRefuseWhatTheyCannotDo) {
    // No output: the fade does not start when its ends are equal; without a
    // master mix playback is posted for later.
    EXPECT_FALSE(player.StartVolumeFade(500, nullptr, 0, nullptr, 0.5f, 0.5f));
    // A duration of 0 is accepted and replaced by 500 ms.
    EXPECT_TRUE(player.StartVolumeFade(0, nullptr, 0, nullptr, 1.0f, 0.0f));
    EXPECT_EQ(player.PlaybackPart().Fade().durationMs, 500);
    // Refused although its ends differ, because the first fade is still running.
    EXPECT_FALSE(player.StartVolumeFade(100, nullptr, 0, nullptr, 1.0f, 0.0f));
    // A step of 600 ms passes the end of the 500 ms fade; a duration of 0 then marks that no fade
    // is running.
    player.PlaybackPart().StepFade(600);
    EXPECT_EQ(player.PlaybackPart().Fade().durationMs, 0);
    EXPECT_FALSE(playback::StartPlayback(player, 0, 1, 0, 0));
    // Headless, nobody is asked to set up a source.
    EXPECT_EQ(player.PromptSourceSetup(5), 0);
}

}  // namespace
