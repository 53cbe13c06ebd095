// Playback progress: where playback stood in each play list the player left,
// and the list's shuffle order, one row of plist_progress per list, found and
// replaced by the list's key. Every value is bound.
#include "db/list_progress.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/record_sql.h"
#include "util/ids.h"

namespace ovix::mp {

namespace {

// The key the row is stored under: the list's own, else made from its type
// and id as the lists make theirs.
std::uint64_t ProgressKey(const SPlayList& list) {
    if (list.Key() != 0) return list.Key();
    const std::uint32_t type = list.Type();
    const std::uint64_t id = list.Id();
    return util::Crc64Hash(&type, sizeof type, &id, sizeof id);
}

// "id|id|...|": every id in signed decimal followed by a bar.
std::string ShuffleText(const SPlayList& list) {
    std::string text;
    if (!list.IsShuffled()) return text;
    std::vector<std::int64_t> ids;
    list.ShuffleSequence(ids);
    for (std::int64_t id : ids) {
        text += std::to_string(id);
        text += '|';
    }
    return text;
}

// The numbers of a shuffle text; pieces that are not numbers are skipped.
std::vector<std::int64_t> ParseShuffleText(const std::string& text, std::uint32_t expected) {
    std::vector<std::int64_t> ids;
    ids.reserve(expected);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('|', start);
        if (end == std::string::npos) end = text.size();
        const std::string piece = text.substr(start, end - start);
        if (!piece.empty()) {
            char* stop = nullptr;
            const long long value = std::strtoll(piece.c_str(), &stop, 10);
            if (stop != nullptr && *stop == '\0') ids.push_back(static_cast<std::int64_t>(value));
        }
        start = end + 1;
    }
    return ids;
}

}  // namespace

bool CDb::SavePlayListProgress(const SPlayList& list, std::uint32_t flags) {
    (void)flags;
    if (list.ResumeText().empty()) return false;
    auto transaction = sql::BeginNamedTransaction(GetConnection(), "plist_progress");
    if (!transaction) return false;
    const sql::Query statement = db::records::Statement(
        "REPLACE INTO plist_progress (guid, type, lguid, data, shuffle) VALUES (?, ?, ?, ?, ?)",
        list.Id(), list.Type(), ProgressKey(list), list.ResumeText(), ShuffleText(list));
    if (sql::ExecuteInTransaction(transaction.get(), statement) != 0) return false;
    // The commit runs at once whatever the caller asked: a commit left for
    // later could be lost with the process, and the row is small.
    return sql::CommitNamedTransaction(transaction.get()) == 0;
}

bool CDb::LoadPlayListProgress(SPlayList& list, SResumeTarget& target) {
    list.ResumeText().clear();
    bool found = false;
    std::string data, shuffle;
    db::records::ForEachRow(
        GetConnection(),
        db::records::Statement("SELECT data, shuffle FROM plist_progress WHERE lguid = ? LIMIT 0,1",
                               ProgressKey(list)),
        [&](const sql::Row& row) {
            data = row[0].GetText();
            shuffle = row[1].GetText();
            found = true;
        });
    if (!found) return false;
    list.ResumeText() = data;
    if (target.entryId == -1) target.entryId = list.ResumeEntryOf(data);

    if (list.PlayerShuffles() && !list.IsShuffled() && list.EntryCount() > 0) {
        const std::vector<std::int64_t> ids = ParseShuffleText(shuffle, list.EntryCount());
        if (!ids.empty()) {
            list.BeginShuffleOrder();
            bool met = false;
            for (std::int64_t id : ids) {
                if (list.AppendToShuffle(id) && id == target.entryId) met = true;
            }
            if (met && list.MakeCurrent(target.entryId)) {
                target.found = true;
                return true;
            }
        }
    }
    if (target.entryId != -1 && list.MakeCurrent(target.entryId)) target.found = true;
    return true;
}

bool CDb::DeletePlaybackProgress(const SPlayList& list) {
    return DeleteListProgress(list.Type(), list.Id(), list.Key());
}

}  // namespace ovix::mp
