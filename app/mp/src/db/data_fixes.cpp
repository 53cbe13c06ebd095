#include "db/data_fixes.h"

#include <atomic>
#include <charconv>
#include <limits>
#include <vector>

#include "db/schema.h"
#include "db/schema_sql.h"
#include "oxalib/oxalcp/log.h"
#include "services/unavailable_log.h"
#include "tracks/track_text.h"

namespace ovix::mp::db {

namespace {

std::atomic<IDataFixServices*> g_services{nullptr};

// A service the fix-ups call is not there yet: said once per service.
EServed NotAvailable(const char* service) {
    util::LogUnavailableOnce("DB", std::string("data fix-ups: ") + service);
    return EServed::kNotAvailable;
}

// The built-in sound profiles keep fixed ids, stored as signed values.
constexpr int64_t kPlaybackProfileId = static_cast<int64_t>(0x8000000000000001ull);
constexpr int64_t kRecordProfileId = static_cast<int64_t>(0x8000000000000002ull);

constexpr char kMiscRow[] = "SETTING__MISC";

// A settings value read as a 32-bit integer: absent, empty or malformed reads
// as 0, out-of-range values saturate.
int32_t ToInt32(const std::string& text) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        return !text.empty() && text[0] == '-' ? std::numeric_limits<int32_t>::min()
                                               : std::numeric_limits<int32_t>::max();
    }
    if (error != std::errc()) return 0;
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// One run of the fix-ups: remembers whether any of them reached a service
// that is not there.
class CFixRun {
public:
    CFixRun(sql::IDevice* device, IDataFixServices& services)
        : device_(device), services_(services) {}

    bool ReachedMissingService() const { return reached_missing_; }

    // Fix 1: recently played tracks of the older table join the current one
    // (a track already there keeps its row); the old table goes only with the
    // transaction that copied its rows.
    void CarryRecentlyPlayed() {
        if (schema::IsMissing(device_, "plist_recently_played")) return;
        std::vector<schema::StoredRow> rows;
        if (!schema::ReadRows(device_, "plist_recently_played", {"guid", "timestamp"}, rows)) {
            return;
        }
        schema::CarryScope scope(device_, "recently played");
        for (const schema::StoredRow& row : rows) {
            sql::Query insert;
            insert.Set(
                "INSERT OR IGNORE INTO plist_recently_played_v2 (guid, timestamp) VALUES (?, ?)");
            schema::Bind(insert, row[0]);
            schema::Bind(insert, row[1]);
            scope.Add(insert);
        }
        scope.Add("DROP TABLE IF EXISTS plist_recently_played");
        scope.Commit();
    }

    void RemoveMiscEntry(const char* prefix) {
        if (MiscRowExists()) Served(services_.RemoveMiscKey(prefix));
    }

    void DeletePop3Accounts() {
        schema::Run(device_, "DELETE FROM network WHERE address LIKE '%pop3%'");
    }

    void FixBuiltinProfileIds() {
        auto result = sql::Select(device_, "SELECT guid, name FROM profiles");
        if (!result) return;
        for (std::uint64_t i = 0; i < result->GetRowCount(); ++i) {
            const sql::Row& row = result->GetRow(static_cast<int64_t>(i));
            const std::string name(row[1].GetText(), row[1].GetLength());
            int64_t id = 0;
            if (name == "recorder__playback") {
                id = kPlaybackProfileId;
            } else if (name == "recorder__record") {
                id = kRecordProfileId;
            } else {
                continue;
            }
            sql::Query update;
            update.Set("UPDATE profiles SET guid = ? WHERE guid = ?")
                .Bind(id)
                .Bind(row[0].AsInt64());
            schema::Run(device_, update);
        }
    }

    // Raises (or, with `at_most`, lowers) a "SETTING__MISC" value to `limit`.
    void ClampMiscValue(const char* key, int32_t limit, bool at_most) {
        if (!MiscRowExists()) return;
        std::string text;
        bool found = false;
        if (!Served(services_.GetSettingValue(kMiscRow, key, text, found))) return;
        const int32_t value = found ? ToInt32(text) : 0;
        if (at_most ? value > limit : value < limit) {
            Served(services_.SetMiscValue(key, std::to_string(limit).c_str()));
        }
    }

    void ClearExtPlaylistData() { Served(services_.ClearAllExtPlaylistData()); }

    void DeleteUnknownAlbumArt() {
        sql::Query remove;
        remove.Set("DELETE FROM plist_album_art WHERE album = ?")
            .Bind(util::GetUnknownTextIds().album);
        schema::Run(device_, remove);
    }

    void NotifyRatings() {
        auto result = sql::Select(device_, "SELECT guid, user FROM rating_music");
        if (!result) return;
        for (std::uint64_t i = 0; i < result->GetRowCount(); ++i) {
            const sql::Row& row = result->GetRow(static_cast<int64_t>(i));
            const int64_t id = row[0].AsInt64();
            std::string path;
            bool found = false;
            if (!Served(services_.GetTrackFilePath(id, path, found)) || !found || path.empty()) {
                continue;
            }
            Served(services_.NotifyRatingChanged(id, path, row[1].AsInt32()));
        }
    }

private:
    bool Served(EServed answer) {
        if (answer == EServed::kNotAvailable) reached_missing_ = true;
        return answer == EServed::kServed;
    }

    // A fix-up that needs a settings row that is absent writes nothing.
    bool MiscRowExists() {
        sql::Query select;
        select.Set("SELECT name FROM settings WHERE name = ?").Bind(kMiscRow);
        auto result = sql::SelectQuery(device_, select);
        return result && result->GetRowCount() != 0;
    }

    sql::IDevice* device_;
    IDataFixServices& services_;
    bool reached_missing_ = false;
};

}  // namespace

// Without the player's services: the settings store's single-value read.
EServed IDataFixServices::GetSettingValue(const char*, const char*, std::string&, bool& found) {
    found = false;
    return NotAvailable("GetSettingValue");
}

// Without the player's services: the settings store's single-key write.
EServed IDataFixServices::SetMiscValue(const char*, const char*) {
    return NotAvailable("SetMiscValue");
}

// Without the player's services: the settings store's entry removal.
EServed IDataFixServices::RemoveMiscKey(const char*) { return NotAvailable("RemoveMiscKey"); }

// Without the player's services: the library's external play-list content writer.
EServed IDataFixServices::ClearAllExtPlaylistData() {
    return NotAvailable("ClearAllExtPlaylistData");
}

// Without the player's services: the library's file-path lookup.
EServed IDataFixServices::GetTrackFilePath(int64_t, std::string&, bool& found) {
    found = false;
    return NotAvailable("GetTrackFilePath");
}

// Without the player's services: the platform's rating callback.
EServed IDataFixServices::NotifyRatingChanged(int64_t, const std::string&, int32_t) {
    return NotAvailable("NotifyRatingChanged");
}

// Without a player there is no theme store (the player's services install
// the themes through it).
EServed IDataFixServices::InstallBuiltinThemes(int32_t) { return EServed::kNotAvailable; }

void SetDataFixServices(IDataFixServices* services) { g_services.store(services); }

IDataFixServices& DataFixServices() {
    static IDataFixServices defaults;
    IDataFixServices* installed = g_services.load();
    return installed != nullptr ? *installed : defaults;
}

void ApplyDataFixes(sql::IDevice* device, IDataFixServices& services) {
    const int32_t stored = ReadIntegrityVersion(device);
    if (stored == kIntegrityVersion) return;
    CFixRun run(device, services);
    if (stored < kIntegrityVersion) {
        run.CarryRecentlyPlayed();
        if (stored <= 20) run.RemoveMiscEntry("TapHideCtrl:");
        if (stored <= 19) run.DeletePop3Accounts();
        if (stored <= 18) run.FixBuiltinProfileIds();
        if (stored <= 17) {
            run.ClampMiscValue("NetBufferSize", 15000, false);
            run.ClampMiscValue("NetBufferPreload", 5000, false);
        }
        if (stored <= 16) run.ClampMiscValue("ActiveFPSSleepTime", 16, true);
        if (stored <= 12) {
            run.ClearExtPlaylistData();
            run.RemoveMiscEntry("Sfx32BitOutput:");
        }
        if (stored <= 7) run.DeleteUnknownAlbumArt();
        if (stored <= 1) run.NotifyRatings();
    }
    // The themes are installed on every version change; they are no fix-up,
    // and a theme store that is not there holds no version back.
    services.InstallBuiltinThemes(stored);
    if (run.ReachedMissingService()) {
        schema::Log(oxalcp::level_warning,
                    "data fix-ups: integrity version %d kept until every fix-up could run", stored);
        return;
    }
    WriteIntegrityVersion(device);
}

}  // namespace ovix::mp::db
