/*
 * Edits the ReplayGain modes, the default gain and the level gain of the current track, with the
 * track's gain heard while it is being edited. The modes and the default value stay in the copy
 * until OnDone, whereas a typed track value goes to the player straight away through OnEditDone.
 * The window data's destructor therefore puts the library's gain back unless OnDone has set
 * `saved`. FindStoredGain decides in each of these places whether the current track has a level
 * gain to work on. Two subscribed events keep the shown value and the rows in step with playback.
 */
#include "ui/dsp/output/replay_gain_setup_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "db/db.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "player/core/core_part.h"
#include "player/core/event_bus.h"
#include "player/core/player_instance.h"
#include "player/dsp/dsp_part.h"
#include "player/lists/lists_part.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/sliders.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {

constexpr const char* kRgTitleKey = "DLG_STGS__RG_TITLE";
constexpr const char* kRgValueFont = "FreeSansBold20";
constexpr float kRgValueFontSize = 20;
constexpr float kRgValueBoxHeight = 60;
// For a floating type min() is the smallest positive normal number, not the most negative one.
constexpr float kRgSmallestNormal = std::numeric_limits<float>::min();

std::string RgUnitText() { return SetupText("LBL__SI_DB"); }

// The library's stored level gain of the current track, when one is in
// force: `found` with its record when the library has one.
struct SStoredGain {
    // Set without `found` when the player applies a level gain to the current track but the
    // library, or its record, is not available.
    bool inForce = false;
    bool found = false;
    uint64_t track = 0;
    CDb::SDSPProto record;
};

// Looks everything up afresh on each call, because the current track can change while the dialog
// is open. The gain is in force only if there is a current track, the option is on and the
// player's stored gain belongs to that very track.
SStoredGain FindStoredGain(CPlayerDsp& player) {
    SStoredGain s;
    const int64_t track = GetPlayerPart<CPlayerLists>()->GetCurrentTrackId();
    s.inForce = track != 0 && player.DspOptions().trackGainInForce &&
                player.StoredGainTrackId() == static_cast<uint64_t>(track);
    if (!s.inForce) return s;
    s.track = static_cast<uint64_t>(track);
    if (CDb* db = GetPlayerDatabase()) {
        if (const std::optional<CDb::SDSPProto> record = db->FindDSPProto(s.track)) {
            s.found = true;
            s.record = *record;
        }
    }
    return s;
}

double RgEventValue(const void* argument) {
    const auto* arg = static_cast<const SEventArg*>(argument);
    if (arg == nullptr) return 0.0;
    // Other kinds carry a plain number. The float kind carries the bit pattern of a double in the
    // same field, so it is copied byte by byte below; a numeric cast would give a meaningless
    // value.
    if (arg->kind != kEventArgFloat) return static_cast<double>(arg->value);
    double value = 0;
    std::memcpy(&value, &arg->value, sizeof value);
    return value;
}

}  // namespace

float CReplayGainSetupDialog::GainToDb(float gain) {
    // Zero has no logarithm, so it gets a fixed floor, close to what the smallest normal float
    // would yield (about -758.6). The negated comparison also sends NaN here.
    if (!(std::fabs(gain) > kRgSmallestNormal)) return -758.0f;
    // A gain of 1 gives 0 dB and 0.5 gives about -6.02 dB.
    return 20.0f * std::log10(gain);
}

// The inverse of GainToDb: 0 dB gives 1 and -20 dB gives 0.1.
float CReplayGainSetupDialog::DbToGain(float db) { return std::pow(10.0f, db * 0.05f); }

float CReplayGainSetupDialog::DefaultFromPos(int32_t position) {
    // Position 0 is -30 dB, 5000 is 0 dB and 10000 is +30 dB, in steps of 0.006 dB.
    return static_cast<float>(position) * 0.006f - 30.0f;
}

int32_t CReplayGainSetupDialog::DefaultPos(float db) {
    // Inverts DefaultFromPos: 1 / 0.006 is 166.66667 and 30 / 0.006 is 5000. Both functions have
    // to change together.
    return general::SliderPos(db, 166.66667, 5000.0005);
}

// A level passes through log10 and pow between gain and dB, so exact equality would report changes
// nobody made. The tolerance is 1e-6 up to 1 dB and grows with the value: at 20 dB it is 2e-5. NaN
// is never the same as anything.
bool CReplayGainSetupDialog::SameDb(float a, float b) {
    const float scale = std::max({1.0f, std::fabs(a), std::fabs(b)});
    return std::fabs(a - b) <= 1e-6f * scale;
}

std::string CReplayGainSetupDialog::TrackValueText(float db) {
    // The sign is printed apart from the magnitude, so -0.004 shows as -0.00 and zero as +0.00.
    const char sign = db >= 0 ? '+' : '-';
    // Cut, not rounded: 3.456 shows as 3.45.
    const double shown = std::trunc(std::fabs(static_cast<double>(db)) * 100.0) * 0.01;
    char text[64];
    std::snprintf(text, sizeof text, "%c%.02f %s", sign, shown, RgUnitText().c_str());
    return text;
}

CReplayGainSetupDialog::SFields CReplayGainSetupDialog::FromPlayer(const CPlayerDsp& p) {
    SFields f;
    // Both modes are bits of one flags word; OnDone puts them together again.
    f.trackMode =
        (GetPlayerPart<CPlayerCore>()->CorePorts().RowValues().replayGainFlags & kTrackMode) != 0
            ? 1
            : 0;
    f.albumMode =
        (GetPlayerPart<CPlayerCore>()->CorePorts().RowValues().replayGainFlags & kAlbumMode) != 0
            ? 1
            : 0;
    f.albumList = GetPlayerPart<CPlayerCore>()->CorePorts().Settings().ReplayGainAlbumList ? 1 : 0;
    f.saved = 0;
    f.defaultValue = GetPlayerPart<CPlayerCore>()->CorePorts().RowValues().ReplayGainDefV;
    f.trackValue = p.ShownReplayGainDb();
    return f;
}

// Runs when the window data goes away, whichever way the dialog was left. If OnDone did not save a
// track gain, a level tried out by typing is replaced by the library's. The track gain and the
// ReplayGain state are then brought up to date in either case.
CReplayGainSetupDialog::CWindowData::~CWindowData() {
    CPlayerDsp* player = GetRunningPlayerPart<CPlayerDsp>();
    if (player == nullptr) return;
    if (fields.saved == 0) {
        const SStoredGain stored = FindStoredGain(*player);
        // When the shown value already equals the record there is nothing to put back, so an
        // unchanged track value is left alone although `saved` is 0.
        if (stored.found && !SameDb(fields.trackValue, GainToDb(stored.record.gain)))
            player->SetStoredGainLevel(stored.record.gain);
    }
    player->ApplyCurrentTrackGain();
    player->UpdateReplayGainState();
}

void CReplayGainSetupDialog::CWindowData::OnDone(IDialogWindow*) {
    CPlayerDsp* player = GetRunningPlayerPart<CPlayerDsp>();
    if (player == nullptr) return;
    const int64_t track = GetPlayerPart<CPlayerLists>()->GetCurrentTrackId();
    player->SetReplayGainDefaultValue(fields.defaultValue);
    // The bytes must be 0 or 1, since each is multiplied by its flag: track on and album off gives
    // kTrackMode alone.
    player->SetReplayGainType(fields.trackMode * kTrackMode + fields.albumMode * kAlbumMode);
    player->SetReplayGainAlbumList(fields.albumList != 0);
    const SStoredGain stored = FindStoredGain(*player);
    // The track id was read before the settings were applied. Comparing it with the one just
    // looked up keeps the typed value from being written to a track that became current in
    // between.
    if (stored.found && stored.track == static_cast<uint64_t>(track) &&
        !SameDb(fields.trackValue, GainToDb(stored.record.gain))) {
        const float gain = DbToGain(fields.trackValue);
        player->SetStoredGainLevel(gain);
        // Starts from the whole stored record, so its other values survive when the gain is
        // written back.
        CDb::SDSPProto proto = stored.record;
        proto.gain = gain;
        if (CDb* db = GetPlayerDatabase()) db->SetDSPProto(stored.track, proto);
        // Tells the destructor not to restore a level.
        fields.saved = 1;
    }
    GetPlayerPart<CPlayerCore>()->SetDirtyFlag(settings::kAreaMisc);
}

// Puts the defaults into the copy: track mode on, album mode off, album list on and 0 dB. The
// track value has no fixed default and goes back to the library's record, which is also applied at
// once so that sound and display agree.
void CReplayGainSetupDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    fields.trackMode = 1;
    fields.albumMode = 0;
    fields.albumList = 1;
    fields.defaultValue = 0.0f;
    if (CPlayerDsp* player = GetRunningPlayerPart<CPlayerDsp>()) {
        const SStoredGain stored = FindStoredGain(*player);
        if (stored.found) {
            fields.trackValue = GainToDb(stored.record.gain);
            player->SetStoredGainLevel(stored.record.gain);
            player->ApplyCurrentTrackGain();
        } else if (!stored.inForce) {
            fields.trackValue = 0.0f;
        }
    }
    if (auto* self = dynamic_cast<CReplayGainSetupDialog*>(dialog)) self->UpdateControls(true);
}

CReplayGainSetupDialog::CReplayGainSetupDialog(IGUIWindowData* data, const void*) {
    TakeOrCopy(data);
}

void CReplayGainSetupDialog::Register(bool on) {
    TDspSetupDialog::Register(on);
    const DialogOpener opener = [] { return ReplayGainSetupDialog::Show(); };
    // Registering null for the window id withdraws the opener.
    RegisterDialogOpener(kWindowId, on ? opener : nullptr);
}

bool CReplayGainSetupDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    // As the window base: it ends every subscription of that pointer.
    auto* listener = static_cast<IDialogWindow*>(this);
    // The callbacks turn the void pointer back into IDialogWindow* before casting down, so the
    // listener must be handed over as exactly that type; a pointer to the derived class could have
    // another address.
    DialogHost().Subscribe(listener, "DEVENT_TYPE__RG_VALUE", &OnReplayGainValue);
    DialogHost().Subscribe(listener, "DEVENT_TYPE__UPDATE_TAGS", &OnUpdateTags);
    return InitWindow(kWindowId, kRgTitleKey, nullptr, &CreateFromWindowData);
}

bool CReplayGainSetupDialog::BuildValueRow(SFields& f) {
    ListEntry* row = CreateListEntry(nullptr, nullptr, nullptr, nullptr, 0);
    if (row == nullptr || row->rowLayer == nullptr) {
        // Also reached with a null row, for which delete does nothing.
        delete row;
        return false;
    }
    const float width = ui::LayoutBoxWidth(row->rowLayer);
    // The row is at least 80 high, which leaves 10 above and below the box of 60; in a taller row
    // the box is centred.
    const float height = std::max(ui::LayoutBoxHeight(row->rowLayer), kRgValueBoxHeight + 20);
    const float size[2] = {width, height};
    row->SetHeight(size);
    const float none[2] = {0, 0};
    SetEntryTexts(row, "", nullptr, none, 1);

    ui::SValueBoxParams box;
    box.parent = row->rowLayer;
    box.tag = "RG_VALUE";
    box.background = true;
    // Keeps the width positive when the row is narrower than its two margins.
    box.size[0] = std::max(width - 2 * ui::kMargin, 1.0f);
    box.size[1] = kRgValueBoxHeight;
    box.position[0] = ui::kMargin;
    box.position[1] = (height - kRgValueBoxHeight) / 2;
    trackBox_ = ui::CreateValueBox(box);
    if (trackBox_ == nullptr) return false;
    float colour[4];
    ui::GetThemeColour(ui::EThemeColour::CommonD, colour);
    trackLabel_ =
        ui::NewFontLabel(ui::GuiManagerOf(GetDevice()), kRgValueFont, kRgValueFontSize, colour);
    if (trackLabel_ == nullptr) return false;
    trackLabel_->SetName("Lbl[RG_VALUE]");
    // The box holds the label from here on.
    trackBox_->Add(trackLabel_, 0);
    // A placeholder: Build ends with UpdateControls, which writes the real value.
    ui::SetCentredLabelText(trackLabel_, "-0.0 " + RgUnitText(), 0);
    // Only a stored level gain can be typed; ReplayGain's is the tags'.
    if (CPlayerDsp* player = GetRunningPlayerPart<CPlayerDsp>();
        player != nullptr && FindStoredGain(*player).inForce)
        MakeLabelEditable(trackLabel_, &f.trackValue, ui::kFormat2Decimals);
    return true;
}

bool CReplayGainSetupDialog::Build() {
    CWindowData* d = Data();
    if (d == nullptr || StartRows() == nullptr) return false;
    SFields& f = d->fields;
    // Cleared before anything can fail, so that a build that stops halfway leaves no pointers to
    // earlier controls.
    trackLabel_ = nullptr;
    trackBox_ = nullptr;
    default_ = {};
    if (!BuildValueRow(f)) return false;
    if (AddSwitchRow("DLG_RG__TRACK_TITLE", "DLG_RG__TRACK_DESC",
                     general::SBoundFlag{nullptr, &f.trackMode}, nullptr) == nullptr ||
        AddSwitchRow("DLG_RG__ALBUM_TITLE", "DLG_RG__ALBUM_DESC",
                     general::SBoundFlag{nullptr, &f.albumMode}, nullptr) == nullptr ||
        AddSwitchRow("DLG_RG__ALBUM_LIST_TITLE", "DLG_RG__ALBUM_LIST_DESC",
                     general::SBoundFlag{nullptr, &f.albumList}, nullptr) == nullptr)
        return false;
    WString caption;
    util::FormatKeyAndUnit("DLG_RG__DEF_V_TITLE", util::kUnitDecibel, caption);
    if (!AddSlider(nullptr, "DEFV", caption, &OnDefaultValueSlider, default_)) return false;
    MakeLabelEditable(default_.valueLabel, &f.defaultValue, ui::kFormat2Decimals);
    // Needs the value label and the slider row, so it comes after both have been made.
    UpdateControls(true);
    return true;
}

void CReplayGainSetupDialog::UpdateControls(bool moveSlider) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    SFields& f = d->fields;
    ReadSwitches();
    // Remembers the value on display, which OnEditDone falls back to if the field is not finite
    // after an edit.
    defaultBefore_ = f.defaultValue;
    ui::SetLabelValueF(default_.valueLabel, ui::kFormat2Decimals, f.defaultValue);
    ui::SetCentredLabelText(trackLabel_, TrackValueText(f.trackValue), 0);
    if (moveSlider) general::MoveSlider(default_.slider, DefaultPos(f.defaultValue));
}

void CReplayGainSetupDialog::OnEditDone(void* editor) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    SFields& f = d->fields;
    auto* ud = static_cast<IDialogWindow::SLabelEditorUD*>(editor);
    // The editor keeps a text that gives no finite number out; a value
    // that was already not finite goes back to what was shown.
    f.defaultValue = dspdialogs::FiniteOr(f.defaultValue, defaultBefore_);
    // The editor is recognised by the address it was bound to in BuildValueRow, so a finished edit
    // of the default value does not touch the track's gain.
    if (ud != nullptr && ud->variable() == &f.trackValue) {
        CPlayerDsp* player = GetRunningPlayerPart<CPlayerDsp>();
        // A value that is not finite is kept from the player. A valid one is heard at once, while
        // the library's record waits for OnDone.
        if (player != nullptr && std::isfinite(f.trackValue)) {
            player->SetStoredGainLevel(DbToGain(f.trackValue));
            player->ApplyCurrentTrackGain();
        }
    }
    UpdateControls(true);
}

// The bound byte follows its switch first (with the haptic feedback); the
// two kinds' switches then exclude each other.
void CReplayGainSetupDialog::OnSwitched(const SSwitch& bound) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    SFields& f = d->fields;
    // Turning one kind on clears the other; turning it off leaves the other alone, so both may be
    // off but a switch never leaves both on.
    if (bound.field.byte == &f.trackMode && f.trackMode != 0) f.albumMode = 0;
    if (bound.field.byte == &f.albumMode && f.albumMode != 0) f.trackMode = 0;
    UpdateControls(false);
}

void CReplayGainSetupDialog::OnDefaultValueSlider(int32_t value, ovix::gfx::IRenderable* slider) {
    auto* self = Of<CReplayGainSetupDialog>(slider);
    CWindowData* d = self != nullptr ? self->Data() : nullptr;
    if (d == nullptr) return;
    d->fields.defaultValue = DefaultFromPos(value);
    // The slider is the source of this change and already stands where the user put it, so only
    // the texts follow: position 2500 shows -15 dB.
    self->UpdateControls(false);
}

void CReplayGainSetupDialog::OnReplayGainValue(void* listener, const void* argument) {
    auto* self = dynamic_cast<CReplayGainSetupDialog*>(static_cast<IDialogWindow*>(listener));
    CWindowData* d = self != nullptr ? self->Data() : nullptr;
    if (d == nullptr) return;
    // The player reports the gain it uses, so the value goes to the copy and the label and is not
    // sent back.
    d->fields.trackValue = static_cast<float>(RgEventValue(argument));
    ui::SetCentredLabelText(self->trackLabel_, TrackValueText(d->fields.trackValue), 0);
}

void CReplayGainSetupDialog::OnUpdateTags(void* listener, const void*) {
    auto* self = dynamic_cast<CReplayGainSetupDialog*>(static_cast<IDialogWindow*>(listener));
    if (self == nullptr) return;
    // A full rebuild and not a refresh, because BuildValueRow decides from the current track
    // whether the value can be typed.
    self->Rebuild();
    DialogHost().OnUserActivity();
}

}  // namespace ovix::mp
