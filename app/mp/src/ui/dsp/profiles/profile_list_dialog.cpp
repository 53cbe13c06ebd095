/*
 * Shows the user's audio profiles as radio rows and acts on a press straight away, so Done has
 * little left to do and Cancel has to select the earlier profile again. The window data's
 * selection carries the state: current is the marked row, first the row Cancel returns to, and -1
 * stands for no row. AddChoices makes rows and choices together, and both are addressed by the
 * same index. Presses and the player's reports meet in Select, which moves the mark and then
 * applies the profile or notes it for the next sound.
 */
#include "ui/dsp/profiles/profile_list_dialog.h"

#include <string>

#include "ovixgfx/gui.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/dsp/dsp_part.h"
#include "player/dsp/profile_choice.h"
#include "services/app_log.h"
#include "settings/audio_profiles.h"
#include "settings/install.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dsp/profiles/profile_setup_dialog.h"
#include "uikit/screen_layout.h"
#include "util/text.h"
#include "util/units/output_names.h"

namespace ovix::mp::dspdialogs {

namespace {

constexpr auto ProfileListOf = &IDialogWindow::FromObjectAs<CProfileListDialog>;

// Cancel and Done: the choice dropped or applied by `finish`, then the list
// closes.
void FinishAndClose(ovix::gfx::IRenderable* button, void (CProfileListDialog::*finish)()) {
    dialogs::ReleasePressed(button);
    CProfileListDialog* self = ProfileListOf(button);
    if (self == nullptr) return;
    (self->*finish)();
    DialogHost().HapticFeedback();
    self->Close(true);
}

}  // namespace

CProfileListDialog::CProfileListDialog(IGUIWindowData* data) : TLibraryDialog(data) {
    bar_[0].type = kButtonCancel;
    bar_[0].variant = 2;
    bar_[0].onPress = &OnCancel;
    bar_[1].type = kButtonNew;
    bar_[1].onPress = &OnNew;
    bar_[2].type = kButtonDone;
    bar_[2].variant = 2;
    bar_[2].onPress = &OnDone;
}

CProfileListDialog::~CProfileListDialog() = default;

IChoiceList::SSelection* CProfileListDialog::Selection() {
    auto* d = dynamic_cast<CWindowData*>(GetWindowData());
    return d != nullptr ? &d->fields.selection : nullptr;
}

bool CProfileListDialog::CreateWindow() {
    if (Selection() == nullptr) return false;
    SButtonBar bar = {static_cast<uint32_t>(bar_.size()), bar_.data()};
    if (!InitWindow(kWindowId, kTitleKey, &bar, &CreateFromWindowData)) return false;
    const std::string title =
        SetupText(kTitleKey) + " (" + SetupText("DLG_STGS__RECORDING_TITLE") + ")";
    util::SetDialogTitle(this, title.c_str(), title.size());
    return IsOpen();
}

bool CProfileListDialog::Build() {
    SSelection* selection = Selection();
    if (selection == nullptr || EnsureShownListView() == nullptr) return false;
    // A rebuild (after New, a rename or a deletion in the set-up) keeps the
    // mark the user moved and the index to go back to.
    const SSelection kept = *selection;
    // RebuildChoices works on this same selection, and AddChoices marks the active profile in it,
    // which is why the old state was copied by value first.
    RebuildChoices(this, *selection);
    // On the first build first is -1 and the mark from AddChoices stands. Later, with first 2 and
    // current 4, a list shrunk to four rows keeps 2 to go back to but shows no mark, since 4 is no
    // longer an index.
    if (kept.first != -1 && kept.first < static_cast<int32_t>(Choices().size())) {
        SetSelection(kept.current < static_cast<int32_t>(Choices().size()) ? kept.current : -1,
                     *selection);
        selection->first = kept.first;
    }
    return true;
}

std::string CProfileListDialog::RowDescription(const CAudioProfiles& profiles, int64_t id) {
    std::string description;
    const SDspState* record = profiles.Find(id);
    if (record != nullptr && !record->boundDevices.empty()) description = SetupText("LBL__DEVICE");
    // Starts at 0 so that a lookup that sets nothing adds no labels. Each bit is one kind: 5 has
    // bits 0 and 2, so a profile with bound devices reads as the device label, the label of kind 0
    // and that of kind 2.
    uint32_t kinds = 0;
    profiles.GetOutputKinds(id, kinds);
    for (uint32_t kind = 0; kind < CAudioProfiles::kOutputKinds; ++kind) {
        if ((kinds & (1u << kind)) == 0) continue;
        if (!description.empty()) description += ", ";
        description += util::ToUtf8(util::GetOutputKindLabel(kind));
    }
    return description;
}

void CProfileListDialog::AddChoices() {
    SSelection* selection = Selection();
    CAudioProfiles* profiles = settings::GetAudioProfiles();
    if (selection == nullptr || profiles == nullptr) return;
    // While a built-in profile is active the remembered one is marked.
    const int64_t marked = profiles->currentId >= 0 ? profiles->currentId : profiles->defaultId;
    const float none[2] = {0, 0};
    for (const auto& record : profiles->records()) {
        if (record->id < 0) continue;
        const std::string description = RowDescription(*profiles, record->id);
        ListEntry* row = AddListEntry(record->name.c_str(), description.c_str(), &OnRowEvent,
                                      &OnRadio, nullptr, nullptr, none, 0);
        if (row == nullptr) continue;  // the next profile is still tried
        // A choice is added only for a row that was made, so index i means the same profile in
        // Choices() and in the list view; OnRowEvent depends on it. When no listed id equals
        // marked, no row gets the mark.
        AddChoice(record->id, row, record->id == marked, *selection);
    }
}

// Handles a press and a report alike. A report passes no radio and false for remember; a press
// passes its own radio so that a second press can switch it off.
void CProfileListDialog::Select(int32_t index, bool remember, ovix::gfx::IGUIItem* radio) {
    SSelection* selection = Selection();
    CAudioProfiles* profiles = settings::GetAudioProfiles();
    CPlayerDsp* player = GetPlayerPart<CPlayerDsp>();
    if (selection == nullptr || profiles == nullptr || player == nullptr) return;
    // The test for index >= 0 keeps -1 out: with nothing marked, current is -1 too, and an
    // unlisted profile would otherwise count as a second press and start the automatic selection.
    if (index >= 0 && index == selection->current) {
        // The marked row again: no profile of the list is chosen any more.
        SetSelection(-1, *selection);
        if (radio != nullptr) radio->SetValue(0, 0);
        dsp::SelectAutomaticProfile();
        return;
    }
    SetSelection(index, *selection);
    const int64_t id = IdAt(index);
    if (index < 0 || index >= static_cast<int32_t>(Choices().size())) return;
    // The log says whether the choice took effect or waits for the next
    // sound: a recording (also one held) takes it at once.
    oxalcp::CLog* log = util::GetLogger();
    const auto shown = static_cast<long long>(id);
    if (dsp::CanApplyProfileNow(*player)) {
        profiles->Select(id, remember);
        if (log != nullptr) log->information("MP", "profiles: the profile %lld applies now", shown);
    } else {
        // AddChoices falls back to defaultId while a built-in profile is active, so a list opened
        // before the next sound marks this choice in that case.
        profiles->defaultId = id;
        profiles->pendingId = id;
        if (log != nullptr)
            log->information("MP", "profiles: the profile %lld applies at the next sound", shown);
    }
}

uint32_t CProfileListDialog::OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) {
    const bool report = event != nullptr && event->type == kProfileReportEvent;
    int64_t id = 0;
    // The id comes as two 32-bit words, the low one first: 5 and 1 give 0x100000005. The high word
    // is widened before the shift, because shifting a 32-bit value by 32 is undefined.
    if (report)
        id = static_cast<int64_t>(static_cast<uint64_t>(event->params[0]) |
                                  (static_cast<uint64_t>(event->params[1]) << 32));
    const uint32_t answer = IListViewDialog::OnWindowEvent(event);
    SSelection* selection = answer != 0 && report ? Selection() : nullptr;
    if (selection == nullptr) return answer;
    int32_t index = -1;
    for (size_t i = 0; i < Choices().size(); ++i)
        if (Choices()[i].id == id) index = static_cast<int32_t>(i);
    // The player reports every profile it applies, the one this list has
    // just chosen too: that report leaves the mark and the index Cancel goes
    // back to alone (taken as a press it would clear the mark).
    if (index != -1 && index == selection->current) return answer;
    // A built-in profile has no row, so its report arrives here with -1: the mark is cleared, and
    // first becomes -1, which leaves Cancel nothing to select.
    Select(index, false, nullptr);
    selection->first = index;
    return answer;
}

void CProfileListDialog::Apply() {
    const SSelection* selection = Selection();
    CPlayerDsp* player = GetPlayerPart<CPlayerDsp>();
    if (selection == nullptr || player == nullptr) return;
    // Select has acted on the press already, so Done marks the settings only when the mark has
    // moved to another row.
    if (selection->current != -1 && selection->current != selection->first)
        GetPlayerPart<CPlayerCore>()->SetDirtyFlag(settings::kAreaMisc);
}

void CProfileListDialog::CancelChoice() {
    const SSelection* selection = Selection();
    CAudioProfiles* profiles = settings::GetAudioProfiles();
    CPlayerDsp* player = GetPlayerPart<CPlayerDsp>();
    if (selection == nullptr || profiles == nullptr || player == nullptr) return;
    // With first 1 and current 3 the profile of row 1 is selected again. When no row is marked
    // now, or there is none to go back to, Cancel leaves the profiles as they are.
    if (selection->current == -1 || selection->current == selection->first ||
        selection->first < 0 || selection->first >= static_cast<int32_t>(Choices().size()))
        return;
    profiles->Select(IdAt(selection->first), true);
    GetPlayerPart<CPlayerCore>()->SetDirtyFlag(settings::kAreaMisc);
}

void CProfileListDialog::AddNewProfile() {
    CAudioProfiles* profiles = settings::GetAudioProfiles();
    CPlayerDsp* player = GetPlayerPart<CPlayerDsp>();
    if (profiles == nullptr || player == nullptr) return;
    SDspState* made = profiles->Create();
    if (made != nullptr) profiles->Save(made->id, nullptr);
    GetPlayerPart<CPlayerCore>()->SetDirtyFlag(settings::kAreaProfiles);
    Rebuild();
    GetPlayerPart<CPlayerCore>()->OnUserActivity();
}

IDialogWindow* CProfileListDialog::OpenSetup(int64_t profile_id) {
    CAudioProfiles* profiles = settings::GetAudioProfiles();
    // One set-up at a time, and only for a profile that still exists.
    if (profiles == nullptr || profiles->Find(profile_id) == nullptr || GetChildDialog() != nullptr)
        return nullptr;
    IDialogWindow* setup = CProfileSetupDialog::Open(profile_id);
    if (setup != nullptr && !AttachChild(setup)) {
        // A set-up that could not become the child is destroyed here, or it would stay open with
        // no parent.
        setup->Destroy();
        return nullptr;
    }
    return setup;
}

void CProfileListDialog::OnRadio(int32_t, ovix::gfx::IRenderable* radio) {
    CProfileListDialog* self = ProfileListOf(radio);
    if (self == nullptr) return;
    self->Select(self->IndexOfRadio(radio), true, dynamic_cast<ovix::gfx::IGUIItem*>(radio));
    DialogHost().HapticFeedback();
}

void CProfileListDialog::OnRowEvent(int32_t value, ovix::gfx::IRenderable* panel) {
    ListView::OnRowButton(value, panel);
    CProfileListDialog* self = ProfileListOf(panel);
    // Only a long press opens the profile's set-up.
    if (self == nullptr || self->GetListView() == nullptr ||
        !util::IsClickEvent(dynamic_cast<ovix::gfx::IGUIItem*>(panel)))
        return;
    const auto& entries = self->GetListView()->Entries();
    // Rows are matched by their panel; the second bound keeps the index inside the choices when
    // the list view has more entries.
    for (size_t i = 0; i < entries.size() && i < self->Choices().size(); ++i) {
        const auto* row = dynamic_cast<const ListEntry*>(entries[i]);
        if (row != nullptr && row->panel == panel) {
            self->OpenSetup(self->Choices()[i].id);
            break;
        }
    }
    DialogHost().HapticFeedback();
}

void CProfileListDialog::OnCancel(int32_t, ovix::gfx::IRenderable* button) {
    FinishAndClose(button, &CProfileListDialog::CancelChoice);
}

// The list stays open here, unlike after the other two bar buttons.
void CProfileListDialog::OnNew(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    if (CProfileListDialog* self = ProfileListOf(button)) self->AddNewProfile();
    DialogHost().HapticFeedback();
}

void CProfileListDialog::OnDone(int32_t, ovix::gfx::IRenderable* button) {
    FinishAndClose(button, &CProfileListDialog::Apply);
}

}  // namespace ovix::mp::dspdialogs
