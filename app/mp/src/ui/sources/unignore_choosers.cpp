/*
 * Offers the ignored items of one kind in a chooser and takes the chosen ones off their ignore
 * list. Open creates the chooser and gives it a listener that holds the kind; Fill then adds one
 * entry per ignored item. OnIdSelected collects the ids and OnApplied works on that collection, so
 * the ids have to be reported before the apply. The removals are followed by a request for a
 * rescan.
 */
#include "ui/sources/unignore_choosers.h"

#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/db_records.h"
#include "fs/source_paths.h"
#include "ovixsql/sql.h"
#include "oxalib/oxalcp/log.h"
#include "playlists/lists_host.h"
#include "playlists/source_tasks.h"
#include "services/app_log.h"
#include "ui/dialogs/dialog_host.h"

namespace ovix::mp {

namespace {

constexpr const char* kUnignoreTitleKey = "LBL__UNIGNORE";

// A false answer, from a failed read or a value outside the enum, makes Fill add no entries at
// all.
bool ReadIgnored(CDb& db, CUnignoreListener::EKind kind, std::vector<SIgnoredItem>& out) {
    switch (kind) {
        case CUnignoreListener::EKind::kPlaylists:
            return db.ListIgnoredExtPlaylists(out);
        case CUnignoreListener::EKind::kFolders:
            return db.ListIgnoredFolders(out);
        case CUnignoreListener::EKind::kSongs:
            return db.ListIgnoredTracks(out);
    }
    return false;
}

bool Unignore(CDb& db, CUnignoreListener::EKind kind, int64_t id) {
    // The id as the library stores it: the same 64 bits, signed.
    const auto key = static_cast<uint64_t>(id);
    switch (kind) {
        case CUnignoreListener::EKind::kPlaylists:
            return db.UnignoreExtPlaylist(key);
        case CUnignoreListener::EKind::kFolders:
            return db.UnignoreFolder(key);
        case CUnignoreListener::EKind::kSongs:
            return db.UnignoreTrack(key);
    }
    return false;
}

}  // namespace

std::string CUnignoreListener::ShownName(EKind kind, const std::string& path, int64_t id) {
    if (kind != EKind::kFolders) {
        const size_t slash = path.rfind('/'), backslash = path.rfind('\\');
        size_t at = std::string::npos;
        if (slash != std::string::npos) at = slash;
        // The later separator wins: in "a/b\c.m3u" the slash is at 1 and the backslash at 3, so
        // "c.m3u" is shown. "a/b/" ends in its separator and is shown whole.
        if (backslash != std::string::npos && (at == std::string::npos || backslash > at))
            at = backslash;
        if (at == std::string::npos || at + 1 >= path.size()) return path;
        return path.substr(at + 1);
    }
    // MakeDisplayPath rewrites its argument in place, so it works on a copy.
    std::string shown = path;
    if (shown.empty())
        if (CDb* db = ListsHost().LibraryDatabase())
            db->GetFolderPath(static_cast<uint64_t>(id), shown);
    fs::MakeDisplayPath(shown);
    return shown;
}

void CUnignoreListener::Fill(ui::IListSelectDialog* chooser, int32_t&) {
    CDb* db = ListsHost().LibraryDatabase();
    std::vector<SIgnoredItem> items;
    if (chooser == nullptr || db == nullptr || !ReadIgnored(*db, kind_, items)) return;
    for (const SIgnoredItem& item : items) {
        auto entry = std::make_unique<ui::IListSelectDialog::Entry>();
        // Unignore reverses this cast, so an id with its top bit set passes through the chooser as
        // a negative number and comes back unchanged.
        entry->id = static_cast<int64_t>(item.guid);
        entry->name = ShownName(kind_, item.path, entry->id);
        chooser->AppendEntry(std::move(entry));
    }
}

void CUnignoreListener::OnIdSelected(ui::IListSelectDialog*, int64_t id) { chosen_.push_back(id); }

void CUnignoreListener::OnApplied(ui::IListSelectDialog*) {
    CDb* db = ListsHost().LibraryDatabase();
    if (db == nullptr || chosen_.empty()) return;
    // One transaction: a failed removal rolls every one back.
    const bool began = sql::BeginStaticTransaction(db->GetConnection()) == 0;
    // The single answers are not looked at; the outcome is read from EndStaticTransaction below.
    // That call is skipped when the begin failed, so an end never runs without its begin.
    for (const int64_t id : chosen_) Unignore(*db, kind_, id);
    if (began && sql::EndStaticTransaction(db->GetConnection()) != 0)
        if (oxalcp::CLog* log = util::GetLogger())
            log->information("MP", "unignore: the removals were rolled back");
    // The rescan runs all the same: it is merged into one already queued.
    ScheduleSourceRefreshBatch(true, 0, true, 0);
}

ui::IListSelectDialog* CUnignoreListener::Open(EKind kind, IDialogWindow* parent) {
    ui::IListSelectDialog* chooser =
        ui::IListSelectDialog::Create(1, false, nullptr, kUnignoreTitleKey);
    if (chooser == nullptr) return nullptr;
    // The choices and buttons are set before OpenWith. The middle button joins two types, select
    // all and look up, in one place on the bar.
    if (ui::IListSelectDialog::SParams* p = chooser->GetParams()) {
        p->multiple = true;
        p->buttons.clear();
        IDialogWindow::SButtonDesc cancel, joined, done;
        cancel.type = IDialogWindow::kButtonCancel;
        joined.type = IDialogWindow::kButtonSelectAll;
        joined.type2 = IDialogWindow::kButtonLookup;
        joined.variant = 1;
        joined.variant2 = 1;
        done.type = IDialogWindow::kButtonDone;
        p->buttons = {cancel, joined, done};
    }
    if (!chooser->OpenWith(new CUnignoreListener(kind))) return nullptr;
    // Attached only once it has opened, so the parent never gets a chooser that failed to open.
    if (parent != nullptr) parent->AttachChild(chooser);
    DialogHost().HapticFeedback();
    return chooser;
}

}  // namespace ovix::mp
