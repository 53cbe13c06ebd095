/*
 * Offers the actions on the browser's multi-selection and carries them out through the installed
 * host. Construct notes the list being shown in the window data, Build picks the rows from that
 * list's kind and the host's options, and a pressed row ends in Act. A rating takes two steps:
 * OnStar only notes the stars in the window data, and OnRatingButton applies them through
 * ApplyRating. The selection is not copied into the dialog but asked from the host when it is
 * needed.
 */
#include "ui/library/multiselect_manage_dialog.h"

#include <new>
#include <string>

#include "ovixgfx/gui.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_dialog.h"
#include "ui/dialogs/library_dialog_entries.h"
#include "ui/dialogs/list_view.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// Not owned, and null until a host is installed, so the dialog's methods test it before use.
IMultiSelectHost* g_multiSelectHost = nullptr;

constexpr auto SelectionDialogOf = &IDialogWindow::FromObjectAs<CMultiselectManageDialog>;

// Whole-list items carry entry id 0 and name no single entry, so they are left out: ids 7, 0, 9
// give 7 and 9.
std::vector<uint64_t> SelectedEntryIds(IMultiSelectHost& host) {
    std::vector<uint64_t> ids;
    for (const SSelectionItem& item : host.Selection())
        if (item.entryId != 0) ids.push_back(item.entryId);
    return ids;
}

}  // namespace

void SetMultiSelectHost(IMultiSelectHost* host) { g_multiSelectHost = host; }
IMultiSelectHost* MultiSelectHost() { return g_multiSelectHost; }

// The stars exist only after AddRatingEntry succeeded, which ratingMade_ records.
CMultiselectManageDialog::~CMultiselectManageDialog() {
    if (ratingMade_) rating_.Destroy();
}

IDialogWindow* CMultiselectManageDialog::Construct(IGUIWindowData* data, const void*) {
    if (data != nullptr) return CreateFromWindowData(data);
    IMultiSelectHost* host = MultiSelectHost();
    if (host == nullptr) return nullptr;
    // Ours for the making: the dialog takes a reference of its own.
    ovix::auto_deref_ptr<CWindowData> fresh(new (std::nothrow) CWindowData());
    if (!fresh) return nullptr;
    // Taken once at opening and kept in the window data, so later actions apply to this list even
    // if the browser shows another one by then.
    host->CurrentList(fresh->listKind, fresh->listId);
    return new (std::nothrow) CMultiselectManageDialog(fresh.get());
}

bool CMultiselectManageDialog::CreateWindow() {
    IMultiSelectHost* host = MultiSelectHost();
    if (Data() == nullptr || host == nullptr) return false;
    // Cancel is the only button, because an action row or the rating button completes the dialog
    // by itself.
    if (!InitWindowWithButtons(kWindowId, nullptr, {kButtonCancel}, &CreateFromWindowData) ||
        !IsOpen())
        return false;
    // Without a title key the window has no title bar of its own.
    if (GetTitleLabel() == nullptr) CreateTitleBar();
    // A whole list counts as one item here, however many entries it holds.
    const std::string title =
        LocalizedUtf8("LBL__MULTISEL") + ": " + std::to_string(host->Selection().size());
    const WString text = util::WideFromUtf8(title.c_str());
    SetTitleText(text.c_str(), static_cast<int32_t>(text.length()));
    return true;
}

void CMultiselectManageDialog::AddAction(int32_t action, const char* image, const char* label,
                                         const char* desc) {
    actions_.Add(
        *this, action, image, label, desc,
        &CActionRows::OnPress<CMultiselectManageDialog, &CMultiselectManageDialog::actions_>);
}

// Can run again on the same window, so it first removes the old stars, rows and action records and
// then builds from the current options.
bool CMultiselectManageDialog::Build() {
    CWindowData* d = Data();
    IMultiSelectHost* host = MultiSelectHost();
    ListView* view = EnsureShownListView();
    if (d == nullptr || host == nullptr || view == nullptr) return false;
    // The stars leave their row before the rows go.
    if (ratingMade_) {
        rating_.Destroy();
        // The fresh control and the cleared flag keep the destructor and OnStar away from the
        // destroyed stars if a later step fails.
        rating_ = ui::SRatingCtrl();
        ratingMade_ = false;
    }
    view->RemoveAllEntries();
    actions_.Clear();
    const bool queue = host->QueueOption();
    if (queue) {
        AddAction(kEnqueue, "button_addqueue", "LBL__ENQUEUE", "LBL__ENQUEUE_DESC");
        // The clear-queue switch belongs to Enqueue: it stands right under it.
        CActionRows::AddClearQueueSwitch(*this, d->clearQueue != 0,
                                         &CActionRows::OnClearQueueFlip<CMultiselectManageDialog>);
        if (host->IsQueueActive())
            AddAction(kEnqueueNext, "button_addqueue_next", "LBL__ENQUEUE_NEXT",
                      "LBL__ENQUEUE_DESC");
        // Taking out of the queue makes sense only while the queue itself is the list shown; the
        // row also needs the queue option.
        if (d->listKind == kKindQueue)
            AddAction(kDequeue, "button_delqueue", "LBL__DEQUEUE", "LBL__DEQUEUE_DESC");
    }
    if (host->PlaylistOption())
        AddAction(kAddToPlaylist, "button_addplist", "LBL__ADDPLIST", "LBL__ADDPLIST_DESC");
    if (d->listKind == kKindPlaylistFile)
        AddAction(kRemoveFromPlaylist, "button_delplist", "LBL__DELPLIST", "LBL__DELPLIST_DESC");
    if (host->CanShare() && d->listKind != kKindRadio)
        AddAction(kShare, "button_done", "LBL__SHARE", "LBL__SHARE_DESC");
    if (d->listKind != kKindRadio)
        AddAction(kRemove, "button_cancel", "LBL__REMOVE", "LBL__REMOVE_DESC");
    // Added whatever the list and options are, so the dialog has at least this row.
    AddAction(kEndSelection, "button_multiselect", "LBL__DELMULTISEL", "LBL__MULTISEL_TOGGLE_DESC");
    if (!host->RatingOption()) return true;
    // The returned row serves as the success flag; without it the build fails, and no star handler
    // uses rating_.
    ratingMade_ = AddRatingEntry(&rating_, &OnStar, &OnRatingButton,
                                 new UserDataPtr(static_cast<IDialogWindow*>(this)), {}) != nullptr;
    return ratingMade_;
}

std::vector<int32_t> CMultiselectManageDialog::Actions() const { return actions_.Order(); }

std::string CMultiselectManageDialog::ShareText(IMultiSelectHost& host,
                                                const std::vector<SSelectionItem>& items,
                                                int32_t* count) {
    std::string text = "multiple_uri://";
    int32_t n = 0;
    for (const SSelectionItem& item : items) {
        std::string reference;
        if (item.entryId == 0 || !host.ShareReference(item.entryId, reference)) continue;
        text += reference + "|";
        ++n;
    }
    if (count != nullptr) *count = n;
    return text;
}

// Known actions fall through to Close at the end; an unknown one returns and leaves the dialog
// open.
void CMultiselectManageDialog::Act(int32_t action) {
    CWindowData* d = Data();
    IMultiSelectHost* host = MultiSelectHost();
    if (d == nullptr || host == nullptr) return;
    switch (action) {
        case kEnqueue:
            // A successful addition ends the multi-selection in the host, so the mode is not
            // switched off here.
            if (host->Enqueue(d->clearQueue != 0, false)) host->Toast("button_addqueue_sel.png");
            break;
        case kEnqueueNext:
            // The clear switch is ignored, since clearing would remove the playing entry that the
            // selection is to follow.
            if (host->Enqueue(false, true)) host->Toast("button_addqueue_next_sel.png");
            break;
        case kDequeue:
            // The ids are collected before the mode is switched off, while the selection is still
            // there to read.
            host->Dequeue(SelectedEntryIds(*host));
            host->SetMultiSelectMode(false);
            host->Toast("button_delqueue_sel.png");
            break;
        case kAddToPlaylist:
            host->ShowAddToPlaylist();
            break;
        case kRemoveFromPlaylist:
            // The selection stays on: more may be taken out.
            host->RemoveFromList(d->listKind, d->listId, SelectedEntryIds(*host));
            break;
        case kShare: {
            int32_t count = 0;
            // Built before the selection ends, for the same reason. With a count of 0 the
            // selection still ends, but nothing is shared and no toast appears.
            const std::string text = ShareText(*host, host->Selection(), &count);
            host->SetMultiSelectMode(false);
            if (count > 0) {
                host->ShareFiles(text);
                host->Toast("button_done_sel.png");
            }
            break;
        }
        case kRemove: {
            // The removal dialog removes the selection while it is on.
            const uint64_t none[2] = {0, 0};
            FileRemoveDialog::Show(none, 0);
            break;
        }
        case kEndSelection:
            host->SetMultiSelectMode(!host->IsMultiSelectOn());
            break;
        default:
            return;
    }
    Close(true);
}

// A chosenRating outside 0 to 5 writes no rating, yet the selection ends and the dialog closes.
void CMultiselectManageDialog::ApplyRating() {
    CWindowData* d = Data();
    IMultiSelectHost* host = MultiSelectHost();
    if (d == nullptr || host == nullptr) return;
    if (d->chosenRating >= 0 && d->chosenRating <= 5) {
        // All ids are gathered before the first rating is written, so a rating cannot alter a list
        // still being read. A track selected alone and again through its list is simply rated
        // twice with the same value.
        std::vector<uint64_t> ids;
        for (const SSelectionItem& item : host->Selection()) {
            if (item.entryId != 0) {
                ids.push_back(item.entryId);
                continue;
            }
            // A whole list is expanded into its entries: entry 7 and a list holding 8 and 9 give
            // 7, 8, 9.
            for (uint64_t id : host->ListEntryIds(item.listKind, item.listId)) ids.push_back(id);
        }
        for (uint64_t id : ids) host->SetTrackRating(id, d->chosenRating);
    }
    host->SetMultiSelectMode(false);
    Close(true);
}

void CMultiselectManageDialog::OnStar(int32_t value, ovix::gfx::IRenderable* star) {
    CMultiselectManageDialog* dialog = SelectionDialogOf(star);
    // ratingMade_ is false while the rows are being rebuilt, when rating_ has no stars to toggle.
    if (dialog == nullptr || dialog->Data() == nullptr || !dialog->ratingMade_) return;
    // Shown, not written: the icon applies it.
    const int32_t rating = dialog->rating_.OnStarToggled(star, value != 0, false);
    // A negative result leaves the earlier choice in place.
    if (rating >= 0) dialog->Data()->chosenRating = rating;
    DialogHost().HapticFeedback();
}

void CMultiselectManageDialog::OnRatingButton(int32_t, ovix::gfx::IRenderable* button) {
    // Done before the dialog is looked up, so the button is released even when none is found.
    dialogs::ReleasePressed(button);
    CMultiselectManageDialog* dialog = SelectionDialogOf(button);
    if (dialog == nullptr) return;
    DialogHost().HapticFeedback();
    // Comes last because it closes the dialog.
    dialog->ApplyRating();
}

}  // namespace ovix::mp
