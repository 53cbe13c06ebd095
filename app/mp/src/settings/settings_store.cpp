#include "settings/settings_store.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "ovixsql/sql.h"
#include "settings/data_text.h"
#include "settings/preset_files.h"
#include "settings/setting_areas.h"
#include "settings/settings_host.h"
#include "settings/settings_log.h"

namespace ovix::mp::settings {

namespace {

constexpr char kVersionRow[] = "SETTING__VERSION";
constexpr uint32_t kSettingsFormatVersion = 1;

// Columns of "SELECT * FROM settings".
enum ESettingsColumn : uint32_t { kColumnName, kColumnVersion, kColumnData };

// The row an area writes, or the preset file for the areas without a row.
const char* AreaName(uint32_t bit, const SSettingArea& area) {
    if (area.row != nullptr) return area.row;
    if (bit == kAreaEqPresetFile) return kEqPresetFileName;
    if (bit == kAreaFcPresetFile) return kFcPresetFileName;
    return "settings area";
}

bool CallWriter(uint32_t bit, sql::IDevice* connection, sql::INamedTransaction* transaction) {
    const SSettingArea& area = GetSettingArea(bit);
    if (area.writer != nullptr) {
        // The system's reason of a failed write (a full disk, a file-size
        // limit) is what the user can act on: it is logged with the area.
        errno = 0;
        if (area.writer(connection, transaction)) return true;
        const int cause = errno;
        LogSettings(2, "settings area %u (%s) not written: %s", bit, AreaName(bit, area),
                    cause != 0 ? std::strerror(cause) : "no system error given");
        return false;
    }
    // Every area's owner installs its writer when the player starts; one
    // without (the free bit, a store used without the player's rows) keeps
    // its row. That counts as written, so the bit is not carried from save
    // to save.
    return true;
}

const char* DataOrNone(const sql::Field& field) {
    return field.GetLength() != 0 ? field.GetText() : nullptr;
}

// The first-pass area of a row name, or null.
const SSettingArea* FirstPassArea(std::string_view name) {
    for (const uint8_t bit : kFirstPassOrder) {
        const SSettingArea& area = GetSettingArea(bit);
        if (area.pass == ELoadPass::kFirst && area.row != nullptr && name == area.row) return &area;
    }
    return nullptr;
}

void FirstPass(sql::IResultStore& rows) {
    const SSettingArea& eq = GetSettingArea(kAreaEq);
    for (uint64_t i = 0, n = rows.GetRowCount(); i < n; ++i) {
        const sql::Row& row = rows.GetRow(static_cast<int64_t>(i));
        const SSettingArea* area = FirstPassArea(row[kColumnName].GetText());
        // A row without a parser (one read by the second pass, a store
        // used without the player's rows) keeps the defaults.
        if (area == nullptr || area->parser == nullptr) continue;
        const uint32_t version = row[kColumnVersion].AsUInt32();
        // The equaliser row has a parser per version 1 to 3; the load picks it
        // and skips others.
        if (area == &eq && (version < 1 || version > 3)) continue;
        area->parser(version, DataOrNone(row[kColumnData]));
    }
}

void SecondPass(sql::IResultStore& rows) {
    const SSettingArea& queue = GetSettingArea(kAreaQueue);
    const SSettingArea& list = GetSettingArea(kAreaPlist);
    const SSettingArea& position = GetSettingArea(kAreaPlistPos);
    for (uint64_t i = 0, n = rows.GetRowCount(); i < n; ++i) {
        const sql::Row& row = rows.GetRow(static_cast<int64_t>(i));
        const std::string_view name = row[kColumnName].GetText();
        const uint32_t version = row[kColumnVersion].AsUInt32();
        const sql::Field& data = row[kColumnData];
        if (name == queue.row) {
            if (queue.parser != nullptr) queue.parser(version, DataOrNone(data));
        } else if (name == list.row && version == 1) {
            Host().SetSavedListRef(std::string(data.GetText(), data.GetLength()));
        } else if (name == position.row && version == 1) {
            Host().SetSavedListPos(std::string(data.GetText(), data.GetLength()));
        }
    }
}

}  // namespace

bool WriteSettingRow(sql::IDevice* connection, sql::INamedTransaction* transaction, const char* row,
                     int32_t version, std::string_view data) {
    // A row's text may hold a path the player opens again (the theme file):
    // its bytes are kept as they are, a blob when they are not UTF-8.
    sql::Query query;
    query.Set("REPLACE INTO settings (name, version, data) VALUES (?, ?, ?)")
        .Bind(row)
        .Bind(version)
        .BindBytes(data.data() != nullptr ? data.data() : "", data.size());
    return ExecuteStatement(connection, transaction, query, true);
}

bool ExecuteStatement(sql::IDevice* connection, sql::INamedTransaction* transaction,
                      const sql::Query& query, bool async) {
    if (transaction != nullptr)
        return sql::ExecuteInTransaction(transaction, query) == sql::result::ok;
    return sql::ExecuteQuery(connection, query, async);
}

bool SaveSettingAreas(sql::IDevice* connection, uint32_t mask,
                      sql::INamedTransaction* transaction) {
    // Which areas each save wrote: a row no logged mask named was left as it
    // was loaded.
    LogSettings(0, "settings save of mask 0x%08x", mask);
    const bool collecting =
        transaction == nullptr && sql::BeginStaticTransaction(connection) == sql::result::ok;
    bool result = true;
    for (const uint8_t bit : kSaveOrder) {
        const bool set = bit == kAreaGain ? (mask & ((1u << kAreaGain) | (1u << kAreaGainToo))) != 0
                                          : (mask & (1u << bit)) != 0;
        if (set) result = CallWriter(bit, connection, transaction) && result;
    }
    // Ended at once rather than on the worker, so a failed COMMIT is known
    // here and the caller keeps the areas marked.
    errno = 0;
    if (collecting && sql::EndStaticTransaction(connection, false) != sql::result::ok) {
        const int cause = errno;
        LogSettings(2, "settings save of mask 0x%08x rolled back: %s", mask,
                    cause != 0 ? std::strerror(cause) : "no system error given");
        result = false;
    }
    return result;
}

bool GetSettingValue(sql::IDevice* connection, const char* row, std::string_view key,
                     std::string& out) {
    if (key.empty() || row == nullptr) return false;
    sql::Query query;
    query.Set("SELECT data FROM settings WHERE name = ?").Bind(row);
    const auto result = sql::SelectQuery(connection, query);
    if (!result || result->IsEmpty()) return false;
    const sql::Field& data = result->GetRow(0)[0];
    return FindSettingValue(std::string_view(data.GetText(), data.GetLength()), key, out);
}

namespace {

bool BeginsNoCase(std::string_view text, std::string_view prefix) {
    if (prefix.empty() || text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(prefix[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

// Rewrites the row item by item, then lets `finish` add to its end; `edit`
// and `finish` answer whether they changed the row (false from both and
// `only_if_changed` leave the row alone).
template <class Edit, class Finish>
bool RewriteRow(sql::IDevice* connection, const char* row, bool only_if_changed, Edit edit,
                Finish finish) {
    sql::Query select;
    select.Set("SELECT version, data FROM settings WHERE name = ?").Bind(row);
    const auto result = sql::SelectQuery(connection, select);
    if (!result || result->IsEmpty()) return false;
    const sql::Row& stored = result->GetRow(0);
    const int32_t version = stored[0].AsInt32();
    const std::string_view data(stored[1].GetText(), stored[1].GetLength());
    std::string text;
    bool changed = false;
    SettingItemReader reader(data);
    SSettingItem item;
    while (reader.Next(item)) changed = edit(item.piece, text) || changed;
    changed = finish(text) || changed;
    if (only_if_changed && !changed) return false;
    return WriteSettingRow(connection, nullptr, row, version, text);
}

template <class Edit>
bool RewriteRow(sql::IDevice* connection, const char* row, bool only_if_changed, Edit edit) {
    return RewriteRow(connection, row, only_if_changed, edit, [](std::string&) { return false; });
}

}  // namespace

bool RemoveSettingItems(sql::IDevice* connection, const char* row, std::string_view prefix) {
    return RewriteRow(connection, row, true, [&](std::string_view piece, std::string& text) {
        if (BeginsNoCase(piece, prefix)) return true;
        text.append(piece).push_back(';');
        return false;
    });
}

bool SetSettingItem(sql::IDevice* connection, const char* row, std::string_view key,
                    std::string_view value) {
    return RewriteRow(connection, row, false, [&](std::string_view piece, std::string& text) {
        if (!BeginsNoCase(piece, key)) {
            text.append(piece).push_back(';');
            return false;
        }
        text.append(key).push_back(':');
        AppendEscapedSettingText(text, value);
        text.push_back(';');
        return true;
    });
}

bool StoreSettingItem(sql::IDevice* connection, const char* row, std::string_view key,
                      std::string_view value) {
    if (key.empty()) return false;
    const auto append = [&](std::string& text) {
        text.append(key).push_back(':');
        AppendEscapedSettingText(text, value);
        text.push_back(';');
    };
    bool found = false;
    return RewriteRow(
        connection, row, false,
        [&](std::string_view piece, std::string& text) {
            if (piece.substr(0, piece.find(':')) != key) {
                text.append(piece).push_back(';');
                return false;
            }
            append(text);
            found = true;
            return true;
        },
        [&](std::string& text) {
            if (found) return false;
            append(text);
            return true;
        });
}

void CheckSettingsVersion(sql::IDevice* connection) {
    sql::Query select;
    select.Set("SELECT version FROM settings WHERE name = ?").Bind(kVersionRow);
    {
        const auto result = sql::SelectQuery(connection, select);
        if (result && !result->IsEmpty() &&
            result->GetRow(0)[0].AsUInt32() == kSettingsFormatVersion)
            return;
    }
    sql::Query replace;
    replace.Set("REPLACE INTO settings (name, version) VALUES (?, ?)")
        .Bind(kVersionRow)
        .Bind(kSettingsFormatVersion);
    sql::ExecuteQuery(connection, replace, true);
    if (Host().HasPlayer()) Host().ScheduleSourceRefreshBatch();
}

bool LoadSettings(sql::IDevice* connection) {
    ISettingsHost& host = Host();
    host.LoadEqBindings();
    host.RefreshThemeList();
    host.ResetProfileList();
    host.ReloadEffectChain();

    const auto rows = sql::Select(connection, "SELECT * FROM settings");
    const bool read = rows && !rows->IsEmpty();
    if (read) {
        FirstPass(*rows.get());
        SecondPass(*rows.get());
    } else {
        LogSettings(1, "settings: %s, the player keeps its defaults",
                    rows ? "no rows stored" : "the rows could not be read");
    }

    // Run whatever the rows gave: a later save writes the preset files and
    // the profiles from these lists, so lists never read would replace the
    // user's presets and profiles with empty or built-in ones.
    host.LoadSelectedTheme();
    host.ReloadEqPresetsIfEmpty();
    host.ReloadFcPresetsIfEmpty();
    host.LoadProfileTable();
    host.LoadNewsFeedState();
    return read;
}

}  // namespace ovix::mp::settings
