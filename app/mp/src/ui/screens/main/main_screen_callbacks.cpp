// The main screen's control callbacks. Most are one of three patterns: a
// DSP switch (a tap switches the function through the player's setter and
// marks its settings row, a long press opens the function's set-up and puts
// the button back), a command post, or a step of the library browser. The
// callbacks run inside GUI event dispatch under the global player lock and
// do nothing without a player.
#include "ui/screens/main/main_screen_callbacks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "ovixgfx/button.h"
#include "ovixgfx/event_hook.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/input_event.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/player_commands.h"
#include "player/core/player_instance.h"
#include "player/host/interface_screens.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "services/app_log.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/main/main_screen_controls.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/edit_text_field.h"
#include "uikit/screen_layout.h"

namespace ovix::mp::ui {

namespace {

namespace gfx = ovix::gfx;

// The settings rows the switches mark (bits of the player's changed-areas
// mask).
constexpr int32_t kRowEq = settings::kAreaEq;
// Each row constant is a bit in the changed-areas mask that goes to SetDirtyFlag after the
// player's setter has run. The setting areas are signed here, which is why ToggleDsp casts the row
// to unsigned.
constexpr int32_t kRowCompressor = settings::kAreaDspCompressor;
constexpr int32_t kRowAgc = settings::kAreaDspAgc;
constexpr int32_t kRowCrossfeed = settings::kAreaDspCrossfeed;
constexpr int32_t kRowSurround = settings::kAreaDspSurround;
// The playback state's row: a seek request marks it.
constexpr uint32_t kRowPosition = frame::kPlaybackStateBit;
// Several controls share this bit: the volume and preamp sliders, the preamp reset, and the AGP
// and filter switches. The preamp button marks kRowGainToo instead.
constexpr int32_t kRowGain = settings::kAreaGain;
constexpr int32_t kRowGainToo = settings::kAreaGainToo;
// Must be compared before any cast: -1 as a uint32_t has all 32 bits set, so passing it on to
// SetDirtyFlag would hand over a full mask instead of none.
constexpr int32_t kNoRow = -1;

// The browser steps a long press on PREV or NEXT repeats at most (a stack
// deeper than this is not a browser's).
constexpr int kMaxBrowserSteps = 64;

// The text-entry dialog's plain mode.
constexpr int32_t kTextEntryPlain = 0;

// Gives null for a null item as well as for an item of another type. SetButtonState accepts that
// null, so the callbacks can chain the two without a check of their own.
gfx::IGUIButton* AsButton(gfx::IRenderable* item) { return dynamic_cast<gfx::IGUIButton*>(item); }

// Puts a button to a state without calling its value callback.
void SetButtonState(gfx::IGUIButton* button, bool on) {
    // The second argument of 0 is what keeps the value callback quiet. The callbacks below put
    // their own button back from inside that very callback, so a call that notified would enter
    // them again.
    if (button != nullptr) button->SetValue(on ? 1 : 0, 0);
}

// The theme colours of the gain entry's feedback on a slider's name label,
// RGBA: pressed, the accent; once the entry opened, the highlight.
void PressColour(float out[4]) { MainAccentColour(1.0f, out); }
void SelectionColour(float out[4]) { MainHighlightColour(1.0f, out); }

// A DSP switch: the state the button shows afterwards is the player's (a
// switch that cannot be made, such as the equaliser without a current
// preset, leaves the button off); null `shown` for switches whose setter
// keeps the button itself.
struct SDspSwitch {
    const char* name;  // as the button is named
    ESetupDialog dialog;
    // A plain function pointer, so the lambdas in the switch tables may not capture anything; they
    // reach the player only through the argument. That lets the tables be constants that outlive
    // any player.
    void (*apply)(CPlayerInterface& player, bool on);
    // A single bit of the changed-areas mask, or kNoRow for a switch that marks nothing.
    int32_t row;
    // Asked after `apply`, so it must read the state the setter has just left, not a value cached
    // earlier. It takes the player as const because it only reports.
    bool (*shown)(const CPlayerInterface& player);
};

// The toolkit has already flipped the button when this runs, so `newState` is the state after the
// touch. A tap therefore applies `newState`, while a long press has to undo it.
void ToggleDsp(const SDspSwitch& which, int32_t newState, gfx::IRenderable* item) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    gfx::IGUIButton* button = AsButton(item);
    // Asked before anything changes the button: the press is forgotten after
    // the click.
    if (util::IsClickEvent(button)) {
        ShowSetupDialog(which.dialog);
        // The opposite of `newState` is the state before the touch. With the function on, a long
        // press arrives as newState 0 and the button is set to 1 again; neither the setter nor the
        // settings row is touched.
        SetButtonState(button, newState == 0);
    } else {
        which.apply(*player, newState != 0);
        if (which.row != kNoRow)
            player->InterfacePorts().SetDirtyFlag(static_cast<uint32_t>(which.row));
        // The setter may refuse, so the button and the log follow the read-back. Tapping EQ on
        // without a preset gives newState 1, `shown` returns false, the button goes back to 0 and
        // the log says "EQ off". With a null `shown` the log repeats the requested state and the
        // button is left alone.
        const bool on = which.shown != nullptr ? which.shown(*player) : newState != 0;
        if (which.shown != nullptr) SetButtonState(button, on);
        if (oxalcp::CLog* log = util::GetLogger())
            log->information("MP", "main screen: %s %s", which.name, on ? "on" : "off");
    }
    // Reached by the tap and the long press alike, so both are felt; only the early return without
    // a player skips it.
    player->InterfacePorts().PlayerHost().HapticFeedback();
}

const SDspSwitch kEqSwitch = {
    "EQ", ESetupDialog::kEqualiser,
    [](CPlayerInterface& p, bool on) { p.InterfacePorts().PlayerDsp().SetEqEnabled(on); }, kRowEq,
    [](const CPlayerInterface& p) { return p.InterfacePorts().PlayerHost().Settings().EqEnabled; }};
// The one switch without a `shown`: SetGainSliderShown deals with the button, and writing it here
// as well would put two owners on the same state.
const SDspSwitch kPreampSwitch = {
    "PREAMP", ESetupDialog::kHardware,
    [](CPlayerInterface& p, bool on) { p.SetGainSliderShown(on, false); }, kRowGainToo, nullptr};
const SDspSwitch kCompressorSwitch = {
    "COMPRESSOR", ESetupDialog::kCompressor,
    [](CPlayerInterface& p, bool on) { p.InterfacePorts().PlayerDsp().SetCompressorEnabled(on); },
    kRowCompressor,
    [](const CPlayerInterface& p) {
        return p.InterfacePorts().PlayerDsp().DspOptions().compressorEnabled;
    }};
const SDspSwitch kAgcSwitch = {
    "AGC", ESetupDialog::kAgc,
    [](CPlayerInterface& p, bool on) { p.InterfacePorts().PlayerDsp().SetAgcEnabled(on); }, kRowAgc,
    [](const CPlayerInterface& p) {
        return p.InterfacePorts().PlayerDsp().DspOptions().agcEnabled;
    }};
const SDspSwitch kAgpSwitch = {
    "AGP", ESetupDialog::kAgp,
    [](CPlayerInterface& p, bool on) { p.InterfacePorts().PlayerDsp().SetAgpEnabled(on); },
    kRowGain,
    [](const CPlayerInterface& p) { return p.InterfacePorts().PlayerHost().Settings().AGP; }};
const SDspSwitch kFilterSwitch = {
    "RECORDDSP", ESetupDialog::kFilter,
    [](CPlayerInterface& p, bool on) { p.InterfacePorts().SetFilterEnabled(on); }, kRowGain,
    [](const CPlayerInterface& p) {
        return p.InterfacePorts().PlayerDsp().DspOptions().filterEnabled;
    }};
// The state is read from the silence profile, not from the DSP options as for the filter, and no
// settings row is marked.
const SDspSwitch kSilenceSwitch = {
    "SILENCE", ESetupDialog::kSilenceDetection,
    [](CPlayerInterface& p, bool on) { p.InterfacePorts().SetOutputStageOption(on); }, kNoRow,
    [](const CPlayerInterface& p) { return p.InterfacePorts().ProfileSilence().active; }};

const SDspSwitch kCrossfeedSwitch = {
    "CROSSFEED", ESetupDialog::kCrossfeed,
    [](CPlayerInterface& p, bool on) { p.InterfacePorts().PlayerDsp().SetCrossfeedEnabled(on); },
    kRowCrossfeed,
    [](const CPlayerInterface& p) {
        return p.InterfacePorts().PlayerDsp().DspOptions().crossfeedEnabled;
    }};
const SDspSwitch kSurroundSwitch = {
    "SURROUND", ESetupDialog::kSurround,
    [](CPlayerInterface& p, bool on) { p.InterfacePorts().PlayerDsp().SetSurroundEnabled(on); },
    kRowSurround,
    [](const CPlayerInterface& p) {
        return p.InterfacePorts().PlayerDsp().DspOptions().surroundEnabled;
    }};

// A slider's three thumb faces in one colour.
void TintThumb(gfx::IRenderable* slider, const float colour[4]) {
    // Null for a null slider or one that is not a GUI item, in which case nothing is tinted.
    // Single faces may be missing too and are skipped one by one.
    auto* item = dynamic_cast<gfx::IGUIItem*>(slider);
    if (item == nullptr) return;
    for (uint32_t i = 0; i < 3; ++i)
        if (gfx::IRenderable* face = item->GetFace(i)) SetTint(face, colour);
}

// The first visible slider of the volume panel (volume, preamp, global) with
// what a typed entry edits there.
SMainSlider* VisiblePanelSlider(EGainTarget& target) {
    // Returns a pointer into the kept MainScreen() record, so the caller neither owns nor frees
    // it. `target` is written only on success; with a null return it keeps what the caller put
    // there.
    SMainScreen& screen = MainScreen();
    const struct {
        SMainSlider* slider;
        EGainTarget target;
    } order[] = {{&screen.volume, EGainTarget::kVolume},
                 {&screen.preamp, EGainTarget::kPreamp},
                 {&screen.global, EGainTarget::kGlobal}};
    // The array order decides when more than one slider is visible: volume wins over preamp, and
    // preamp over global. An entry whose slider was not built has a null pointer and is passed
    // over.
    for (const auto& o : order) {
        if (o.slider->slider != nullptr && o.slider->slider->IsVisible() != 0) {
            target = o.target;
            return o.slider;
        }
    }
    return nullptr;
}

// The x a gain label's record gives (0 without one).
float RecordX(ovix::IDestroyable* data) {
    // The record is optional and may be of another type; the cast turns both cases into null.
    auto* record = dynamic_cast<SLabelPositionUD*>(data);
    return record != nullptr ? record->offset[0] : 0.0f;
}

float ParentHeight(gfx::IPositional* item) {
    gfx::IPositional* parent = item->GetParent();
    return parent != nullptr ? parent->GetHeight() : 0.0f;
}

// The item's position in the coordinates of `ancestor` (its own position
// when the ancestor is not above it).
gfx::vec3 PositionIn(gfx::IPositional* item, gfx::IPositional* ancestor) {
    // Starts from the item's own position and adds that of each parent below `ancestor`. An item
    // at x 5 in a parent at x 30, itself directly inside the ancestor, gives 35. When the ancestor
    // is the direct parent the loop does not run and the own position is already the answer.
    gfx::vec3 at = *item->GetPosition();
    for (gfx::IPositional* p = item->GetParent(); p != nullptr && p != ancestor;
         p = p->GetParent()) {
        const gfx::vec3* step = p->GetPosition();
        at.x += step->x, at.y += step->y, at.z += step->z;
        // This parent is the topmost and was not the ancestor, so the sum is in the wrong
        // coordinates. It is dropped and the item's own position returned, as for an ancestor of
        // null.
        if (p->GetParent() == nullptr) return *item->GetPosition();
    }
    return at;
}

bool Inside(gfx::IObject* hook, const gfx::SGUIEvent* e) {
    auto* positional = dynamic_cast<gfx::IPositional*>(hook);
    if (positional == nullptr) return false;
    // The box is brought up to date before it is read, as the hook may have been moved by a layout
    // pass since the last event.
    positional->UpdateEventBox();
    const float* box = positional->absEventBox;
    const float x = static_cast<float>(e->x), y = static_cast<float>(e->y);
    // The box holds left, top, right, bottom in the event's coordinates. All four edges count as
    // inside.
    return box[0] <= x && x <= box[2] && box[1] <= y && y <= box[3];
}

// PREV and NEXT: one step, or with a long press as far as the stack goes.
void StepBrowser(int32_t newState, gfx::IRenderable* item, bool (CPlayerScreens::*step)()) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    gfx::IGUIButton* button = AsButton(item);
    // Has to be read before SetButtonState, since the press is forgotten once the button is
    // changed.
    const bool longPress = util::IsClickEvent(button);
    SetButtonState(button, newState == 0);
    player->CloseOverlays(false);
    if (longPress) {
        // The condition does the work and the body stays empty. The count is tested first, so
        // after 64 successful steps no further one is tried; with three entries on the stack the
        // fourth call returns false and ends the loop.
        for (int i = 0; i < kMaxBrowserSteps && (player->InterfacePorts().Screens().*step)(); ++i) {
        }
    } else {
        (player->InterfacePorts().Screens().*step)();
    }
    // Posted once after the last step, so a long press saves only where it ended and not each
    // layer it passed. It is posted even when no step could be made.
    player->InterfacePorts().Screens().PostSaveBrowserPosition();
    CloseCategoryMenu();
    player->InterfacePorts().PlayerHost().HapticFeedback();
}

}  // namespace

void OnEqButton(int32_t newState, gfx::IRenderable* button) {
    ToggleDsp(kEqSwitch, newState, button);
}

void OnPreampButton(int32_t newState, gfx::IRenderable* button) {
    ToggleDsp(kPreampSwitch, newState, button);
}

void OnCompressorButton(int32_t newState, gfx::IRenderable* button) {
    ToggleDsp(kCompressorSwitch, newState, button);
}

void OnAgcButton(int32_t newState, gfx::IRenderable* button) {
    ToggleDsp(kAgcSwitch, newState, button);
}

void OnAgpButton(int32_t newState, gfx::IRenderable* button) {
    ToggleDsp(kAgpSwitch, newState, button);
}

void OnMuteButton(int32_t newState, gfx::IRenderable*) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    // Any non-zero state becomes 1, so the command carries only 0 or 1.
    const int32_t mute = newState != 0 ? 1 : 0;
    player->InterfacePorts().PostCommand(commands::kMute, 0, mute, 0, 0);
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "main screen: mute %d (command %d)", mute, commands::kMute);
}

void OnFilterButton(int32_t newState, gfx::IRenderable* button) {
    ToggleDsp(kFilterSwitch, newState, button);
}

void OnSilenceButton(int32_t newState, gfx::IRenderable* button) {
    ToggleDsp(kSilenceSwitch, newState, button);
}

// A user's drag already moved the slider: the value is not written back.
void OnVolumeSlider(int32_t value, gfx::IRenderable*) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    // Unlike the global slider, which posts its change, the volume is set directly on the DSP, and
    // its row is marked afterwards.
    player->InterfacePorts().PlayerDsp().SetGlobalVolume(value, false, true);
    player->InterfacePorts().SetDirtyFlag(kRowGain);
}

void OnPreampSlider(int32_t value, gfx::IRenderable*) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    player->InterfacePorts().PlayerDsp().SetPreampGain(value, false, true);
    // The order matters: the replay gain state is worked out again from the new preamp, and only
    // then is the display refreshed, so that it does not show the state before the change.
    player->InterfacePorts().PlayerDsp().UpdateReplayGainState();
    player->RefreshVolumeDisplay();
    player->InterfacePorts().SetDirtyFlag(kRowGain);
}

void OnGlobalSlider(int32_t value, gfx::IRenderable*) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    player->InterfacePorts().PostVolumeChange(value, false);
}

void OnVolumePanelSliderState(uint32_t newState, uint32_t oldState, uint32_t,
                              gfx::IRenderable* slider) {
    const bool pressed = (newState & gfx::GUISTATE_PRESSED) != 0;
    // State callbacks also come for changes other than a press. Only a flip of the pressed bit
    // goes on; otherwise the track would be tinted again for each unrelated change.
    if (pressed == ((oldState & gfx::GUISTATE_PRESSED) != 0)) return;
    auto* item = dynamic_cast<gfx::IGUIItem*>(slider);
    gfx::IRenderable* track = item != nullptr ? item->GetCaption() : nullptr;
    if (track == nullptr || GetPlayerPart<CPlayerInterface>() == nullptr) return;
    float colour[4];
    MainBaseColour(colour);
    if (pressed) {
        // Pulls each colour channel towards the middle, so the pressed look differs on dark and
        // light themes: 0 becomes 0.1, 1 becomes 0.9, and 0.5 stays as it is. Alpha is set on its
        // own below.
        for (int i = 0; i < 3; ++i) colour[i] = 0.8f * colour[i] + 0.1f;
        colour[3] = 0.8f;
    } else {
        // The look the build gave the track.
        colour[3] *= 0.95f;
    }
    SetTint(track, colour);
}

void OnPreampSliderRepeat(uint32_t count, gfx::IGUISlider*) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    // The first press of a series is an ordinary touch. From the second on the preamp goes to 0,
    // so a third quick tap simply sets 0 again.
    if (player == nullptr || count < 2) return;
    player->InterfacePorts().PlayerDsp().SetPreampGain(0, true, true);
    // No drag has moved the thumb to 0 here, so it must be moved by hand, unlike in
    // OnPreampSlider. The kept slider is used and may be null if the panel was not built.
    if (gfx::IGUISlider* slider = MainScreen().preamp.slider) slider->SetValue(0, 0);
    player->InterfacePorts().PlayerDsp().UpdateReplayGainState();
    player->RefreshVolumeDisplay();
    player->InterfacePorts().SetDirtyFlag(kRowGain);
}

// A gain scale label's x: its record's, or else right-aligned a gap before
// the sliders' track. At the panel's left edge (the record's 0) the scale
// stood on the rims of the switches beside the panel.
float GainLabelX(gfx::IPositional* label, ovix::IDestroyable* data) {
    if (dynamic_cast<SLabelPositionUD*>(data) != nullptr) return RecordX(data);
    constexpr float kGap = 1;
    SMainScreen& screen = MainScreen();
    // Takes the first slider that exists, visible or not, whereas VisiblePanelSlider asks for
    // visibility. The scale can thus be placed while the panel is hidden.
    for (const SMainSlider* slider : {&screen.volume, &screen.preamp, &screen.global}) {
        if (slider->slider == nullptr) continue;
        const gfx::vec3 track = PositionIn(slider->slider, label->GetParent());
        // With the track at x 40 and a label 25 wide the result is 40 - 25 - 1 = 14. With the
        // track at x 20 it would be -6, and the lower limit keeps the label at 0. The track is
        // measured in the label parent's coordinates because SetPosition expects those.
        return std::max(track.x - label->GetWidth() - kGap, 0.0f);
    }
    return 0;
}

void LayoutGainMinLabel(gfx::IObject* object, ovix::IDestroyable* data) {
    auto* label = dynamic_cast<gfx::IPositional*>(object);
    if (label == nullptr) return;
    // The margin of 10 is divided by the layout's vertical excess. With a label 12 high and an
    // excess of 2, y is 6 + 5 = 11.
    const gfx::vec3 at = {GainLabelX(label, data), label->GetHeight() / 2 + 10 / MainExcessY(), 0};
    label->SetPosition(&at);
}

void LayoutGainZeroLabel(gfx::IObject* object, ovix::IDestroyable* data) {
    auto* label = dynamic_cast<gfx::IPositional*>(object);
    if (label == nullptr) return;
    const float parent = ParentHeight(label);
    // Reduces to half of the parent's height less the label's: for a parent of 200 and a label of
    // 20 it is 200 - 110 = 90. Without a parent the height counts as 0 and y becomes negative.
    const gfx::vec3 at = {GainLabelX(label, data), parent - (label->GetHeight() + parent) / 2, 0};
    label->SetPosition(&at);
}

void LayoutGainMaxLabel(gfx::IObject* object, ovix::IDestroyable* data) {
    auto* label = dynamic_cast<gfx::IPositional*>(object);
    if (label == nullptr) return;
    // Measured down from the parent's height, so it follows a resized panel. For a parent of 200,
    // a label of 20 and an excess of 2, y is 200 - 10 - 10 = 180.
    const gfx::vec3 at = {GainLabelX(label, data),
                          ParentHeight(label) - 20 / MainExcessY() - label->GetHeight() / 2, 0};
    label->SetPosition(&at);
}

// Runs once per event and keeps nothing between press and release except the pointer's capture and
// the label's tint. {0, 0} leaves the event unhandled; {1, id} claims it for this hook. The slider
// is looked up on each event, so the entry edits the one visible at release.
gfx::SEventAnswer OnGainHookEvent(void* event, gfx::IObject* hook) {
    auto* e = static_cast<gfx::SGUIEvent*>(event);
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (e == nullptr || e->pointer == nullptr || hook == nullptr || player == nullptr)
        return {0, 0};
    EGainTarget target = EGainTarget::kVolume;
    SMainSlider* slider = VisiblePanelSlider(target);
    if (slider == nullptr) return {0, 0};
    const gfx::SEventAnswer handled = {1, hook->GetId()};
    float colour[4];
    if ((e->flags & gfx::GUIEVENT_PRESS) != 0 && Inside(hook, e)) {
        // Captures the pointer for this hook, so that the release is tied to it even if the finger
        // slides off in between.
        e->pointer->SetCapture(dialogs::kTouchCapture, hook->GetId());
        PressColour(colour);
        if (slider->nameLabel != nullptr) SetTint(slider->nameLabel, colour);
        return handled;
    }
    if ((e->flags & gfx::GUIEVENT_RELEASE) == 0) return {0, 0};
    // Done before the position test on purpose: a finger lifted outside the hook opens no entry
    // but must still give up the capture. Only a capture held by this hook is cleared, never
    // another item's.
    if (e->pointer->IsCapturing(dialogs::kTouchCapture, hook->GetId()))
        e->pointer->SetCapture(dialogs::kTouchCapture, 0);
    if (!Inside(hook, e)) return {0, 0};
    const std::u16string text = GainEntryText(*player, target);
    // The dialog hands its text to OnGainEntryResult with the target.
    IDialogWindow* entry = player->OpenTextEntryDialog(text.c_str(), kTextEntryPlain);
    if (entry == nullptr) return {0, 0};
    // The target travels as a number inside the user pointer, so nothing is allocated and nothing
    // has to be freed when the dialog closes. OnGainEntryResult must turn the pointer back into
    // the same enum.
    if (auto* field = dynamic_cast<ui::EditTextFieldDialog*>(entry))
        field->SetResultCallback(&OnGainEntryResult,
                                 reinterpret_cast<void*>(static_cast<intptr_t>(target)));
    SelectionColour(colour);
    if (slider->nameLabel != nullptr) SetTint(slider->nameLabel, colour);
    return handled;
}

void LayoutGainHook(gfx::IObject* object, ovix::IDestroyable*) {
    auto* hook = dynamic_cast<gfx::IPositional*>(object);
    gfx::IGUITextLabel* value = MainScreen().volume.valueLabel;
    if (hook == nullptr || value == nullptr) return;
    // The hook and the value label may sit under different parents, so the label's position is
    // converted to the hook parent's coordinates. Without a volume value label the hook stays
    // where it was.
    const gfx::vec3 at = PositionIn(value, hook->GetParent());
    hook->SetPosition(&at);
}

void OnPrevButton(int32_t newState, gfx::IRenderable* button) {
    StepBrowser(newState, button, &CPlayerScreens::BrowserBack);
}

void OnNextButton(int32_t newState, gfx::IRenderable* button) {
    StepBrowser(newState, button, &CPlayerScreens::BrowserForward);
}

void OnCategoryButton(int32_t, gfx::IRenderable*) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    // Goes by whether the menu is open, not by the button's new state. The menu is also closed by
    // other callbacks, such as PREV and SEARCH, which do not touch this button.
    if (IsCategoryMenuOpen())
        CloseCategoryMenu();
    else
        OpenCategoryMenu();
    player->InterfacePorts().PlayerHost().HapticFeedback();
}

void OnNewButton(int32_t, gfx::IRenderable* button) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    // NEW, SET, the URL, multi-select, SEARCH and LOOKUP buttons act as push buttons: the toolkit
    // flips them on, and each callback puts its own back to off at once, so the next tap starts
    // from the same state.
    SetButtonState(AsButton(button), false);
    player->InterfacePorts().Screens().ShowSourceSelection();
    player->InterfacePorts().PlayerHost().HapticFeedback();
}

void OnSetButton(int32_t, gfx::IRenderable* button) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    SetButtonState(AsButton(button), false);
    player->InterfacePorts().PlayerHost().HapticFeedback();
    PlayBrowserLayerList(*player);
    player->InterfacePorts().Screens().PostSaveBrowserPosition();
    CloseCategoryMenu();
}

void OnNewUrlButton(int32_t, gfx::IRenderable* button) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    SetButtonState(AsButton(button), false);
    player->CloseOverlays(false);
    AddToBrowserLayer(*player);
    player->InterfacePorts().PlayerHost().HapticFeedback();
}

void OnMultiSelectButton(int32_t, gfx::IRenderable* button) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    SetButtonState(AsButton(button), false);
    ShowMultiSelectManage(*player);
    player->InterfacePorts().PlayerHost().HapticFeedback();
}

void OnSearchButton(int32_t, gfx::IRenderable* button) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    SetButtonState(AsButton(button), false);
    player->InterfacePorts().Screens().ShowGlobalSearch(IsRadioBrowserLayer(*player));
    CloseCategoryMenu();
    player->InterfacePorts().PlayerHost().HapticFeedback();
}

void OnLookupButton(int32_t, gfx::IRenderable* item) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    gfx::IGUIButton* button = AsButton(item);
    // Read into a local before the button is put back, because the choice below comes after the
    // change that makes the button forget its press.
    const bool longPress = util::IsClickEvent(button);
    SetButtonState(button, false);
    if (longPress)
        player->InterfacePorts().Screens().ShowGlobalSearch(IsRadioBrowserLayer(*player));
    else
        OpenListLookup(*player);
    CloseCategoryMenu();
    player->InterfacePorts().PlayerHost().HapticFeedback();
}

void OnScreenVolumeButton(int32_t newState, gfx::IRenderable* button) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    // Only the state 1 opens the gain control, and a long press is passed on as a flag for it to
    // act on. Any other state closes it.
    if (newState == 1)
        player->ShowGainControl(util::IsClickEvent(AsButton(button)));
    else
        CloseGainControl(*player);
}

void OnScreenArtworkButton(int32_t newState, gfx::IRenderable*) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    // The artwork and DSP buttons differ only in the second argument, 0 here and 1 there.
    // StepArtworkView gets the new state as it came and decides what to do with it.
    StepArtworkView(*player, 0, newState);
}

void OnScreenDspButton(int32_t newState, gfx::IRenderable*) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    StepArtworkView(*player, 1, newState);
}

void OnArtworkSwitchBack(int32_t, gfx::IRenderable* button) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    SetButtonState(AsButton(button), false);
    // The direction is the sign of the step: -1 here, +1 in OnArtworkSwitchForward.
    StepArtworkBrowser(*player, -1);
}

void OnCrossfeedButton(int32_t newState, gfx::IRenderable* button) {
    ToggleDsp(kCrossfeedSwitch, newState, button);
}

void OnSurroundButton(int32_t newState, gfx::IRenderable* button) {
    ToggleDsp(kSurroundSwitch, newState, button);
}

void OnPlayPauseButton(int32_t newState, gfx::IRenderable* item) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    gfx::IGUIButton* button = AsButton(item);
    // The button's new state is the request: 0 pauses, anything else plays. The pause is posted
    // without checking for a list.
    if (newState == 0) {
        // A long press on pause asks for the pause without the fade.
        const int32_t how = util::IsClickEvent(button) ? 3 : 1;
        player->InterfacePorts().PostCommand(commands::kPause, 0, how, 0, 0);
        return;
    }
    // The last played list is searched for only when there is no active one. Either of them is
    // enough to post the play command.
    if (player->InterfacePorts().PlayerLists().ActiveList() == nullptr &&
        FindLastPlayList(*player) == nullptr) {
        // Nothing to play: the button goes back and the library's songs open.
        SetButtonState(button, false);
        player->InterfacePorts().OpenAllSongs(false, false);
        // Asked again because OpenAllSongs may have produced an active list. The haptic tick is
        // given only while there is still none.
        if (player->InterfacePorts().PlayerLists().ActiveList() == nullptr)
            player->InterfacePorts().PlayerHost().HapticFeedback();
        return;
    }
    player->InterfacePorts().PostCommand(commands::kPlay, 0, 1, 0, 0);
}

void OnPositionSlider(int32_t value, gfx::IRenderable*) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    player->InterfacePorts().RequestSeek(value);
    // Marked after the request, so that whoever reacts to the playback state's bit finds the new
    // seek position already there.
    player->InterfacePorts().SetDirtyFlag(kRowPosition);
}

void OnPositionSliderState(uint32_t newState, uint32_t oldState, uint32_t,
                           gfx::IRenderable* slider) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    const bool pressed = (newState & gfx::GUISTATE_PRESSED) != 0;
    if (player == nullptr || pressed == ((oldState & gfx::GUISTATE_PRESSED) != 0)) return;
    // Called once for each flip of the pressed bit: true holds the seek while the thumb is down,
    // false lets it go. Without the flip test above, other state changes would repeat the call.
    player->InterfacePorts().HoldSeek(pressed);
    float colour[4];
    if (pressed)
        PressColour(colour);
    else
        MainBaseColour(colour);
    TintThumb(slider, colour);
}

gfx::SEventAnswer OnProgressBarEvent(void* event, gfx::IObject* object) {
    auto* e = static_cast<gfx::SGUIEvent*>(event);
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    auto* bar = dynamic_cast<gfx::IRenderable*>(object);
    // The cast gives null for a null object too, so testing `bar` also covers the `object` used in
    // the answer at the end.
    if (e == nullptr || bar == nullptr || player == nullptr) return {0, 0};
    // Presses while the page is being moved are left unhandled, so a swipe that begins on the bar
    // does not seek.
    if ((e->flags & gfx::GUIEVENT_PRESS) == 0 || IsMainPageMoving()) return {0, 0};
    // The transform comes first because the bounding box is computed from it; the absolute edges
    // read next would otherwise be those of an earlier layout.
    bar->UpdateTransform();
    bar->UpdateBoundingBox();
    const float left = bar->absBoundingBox[0], right = bar->absBoundingBox[2];
    const float width = right - left;
    // Keeps the division below from a zero width, and makes sure that left is less than right,
    // which std::clamp needs to be defined.
    if (width <= 0) return {0, 0};
    const float x = std::clamp(static_cast<float>(e->x), left, right);
    // The seek request is in ten-thousandths of the track.
    const double scale = frame::kFractionScale;
    // With the bar from 100 to 500, a press at 300 and an excess of 1, this is 200 * 10000 / 400 =
    // 5000, the middle of the track. An excess of 1.5 gives 7500, and one of 3 gives 15000.
    const double position = std::round(static_cast<double>(CurrentMainLayout().excessX) *
                                       std::trunc(x - left) * scale / width);
    float colour[4];
    PressColour(colour);
    TintThumb(bar, colour);
    // The excess factor can push the result past the end, as in the 15000 above, so it is limited
    // to 0 to 10000 before it is narrowed to an integer.
    player->InterfacePorts().RequestSeek(static_cast<int32_t>(std::clamp(position, 0.0, scale)),
                                         true);
    player->InterfacePorts().SetDirtyFlag(kRowPosition);
    return {1, object->GetId()};
}

void OnArtworkSwitchForward(int32_t, gfx::IRenderable* button) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    SetButtonState(AsButton(button), false);
    StepArtworkBrowser(*player, 1);
}

}  // namespace ovix::mp::ui
