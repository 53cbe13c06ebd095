// The small option dialogs' value rules and their Done against a player:
// the slider maps at their edge positions, the refresh clamps, what typed
// text the value boxes store (a saturating parse; NaN and infinities are
// clamped or reset, nothing out of range reaches the player), which options
// Done hands over under which platform features, the rows it marks, and when
// the USB output is opened again or the resume routine posted.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "player/core/process_services.h"
#include "player/playback/engine_option_writes.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/general/analyser_setup_dialog.h"
#include "ui/general/connection_dialog.h"
#include "ui/general/lyrics_focus_dialogs.h"
#include "ui/general/setup_rows.h"
#include "ui/general/usb_driver_dialog.h"

namespace ovix::mp {
namespace {

// Tests look for this bit within the dirty mask, while the interface bit below is compared with
// the whole mask.
constexpr uint32_t kMiscBit = 1u << settings::kAreaMisc;
constexpr uint32_t kUiBit = 1u << 22;

// The platform feature switches a case changes, put back afterwards.
class FeatureGuard {
public:
    // Reads all 32 switches when it is built, so a test has to declare the guard before its first
    // SetPlatformFeature.
    FeatureGuard() {
        for (uint32_t i = 0; i < 32; ++i) saved_.push_back(util::GetPlatformFeature(i));
    }
    // Running in the destructor, the restore also happens when a fatal assertion leaves the test
    // early.
    ~FeatureGuard() {
        for (uint32_t i = 0; i < saved_.size(); ++i) util::SetPlatformFeature(i, saved_[i]);
    }

private:
    std::vector<uint8_t> saved_;
};

// What a value box stores when `typed` is entered: the label editor's own
// parse into a float or a 32-bit field.
float TypedFloat(const std::u16string& typed) {
    // The start value shows whether a text was taken: a refused text leaves 0.5 behind.
    float value = 0.5f;
    // The editor data points at the local variable, which OnLabelEdited writes before the function
    // returns it.
    IDialogWindow::SLabelEditorUD ud(IDialogWindow::SLabelEditorUD::kFloat, &value, nullptr, 0);
    OnLabelEdited(typed.c_str(), &ud);
    return value;
}

int32_t TypedInt(const std::u16string& typed) {
    // Starts at a value other than 0, so a text that parses as 0 can be told from one that stored
    // nothing.
    int32_t value = 7;
    IDialogWindow::SLabelEditorUD ud(IDialogWindow::SLabelEditorUD::kInt32, &value, nullptr, 7);
    OnLabelEdited(typed.c_str(), &ud);
    return value;
}

// 4096 nines are far beyond both a 32-bit integer and a float, and longer than any number a user
// would sensibly type.
std::u16string Digits4k() { return std::u16string(4096, u'9'); }

TEST(OptionDialogValues, SliderMapsAtTheirEdges) {
    using C = CConnectionSetupDialog;
    EXPECT_EQ(60, C::DelayFromPos(10000));
    // The delay is position * 60 / 10000, rounded to nearest. Position 83 gives 0.498 and so 0,
    // and 84 gives 0.504 and so 1.
    EXPECT_EQ(0, C::DelayFromPos(83));
    EXPECT_EQ(1, C::DelayFromPos(84));
    // Position 0 maps to the lower limit of 0.01 and not to silence, and the way back below maps
    // 0.01 to position 0.
    EXPECT_FLOAT_EQ(0.01f, C::VolumeFromPos(0));
    EXPECT_FLOAT_EQ(1.0f, C::VolumeFromPos(10000));
    EXPECT_EQ(10000, C::DelayPos(60));
    EXPECT_EQ(0, C::VolumePos(0.01f));
    EXPECT_EQ(10000, C::VolumePos(1.0f));

    using S = CSpectrumSetupDialog;
    EXPECT_FLOAT_EQ(0.05f, S::SensitivityFromPos(0));
    EXPECT_FLOAT_EQ(0.29f, S::SensitivityFromPos(2500));  // 0.2875 rounded
    EXPECT_FLOAT_EQ(1.0f, S::SensitivityFromPos(10000));
    EXPECT_EQ(71, S::DelayFromPos(5000));  // 5000^0.5 = 70.7
    // The bottom position has to give 0, although 5000 to the power of 0 would be 1.
    EXPECT_EQ(0, S::DelayFromPos(0));
    EXPECT_EQ(5000, S::DelayFromPos(10000));
    // The way back needs its own answer for 0 as well, since the curve's inverse is a logarithm
    // and has no value there.
    EXPECT_EQ(0, S::DelayPos(0));
    EXPECT_EQ(10000, S::DelayPos(5000));
    // A delay above the maximum of 5000 still gives the end position, so the slider isn't sent
    // past its range.
    EXPECT_EQ(10000, S::DelayPos(9000));
    EXPECT_FLOAT_EQ(0.05f, S::ScaleFromPos(0));
    EXPECT_FLOAT_EQ(1.0f, S::ScaleFromPos(10000));
    EXPECT_EQ(0, S::SensitivityPos(0.05f));
    EXPECT_EQ(10000, S::SensitivityPos(1.0f));

    // The two USB sliders end differently: the lower limit stops at 0.99, the upper one reaches
    // full scale.
    EXPECT_FLOAT_EQ(0.99f, CUsbDriverSetupDialog::MinFromPos(10000));
    EXPECT_FLOAT_EQ(1.0f, CUsbDriverSetupDialog::MaxFromPos(10000));
    EXPECT_FLOAT_EQ(0.25f, CAudioFocusSetupDialog::VolumeFromPos(2500));
}

TEST(OptionDialogValues, RefreshClampsAndShownValues) {
    CConnectionSetupDialog::SFields c;
    // One value above its range and one below it, so both directions of the clamp are covered.
    c.signalVolume = 5;
    c.playOnStartDelay = -3;
    CConnectionSetupDialog::Clamp(c);
    EXPECT_EQ("1.00", ui::FormatValue(1, c.signalVolume));
    EXPECT_EQ(0, c.playOnStartDelay);

    CSpectrumSetupDialog::SFields s;
    s.delay = 9000;
    s.scale = 0.01f;
    CSpectrumSetupDialog::Clamp(s);
    EXPECT_EQ(5000, s.delay);
    // The first argument picks the format: kind 2 shows three decimals, while 1 and 5 show two.
    EXPECT_EQ("0.050", ui::FormatValue(2, s.scale));

    // Typed values the USB and audio-focus boxes show as they are.
    EXPECT_EQ("1.50", ui::FormatValue(5, 1.5f));
    EXPECT_EQ("2.00", ui::FormatValue(5, 2.0f));
}

TEST(OptionDialogValues, TypedTextParsesSaturatingAndEndsInRange) {
    // The texts cover empty input, words, the names of non-finite numbers, a negative number,
    // exponents too large for a float, digit strings too long for any field, and the smallest
    // 32-bit integer.
    struct Case {
        std::u16string typed;
    } cases[] = {{u""},
                 {u"abc"},
                 {u"nan"},
                 {u"inf"},
                 {u"-1"},
                 {u"1e40"},
                 {u"1.0e40"},
                 {u"-1.0e40"},
                 {u"0.0e999"},
                 {Digits4k()},
                 {u"-" + Digits4k()},
                 {u"99999999999"},
                 {u"-2147483648"}};
    for (const Case& k : cases) {
        // Failure messages show at most 12 characters, otherwise the 4096-digit cases would flood
        // the log. The copy to char loses nothing because the texts are plain ASCII.
        const std::string shown(k.typed.begin(),
                                k.typed.begin() + std::min<size_t>(12, k.typed.size()));
        // Each text goes through both parsers, whatever kind of box it would be typed into.
        const float f = TypedFloat(k.typed);
        const int32_t i = TypedInt(k.typed);

        CConnectionSetupDialog::SFields c;
        c.signalVolume = f;
        c.playOnStartDelay = i;
        CConnectionSetupDialog::Clamp(c);
        // Written as a positive range check on purpose: a NaN fails both comparisons and so can't
        // slip through.
        EXPECT_TRUE(c.signalVolume >= 0.01f && c.signalVolume <= 1.0f) << shown;
        EXPECT_TRUE(c.playOnStartDelay >= 0 && c.playOnStartDelay <= 60) << shown;
        // A NaN has no nearest limit, so the clamp has to fall back to the default of 0.7.
        if (std::isnan(f)) {
            EXPECT_FLOAT_EQ(0.7f, c.signalVolume) << shown;
        }

        CSpectrumSetupDialog::SFields s;
        // The same parsed number goes into both float fields, which share the range 0.05 to 1.
        s.sensitivity = s.scale = f;
        s.delay = i;
        CSpectrumSetupDialog::Clamp(s);
        EXPECT_TRUE(s.sensitivity >= 0.05f && s.sensitivity <= 1.0f) << shown;
        EXPECT_TRUE(s.scale >= 0.05f && s.scale <= 1.0f) << shown;
        EXPECT_TRUE(s.delay >= 0 && s.delay <= 5000) << shown;

        // These dialogs leave the typed value in their fields, so the functions that work out the
        // player's value are checked in place of a Clamp.
        const float lo = CUsbDriverSetupDialog::PlayerMinVolume(f);
        const float hi = CUsbDriverSetupDialog::PlayerMaxVolume(f);
        const float focus = CAudioFocusSetupDialog::PlayerVolume(f);
        for (float v : {lo, hi, focus}) EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << shown;
        // Each value has its own fallback: 0 for the lower limit and 1 for the upper, which
        // together leave the full range open, and 0.3 for the audio focus.
        if (std::isnan(f)) {
            EXPECT_EQ(0.0f, lo) << shown;
            EXPECT_EQ(1.0f, hi) << shown;
            EXPECT_FLOAT_EQ(0.3f, focus) << shown;
        }
        // What the value box then shows is a finite text or "inf"/"nan",
        // never a read past the buffer.
        EXPECT_LT(ui::FormatValue(5, f).size(), 64u) << shown;
        EXPECT_LT(ui::FormatValue(7, i).size(), 16u) << shown;
    }
    // The integer parse saturates: 99999999999 is more than 2147483647 and stops there, and the
    // long negative text stops at the other end.
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), TypedInt(u"99999999999"));
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), TypedInt(Digits4k()));
    EXPECT_EQ(std::numeric_limits<int32_t>::min(), TypedInt(u"-" + Digits4k()));
    // Texts that give no finite number are refused: the box keeps its value.
    EXPECT_EQ(0.5f, TypedFloat(Digits4k()));
    EXPECT_EQ(0.5f, TypedFloat(u"inf"));
    // 1e40 is an ordinary number in a double but lies above the largest float, about 3.4e38, so it
    // counts as not finite here.
    EXPECT_EQ(0.5f, TypedFloat(u"1e40"));
}

TEST(OptionDialogDone, ConnectionOptionsFollowThePlatformFeatures) {
    FeatureGuard features;
    CPlayer player;
    // Start values are the opposite of what Reset gives, which lets the checks below tell a value
    // that was kept from one that was written.
    player.MutableRowValues().PowerAutoPlay = true;
    player.MutableSettings().ProximityCtrlUI = false;
    MutableEngineOptions(player).DevAutoPlay = 6;
    CConnectionSetupDialog::SFields f = CConnectionSetupDialog::FromPlayer(player);
    EXPECT_EQ(0, f.resetAutoPlay);
    // Reset fills in the defaults, and the proximity switch is then set by hand so that its
    // hand-over can be seen.
    CConnectionSetupDialog::Reset(f);
    f.proximity = 1;

    // Power off; proximity on without its interface row.
    util::SetPlatformFeature(3, 0);
    util::SetPlatformFeature(11, 1);
    // The fields were filled before the features changed, so the results below show that Apply
    // goes by the features at the time of the call.
    util::SetPlatformFeature(12, 0);
    player.TakeDirtyAreas();
    CConnectionSetupDialog::Apply(player, f);
    EXPECT_EQ(0u, player.EngineOptions().DevAutoPlay) << "Undo clears the auto-play mask";
    EXPECT_TRUE(player.Settings().JackAutoStop);
    EXPECT_FALSE(player.RowValues().PlayOnStart);
    EXPECT_EQ(1, player.Settings().PlayOnStartDelay);
    EXPECT_FALSE(player.RowValues().MediaButtonSignal);
    EXPECT_FLOAT_EQ(0.7f, player.Settings().MediaButtonSignalVolume);
    EXPECT_TRUE(player.RowValues().PowerAutoPlay) << "no power rows: kept";
    EXPECT_FALSE(player.Settings().ProximityCtrlUI) << "no proximity interface row: kept";
    // The control itself depends on feature 11 alone, so it arrives although its interface setting
    // is held back.
    EXPECT_TRUE(player.ProximityControl());
    EXPECT_NE(0u, player.DirtyAreas() & kMiscBit);

    // With the power feature the Undo's values reach the player.
    util::SetPlatformFeature(3, 1);
    util::SetPlatformFeature(12, 1);
    // The same fields are applied a second time. Only the features differ, so the two changed
    // results come from them.
    CConnectionSetupDialog::Apply(player, f);
    EXPECT_FALSE(player.RowValues().PowerAutoPlay);
    EXPECT_TRUE(player.Settings().ProximityCtrlUI);

    // Auto-stop off, typed values clamped on the way.
    f.jackAutoStop = 0;
    // Apply has to clamp by itself, since these values haven't been through a refresh: the NaN
    // becomes 0.7 and the largest integer becomes 60.
    f.signalVolume = std::numeric_limits<float>::quiet_NaN();
    f.playOnStartDelay = std::numeric_limits<int32_t>::max();
    CConnectionSetupDialog::Apply(player, f);
    EXPECT_FALSE(player.Settings().JackAutoStop);
    EXPECT_FLOAT_EQ(0.7f, player.Settings().MediaButtonSignalVolume);
    EXPECT_EQ(60, player.Settings().PlayOnStartDelay);
}

TEST(OptionDialogDone, TheOutputKindChooserWritesTheMaskWhenItChanged) {
    CPlayer player;
    // The ids are bits of the mask. Starting from 4, selecting 16 gives 20, and deselecting 4
    // leaves 16.
    MutableEngineOptions(player).DevAutoPlay = 4;
    CConnectionSetupDialog::SDevTypeDialogResultListener l(player.EngineOptions().DevAutoPlay);
    l.OnIdSelected(nullptr, 16);
    l.OnIdNotSelected(nullptr, 4);
    player.TakeDirtyAreas();
    // The two calls above changed only the listener's own mask. The player's options are written
    // here.
    l.OnApplied(nullptr);
    EXPECT_EQ(16u, player.EngineOptions().DevAutoPlay);
    EXPECT_NE(0u, player.DirtyAreas() & kMiscBit);
    player.TakeDirtyAreas();
    l.OnApplied(nullptr);
    EXPECT_EQ(0u, player.DirtyAreas()) << "the same mask marks nothing";
    // The defaults clear the listener's pending mask, so no output kind stays selected.
    l.OnDefaultsApplied(nullptr);
    EXPECT_EQ(0u, l.Pending());
}

TEST(OptionDialogDone, UsbDoneReopensOnlyForTheOutputsOwnValues) {
    using U = CUsbDriverSetupDialog;
    // Each case changes one field of a fresh dialog state, names the kind of output in use, and
    // says whether Done should post the resume task or open the output again. Kind 17 is the USB
    // output; 0 stands for another one.
    struct Case {
        const char* name;
        void (*edit)(U::SFields&);
        int32_t outputKind;
        bool resume, reopen;
    } cases[] = {
        {"nothing", [](U::SFields&) {}, 17, false, false},
        {"ignore focus", [](U::SFields& f) { f.ignoreAudioFocus = true; }, 17, false, false},
        {"release idle", [](U::SFields& f) { f.releaseIdle = true; }, 17, true, false},
        {"digital elsewhere", [](U::SFields& f) { f.digital = true; }, 0, false, false},
        {"digital on USB", [](U::SFields& f) { f.digital = true; }, 17, false, true},
        {"lower limit typed", [](U::SFields& f) { f.minVolume = 1.5f; }, 17, false, true},
        // Compared after the clamp: a NaN upper limit is the 1 held already.
        {"upper NaN", [](U::SFields& f) { f.maxVolume = std::numeric_limits<float>::quiet_NaN(); },
         17, false, false},
        {"upper 4 KiB", [](U::SFields& f) { f.maxVolume = INFINITY; }, 17, false, false},
    };
    // A new player for each case keeps queued tasks and dirty marks from carrying over.
    for (const Case& k : cases) {
        CPlayer player;
        player.PlaybackPart().SetOutputKind(k.outputKind);
        // The fields start as the player's own values, so the edit is the only difference Apply
        // can find.
        U::SFields f = U::FromPlayer(player);
        k.edit(f);
        player.TakeDirtyAreas();
        const U::SApplied done = U::Apply(player, f);
        EXPECT_EQ(k.resume, done.resumePosted) << k.name;
        EXPECT_EQ(k.reopen, done.reopened) << k.name;
        // RemoveTasks gives the number of tasks taken out. This checks the queue itself, not just
        // the flag Apply returned, and also catches a task posted twice.
        EXPECT_EQ(k.resume ? 1u : 0u, player.TaskQueue().RemoveTasks(kTaskResume)) << k.name;
        EXPECT_EQ(k.reopen ? 1u : 0u, player.TaskQueue().RemoveTasks(kTaskOpenUsbDevice)) << k.name;
        EXPECT_NE(0u, player.DirtyAreas() & kMiscBit) << k.name << ": marked always";
        // Holds for the cases with 1.5, NaN and infinity too: 1.5 is held as 1, a real change from
        // 0 that opens the output again, while an infinite upper limit becomes the 1 already
        // there.
        EXPECT_TRUE(player.EngineOptions().USBMinVolume >= 0 &&
                    player.EngineOptions().USBMinVolume <= 1)
            << k.name;
        EXPECT_TRUE(player.EngineOptions().USBMaxVolume >= 0 &&
                    player.EngineOptions().USBMaxVolume <= 1)
            << k.name;
    }
    U::SFields undone;
    // Two switches are turned on first so that Reset has to clear them.
    undone.digital = undone.releaseIdle = true;
    U::Reset(undone);
    EXPECT_TRUE(undone.replaceVolume && undone.volumeCtrl);
    EXPECT_FALSE(undone.digital || undone.releaseIdle || undone.linearVolume ||
                 undone.ignoreAudioFocus || undone.noCIface || undone.forceUac1 ||
                 undone.force1MsPacket);
    EXPECT_EQ(0.0f, undone.minVolume);
    EXPECT_EQ(1.0f, undone.maxVolume);
}

TEST(OptionDialogDone, SpectrumMarksOnlyTheInterfaceRow) {
    CPlayer player;
    CSpectrumSetupDialog::SFields f = CSpectrumSetupDialog::FromPlayer(player);
    // The fields are set directly, without Clamp, and all lie within their ranges.
    f.sensitivity = 0.8f;
    f.linearScale = true;
    f.flat = false;
    f.scale = 0.505f;
    f.delay = 71;
    player.TakeDirtyAreas();
    CSpectrumSetupDialog::Apply(player, f);
    EXPECT_FLOAT_EQ(0.8f, player.Settings().EQSensitivity);
    // The player also keeps the remainder to 1 next to the sensitivity: 1 - 0.8 = 0.2.
    EXPECT_FLOAT_EQ(0.2f, player.RowValues().eqSensitivityRest);
    // The type number runs against the switch: linear scale on is stored as 0.
    EXPECT_EQ(0, player.Settings().FreqScaleType);
    EXPECT_FALSE(player.RowValues().SpectrFlattener);
    EXPECT_FLOAT_EQ(0.505f, player.Settings().SpectrScale);
    EXPECT_EQ(71u, player.RowValues().SpectrDelay);
    // Compares the whole mask, so this fails if Apply marks any row besides the interface one.
    EXPECT_EQ(kUiBit, player.DirtyAreas());

    // Starts from the edited values, so flattening, linear scale, sensitivity, delay and scale all
    // have to be brought back by Reset.
    CSpectrumSetupDialog::SFields undone = f;
    CSpectrumSetupDialog::Reset(undone);
    EXPECT_TRUE(undone.delayedPeaks && undone.flat);
    EXPECT_FALSE(undone.followSourceFreq || undone.linearScale);
    EXPECT_FLOAT_EQ(0.45f, undone.sensitivity);
    EXPECT_EQ(0, undone.delay);
    EXPECT_FLOAT_EQ(0.615f, undone.scale);
}

TEST(OptionDialogDone, AudioFocusComparesAfterTheClampAndLyricsAlwaysMark) {
    CPlayer player;
    CAudioFocusSetupDialog::SFields f = CAudioFocusSetupDialog::FromPlayer(player);
    player.TakeDirtyAreas();
    // The result tells whether anything changed. Unlike the USB and lyrics dialogs, this one marks
    // its row only then.
    EXPECT_FALSE(CAudioFocusSetupDialog::Apply(player, f));
    EXPECT_EQ(0u, player.DirtyAreas()) << "Done without a change marks nothing";
    f.volume = 2;
    EXPECT_TRUE(CAudioFocusSetupDialog::Apply(player, f));
    EXPECT_EQ(1.0f, player.Settings().AudioFocusVolume) << "never louder than full scale";
    EXPECT_NE(0u, player.DirtyAreas() & kMiscBit);
    player.TakeDirtyAreas();
    // The field still holds 2, as Apply doesn't write the clamped value back. Comparing it raw
    // with the player's 1 would report a change on every Done.
    EXPECT_FALSE(CAudioFocusSetupDialog::Apply(player, f)) << "2 is the 1 held already";
    // A NaN becomes the default 0.3, which differs from the 1 held now, so this does count as a
    // change.
    f.volume = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(CAudioFocusSetupDialog::Apply(player, f));
    EXPECT_FLOAT_EQ(0.3f, player.Settings().AudioFocusVolume);
    CAudioFocusSetupDialog::Reset(f);
    EXPECT_FALSE(f.pause);
    EXPECT_FLOAT_EQ(0.3f, f.volume);

    CLyricsSetupDialog::SFields lyrics;
    CLyricsSetupDialog::Reset(lyrics);
    EXPECT_EQ(0, lyrics.settings[CLyricsSetupDialog::kAutoOpen]);
    EXPECT_EQ(1, lyrics.settings[CLyricsSetupDialog::kWakeLock]);
    EXPECT_EQ(0, lyrics.settings[CLyricsSetupDialog::kSameLocation]);
    EXPECT_EQ(1, lyrics.settings[CLyricsSetupDialog::kTimestamps]);
    // Gives the player exactly the values Reset put into the fields, so the Apply below has
    // nothing to change and the mark can't come from a difference.
    player.MutableSettings().LyricsTs = true;
    player.MutableSettings().LyricsWakeLock = true;
    player.MutableRowValues().LyricsAuto = false;
    player.MutableRowValues().LyricsSameLoc = false;
    player.TakeDirtyAreas();
    // The result has another meaning here than for the audio focus: it reports whether a lyrics
    // window was told, not whether a value changed.
    EXPECT_FALSE(CLyricsSetupDialog::Apply(player, lyrics)) << "no lyrics window to tell";
    EXPECT_NE(0u, player.DirtyAreas() & kMiscBit) << "marked also when nothing changed";
}

}  // namespace
}  // namespace ovix::mp
