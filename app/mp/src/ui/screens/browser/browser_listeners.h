// What the library browser's choosers and lists report back to the player:
// the choice of the categories the TOP list shows and their order, the
// order the user gave the sources list, and the folder browser's close while
// it edits a source's folders.
//
// The chooser calls the top-view listener through its listener interface
// and owns it; the list view's order notification calls the sources
// listener, which keeps no pointer to it; the folder browser owns its
// listener and ends it with Destroy.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "player/host/screens_part.h"
#include "ui/dialogs/dir_list_listener.h"
#include "ui/dialogs/list_chooser.h"
#include "ui/dialogs/list_view.h"

namespace ovix::mp {

class STopViewSelectionDialogEventListener final : public ui::IListSelectDialog::IEventListener {
public:
    // One choice the chooser offers, in the order it lists them.
    struct SChoice {
        int32_t category = 0;
        bool fixed = false;    // the user may not switch it
        bool checked = false;  // shown in the TOP list (always for a fixed one)
    };

    // Copies the player's order and shown flags as the chooser opens.
    explicit STopViewSelectionDialogEventListener(CPlayerScreens& player);

    // The choices of the initial order; categories the chooser does not
    // offer are left out.
    std::vector<SChoice> Choices() const;
    // A check or an uncheck of a category by the user.
    void Checked(int32_t category);
    void Unchecked(int32_t category);
    // The chooser's undo: the default order and the default shown set; the
    // touches recorded so far stay.
    void Reset();
    // The chooser closes with the choices. The touch order becomes the
    // category order only when the user touched all 13 categories, each
    // once; otherwise only the shown flags change.
    void Apply();

    // The chooser's calls: its entries, a switch on or off as it reports
    // the choices, its undo (which also lists the entries again) and its
    // done.
    void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
    void OnIdSelected(ui::IListSelectDialog*, int64_t id) override;
    void OnIdNotSelected(ui::IListSelectDialog*, int64_t id) override;
    void OnDefaultsApplied(ui::IListSelectDialog* chooser) override;
    void OnApplied(ui::IListSelectDialog*) override { Apply(); }

private:
    CPlayerScreens& player_;
    uint32_t openingMask_ = 0;
    uint32_t currentMask_ = 0;
    std::array<uint8_t, CPlayerState::kCategoryCount> shown_{};
    std::array<int32_t, CPlayerState::kCategoryCount> initialOrder_{};
    std::vector<int32_t> touchOrder_;
};

// The sources list's order notification: the player's source order
// becomes the order of the sources root layer's rows. One instance, the
// listener of that layer's list view; main thread.
class SourceEntriesListSortListener final : public ListView::IEventListener {
public:
    static SourceEntriesListSortListener& Instance();
    void OnEntryMoved(uint32_t index, ListView::ListEntryBase* entry) override;
    void OnEntryOrderChanged(CPlayerScreens& player);
};

// The source chooser's listener ("LIST-SEL-T[1]"): the kinds of place a new
// source may live in. A row acted on opens its next step; a chooser left
// without one asks for the source set-up when the library has none.
class SSrcSelectionDialogEventListener final : public ui::IListSelectDialog::IEventListener {
public:
    // The row ids.
    static constexpr int64_t kStorage = 0, kNetwork = 1, kUpnp = 2, kFtp = 3, kSftp = 4,
                             kWebDav = 5;
    // The player is looked up at each use: the chooser may outlive it (the
    // interface goes after the player at the end).
    SSrcSelectionDialogEventListener() = default;
    ~SSrcSelectionDialogEventListener() override;

    // Row 0 always; 1 and 4 while the player's "Network" option is on.
    void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
    void OnIdSelected(ui::IListSelectDialog* chooser, int64_t id) override;

    bool chosen = false;
};

// The folder browser's listener when it was opened from the source chooser:
// a back at the top level closes it and opens the chooser again.
class CDirListEventHandler_FileSystem final : public IDirListEventListener {
public:
    void Destroy() override { delete this; }
    bool MayCloseAtTop(CDirListDialog*) override { return true; }
    void ClosedAtTop(CDirListDialog*) override;
    void OnFinished(CDirListDialog*) override {}
};

// The folder browser's listener while it edits a source's folders: a back
// at the top level closes the browser, and nothing more is to be done.
class CDirListEventHandler_Edit final : public IDirListEventListener {
public:
    void Destroy() override { delete this; }
    bool MayCloseAtTop(CDirListDialog*) override { return true; }
    void ClosedAtTop(CDirListDialog*) override {}
    void OnFinished(CDirListDialog*) override {}
};

}  // namespace ovix::mp
