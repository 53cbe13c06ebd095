// The choosers that take items off the library's ignore lists: the ignored
// playlist files, folders or songs, each shown by name (folders by their
// whole display path, so two of the same last name stay apart). The ticked
// ones leave their list in one transaction on Done, and a full rescan of
// every source brings them back; Cancel, or Done with nothing ticked,
// changes nothing and rescans nothing.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialogs/list_chooser.h"

namespace ovix::mp {

class CUnignoreListener final : public ui::IListSelectDialog::IEventListener {
public:
    // Which ignore list the chooser shows.
    enum class EKind { kPlaylists, kFolders, kSongs };

    explicit CUnignoreListener(EKind kind) : kind_(kind) {}

    // One entry per row of the list, ordered by path.
    void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
    void OnIdSelected(ui::IListSelectDialog* chooser, int64_t id) override;
    // Done: the ticked ids leave the list; a rescan when any was ticked.
    void OnApplied(ui::IListSelectDialog* chooser) override;

    const std::vector<int64_t>& Chosen() const { return chosen_; }
    // What an entry shows: the text after the later of the last '/' and the
    // last '\' of a playlist's or song's path (the whole path when there is
    // none or nothing follows it); a folder's display path, its path read
    // from the folder table when the ignore row holds none.
    static std::string ShownName(EKind kind, const std::string& path, int64_t id);

    // Opens the chooser of the list as the child of `parent` (may be null);
    // null when it cannot open.
    static ui::IListSelectDialog* Open(EKind kind, IDialogWindow* parent);

private:
    EKind kind_;
    std::vector<int64_t> chosen_;  // in the order reported
};

}  // namespace ovix::mp
