// The actions on the whole of the browser's multi-selection
// ("MULTISEL-MNG"), opened by a long press on a song row while the
// multi-selection is on: enqueue (with the queue cleared first when its
// switch is on), enqueue next, dequeue, add to a playlist, remove from the
// playlist, share, remove the files, end the multi-selection and rate. The
// title counts the selected items, a whole list counting as one.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialogs/library_dialog.h"
#include "ui/dialogs/library_dialog_entries.h"
#include "ui/dialogs/window_data.h"
#include "ui/library/action_rows.h"
#include "ui/library/multi_select_host.h"
#include "ui/widgets/controls/rating_ctrl.h"

namespace ovix::mp {

class CMultiselectManageDialog final : public TLibraryDialog<CMultiselectManageDialog> {
public:
    static constexpr const char* kWindowId = "MULTISEL-MNG";
    static constexpr const char* kClassKey = MultiselectManageDialog::kClassKey;
    // The list kinds whose rows differ: a playlist file, the queue, radio.
    static constexpr int32_t kKindPlaylistFile = 2, kKindQueue = 7, kKindRadio = 8;
    // The rows' actions, in the order they are built.
    enum EAction : int32_t {
        kEnqueue = 1,
        kEnqueueNext,
        kDequeue,
        kAddToPlaylist,
        kRemoveFromPlaylist,
        kShare,
        kRemove,
        kEndSelection,
    };

    class CWindowData final : public IGUIWindowData {
    public:
        int32_t listKind = 0;
        uint64_t listId = 0;
        uint8_t clearQueue = 0;
        int32_t chosenRating = -1;  // -1: no star tapped
    };

    static IDialogWindow* Construct(IGUIWindowData* data, const void* params);

    explicit CMultiselectManageDialog(CWindowData* data) : TLibraryDialog(data) {}
    ~CMultiselectManageDialog() override;

    bool CreateWindow() override;
    bool Build() override;

    // The rows' actions as built, in order.
    std::vector<int32_t> Actions() const;
    // A row's tap; the dialog closes after every action.
    void Act(int32_t action);
    // The rating icon: every track of the selection gets the chosen rating
    // (none for a rating outside 0 to 5), then the multi-selection ends.
    void ApplyRating();
    // "multiple_uri://" and, for each selected entry whose path the library
    // knows, its local file reference and "|"; the count of references.
    static std::string ShareText(IMultiSelectHost& host, const std::vector<SSelectionItem>& items,
                                 int32_t* count);

    static void OnStar(int32_t value, ovix::gfx::IRenderable* star);
    static void OnRatingButton(int32_t value, ovix::gfx::IRenderable* button);

private:
    void AddAction(int32_t action, const char* image, const char* label, const char* desc);

    CActionRows actions_;
    ui::SRatingCtrl rating_;
    bool ratingMade_ = false;
};

}  // namespace ovix::mp
