// The volume panel's typed gain entry, and the neighbours' operations the
// main screen's control callbacks call before their owners are built.
#include "ui/screens/main/main_screen_controls.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "ovixgfx/slider.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/player_instance.h"
#include "player/host/interface_screens.h"
#include "player/lists/browse_categories.h"
#include "player/state/settings_block.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "services/app_log.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/library_dialog_entries.h"
#include "ui/screens/browser/browser_calls.h"
#include "ui/screens/main/gain_scale.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/main/swipe.h"
#include "ui/widgets/panels/library_category.h"
#include "ui/widgets/widget_host.h"
#include "util/text.h"

namespace ovix::mp::ui {

namespace {

// 20 x log10 of a linear level; silence (not above the smallest normal
// float) shows as -758 dB.
// The number the text begins with (after blanks, with an optional sign), or
// false when it begins with none or the number is not finite. Only ASCII
// takes part: the first other character ends the text.
bool ReadNumber(const char16_t* text, double& value) {
    if (text == nullptr) return false;
    std::string ascii;
    for (const char16_t* p = text; *p != 0 && *p < 0x80; ++p) ascii += static_cast<char>(*p);
    size_t i = ascii.find_first_not_of(" \t");
    if (i == std::string::npos) return false;
    bool negative = false;
    if (ascii[i] == '+' || ascii[i] == '-') {
        negative = ascii[i] == '-';
        ++i;
    }
    // A second sign, or a blank between sign and digits, is no number.
    if (i >= ascii.size() || ascii[i] == '+' || ascii[i] == '-' || ascii[i] == ' ') return false;
    double read = 0;
    const char* first = ascii.data() + i;
    const char* last = ascii.data() + ascii.size();
    const auto [end, error] = std::from_chars(first, last, read, std::chars_format::general);
    if (error != std::errc() || end == first || !std::isfinite(read)) return false;
    value = negative ? -read : read;
    return true;
}

// round(value x scale) kept inside [low, high], computed before any integer
// conversion so that huge numbers cannot overflow.
int32_t ScaledInRange(double value, double scale, int32_t low, int32_t high) {
    const double scaled = std::round(value * scale);
    return static_cast<int32_t>(
        std::clamp(scaled, static_cast<double>(low), static_cast<double>(high)));
}

// The typed value shown on its slider (without calling the slider's
// callback: the value is set already).
void MoveSlider(ovix::gfx::IGUISlider* slider, int32_t value) {
    if (slider != nullptr) slider->SetValue(value, 0);
}

}  // namespace

std::u16string GainEntryText(const CPlayerInterface& player, EGainTarget target) {
    char text[32];
    switch (target) {
        case EGainTarget::kVolume:
            std::snprintf(text, sizeof text, "%+02.02f",
                          GainDb(player.InterfacePorts().PlayerDsp().MasterVolume()));
            break;
        case EGainTarget::kPreamp:
            std::snprintf(text, sizeof text, "%+02.02f",
                          GainDb(player.InterfacePorts().PlayerDsp().SoundGain()));
            break;
        case EGainTarget::kGlobal:
            std::snprintf(text, sizeof text, "%d",
                          static_cast<int>(std::lround(
                              player.InterfacePorts().PlayerDsp().VolumeLevel() * 100.0f)));
            break;
    }
    return util::Utf16OfLatin1(text);
}

bool ApplyGainEntry(CPlayerInterface& player, EGainTarget target, const char16_t* text) {
    double number = 0;
    if (!ReadNumber(text, number)) return false;
    switch (target) {
        case EGainTarget::kVolume: {
            const int32_t mb = ScaledInRange(number, 100, kVolumeMinMb, kVolumeMaxMb);
            player.InterfacePorts().PlayerDsp().SetGlobalVolume(mb, true, true);
            MoveSlider(MainScreen().volume.slider, mb);
            player.InterfacePorts().SetDirtyFlag(settings::kAreaGain);
            return true;
        }
        case EGainTarget::kPreamp: {
            const int32_t mb = ScaledInRange(number, 100, kPreampMinMb, kPreampMaxMb);
            player.InterfacePorts().PlayerDsp().SetPreampGain(mb, true, true);
            MoveSlider(MainScreen().preamp.slider, mb);
            player.InterfacePorts().PlayerDsp().UpdateReplayGainState();
            player.RefreshVolumeDisplay();
            player.InterfacePorts().SetDirtyFlag(settings::kAreaGain);
            return true;
        }
        case EGainTarget::kGlobal:
            player.InterfacePorts().PostVolumeChange(
                ScaledInRange(number, 1, kGlobalMinPercent, kGlobalMaxPercent), false);
            return true;
    }
    return false;
}

void OnGainEntryResult(const char16_t* text, void* context) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    const auto target = static_cast<EGainTarget>(reinterpret_cast<intptr_t>(context));
    if (target != EGainTarget::kVolume && target != EGainTarget::kPreamp &&
        target != EGainTarget::kGlobal)
        return;
    ApplyGainEntry(*player, target, text);
}

const char* SetupDialogName(ESetupDialog dialog) {
    switch (dialog) {
        case ESetupDialog::kEqualiser:
            return "EQSetupDialog";
        case ESetupDialog::kHardware:
            return "HWSetupDialog";
        case ESetupDialog::kCompressor:
            return "CompressorSetupDialog";
        case ESetupDialog::kAgc:
            return "AgcSetupDialog";
        case ESetupDialog::kAgp:
            return "AGPSetupDialog";
        case ESetupDialog::kFilter:
            return "DSPFilterSetupDialog";
        case ESetupDialog::kSilenceDetection:
            return "SilenceDetectionSetupDialog";
        case ESetupDialog::kCrossfeed:
            return "CrossfeedSetupDialog";
        case ESetupDialog::kSurround:
            return "SurroundSetupDialog";
    }
    return "?";
}

bool ShowSetupDialog(ESetupDialog dialog) {
    // Through the creation entries: null while a dialog's class is not
    // registered, which the callers take as "no dialog".
    IDialogWindow* opened = nullptr;
    switch (dialog) {
        case ESetupDialog::kEqualiser:
            opened = EQSetupDialog::Show(nullptr, 0, 0);
            break;
        case ESetupDialog::kHardware:
            opened = HWSetupDialog::Show();
            break;
        case ESetupDialog::kCompressor:
            opened = CompressorSetupDialog::Show();
            break;
        case ESetupDialog::kAgc:
            opened = AgcSetupDialog::Show();
            break;
        case ESetupDialog::kAgp:
            opened = AGPSetupDialog::Show();
            break;
        case ESetupDialog::kFilter:
            opened = DSPFilterSetupDialog::ShowRecordFilter();
            break;
        case ESetupDialog::kSilenceDetection:
            opened = SilenceDetectionSetupDialog::Show();
            break;
        case ESetupDialog::kCrossfeed:
            opened = CrossfeedSetupDialog::Show();
            break;
        case ESetupDialog::kSurround:
            opened = SurroundSetupDialog::Show();
            break;
    }
    if (opened != nullptr)
        if (oxalcp::CLog* log = util::GetLogger())
            log->information("MP", "main screen: %s opened", SetupDialogName(dialog));
    return opened != nullptr;
}

// The category menu is the library category strip.
bool IsCategoryMenuOpen() { return WidgetHost().GetLibraryCategoryWidget() != nullptr; }

void OpenCategoryMenu() {
    if (!IsCategoryMenuOpen()) LibraryCategoryWidget::Show();
}

void CloseCategoryMenu() {
    if (IDialogWindow* strip = WidgetHost().GetLibraryCategoryWidget()) strip->OnBack(true);
}

void PlayBrowserLayerList(CPlayerInterface& player) {
    CPlayList* list = GetCurrentBrowserLayerList(player.InterfacePorts().Screens());
    // The list that plays already stays where it is.
    if (list == nullptr || list == player.InterfacePorts().PlayerLists().ActiveList()) return;
    if (player.InterfacePorts().PlayerLists().PlayListEntry(list, nullptr) &&
        player.InterfacePorts().PlayerHost().Settings().SwipePlay)
        SnapMainScreenPage(&player);
}

void AddToBrowserLayer(CPlayerInterface& player) {
    if (player.InterfacePorts().PlayerHost().InterfaceSuspended()) return;
    switch (static_cast<int32_t>(player.InterfacePorts().ScreensPart().CurrentCategory())) {
        case kBrowseRadio:
            // A new station: the station form without a record.
            RadioManageDialog::Show(0);
            break;
        case kBrowsePlaylists:
            // A new empty playlist, shown with its manage dialog open.
            player.InterfacePorts().Screens().CreatePlaylist(true);
            break;
        default:
            break;
    }
}

bool IsRadioBrowserLayer(CPlayerInterface& player) {
    const CPlayList* list = GetCurrentBrowserLayerList(player.InterfacePorts().Screens());
    return list != nullptr && list->type == kListRadio;
}

void OpenListLookup(CPlayerInterface& player) {
    player.InterfacePorts().Screens().OpenLookupControl(true);
}

void ShowMultiSelectManage(CPlayerInterface&) { MultiselectManageDialog::Show(); }

CPlayList* FindLastPlayList(CPlayerInterface& player) {
    if (player.InterfacePorts().PlayerLists().ActiveList() != nullptr)
        return player.InterfacePorts().PlayerLists().ActiveList();
    // The last list's reference that did not resolve when it was opened
    // (its list was not there yet) gets one more try; it is cleared or
    // kept by the open itself.
    if (!player.InterfacePorts().PlayerLists().UnresolvedListRef().empty()) {
        const std::string reference = player.InterfacePorts().PlayerLists().UnresolvedListRef();
        player.InterfacePorts().PlayerLists().OpenPlayListByRef(reference.c_str(), false);
    }
    // Nothing opened yet in this run: the list position the last run stored
    // (its list, song and place), tried once; without it a later start has
    // nothing to play until a list is opened by hand.
    if (player.InterfacePorts().PlayerLists().ActiveList() == nullptr &&
        !player.InterfacePorts().PlayerHost().SavedListPos().empty()) {
        const std::string reference = player.InterfacePorts().PlayerHost().TakeSavedListPos();
        player.InterfacePorts().PlayerLists().OpenPlayListByRef(reference.c_str(), false);
    }
    return player.InterfacePorts().PlayerLists().ActiveList();
}

void CloseGainControl(CPlayerInterface&) {
    if (IDialogWindow* panel = WidgetHost().GetGainWidget()) panel->OnBack(true);
}

// The main screen has no artwork view or artwork browser of its own (the
// album art is the play controls'): the keys that step them change nothing.
bool StepArtworkView(CPlayerInterface&, int32_t, int32_t) { return false; }
bool StepArtworkBrowser(CPlayerInterface&, int32_t) { return false; }

}  // namespace ovix::mp::ui
