// The library sources (table plist): their ids and names, their options text
// and the two per-source track queries.
#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db/library_reads.h"
#include "db/record_sql.h"
#include "db/value_cipher.h"
#include "fs/network_kinds.h"
#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// The stored option keys, compared in full and with case.
constexpr char kAutoRefresh[] = "AutoRefresh";
// These key strings are part of the stored data. If one is renamed, rows already written lose that
// option on reading, because ReadOptionsText passes over keys it does not know.
constexpr char kIgnore[] = "Ignore";
constexpr char kIgnoreUser[] = "IgnoreUser";
constexpr char kMetaFilename[] = "MetaFilename";
constexpr char kAutoRefreshAfterScan[] = "AutoRefreshAfterScan";
constexpr char kFtpPassword[] = "FtpPassword";

// Checked both on writing and on reading, so another number here would make passwords already
// stored read as none.
constexpr std::size_t kSharePasswordLength = 12;

// A share password is 12 letters and digits; anything else (a value of another
// key, a damaged one) is no password.
bool IsSharePasswordText(const std::string& text) {
    if (text.size() != kSharePasswordLength) return false;
    // Plain ASCII ranges do not depend on the locale, and a byte above 0x7F fails whether char is
    // signed or not.
    for (const char c : text) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) return false;
    }
    return true;
}

// The share password is stored only enciphered, as hexadecimal text (which
// cannot break the item list either); without a cipher it is not stored.
std::string OptionsText(const SSourceRecord& options, const db::ValueCipher* cipher) {
    auto item = [](const char* key, bool value) {
        return std::string(key) + ':' + (value ? '1' : '0');
    };
    // With all flags off this gives "AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:0". There is
    // no closing ";", so each optional item below brings its own in front.
    std::string text = item(kAutoRefresh, options.AutoRefresh) + ';' +
                       item(kIgnore, options.Ignore) + ';' + item(kIgnoreUser, options.IgnoreUser) +
                       ';' + item(kMetaFilename, options.MetaFilename);
    // Written only while a scan is open, so a finished source's text is the
    // one earlier versions wrote (and they skip the key they do not know).
    if (options.AutoRefreshAfterScan)
        text += ';' + item(kAutoRefreshAfterScan, *options.AutoRefreshAfterScan);
    // SetPlaylistOptions replaces the whole column with this text, so a password left out here is
    // no longer in the row afterwards.
    if (cipher != nullptr && IsSharePasswordText(options.FtpPassword)) {
        const std::string hex = db::EncipherValue(*cipher, options.FtpPassword);
        if (!hex.empty()) text += std::string(";") + kFtpPassword + ':' + hex;
    }
    return text;
}

// Items "key:value" separated by ";"; a value ends at a further ":". Keys not
// stored leave their flag as it was.
void ReadOptionsText(const std::string& text, const db::ValueCipher* cipher,
                     SSourceRecord& options) {
    std::vector<std::string> items;
    util::SplitString(text, ';', items);
    for (const std::string& item : items) {
        const std::size_t colon = item.find(':');
        // An item without a colon is passed over, so an empty text changes no option.
        if (colon == std::string::npos) continue;
        const std::string key = item.substr(0, colon);
        const std::size_t end = item.find(':', colon + 1);
        // For "Ignore:1:x" the colons are at 6 and 8, so one character is taken and the value is
        // "1". Without a second colon the rest of the item is the value.
        const std::string text =
            item.substr(colon + 1, end == std::string::npos ? end : end - colon - 1);
        // Handled before the flags because its value is hexadecimal text and must not go through
        // to_bool. An item that is present overwrites the field even when the result is empty; an
        // absent item leaves the caller's value.
        if (key == kFtpPassword) {
            std::string password =
                db::DecipherValue(cipher, text.data(), static_cast<std::uint32_t>(text.size()));
            // A stored value that is not a password of this key reads as none.
            if (!IsSharePasswordText(password)) password.clear();
            options.FtpPassword = std::move(password);
            continue;
        }
        const bool value = oxa::strings::to_bool(text.c_str());
        // When a key occurs twice the later item wins.
        if (key == kAutoRefresh) {
            options.AutoRefresh = value;
        } else if (key == kIgnore) {
            options.Ignore = value;
        } else if (key == kIgnoreUser) {
            options.IgnoreUser = value;
        } else if (key == kMetaFilename) {
            options.MetaFilename = value;
        } else if (key == kAutoRefreshAfterScan) {
            // Even a stored 0 gives the optional a value, so "stored as off" stays distinct from
            // "not stored", and OptionsText writes the item again in the first case only.
            options.AutoRefreshAfterScan = value;
        }
    }
}

}  // namespace

// ---- listing ---------------------------------------------------------------------------

bool CDb::GetPlaylistIds(std::vector<std::uint32_t>& out) {
    // False stands for a failed read and for an empty table alike.
    out.clear();
    auto rows = db::ReadRows(GetConnection(), sql::Query().Set("SELECT guid FROM plist"));
    if (!rows) return false;
    for (std::uint64_t i = 0; i < rows->GetRowCount(); ++i)
        out.push_back(rows->GetRow(static_cast<std::int64_t>(i))[0].AsUInt32());
    return !out.empty();
}

// The result of GetPlaylistIds can be ignored: after a failed read ids is empty, and the set then
// answers false as well.
bool CDb::GetPlaylistIdSet(std::set<std::uint32_t>& out) {
    std::vector<std::uint32_t> ids;
    GetPlaylistIds(ids);
    out.clear();
    out.insert(ids.begin(), ids.end());
    return !out.empty();
}

bool CDb::GetPlaylists(std::vector<SSourceName>& out) {
    out.clear();
    auto rows = db::ReadRows(GetConnection(), sql::Query().Set("SELECT guid, name FROM plist"));
    if (!rows) return false;
    // Sized once from the row count, then filled in place, so entry i belongs to row i.
    out.resize(static_cast<std::size_t>(rows->GetRowCount()));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const sql::Row& row = rows->GetRow(static_cast<std::int64_t>(i));
        out[i].id = row[0].AsUInt32();
        db::AssignStoredText(out[i].name, row[1].GetText(), row[1].GetLength());
    }
    return !out.empty();
}

std::uint32_t CDb::GetPlaylistCount() {
    auto rows = db::ReadRows(GetConnection(), sql::Query().Set("SELECT COUNT(guid) FROM plist"));
    const sql::Row* row = db::FirstRow(rows);
    // COUNT yields a row even for an empty table, so a missing row means the read failed; the
    // caller gets 0 either way.
    return row != nullptr ? (*row)[0].AsUInt32() : 0;
}

// MAX over an empty table still yields one row, holding NULL, so the check for a missing row is
// about a failed read and not about an empty library.
std::uint32_t CDb::GetMaxPlaylistId() {
    auto rows = db::ReadRows(GetConnection(), sql::Query().Set("SELECT MAX(guid) FROM plist"));
    const sql::Row* row = db::FirstRow(rows);
    return row != nullptr ? (*row)[0].AsUInt32() : 0;
}

// ---- writing ---------------------------------------------------------------------------

bool CDb::AddPlaylist(std::uint32_t id, const WString& name) {
    // When the id conflicts with an existing row, REPLACE deletes that row first, so the columns
    // not named here, the options text in data among them, fall back to their defaults.
    // RenamePlaylist changes a name and keeps the options.
    const std::string text = util::ToUtf8(name);
    sql::Query query;
    query.Set("INSERT OR REPLACE INTO plist (guid, name) VALUES (?, ?)")
        .Bind(id)
        .Bind(text.data(), text.size());
    return sql::ExecuteQuery(GetConnection(), query);
}

bool CDb::RenamePlaylist(std::uint32_t id, const WString& name) {
    const std::string text = util::ToUtf8(name);
    sql::Query query;
    query.Set("UPDATE plist SET name = ? WHERE guid = ?").Bind(text.data(), text.size()).Bind(id);
    return sql::ExecuteQuery(GetConnection(), query);
}

// The stored text is rebuilt from the record, not merged with the old one. A caller changing one
// flag has to fill the record with GetPlaylistOptions first, and keys unknown to ReadOptionsText
// are dropped on saving.
bool CDb::SetPlaylistOptions(std::uint32_t id, const SSourceRecord& options) {
    const db::ValueCipher* cipher = nullptr;
    // The cipher is asked for only when there is a password to store, so saving plain flags does
    // not depend on it.
    if (IsSharePasswordText(options.FtpPassword)) {
        cipher = ValueWriteCipher();
        // Static, hence shared by all CDb objects: the exchange lets one caller through and the
        // warning appears once per process.
        static std::atomic<bool> told{false};
        if (cipher == nullptr && !told.exchange(true)) {
            if (oxalcp::CLog* log = util::GetLogger())
                log->print(oxalcp::level_warning, "DB", "%s",
                           "no value cipher: the FTP share password is not stored");
        }
    }
    const std::string text = OptionsText(options, cipher);
    sql::Query query;
    // An empty name means "keep the stored one", which suits a record read with read_name false.
    if (options.name.empty()) {
        query.Set("UPDATE plist SET data = ? WHERE guid = ?").Bind(text.data(), text.size());
    } else {
        query.Set("UPDATE plist SET data = ?, name = ? WHERE guid = ?")
            .Bind(text.data(), text.size())
            .Bind(options.name.data(), options.name.size());
    }
    // Bound last because the guid placeholder ends both statements.
    query.Bind(id);
    return sql::ExecuteQuery(GetConnection(), query);
}

// Options the row does not store keep the values the caller passed in, so start from a fresh
// record to get defaults. False means no row was read, and the record is then untouched.
bool CDb::GetPlaylistOptions(std::uint32_t id, SSourceRecord& options, bool read_name) {
    sql::Query query;
    query.Set("SELECT data, name FROM plist WHERE guid = ?").Bind(id);
    auto rows = db::ReadRows(GetConnection(), query);
    const sql::Row* row = db::FirstRow(rows);
    if (row == nullptr) return false;
    const std::string text = db::ReadText((*row)[0]);
    // The key check is read only for a text that holds a password.
    const db::ValueCipher* cipher =
        text.find(kFtpPassword) != std::string::npos ? ValueReadCipher() : nullptr;
    ReadOptionsText(text, cipher, options);
    if (read_name) options.name = db::ReadText((*row)[1]);
    return true;
}

// ---- tracks of a source ----------------------------------------------------------------

std::uint32_t CDb::GetPlaylistTrackCount(std::uint32_t source_id) {
    // Off the main thread the answer is 0, not a real count; neither the kept counts nor the track
    // lookups are touched there.
    if (!db::OnMainThread()) return 0;
    if (auto known = playlistTrackCounts_.find(source_id); known != playlistTrackCounts_.end())
        return known->second;
    sql::Query query;
    query.Set("SELECT guid FROM plist_music WHERE plist = ?").Bind(source_id);
    auto rows = db::ReadRows(GetConnection(), query);
    std::uint32_t count = 0;
    // Several tracks can point to the same cue sheet, whose items must be counted once. Two plain
    // tracks and two tracks sharing a sheet of 10 items give 2 + 10 = 12.
    std::set<std::uint64_t> countedCues;
    for (std::uint64_t i = 0; rows && i < rows->GetRowCount(); ++i) {
        const SMusicProto* track =
            FindTrackDetails(db::records::FieldId(rows->GetRow(static_cast<std::int64_t>(i))[0]));
        // A row whose track cannot be found adds nothing.
        if (track == nullptr) continue;
        if (track->cue == 0) {
            ++count;
        } else if (countedCues.insert(track->cue).second) {
            const SCueProto* cue = FindCueSheet(track->cue);
            const std::size_t items = cue != nullptr ? cue->tracks.size() : 0;
            // A sheet that is not found or has no items still counts as one track.
            count += items > 0 ? static_cast<std::uint32_t>(items) : 1;
        }
    }
    playlistTrackCounts_[source_id] = count;
    return count;
}

// GetPlaylistTrackCount does not recompute a count it already holds, so a change to a source's
// tracks or cue sheets shows only after this call.
void CDb::ForgetPlaylistTrackCounts() { playlistTrackCounts_.clear(); }

// The ids are added to what out already holds, and the result is the size of the whole set: with 3
// ids in it and 2 new ones found, 5 is returned. Pass an empty set to get one source's count.
std::uint32_t CDb::CollectPlaylistTrackIds(std::uint32_t source_id,
                                           std::unordered_set<std::uint64_t>& out) {
    sql::Query query;
    query
        .Set(
            "SELECT md.guid, md.cue FROM plist_music_details AS md INNER JOIN plist_music AS pm "
            "ON md.guid = pm.guid WHERE pm.plist = ?")
        .Bind(source_id);
    auto rows = db::ReadRows(GetConnection(), query);
    std::vector<std::uint64_t> cueTracks;
    for (std::uint64_t i = 0; rows && i < rows->GetRowCount(); ++i) {
        const sql::Row& row = rows->GetRow(static_cast<std::int64_t>(i));
        out.insert(db::records::FieldId(row[0]));
        const std::uint64_t cue = db::records::FieldId(row[1]);
        // Cue id 0 marks a track without a cue sheet.
        if (cue == 0) continue;
        cueTracks.clear();
        GetCueTrackIds(cue, cueTracks);
        // Tracks sharing a sheet bring the same ids again; the set drops the repeats.
        out.insert(cueTracks.begin(), cueTracks.end());
    }
    return static_cast<std::uint32_t>(out.size());
}

// Sources is a thin adapter holding a reference to this object, and it exists only for the
// duration of the call.
void CDb::CollectNetworkKinds(std::set<int>& out, bool skip_ignored) {
    // The media sources decide the kinds; they read the library through this.
    class Sources final : public fs::ILibrarySources {
    public:
        explicit Sources(CDb& db) : db_(db) {}
        bool GetSourceIds(std::vector<std::uint32_t>& out) override {
            return db_.GetPlaylistIds(out);
        }
        bool GetSourceIgnoreFlags(std::uint32_t id, bool& ignore, bool& ignore_user) override {
            // A fresh record for each source, so flags the row does not store come out as the
            // record's defaults and not as those of the source before.
            SSourceRecord options;
            if (!db_.GetPlaylistOptions(id, options, false)) return false;
            ignore = options.Ignore;
            ignore_user = options.IgnoreUser;
            return true;
        }
        bool GetTopLevelFolders(std::uint32_t id, std::vector<std::string>& out) override {
            return db_.GetTopLevelFolders(id, out);
        }

    private:
        CDb& db_;
    } sources(*this);
    fs::CollectNetworkKinds(sources, out, skip_ignored);
}

}  // namespace ovix::mp
