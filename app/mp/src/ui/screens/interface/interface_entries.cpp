// The interface's remaining small entry points: the progress notice a source
// scan or a deletion shows (task 51, posted from any thread), the bottom
// controls bar and the list filter bar opened on demand, the entries whose
// widgets come later (the spectrum widget, the explanation dialogs, the
// recorder), the closes of the top strip and the library page's category
// strip, the layouts' sizes, and closing the front dialog or the overlay
// card.
//
// Threads: the posters of task 51 on any thread (they touch only the task
// queue, under its mutex); the rest on the main thread under the global
// player lock.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "ovixgfx/gui.h"
#include "ovixgfx/module_services.h"
#include "oxalib/interfaces.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/task_body_helpers.h"
#include "player/host/interface_screens.h"
#include "player/host/screens_part_data.h"
#include "player/ports/gui_build.h"
#include "player/ports/ui_hosts.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "services/app_log.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/window_data.h"
#include "ui/screens/interface/interface_entry_calls.h"
#include "ui/widgets/controls/bottom_ctrls.h"
#include "ui/widgets/controls/lookup_ctrl.h"
#include "ui/widgets/meters/frequency_widget.h"
#include "ui/widgets/panels/progress.h"
#include "ui/widgets/panels/top_ctrls.h"
#include "ui/widgets/panels/wait_dac.h"
#include "ui/widgets/widget_host.h"
#include "uikit/screen_grid.h"
#include "util/player_context.h"

namespace ovix::mp {

namespace entries {

// The layouts by number: the wide layout (both layout values negative), the
// normal one and the compact one (equal sides, or the fixed flag), and the
// width in layout units each is designed for.
constexpr int32_t kLayoutWide = 0;
constexpr int32_t kLayoutNormal = 1;
constexpr int32_t kLayoutCompact = 2;
int32_t LayoutWidthUnits(int32_t layout) {
    switch (layout) {
        case kLayoutWide:
            return 800;
        case kLayoutNormal:
        case kLayoutCompact:
            return 480;
        default:
            return 0;
    }
}

// The progress notice's kinds and the title each shows.
constexpr int32_t kNoticeProgress = 0;
constexpr int32_t kNoticeDeletion = 1;

// A volume panel asked for this soon after an output opened is the open's
// own volume report, not the user's.
constexpr uint64_t kVolumePanelQuietMs = 3001;

// The arguments of task 51 after its text.
struct SProgressTextArgs {
    int32_t kind;
    uint8_t value;
    uint8_t show;
};

// The notice's value travels as a byte (0..255).
uint8_t ValueByte(float value) {
    if (!(value > 0.0f)) return 0;
    return static_cast<uint8_t>(std::min(value, 255.0f));
}

void PostProgressText(CPlayerInterface& player, int32_t kind, const char* text, float value,
                      bool show) {
    // The copy is made before the queue's mutex is taken.
    std::unique_ptr<std::string> copy(show && text != nullptr ? new std::string(text) : nullptr);
    STaskPayload<kTaskProgressText>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskProgressText>(BodyOf<&CPlayerInterface::ProgressTextTask>, &payload);
    if (payload == nullptr) {
        ReleaseTask(task);
        return;
    }
    task_bodies::WriteArgs(
        payload, SProgressTextArgs{kind, ValueByte(value), show ? uint8_t{1} : uint8_t{0}});
    payload->text = copy.release();
    player.InterfacePorts().PostTask(task);
}

void HideOpenProgressWidget() {
    if (IDialogWindow* open = ui::WidgetHost().GetProgressWidget()) open->OnBack(true);
}

void SetProgressWidgetText(IDialogWindow* widget, const std::string& text) {
    if (auto* progress = dynamic_cast<ui::IProgressWidget*>(widget))
        progress->SetNoticeText(text.c_str());
}

bool VolumePanelOpen() { return ui::WidgetHost().GetGainWidget() != nullptr; }

// The list views of this player take no volume keys for themselves (they
// scroll by touch, wheel and the arrow and page keys): the volume panel
// opens as for any other page, and `answer` stays.
bool MainListAnswersVolumeKeys(CPlayerInterface& player, bool& answer) {
    (void)player;
    (void)answer;
    return false;
}

}  // namespace entries

// ---- the progress notice ------------------------------------------------------------

void CPlayerInterface::ShowProgressText(int32_t kind, const char* text, float value) {
    entries::PostProgressText(*this, kind, text, value, true);
}

void CPlayerInterface::HideProgressText(int32_t kind) {
    entries::PostProgressText(*this, kind, nullptr, 0.0f, false);
}

void CPlayerInterface::ShowProgressNotice(int32_t kind, const char* text, float value) {
    ShowProgressText(kind, text, value);
}

void CPlayerInterface::HideProgressNotice(int32_t kind) { HideProgressText(kind); }

void PostSourceScanNotice(CPlayerInterface& player) {
    const std::string text =
        util::Texts().GetLocalizedText("NOTIFY__SOURCE_SCAN_PROGRESS") + " ...";
    player.ShowProgressNotice(entries::kNoticeProgress, text.c_str(), 0.0f);
}

// Task 51 shows or hides the progress notice (kind 0 progress, 1 deletion);
// any thread may post it.
void CPlayerInterface::ProgressTextTask(oxautil::EventObject* task) {
    auto* payload = TaskPayload<STaskPayload<kTaskProgressText>>(task);
    if (payload == nullptr) return;
    const auto args = task_bodies::ReadArgs<kTaskProgressText, entries::SProgressTextArgs>(payload);
    if (args.show == 0 || payload->text == nullptr) {
        entries::HideOpenProgressWidget();
        return;
    }
    // A deletion's notice does not cover the dialogs it was started from.
    if (InterfacePorts().PlayerHost().InterfaceSuspended() ||
        (CountOpenDialogs() != 0 && args.kind == entries::kNoticeDeletion))
        return;
    IDialogWindow* widget = ShowProgressWidget(entries::kNoticeProgress);
    if (widget == nullptr) return;
    if (args.kind == entries::kNoticeProgress)
        widget->SetTitle("DLG_PROGRESS__TITLE");
    else if (args.kind == entries::kNoticeDeletion)
        widget->SetTitle("LBL__DELETE");
    entries::SetProgressWidgetText(widget, *payload->text);
}

// ---- bars opened on demand ----------------------------------------------------------

IDialogWindow* OpenBottomControls(const CPlayerInterface& player, int32_t mode, CPlayList* list) {
    if (player.InterfacePorts().PlayerHost().InterfaceSuspended()) return nullptr;
    if (ui::IBottomCtrlsWidget* open = ui::WidgetHost().GetBottomCtrlsWidget()) return open;
    return ui::BottomCtrlsWidget::Show(mode, list);
}

void ToggleListFilterBar(CPlayerInterface& player) {
    // The filter bar belongs to the library page's lists.
    if (!player.IsScreenPage2()) return;
    if (ui::LookupCtrlWidget* open = ui::WidgetHost().GetLookupWidget()) {
        open->OnBack(true);
        return;
    }
    player.InterfacePorts().Screens().OpenLookupControl(true);
}

// ---- entries whose widgets come later -----------------------------------------------

IDialogWindow* CPlayerInterface::ShowExplanation(const char* kind, ovix::IDestroyable* attached) {
    // The object is the caller's hand-over: a dialog that opens takes it,
    // otherwise it goes here.
    struct SDestroy {
        void operator()(ovix::IDestroyable* object) const { object->Destroy(); }
    };
    std::unique_ptr<ovix::IDestroyable, SDestroy> request(attached);
    if (InterfacePorts().GuiRoot() == nullptr ||
        InterfacePorts().PlayerHost().InterfaceSuspended() || kind == nullptr)
        return nullptr;
    for (gfx::IGUIWindow* window : InterfacePorts().GuiRoot()->GetWindows()) {
        if (window == nullptr || window->IsClosing()) continue;
        auto* open = IDialogWindow::FromObjectAs<ui::IExplainDialog>(window);
        if (open != nullptr && open->GetKind() != nullptr && strcasecmp(open->GetKind(), kind) == 0)
            return open;
    }
    IDialogWindow* shown = ExplainDialog::Show(kind, request.release());
    if (shown != nullptr)
        if (oxalcp::CLog* log = util::GetLogger())
            log->print(oxalcp::level_information, "MP", "explanation %s shown", kind);
    return shown;
}

// After the first-start language choice: the damaged-library notice the
// database holds, unless the interface is about to be rebuilt.
void CPlayerInterface::PostPendingDbNotice() {
    if (ui::IsRebuildRequested()) return;
    CheckDatabaseNotice();
}

// The full-page spectrum, made when none is open. No control of the
// player's screens leads here (a tap on the display page's plot opens the
// equaliser set-up): only the tests open it.
IDialogWindow* OpenSpectrumWidget(const CPlayerInterface& player) {
    if (player.InterfacePorts().PlayerHost().InterfaceSuspended()) return nullptr;
    if (IDialogWindow* open = ui::WidgetHost().GetSpectrumWidget()) return open;
    return ui::SpectrumWidget::Show();
}

void CloseTopBarPanel(const CPlayerInterface& player) {
    // The top strip slides up when it shows; the strip itself knows when
    // its layout keeps it down.
    auto* strip =
        dynamic_cast<ui::ITopCtrlWidget*>(player.InterfacePorts().ScreensPart().TopControls());
    gfx::IGUIWindow* window = strip != nullptr ? strip->GetWindow() : nullptr;
    if (window == nullptr || strip->IsRetracted()) return;
    const gfx::SGUIWindowParams close = {ui::TopCtrlWidget::kEventOpenClose, 1, 0};
    window->PostEvent(kWindowMessage, &close);
}

CPlayerState::SLayoutSize GetLayoutSize(int32_t layout) {
    const int32_t units = entries::LayoutWidthUnits(layout);
    if (units == 0) return {};
    const gfx::SDisplayMetrics& metrics = gfx::DisplayMetrics();
    return {static_cast<int32_t>(std::lround(static_cast<float>(units) * metrics.pixelScale[0])),
            metrics.height};
}

bool IsLayoutActive() {
    const gfx::SDisplayMetrics& metrics = gfx::DisplayMetrics();
    const CPlayerState::SLayoutSize size = GetLayoutSize(
        util::ScreenGrid().forceCompact != 0 ? entries::kLayoutWide : entries::kLayoutNormal);
    return size.width == metrics.width && size.height == metrics.height;
}

bool ShouldShowVolumePanel(CPlayerInterface& player, bool force) {
    if (player.InterfacePorts().PlayerHost().InterfaceSuspended() ||
        player.InterfacePorts().PlayerHost().InBackground())
        return false;
    const uint64_t openedAt = player.InterfacePorts().OutputOpenedAt();
    if (openedAt != 0 &&
        player.InterfacePorts().ServicesNow() - openedAt < entries::kVolumePanelQuietMs)
        return false;
    if (entries::VolumePanelOpen()) return false;
    if (force) return true;
    // On the display page the main list may keep the volume keys for itself.
    bool answer = true;
    if (player.IsScreenPage1() && entries::MainListAnswersVolumeKeys(player, answer)) return answer;
    return true;
}

}  // namespace ovix::mp

namespace ovix::mp {

IDialogWindow* CPlayerInterface::ShowProgressWidget(int32_t kind) {
    if (InterfacePorts().PlayerHost().InterfaceSuspended()) return nullptr;
    return ui::ProgressWidget::Show(kind);
}

}  // namespace ovix::mp

namespace ovix::mp {

void CPlayerInterface::CloseWaitWidget() {
    if (IDialogWindow* wait = InterfacePorts().ScreensPart().WaitWidget()) wait->OnBack(true);
}

bool CPlayerInterface::CloseFrontDialog() {
    if (InterfacePorts().PlayerHost().InterfaceSuspended() || InterfacePorts().GuiRoot() == nullptr)
        return false;
    // The main screen's widgets keep stack entries too (so that a rebuild
    // brings them back), but they lie on the main screen's pages, under every
    // dialog: the front dialog is the newest entry that is not one of them.
    for (const CDialogStack::SEntry* entry : ui::PlayerDialogStack().Entries()) {
        IDialogWindow* dialog = IDialogWindow::FromObject(
            InterfacePorts().GuiRoot()->FindWindow(entry->windowId.c_str()));
        if (dialog == nullptr || IsMainScreenWidget(*this, dialog)) continue;
        if (!dialog->IsOpen()) return false;
        dialog->Close(true);
        return true;
    }
    return false;
}

void CPlayerInterface::ClosePopupAndOverlay() {
    // The library browser keeps no pop-up window of its own (its menus and
    // choosers are dialogs, which stay); the overlay is the playing-now card,
    // which goes at its next dispatch, as a tap on it would close it.
    if (IDialogWindow* card = ui::WidgetHost().GetPlayingNowWidget()) card->Close(true);
}

bool CPlayerInterface::IsDragActive() const { return ui::IsMainPageDragged(); }

}  // namespace ovix::mp
