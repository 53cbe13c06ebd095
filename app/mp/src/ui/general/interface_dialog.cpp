/*
 * Lets the user edit the player's interface options on a working copy and writes them back when
 * applied. A new dialog loads the copy from the running player into its window data; Build ties
 * each switch to a byte of that copy, the callbacks change the copy, and Refresh clamps it and
 * brings the controls into line. Apply clamps again and passes the values to the player, marking
 * the settings areas as changed. The optional features take another path: a chooser with its own
 * listener, which holds its own flags and commits them to the player itself.
 */
#include "ui/general/interface_dialog.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/host/interface_screens.h"
#include "player/ports/gui_build.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/chooser_setups.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/general/analyser_setup_dialog.h"
#include "ui/widgets/controls/sliders.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp::general {

namespace {

namespace gfx = ovix::gfx;

// The vibration time runs from 10 to 250 ms, while the slider has its own scale from 0 to 10000;
// the two conversion functions below map one to the other linearly.
constexpr int32_t kVibrationMin = 10, kVibrationMax = 250;
constexpr int32_t kVibrationPositions = 10000;
// Platform features the rows follow.
constexpr uint32_t kFeatureVibrator = 7, kFeatureWallpaper = 5;

bool Feature(uint32_t index) { return util::GetPlatformFeature(index) != 0; }

// The list view's callbacks are static and receive only the control or row that was touched. This
// finds the dialog it belongs to; the callers test the result for null.
constexpr auto InterfaceOf = &IDialogWindow::FromObjectAs<UISetupDialog>;

// Attaches the child only if the parent has none yet, so a dialog that is already attached is not
// replaced. The child is returned in either case, attached or not.
IDialogWindow* AttachAsChild(IDialogWindow* parent, IDialogWindow* child) {
    if (parent != nullptr && child != nullptr && parent->GetChildDialog() == nullptr)
        parent->AttachChild(child);
    return child;
}

// The optional features: text key, offered, default.
struct SFeature {
    const char* key;
    bool offered;
    bool standard;
};
// Describes the feature with the given id. The ids are also the indexes of the table in
// FeatureFlag and of the listener's flags, so the three have to change together. Id 0 has no case
// of its own and takes the default branch, as would an unknown id: not offered and off.
SFeature FeatureRow(int32_t id) {
    const bool network = Feature(kFeatureNetwork);
    switch (id) {
        case 1:
            return {"LBL__STOP_TIMER", true, true};
        case 2:
            return {"LBL__START_TIMER", true, true};
        case 3:
            return {"LBL__PLL_PLAYLISTS", true, true};
        case 4:
            return {"LBL__PLL_QUEUE", true, true};
        case 5:
            // Where the platform reports no network, the row is neither offered nor on by default.
            return {"LBL__NETWORK", network, network};
        case 6:
            return {"LBL__PLL_RECENTLY_ADDED", true, true};
        case 7:
            return {"LBL__PLL_RECENTLY_PLAYED", false, false};
        case 8:
            return {"LBL__PLL_MOST_PLAYED", false, false};
        default:
            return {"DLG_STGS__CLOCK_TITLE", false, false};
    }
}

// The player's flag of a feature id.
bool* FeatureFlag(CPlayerInterface& p, int32_t id) {
    auto& s = p.InterfacePorts().PlayerHost().MutableSettings();
    // The position in this table is the feature id: index 5, for example, is OptNetwork, which
    // matches case 5 in FeatureRow.
    bool* flags[UISetupDialog::SOptFeaturesDialogResultListener::kFeatures] = {
        &s.OptClock,   &s.OptSleepTimer,    &s.OptWakeTimer,      &s.OptPlaylist,  &s.OptQueue,
        &s.OptNetwork, &s.OptRecentlyAdded, &s.OptRecentlyPlayed, &s.OptMostPlayed};
    // An id outside the table gives null. The loops in the listener run from 0 to kFeatures - 1
    // and therefore dereference the result directly.
    return id >= 0 && id < UISetupDialog::SOptFeaturesDialogResultListener::kFeatures ? flags[id]
                                                                                      : nullptr;
}

}  // namespace

// Slider position to milliseconds, rounded to the nearest: 5000 gives 10 + 240 * 0.5 = 130. The
// upper bound of 1e9 only keeps the result within an int32_t; the limit of 250 is applied by
// ClampInterfaceOptions.
int32_t VibrationOfPosition(int32_t position) {
    const double v = kVibrationMin + (kVibrationMax - kVibrationMin) *
                                         (static_cast<double>(position) / kVibrationPositions);
    return static_cast<int32_t>(std::lround(std::clamp(v, double{kVibrationMin}, 1e9)));
}

// The inverse of VibrationOfPosition, held to the slider's range: 50 ms gives 40 * 10000 / 240 =
// 1666.7, so 1667, which converts back to 50. One millisecond spans about 42 positions, so a whole
// value in range survives the round trip.
int32_t PositionOfVibration(int32_t ms) {
    const double p = (static_cast<double>(ms) - kVibrationMin) * kVibrationPositions /
                     (kVibrationMax - kVibrationMin);
    return static_cast<int32_t>(std::lround(std::clamp(p, 0.0, double{kVibrationPositions})));
}

// Copies the player's current values into the dialog's units. The values are not clamped here,
// with the exception of the widget intensity; Refresh and Apply do that later.
void LoadInterfaceOptions(const CPlayerInterface& p, SInterfaceOptions& o) {
    // The copy holds ten times the stored damping, and ApplyInterfaceOptions multiplies by 0.1 to
    // undo it: 0.055 stored is 0.55 here.
    o.listDamping = p.InterfacePorts().PlayerHost().Settings().ListDamping3 * 10;
    const int32_t interval = p.InterfacePorts().PlayerHost().Settings().ActiveFPSSleepTime;
    // The player keeps a pause in milliseconds, the copy a rate per second. Integer division turns
    // 16 ms into 62, and 62 back into 16 on applying. An interval of zero or less must not be
    // divided by and gives 0, which the clamp later raises to 20.
    o.activeFrameRate = interval > 0 ? 1000 / interval : 0;
    o.artPulsation = p.InterfacePorts().PlayerHost().RowValues().ArtPulsation;
    o.fastSeekTime = p.InterfacePorts().PlayerHost().Settings().FastSeekTime;
    o.rewindPercent = p.InterfacePorts().PlayerHost().Settings().RewindPCT;
    o.stopFadeOut = p.InterfacePorts().PlayerHost().Settings().StopFadeOut;
    // The cap is taken while the value is still unsigned, so a very large one becomes 100 instead
    // of turning negative in the cast.
    o.widgetIntensity = static_cast<int32_t>(
        std::min<uint32_t>(p.InterfacePorts().PlayerHost().RowValues().WDGIntensity, 100));
    o.vibrationMs = p.InterfacePorts().PlayerHost().Settings().VibratorDur;
    o.history = p.InterfacePorts().PlayerHost().SoundOptions().History;
    o.playLock = p.InterfacePorts().PlayerHost().RowValues().PlayLock;
    o.wakeLock = p.InterfacePorts().PlayerHost().RowValues().WakeLock;
    o.clockWakeLock = p.InterfacePorts().PlayerHost().Settings().ClockWakeLock;
    o.powerLock = p.InterfacePorts().PlayerHost().RowValues().PowerLock;
    o.fullScreen = p.InterfacePorts().PlayerHost().RowValues().FullScreen;
    o.autoRotate = p.InterfacePorts().PlayerHost().Settings().AutoRotate;
    o.rotateDockLandscape = p.InterfacePorts().PlayerHost().Settings().RotateDockLandscape;
    o.wallpaper = p.InterfacePorts().PlayerHost().RowValues().Wallpaper;
    o.swipeScreen = p.InterfacePorts().PlayerHost().Settings().SwipeScreen;
    o.swipePlay = p.InterfacePorts().PlayerHost().Settings().SwipePlay;
    o.listDemo = p.InterfacePorts().PlayerHost().Settings().UIListDemo;
    // The player's flag has the opposite sense, so it is inverted here and again in
    // ApplyInterfaceOptions.
    o.trackTapPlays = !p.InterfacePorts().PlayerHost().RowValues().UIListPB;
    o.vibrator = p.InterfacePorts().PlayerHost().Vibrator();
    o.clockModeZero = p.InterfacePorts().PlayerHost().RowValues().ClockMode == 0;
}

// Forces each numeric option into its range, in place. The on/off bytes are left alone, since the
// code that reads them only tests for zero.
void ClampInterfaceOptions(SInterfaceOptions& o) {
    // A NaN fails every comparison and would pass through std::clamp unchanged, so it is replaced
    // by the lower bound first.
    const auto keep = [](float v, float low, float high) {
        return std::isnan(v) ? low : std::clamp(v, low, high);
    };
    o.listDamping = keep(o.listDamping, 0, 1);
    o.activeFrameRate = std::clamp(o.activeFrameRate, 20, 100);
    o.artPulsation = keep(o.artPulsation, -0.97f, 0.97f);
    o.fastSeekTime = std::clamp(o.fastSeekTime, 0, 60000);
    o.rewindPercent = std::clamp(o.rewindPercent, 0, 90);
    o.stopFadeOut = std::clamp(o.stopFadeOut, 0, 10000);
    o.widgetIntensity = std::clamp(o.widgetIntensity, 0, 100);
    o.vibrationMs = std::clamp(o.vibrationMs, kVibrationMin, kVibrationMax);
}

// Writes the whole copy to the player. Some options are plain fields of its settings, others go
// through setters. The values are expected to be clamped already, as UISetupDialog::Apply does.
void ApplyInterfaceOptions(const SInterfaceOptions& o, CPlayerInterface& p) {
    p.InterfacePorts().PlayerHost().MutableSoundOptions().History = o.history != 0;
    p.InterfacePorts().PlayerHost().MutableSettings().SwipeScreen = o.swipeScreen != 0;
    p.InterfacePorts().PlayerHost().MutableSettings().SwipePlay = o.swipePlay != 0;
    p.InterfacePorts().PlayerHost().MutableSettings().UIListDemo = o.listDemo != 0;
    p.InterfacePorts().PlayerHost().MutableSettings().ListDamping3 = o.listDamping * 0.1f;
    p.InterfacePorts().PlayerHost().MutableRowValues().UIListPB = o.trackTapPlays == 0;
    p.InterfacePorts().PlayerHost().MutableSettings().FastSeekTime = o.fastSeekTime;
    p.InterfacePorts().PlayerHost().MutableSettings().RewindPCT = o.rewindPercent;
    p.InterfacePorts().PlayerHost().MutableSettings().StopFadeOut = o.stopFadeOut;
    p.InterfacePorts().PlayerHost().MutableSettings().ClockWakeLock = o.clockWakeLock != 0;
    p.SetWallpaper(o.wallpaper != 0);
    p.SetVibrator(o.vibrator != 0);
    p.SetVibratorDuration(o.vibrationMs);
    // Back from a rate to a pause: the clamped range of 20 to 100 gives 50 down to 10 ms. The test
    // guards the division in case the rate was not clamped.
    p.InterfacePorts().SetActiveFrameInterval(o.activeFrameRate > 0 ? 1000 / o.activeFrameRate : 0);
    p.SetArtPulsation(o.artPulsation);
    p.SetBackgroundStars(o.widgetIntensity, false);
    p.InterfacePorts().PlayerHost().SetWakeLock(o.wakeLock != 0);
    // Power lock, full screen and auto-rotate are set only where the platform has the feature;
    // elsewhere the player keeps its own value.
    if (Feature(kFeaturePowerLock)) p.InterfacePorts().PlayerHost().SetPowerLock(o.powerLock != 0);
    p.InterfacePorts().PlayerHost().SetPlayLock(o.playLock != 0);
    if (Feature(kFeatureFullScreen))
        p.InterfacePorts().PlayerHost().SetFullScreen(o.fullScreen != 0);
    // The same value is passed before and after the auto-rotate call, first with false and then
    // with true as the second argument. The second call also happens where auto-rotate is skipped.
    p.InterfacePorts().PlayerHost().SetRotateDockLandscape(o.rotateDockLandscape != 0, false);
    if (Feature(kFeatureAutoRotate))
        p.InterfacePorts().PlayerHost().SetAutoRotate(o.autoRotate != 0, true);
    p.InterfacePorts().PlayerHost().SetRotateDockLandscape(o.rotateDockLandscape != 0, true);
    p.InterfacePorts().PlayerHost().SetClockMode(o.clockModeZero ? 0 : 1);
    // Both areas are marked after the values have been written, since the options above are spread
    // over more than one group of settings.
    p.InterfacePorts().SetDirtyFlag(settings::kAreaMisc);
    p.InterfacePorts().SetDirtyFlag(settings::kAreaUi);
}

// Puts the standard values into the copy only: the player sees them after Apply, the controls
// after Refresh. The numbers lie within the ranges of ClampInterfaceOptions, so clamping leaves
// them as they are.
void ResetInterfaceOptions(SInterfaceOptions& o) {
    o.listDamping = 0.55f;
    o.activeFrameRate = 62;
    o.artPulsation = 0;
    o.wallpaper = 0;
    o.fastSeekTime = 1500;
    o.rewindPercent = 30;
    o.stopFadeOut = 500;
    o.widgetIntensity = 0;
    o.history = 0;
    o.playLock = 0;
    o.wakeLock = 0;
    o.clockWakeLock = 1;
    o.powerLock = 1;
    o.fullScreen = 0;
    o.autoRotate = 1;
    o.rotateDockLandscape = 0;
    o.swipeScreen = 1;
    o.swipePlay = 1;
    o.listDemo = 1;
    o.trackTapPlays = 1;
    o.vibrator = 0;
    o.clockModeZero = 1;
    o.vibrationMs = 50;
}

// ---- the window data -------------------------------------------------------

void UISetupDialog::Apply(CPlayerInterface& player, SInterfaceOptions& o) {
    // Clamping works on the caller's copy, so the dialog's data afterwards holds the same values
    // the player received.
    ClampInterfaceOptions(o);
    ApplyInterfaceOptions(o, player);
}

// ---- the optional features ---------------------------------------------------

UISetupDialog::SOptFeaturesDialogResultListener::SOptFeaturesDialogResultListener() {
    // Starts from the player's present state. Without a running player the loop is skipped and the
    // flags keep their initial values.
    if (CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>())
        for (int32_t id = 0; id < kFeatures; ++id) flags[id] = *FeatureFlag(*player, id) ? 1 : 0;
}

// The rebuild waits until the listener goes away, and is requested only if OnApplied really
// changed something.
UISetupDialog::SOptFeaturesDialogResultListener::~SOptFeaturesDialogResultListener() {
    // The categories shown and hidden come with the whole interface anew.
    if (changed_) ui::SetRebuildRequested(true);
}

void UISetupDialog::SOptFeaturesDialogResultListener::Fill(ui::IListSelectDialog* chooser,
                                                           int32_t&) {
    chooser->RemoveAllEntries();
    for (int32_t id = 0; id < kFeatures; ++id) {
        const SFeature f = FeatureRow(id);
        // A feature that is not offered gets no row, so its flag stays as loaded and OnApplied
        // writes the same value back.
        if (!f.offered) continue;
        auto entry = std::make_unique<ui::IListSelectDialog::Entry>();
        entry->id = id;
        entry->name = SetupText(f.key);
        entry->selected = flags[id] != 0;
        chooser->AppendEntry(std::move(entry));
    }
}

void UISetupDialog::SOptFeaturesDialogResultListener::OnIdSelected(ui::IListSelectDialog*,
                                                                   int64_t id) {
    // A tick changes only the listener's flag; the player's setting waits for OnApplied. Ids
    // outside the array are ignored.
    if (id >= 0 && id < kFeatures) flags[id] = 1;
}

void UISetupDialog::SOptFeaturesDialogResultListener::OnIdNotSelected(ui::IListSelectDialog*,
                                                                      int64_t id) {
    if (id >= 0 && id < kFeatures) flags[id] = 0;
}

void UISetupDialog::SOptFeaturesDialogResultListener::GetDefaultState(ui::IListSelectDialog*,
                                                                      int64_t id, uint8_t& state) {
    // The range is tested on the 64-bit id before the cast, because narrowing first could turn a
    // large id such as 2^32 + 3 into a valid 3.
    if (id < 0 || id >= kFeatures) return;
    // The flag is set together with the state handed back, so that what the chooser shows and what
    // OnApplied later writes agree.
    flags[id] = FeatureRow(static_cast<int32_t>(id)).standard ? 1 : 0;
    state = flags[id];
}

void UISetupDialog::SOptFeaturesDialogResultListener::OnApplied(ui::IListSelectDialog*) {
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    // The flags are compared first, so that applying an unchanged list marks no settings and
    // causes no rebuild. Both sides are 0 or 1, which makes the comparison exact.
    bool differs = false;
    for (int32_t id = 0; id < kFeatures; ++id)
        differs = differs || (*FeatureFlag(*player, id) ? 1 : 0) != flags[id];
    if (!differs) return;
    // All flags are written before ApplyFeatureOptions is called, so that it finds the complete
    // new set and not a mixture.
    for (int32_t id = 0; id < kFeatures; ++id) *FeatureFlag(*player, id) = flags[id] != 0;
    player->InterfacePorts().ApplyFeatureOptions(true);
    player->InterfacePorts().SetDirtyFlag(settings::kAreaOpt);
    player->InterfacePorts().SetDirtyFlag(settings::kAreaUi);
    changed_ = true;
}

// ---- the dialog --------------------------------------------------------------

UISetupDialog::UISetupDialog(IGUIWindowData* data) : TDialogOnData(data) {
    // With kept window data the base has taken it and its edited values must stay, so nothing is
    // loaded. Otherwise new data is filled from the player, if one is running, and handed to
    // SetWindowData.
    if (data != nullptr) return;
    auto* fresh = new CWindowData();
    if (CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>())
        LoadInterfaceOptions(*player, fresh->fields);
    SetWindowData(fresh, 0);
}

void UISetupDialog::Register(bool on) {
    // The class and the opener are switched together. The lambda is wrapped in DialogOpener
    // because a bare lambda and nullptr have no common type for the conditional.
    TDialogOnData::Register(on);
    // The settings root's interface row and the script reach it by its
    // window id.
    RegisterDialogOpener(
        kWindowId,
        on ? DialogOpener([] { return ShowDialog(new UISetupDialog(nullptr)); }) : nullptr);
}

// Adds a row with a switch and remembers which byte the switch stands for. The byte lies in the
// window data and must live as long as the entry in switches_. False means the row or its control
// could not be made, and Build then gives up.
bool UISetupDialog::AddSwitchRow(const char* title_key, const char* description_key,
                                 uint8_t* byte) {
    const std::string title = SetupText(title_key), description = SetupText(description_key);
    const float none[2] = {0, 0};
    ListEntry* row = AddListEntry(title.c_str(), description.c_str(), nullptr, &OnSwitch, nullptr,
                                  nullptr, none, 0);
    if (row == nullptr || row->control == nullptr) return false;
    ListView::ListEntry::ShiftSwitch(row, true);
    switches_.emplace_back(row->control, byte);
    return true;
}

bool UISetupDialog::Build() {
    ListView* view = EnsureShownListView();
    SInterfaceOptions* o = Fields();
    if (view == nullptr || o == nullptr) return false;
    // The guard covers the rest of the function, including the early returns.
    ListViewUpdateGuard keep(view);
    view->RemoveAllEntries();
    // The remembered pointers refer to rows that have just been removed, so they are all dropped
    // before new rows are added. This lets Build run again on the same dialog.
    switches_.clear();
    rowPanels_.clear();
    hapticRow_ = nullptr;
    vibrationGroup_ = nullptr;
    vibrationSlider_ = nullptr;
    vibrationLabel_ = nullptr;
    const float none[2] = {0, 0};
    struct SLink {
        const char* title[3];
        const char* description;
    };
    // The order of these links decides what a tap opens: OnRow switches on the index. A row moved
    // or inserted here needs the same change there.
    const SLink links[] = {
        {{"DLG_UI__APPEARANCE_TITLE", nullptr, nullptr}, "DLG_UI__APPEARANCE_DESC"},
        {{"DLG_UI__OPTFEATURES_TITLE", nullptr, nullptr}, "DLG_UI__OPTFEATURES_DESC"},
        {{"DLG_STGS__LIBRARY_TITLE", nullptr, nullptr}, "DLG_STGS__LIBRARY_DESC"},
        {{"DLG_UI_THEME__PANEL_TITLE", "DLG_UI_THEME__TOP_TITLE", nullptr},
         "DLG_UI__PANELCTRL_DESC"},
        {{"DLG_STGS__DSP_TITLE", "DLG_UI_THEME__BUTTON_TITLE", nullptr}, "DLG_UI__PANELCTRL_DESC"},
        {{"LBL__SPECTRUM_ANALYZER", nullptr, nullptr}, "LBL__MODIFY_SETTINGS_DESC"},
    };
    for (const SLink& link : links) {
        std::string title = SetupText(link.title[0]);
        if (link.title[1] != nullptr) title += ": " + SetupText(link.title[1]);
        const std::string description = SetupText(link.description);
        ListEntry* row = AddListEntry(title.c_str(), description.c_str(), &OnRow, nullptr,
                                      "icon_setting.png", nullptr, none, 0);
        // A row that could not be made still takes its place as null, so that the indexes of the
        // rows after it do not shift.
        rowPanels_.push_back(row != nullptr ? row->panel : nullptr);
    }
    if (Feature(kFeatureVibrator)) {
        const std::string title = SetupText("DLG_UI__HFEEDBACK_TITLE");
        const std::string description = SetupText("DLG_UI__HFEEDBACK_DESC");
        // This row answers in two ways: a tap on the row goes to OnHapticRow, the switch itself to
        // OnSwitch.
        ListEntry* row = AddListEntry(title.c_str(), description.c_str(), &OnHapticRow, &OnSwitch,
                                      nullptr, nullptr, none, 0);
        if (row == nullptr || row->control == nullptr) return false;
        ListView::ListEntry::ShiftSwitch(row, true);
        switches_.emplace_back(row->control, &o->vibrator);
        hapticRow_ = row;
        const std::string caption = title + ", " + SetupText("LBL__DESC_DUR");
        ui::SSliderParams s;
        s.device = GetDevice();
        s.parent = row->rowLayer;
        s.tag = "VBRDUR";
        s.label = caption.c_str();
        s.owner = static_cast<IDialogWindow*>(this);
        s.maximum = kVibrationPositions;
        s.position[0] = static_cast<float>(CurrentDialogLayout().margin) / 2;
        s.valueCallback = &OnVibrationSlider;
        // CreateSlider returns the group and fills in the slider and value label in the
        // parameters, so those are read only after the call. The label may be missing; the group
        // and the slider may not.
        vibrationGroup_ = ui::CreateSlider(s);
        if (vibrationGroup_ == nullptr || s.slider == nullptr) return false;
        vibrationSlider_ = s.slider;
        vibrationLabel_ = s.valueLabel;
        if (vibrationLabel_ != nullptr)
            AttachLabelEditor(vibrationLabel_, &o->vibrationMs, ui::kFormatWhole);
        // The slider shares the row with the texts and the switch, so it starts hidden until
        // OnHapticRow swaps them.
        vibrationGroup_->SetVisible(0);
    }
    if (!AddSwitchRow("DLG_UI__WAKELOCK_TITLE", "DLG_UI__WAKELOCK_DESC", &o->wakeLock))
        return false;
    // A missing platform feature makes the condition false and building goes on without the row;
    // only a row that fails to be created ends it.
    if (Feature(kFeaturePowerLock) &&
        !AddSwitchRow("DLG_UI__POWERLOCK_TITLE", "DLG_UI__POWERLOCK_DESC", &o->powerLock))
        return false;
    if (!AddSwitchRow("DLG_UI__PLAYLOCK_TITLE", "DLG_UI__PLAYLOCK_DESC", &o->playLock))
        return false;
    if (Feature(kFeatureFullScreen) &&
        !AddSwitchRow("DLG_UI__FULLSCREEN_TITLE", "DLG_UI__FULLSCREEN_DESC", &o->fullScreen))
        return false;
    const SDialogLayout layout = CurrentDialogLayout();
    // A square layout, such as 800 by 800, or a compact one gets neither of the two rotation rows.
    const bool rotatable = layout.width != layout.height && !layout.compact;
    if (rotatable && Feature(kFeatureAutoRotate) &&
        !AddSwitchRow("DLG_UI__AUTOROTATE_TITLE", "DLG_UI__AUTOROTATE_DESC", &o->autoRotate))
        return false;
    if (rotatable &&
        !AddSwitchRow("DLG_UI__RDOCKLS_TITLE", "DLG_UI__RDOCKLS_DESC", &o->rotateDockLandscape))
        return false;
    if (Feature(kFeatureWallpaper) &&
        !AddSwitchRow("DLG_UI__WALLPAPER_TITLE", "DLG_UI__WALLPAPER_DESC", &o->wallpaper))
        return false;
    // The chain adds the rows from top to bottom and stops at the first that fails.
    if (!AddSwitchRow("DLG_UI__SWIPE_SCREEN_TITLE", "DLG_UI__SWIPE_SCREEN_DESC", &o->swipeScreen) ||
        !AddSwitchRow("DLG_UI__AUTOMAIN_TITLE", "DLG_UI__AUTOMAIN_DESC", &o->swipePlay) ||
        !AddSwitchRow("DLG_UI__TRACKPLAY_TITLE", "DLG_UI__TRACKPLAY_DESC", &o->trackTapPlays) ||
        !AddSwitchRow("DLG_UI__HISTORY_TITLE", "DLG_UI__HISTORY_DESC", &o->history))
        return false;
    return true;
}

// Build creates the controls without their values; this call fills them in from the copy.
void UISetupDialog::Activate(bool) { Refresh(true); }

// A typed value may lie outside the range; the refresh clamps it and shows the result, so 900
// becomes 250 in the label and on the slider.
void UISetupDialog::OnEditDone(void*) { Refresh(true); }

// Brings the copy into range, then shows it in the label and the switches. The slider moves only
// on request: at position 1700 the time is 51 ms, which maps back to 1708, so writing it during a
// drag would shift the handle.
void UISetupDialog::Refresh(bool slider) {
    SInterfaceOptions* o = Fields();
    if (o == nullptr) return;
    ClampInterfaceOptions(*o);
    ui::SetLabelValue(vibrationLabel_, ui::kFormatWhole, o->vibrationMs);
    for (const auto& [control, byte] : switches_)
        if (control != nullptr) control->SetValue(*byte != 0 ? 1 : 0, 0);
    if (slider && vibrationSlider_ != nullptr)
        vibrationSlider_->SetValue(PositionOfVibration(o->vibrationMs), 0);
}

ui::IListSelectDialog* UISetupDialog::ShowOptionalFeatures() {
    // Tested before the listener is allocated, so a suspended interface leaves nothing behind.
    if (DialogHost().IsUISuspended()) return nullptr;
    ui::IListSelectDialog* chooser = ui::IListSelectDialog::OpenList(
        "DLG_UI__OPTFEATURES_TITLE", true, new SOptFeaturesDialogResultListener());
    if (chooser == nullptr) return nullptr;
    AttachAsChild(this, chooser);
    return chooser;
}

void UISetupDialog::OnSwitch(int32_t state, gfx::IRenderable* control) {
    UISetupDialog* self = InterfaceOf(control);
    if (self == nullptr) return;
    SInterfaceOptions* o = self->Fields();
    // The control is looked up among the pairs made by Build, and the byte paired with it takes
    // the new state. The player is not changed until Apply.
    for (const auto& [item, byte] : self->switches_) {
        if (item != control) continue;
        *byte = state != 0 ? 1 : 0;
        // The wallpaper switch is recognised by the address of its byte, as it also affects the
        // widget intensity.
        if (o != nullptr && byte == &o->wallpaper) {
            // On: the background particles go; off: the player's intensity.
            CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
            o->widgetIntensity =
                *byte != 0
                    ? 0
                    : (player != nullptr
                           ? static_cast<int32_t>(
                                 player->InterfacePorts().PlayerHost().RowValues().WDGIntensity)
                           : 0);
            // Refresh clamps the intensity just read to 0 to 100. It only reads switches_, so
            // calling it inside this loop does not disturb the iteration.
            self->Refresh(true);
        }
    }
    DialogHost().HapticFeedback();
}

void UISetupDialog::OnRow(int32_t, gfx::IRenderable* row) {
    UISetupDialog* self = InterfaceOf(row);
    if (self == nullptr) return;
    // A row that is not among the links gives an index equal to the number of rows, which ends in
    // the default branch.
    const auto at = std::find(self->rowPanels_.begin(), self->rowPanels_.end(), row);
    const auto index = at - self->rowPanels_.begin();
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    switch (index) {
        case 0:
            AttachAsChild(self, AppearanceSetupDialog::Show());
            break;
        case 1:
            self->ShowOptionalFeatures();
            break;
        case 2:
            // The top view chooser is reached through the player's screens, so without a running
            // player this tap opens nothing.
            if (player != nullptr)
                AttachAsChild(self, player->InterfacePorts().Screens().ShowTopViewChooser());
            break;
        case 3:
            AttachAsChild(self, STopCtrlSetupDialogEventListener::ShowChooser());
            break;
        case 4:
            AttachAsChild(self, SDspCtrlSetupDialogEventListener::ShowChooser());
            break;
        case 5:
            AttachAsChild(self, CSpectrumSetupDialog::Show());
            break;
        default:
            break;
    }
    DialogHost().HapticFeedback();
}

void UISetupDialog::OnHapticRow(int32_t, gfx::IRenderable* row) {
    UISetupDialog* self = InterfaceOf(row);
    if (self == nullptr || self->vibrationGroup_ == nullptr || self->hapticRow_ == nullptr) return;
    // Each tap swaps the row between its two faces: if the slider was hidden it is shown and the
    // texts and switch are hidden, and the other way round.
    const bool slider = self->vibrationGroup_->IsVisible() == 0;
    self->vibrationGroup_->SetVisible(slider ? 1 : 0);
    ListView::ListEntry* e = self->hapticRow_;
    // The casts give the parts one common type, which the braced list needs, and any of them may
    // be null.
    for (gfx::IRenderable* part : {static_cast<gfx::IRenderable*>(e->firstLabel),
                                   static_cast<gfx::IRenderable*>(e->description),
                                   static_cast<gfx::IRenderable*>(e->control)})
        if (part != nullptr) part->SetVisible(slider ? 0 : 1);
    DialogHost().HapticFeedback();
}

void UISetupDialog::OnVibrationSlider(int32_t position, gfx::IRenderable* slider) {
    UISetupDialog* self = InterfaceOf(slider);
    SInterfaceOptions* o = self != nullptr ? self->Fields() : nullptr;
    if (o == nullptr) return;
    o->vibrationMs = VibrationOfPosition(position);
    // False, because the slider is the source of this change; the label is updated and the handle
    // stays where the user put it.
    self->Refresh(false);
}

}  // namespace ovix::mp::general
