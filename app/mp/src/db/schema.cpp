/*
 * Brings a database to the current table layout and checks what a database holds against it. One
 * table of definitions drives all of it: the walk creates what is missing, adds later columns and
 * carries older layouts over, while the checks look up the same names and columns. Each carry-over
 * reads the old rows first and then creates, fills and drops in one transaction, so a failed read
 * changes nothing and the next walk finds the new table or column still missing and tries again.
 * The integrity version and single ignored paths are written into tables the walk has made.
 */
#include "db/schema.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <string_view>
#include <vector>

#include "db/schema_sql.h"
#include "oxalib/oxalcp/log.h"
#include "util/ids.h"
#include "util/tables/library_tables.h"

namespace ovix::mp::db {

namespace {

using schema::CarryScope;
using schema::StoredRow;

// What the walk does at a table besides creating it when it is missing.
enum class EStep : uint8_t {
    kPlain,
    kSettings,         // its creation marks a new database
    kIgnoreList,       // carries plist_music_ignore over
    kDetailsColumns,   // columns added later
    kCueColumns,       // rg added later; track_guids from plist_music_cue_music
    kExtDetails,       // carries plist_ext_details over
    kQueue,            // carries plist_queue_music over
    kGroupSetup,       // carries plist_group_setup and plist_group_setup_v2 over
    kProgressColumns,  // shuffle added later
    kNetworkColumns,   // desc added later
};

// One table of the current layout. `columns` is SQL text and is also taken apart by
// HasLibraryTables and HasColumn, which split it at every comma and take the word before the first
// blank as the column's name. A type or constraint with a comma in it, such as DECIMAL(10,2),
// would therefore be read as two columns.
struct STable {
    const char* name;
    const char* columns;  // the column definitions, joined by "," without blanks
    const char* key;      // the primary-key columns joined by ", "; null for none
    EStep step;
};

// In the order the walk probes them; the older layouts are carried over at the
// table that replaced them.
constexpr STable kTables[] = {
    {"settings", "name VARCHAR(64) NOT NULL UNIQUE,version INTEGER,data TEXT", "name",
     EStep::kSettings},
    {"plist", "guid INTEGER UNIQUE,name TEXT,data TEXT", "guid", EStep::kPlain},
    {"plist_directory", "guid INTEGER UNIQUE,parent INTEGER,path TEXT", "guid, parent",
     EStep::kPlain},
    {"plist_directory_top_level", "guid INTEGER,plist INTEGER,path TEXT", "guid, plist",
     EStep::kPlain},
    {"plist_directory_ignore", "guid INTEGER,path TEXT", "guid", EStep::kPlain},
    {"plist_music", "guid INTEGER,plist INTEGER,plorder INTEGER,data TEXT", "guid, plist",
     EStep::kPlain},
    {"plist_music_ignore_v2", "guid INTEGER,path TEXT", "guid", EStep::kIgnoreList},
    {"plist_art", "guid INTEGER UNIQUE,loc INTEGER,path TEXT", "guid", EStep::kPlain},
    {"plist_music_details",
     "guid INTEGER UNIQUE,loc INTEGER,filename TEXT,format_uid TEXT,format TEXT,duration "
     "INTEGER,artist INTEGER,album INTEGER,genre INTEGER,cue INTEGER,track_nr INTEGER,title "
     "TEXT,disc_nr INTEGER,composer INTEGER,filetime INTEGER",
     "guid", EStep::kDetailsColumns},
    {"plist_music_details_performer", "guid INTEGER UNIQUE,artist INTEGER", "guid", EStep::kPlain},
    {"plist_music_cue",
     "guid INTEGER UNIQUE,music INTEGER,artist INTEGER,album INTEGER,genre INTEGER,date "
     "TEXT,tracks INTEGER,data TEXT,track_guids TEXT,rg TEXT",
     "guid, music", EStep::kCueColumns},
    {"plist_ext", "guid INTEGER,plist INTEGER,data TEXT", "guid, plist", EStep::kPlain},
    {"plist_ext_details_v2",
     "guid INTEGER UNIQUE,name TEXT,loc INTEGER,filename TEXT,tracks INTEGER,data TEXT", "guid",
     EStep::kExtDetails},
    {"plist_ext_ignore", "guid INTEGER,path TEXT", "guid", EStep::kPlain},
    {"plist_artist", "guid INTEGER UNIQUE,name TEXT,data TEXT", "guid", EStep::kPlain},
    {"plist_artist_va", "guid INTEGER UNIQUE,name TEXT,data TEXT", "guid", EStep::kPlain},
    {"plist_composer", "guid INTEGER UNIQUE,name TEXT,data TEXT", "guid", EStep::kPlain},
    {"plist_album", "guid INTEGER UNIQUE,name TEXT,artist INTEGER,data TEXT", "guid",
     EStep::kPlain},
    {"plist_album_artist", "guid INTEGER,artist INTEGER", "guid, artist", EStep::kPlain},
    {"plist_album_composer", "guid INTEGER,composer INTEGER", "guid, composer", EStep::kPlain},
    {"plist_album_art", "album INTEGER,art INTEGER", "album, art", EStep::kPlain},
    {"plist_genre_eq", "guid INTEGER UNIQUE,preset_id INTEGER,data TEXT", "guid", EStep::kPlain},
    {"plist_album_eq", "guid INTEGER UNIQUE,preset_id INTEGER,data TEXT", "guid", EStep::kPlain},
    {"plist_directory_eq", "guid INTEGER UNIQUE,preset_id INTEGER,data TEXT", "guid",
     EStep::kPlain},
    {"plist_genre", "guid INTEGER UNIQUE,name TEXT,data TEXT", "guid", EStep::kPlain},
    {"plist_stats", "guid INTEGER UNIQUE,type INTEGER,data TEXT", "guid", EStep::kPlain},
    {"plist_queue_music_v2", "queue INTEGER,music INTEGER,sorder INTEGER", nullptr, EStep::kQueue},
    {"plist_music_dsp", "guid INTEGER UNIQUE,ngain FLOAT,dc_off FLOAT,data TEXT", "guid",
     EStep::kPlain},
    {"plist_music_bpm", "guid INTEGER UNIQUE,bpm INTEGER,data TEXT", "guid", EStep::kPlain},
    {"plist_group_setup_v3", "guid INTEGER,type INTEGER,sorder TEXT,flags INTEGER,data TEXT",
     "guid, type", EStep::kGroupSetup},
    {"normalize_queue",
     "guid INTEGER UNIQUE,fullpath TEXT,region TEXT,eq_preset TEXT,ngain TEXT,dcoff TEXT", "guid",
     EStep::kPlain},
    {"bpm_analysis_queue", "guid INTEGER UNIQUE,fullpath TEXT,region TEXT", "guid", EStep::kPlain},
    {"plist_lyrics",
     "guid INTEGER UNIQUE,loc INTEGER,filename TEXT,m_filename INTEGER,m_title INTEGER,m_album "
     "INTEGER,m_artist INTEGER,data TEXT",
     "guid", EStep::kPlain},
    {"plist_lyrics_setup", "guid INTEGER UNIQUE,offset INTEGER,data TEXT", "guid", EStep::kPlain},
    {"rating_music", "guid INTEGER UNIQUE,user INTEGER,auto INTEGER,data TEXT", "guid",
     EStep::kPlain},
    {"plist_recently_added", "guid INTEGER UNIQUE,timestamp INTEGER,data TEXT", "guid",
     EStep::kPlain},
    {"plist_recently_played_v2", "guid INTEGER UNIQUE,timestamp INTEGER", "guid", EStep::kPlain},
    {"plist_most_played", "guid INTEGER UNIQUE,times_play INTEGER", "guid", EStep::kPlain},
    {"plist_progress", "guid INTEGER,type INTEGER,lguid INTEGER UNIQUE,data TEXT,shuffle TEXT",
     "lguid", EStep::kProgressColumns},
    {"network",
     "guid INTEGER UNIQUE,address TEXT,login TEXT,password TEXT,auth TEXT,data TEXT,desc TEXT",
     nullptr, EStep::kNetworkColumns},
    {"audio_devices", "guid INTEGER UNIQUE,name TEXT,data TEXT", "guid", EStep::kPlain},
    {"profiles", "guid INTEGER UNIQUE,name TEXT,data TEXT", "guid", EStep::kPlain},
};
// The count has to be changed together with the list, so that a row lost or added by accident
// stops the build.
static_assert(std::size(kTables) == 42);

// For plist_album_art this gives "CREATE TABLE plist_album_art (album INTEGER,art INTEGER,PRIMARY
// KEY (album, art))"; a null key leaves the last clause out. There is no IF NOT EXISTS, so the
// statement fails on a table that exists, and callers probe first.
sql::Query CreateStatement(const STable& table) {
    sql::Query create;
    create << "CREATE TABLE " << table.name << " (" << table.columns;
    if (table.key != nullptr) create << ",PRIMARY KEY (" << table.key << ")";
    create << ")";
    return create;
}

bool Create(sql::IDevice* device, const STable& table) {
    return schema::Run(device, CreateStatement(table));
}

// Probes a column added after the table existed and adds it when missing.
void AddColumnIfMissing(sql::IDevice* device, const char* table, const char* column,
                        const char* type) {
    // SQLite's ADD COLUMN fails on a column that exists, so the probe is what lets this run on
    // every start. Rows already in the table read NULL in the new column.
    if (!schema::IsMissing(device, table, column)) return;
    sql::Query alter;
    alter << "ALTER TABLE " << table << " ADD COLUMN " << column << " " << type;
    schema::Run(device, alter);
}

// Ids are 64-bit values stored with their bits in a signed column.
int64_t PathId(const std::string& path) {
    // The path's bytes are hashed without a terminating zero. The cast keeps the bits, so a hash
    // with the top bit set is stored negative (all bits set becomes -1), and the cast back to
    // unsigned gives the same id.
    return static_cast<int64_t>(util::Crc64Hash(path.data(), path.size()));
}

// Prepares the pair that sets one ignore row; the caller runs `remove` before `insert`, as guid is
// the table's primary key and an insert beside an existing row would be refused. The path is bound
// as bytes, so that a file name that is not UTF-8 reads back unchanged.
void IgnoreStatements(int64_t id, const std::string& path, sql::Query& remove, sql::Query& insert) {
    remove.Set("DELETE FROM plist_music_ignore_v2 WHERE guid = ?").Bind(id);
    insert.Set("INSERT INTO plist_music_ignore_v2 (guid, path) VALUES (?, ?)")
        .Bind(id)
        .BindBytes(path.data(), path.size());
}

// Creates plist_music_ignore_v2 and fills it from the older list, which is read for its paths
// alone; each row's id is computed from the path. The new table is created even when the read
// yields no rows.
void CarryIgnoreList(sql::IDevice* device, const STable& table) {
    std::vector<StoredRow> rows;
    if (!schema::ReadRows(device, "plist_music_ignore", {"path"}, rows)) return;
    CarryScope scope(device, "ignore list");
    scope.Add(CreateStatement(table));
    for (const StoredRow& row : rows) {
        const std::string& path = row[0].text;
        // A path that stands twice in the old list has the same id both times; the delete before
        // each insert lets the second replace the first instead of failing on the key.
        sql::Query remove, insert;
        IgnoreStatements(PathId(path), path, remove, insert);
        scope.Add(remove);
        scope.Add(insert);
    }
    // IF EXISTS, because a database that never had the older list also comes through here.
    scope.Add("DROP TABLE IF EXISTS plist_music_ignore");
    scope.Commit();
}

// Runs after plist_music_cue exists. In a table just created both columns are there, so both
// probes end without a change; a missing track_guids marks the layout that kept a sheet's tracks
// as rows of plist_music_cue_music.
void UpgradeCueColumns(sql::IDevice* device) {
    AddColumnIfMissing(device, "plist_music_cue", "rg", "TEXT");
    if (!schema::IsMissing(device, "plist_music_cue", "track_guids")) return;
    std::vector<StoredRow> rows;
    // A failed read returns before the column is added. Adding it first would make the next probe
    // find it and the old track rows would never be carried over.
    if (!schema::ReadRows(device, "plist_music_cue_music", {"guid", "track", "track_nr"}, rows,
                          "guid ASC, track_nr ASC")) {
        return;
    }
    // Each cue sheet's track ids in the order read, the sheets by ascending id.
    std::map<int64_t, std::string> track_lists;
    // Each id is followed by a bar, the last one too: a sheet 7 with tracks 21 and 22 gives
    // "21|22|". The order within the text is that of track_nr, from the query's sort.
    for (const StoredRow& row : rows) {
        track_lists[row[0].integer] += std::to_string(row[1].integer) + "|";
    }
    // The new column, its values and the drop of the old table go in together. Sheets without rows
    // in the old table get no update and keep NULL.
    CarryScope scope(device, "cue-sheet tracks");
    scope.Add("ALTER TABLE plist_music_cue ADD COLUMN track_guids TEXT");
    for (const auto& [guid, tracks] : track_lists) {
        sql::Query update;
        update.Set("UPDATE plist_music_cue SET track_guids = ? WHERE guid = ?")
            .Bind(tracks.c_str(), tracks.size())
            .Bind(guid);
        scope.Add(update);
    }
    scope.Add("DROP TABLE IF EXISTS plist_music_cue_music");
    scope.Commit();
}

// Copies every row of the old table unchanged into the new one, which is
// created in the same transaction that drops the old one.
void CarryRows(sql::IDevice* device, const STable& table, const char* old_table,
               std::initializer_list<const char*> columns, const char* insert_text) {
    // The columns read and the question marks of `insert_text` pair up by position, so both have
    // to name the same columns in the same order; for plist_queue_music these are queue, music and
    // sorder, with three marks.
    std::vector<StoredRow> rows;
    if (!schema::ReadRows(device, old_table, columns, rows)) return;
    CarryScope scope(device, table.name);
    scope.Add(CreateStatement(table));
    for (const StoredRow& row : rows) {
        sql::Query insert;
        insert.Set(insert_text);
        for (const auto& value : row) schema::Bind(insert, value);
        scope.Add(insert);
    }
    sql::Query drop;
    drop << "DROP TABLE IF EXISTS " << old_table;
    scope.Add(drop);
    scope.Commit();
}

// The sort modes of the older group setups were numbered differently; the
// current table stores the mode's name.
const char* SortNameOfOldNumber(int64_t old_number) {
    // Mode number by old number 1 to 13 (index 0 unused).
    static constexpr uint32_t kModeOfOld[14] = {0, 1, 2, 4, 5, 6, 12, 8, 10, 3, 13, 9, 11, 7};
    // Old number 3 becomes mode 4 and old number 9 becomes mode 3. Zero, negative numbers and
    // numbers from 14 on become mode 0; the range is tested first because the number comes from
    // the database and is used as an index.
    const uint32_t mode =
        old_number >= 1 && old_number <= 13 ? kModeOfOld[static_cast<std::size_t>(old_number)] : 0;
    return util::GetSortModeKey(mode);
}

// Merges the rows of two older tables into plist_group_setup_v3, changing only the sort column
// from a number to a name.
void CarryGroupSetup(sql::IDevice* device, const STable& table) {
    // Both older layouts go straight into the current table: the rows of the
    // first never pass through the second, so none depend on its existing.
    static const char* const kOldTables[] = {"plist_group_setup", "plist_group_setup_v2"};
    std::vector<StoredRow> rows[2];
    // Both tables are read before anything is written, so that a failure on the second leaves the
    // first as it was.
    for (int i = 0; i < 2; ++i) {
        if (!schema::ReadRows(device, kOldTables[i], {"guid", "type", "sorder", "flags", "data"},
                              rows[i])) {
            return;
        }
    }
    CarryScope scope(device, table.name);
    scope.Add(CreateStatement(table));
    for (const auto& old_rows : rows) {
        for (const StoredRow& row : old_rows) {
            // A sort value that was not stored as an integer counts as old number 0 and so gets
            // the name of mode 0.
            const char* sort_name = SortNameOfOldNumber(
                row[2].kind == schema::SStoredValue::kInteger ? row[2].integer : 0);
            sql::Query insert;
            insert.Set(
                "INSERT INTO plist_group_setup_v3 (guid, type, sorder, flags, data) "
                "VALUES (?, ?, ?, ?, ?)");
            schema::Bind(insert, row[0]);
            schema::Bind(insert, row[1]);
            insert.Bind(sort_name);
            schema::Bind(insert, row[3]);
            schema::Bind(insert, row[4]);
            scope.Add(insert);
        }
    }
    scope.Add("DROP TABLE IF EXISTS plist_group_setup");
    scope.Add("DROP TABLE IF EXISTS plist_group_setup_v2");
    scope.Commit();
}

// Handles one entry of the table list. `created` is only ever set to true here, so the caller
// starts it as false.
void UpgradeTable(sql::IDevice* device, const STable& table, bool& created) {
    const bool missing = schema::IsMissing(device, table.name);
    // These four steps return from the switch because their carry-over creates the table itself,
    // inside its transaction. Creating it beforehand would make that CREATE fail, and the old rows
    // would stay behind.
    switch (table.step) {
        case EStep::kIgnoreList:
            if (missing) CarryIgnoreList(device, table);
            return;
        case EStep::kExtDetails:
            if (missing) {
                CarryRows(device, table, "plist_ext_details",
                          {"guid", "name", "loc", "filename", "tracks", "data"},
                          "INSERT INTO plist_ext_details_v2 (guid, name, loc, filename, tracks, "
                          "data) VALUES (?, ?, ?, ?, ?, ?)");
            }
            return;
        case EStep::kQueue:
            if (missing) {
                CarryRows(device, table, "plist_queue_music", {"queue", "music", "sorder"},
                          "INSERT INTO plist_queue_music_v2 (queue, music, sorder) "
                          "VALUES (?, ?, ?)");
            }
            return;
        case EStep::kGroupSetup:
            if (missing) CarryGroupSetup(device, table);
            return;
        default:
            break;
    }
    // Only a settings table that was missing and was really created marks the database as new; a
    // failed creation leaves `created` alone.
    if (missing && Create(device, table) && table.step == EStep::kSettings) created = true;
    // This also runs for a table created just above, whose definition already has the later
    // columns: the probes find them and nothing is altered.
    switch (table.step) {
        case EStep::kDetailsColumns:
            for (const char* column : {"disc_nr", "composer", "filetime"}) {
                AddColumnIfMissing(device, table.name, column, "INTEGER");
            }
            break;
        case EStep::kCueColumns:
            UpgradeCueColumns(device);
            break;
        case EStep::kProgressColumns:
            AddColumnIfMissing(device, table.name, "shuffle", "TEXT");
            break;
        case EStep::kNetworkColumns:
            AddColumnIfMissing(device, table.name, "desc", "TEXT");
            break;
        default:
            break;
    }
}

}  // namespace

// Goes through the whole list even when a table fails, since UpgradeTable reports nothing back but
// `created`.
void CreateOrUpgradeSchema(sql::IDevice* device, bool& created) {
    for (const STable& table : kTables) UpgradeTable(device, table, created);
}

// Tells whether four basic tables are there with all their current columns. At the first gap
// `missing` gets the table's name, such as "plist", or table and column, such as
// "plist_music.data"; on true it is left as it was.
bool HasLibraryTables(sql::IDevice* device, std::string& missing) {
    // Tables of the first layout that no later one changed.
    static constexpr std::string_view kLibraryTables[] = {"settings", "plist", "plist_directory",
                                                          "plist_music"};
    for (const std::string_view name : kLibraryTables) {
        const STable* table = nullptr;
        for (const STable& t : kTables) {
            if (name == t.name) table = &t;
        }
        // A name without an entry in the table list counts as missing too, which keeps the null
        // pointer from being used below.
        if (table == nullptr || schema::IsMissing(device, table->name)) {
            missing.assign(name);
            return false;
        }
        // Each definition starts with the column's name.
        const std::string_view columns = table->columns;
        // For "guid INTEGER UNIQUE,name TEXT,data TEXT" (39 characters) the parts start at 0, 20
        // and 30. The last has no comma after it, so `end` is cut to 39, `start` becomes 40 and
        // the loop ends.
        for (size_t start = 0; start < columns.size();) {
            const size_t end = std::min(columns.find(',', start), columns.size());
            const std::string_view definition = columns.substr(start, end - start);
            const std::string column(definition.substr(0, definition.find(' ')));
            if (schema::IsMissing(device, table->name, column.c_str())) {
                missing = std::string(name) + "." + column;
                return false;
            }
            start = end + 1;
        }
    }
    return true;
}

namespace {

// Tables of older layouts, which the schema step carries over and drops, and
// one the start drops: a database from before those steps still holds them.
constexpr std::string_view kOlderTables[] = {
    "plist_music_ignore", "plist_music_cue_music", "plist_ext_details",     "plist_queue_music",
    "plist_group_setup",  "plist_group_setup_v2",  "plist_recently_played", "audio_hw_settings"};
// SQLite's own tables: the statistics "PRAGMA optimize" keeps, the counters
// of AUTOINCREMENT keys.
constexpr std::string_view kSqliteTables[] = {"sqlite_stat1", "sqlite_stat4", "sqlite_sequence"};
// The indexes SQLite makes for a table's UNIQUE and PRIMARY KEY columns.
constexpr std::string_view kAutomaticIndex = "sqlite_autoindex_";

template <size_t N>
bool OneOf(const std::string_view (&names)[N], std::string_view name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Names compare exactly, upper and lower case included, so a table created as "Plist" is not found
// here although SQLite itself would treat it as plist.
const STable* LibraryTable(std::string_view name) {
    for (const STable& t : kTables) {
        if (name == t.name) return &t;
    }
    return nullptr;
}

// Compares the whole name of each definition, so "dat" does not match "data". The split is the one
// HasLibraryTables uses.
bool HasColumn(const STable& table, std::string_view column) {
    const std::string_view columns = table.columns;
    for (size_t start = 0; start < columns.size();) {
        const size_t end = std::min(columns.find(',', start), columns.size());
        const std::string_view definition = columns.substr(start, end - start);
        if (definition.substr(0, definition.find(' ')) == column) return true;
        start = end + 1;
    }
    return false;
}

// A word of a table's definition that the library's own never hold: a
// constraint that would refuse or redirect its writes, a kind of table
// that stores or checks its values otherwise, a computed column. Null when
// there is none.
const char* ForeignDefinitionWord(const std::string& sql) {
    static constexpr const char* kWords[] = {"CHECK",  "REFERENCES", "GENERATED", "AS",
                                             "STRICT", "WITHOUT",    "VIRTUAL",   "USING"};
    std::string word;
    // The loop takes one step past the end with a blank in place of a character, so that a word
    // closing the text, such as STRICT after the last bracket, is compared as well.
    for (size_t i = 0; i <= sql.size(); ++i) {
        const char c = i < sql.size() ? sql[i] : ' ';
        // Letters, digits and underscores make up a word, and only whole words are compared:
        // "track_as" or "base" does not count as AS. The text is not parsed, so a listed word
        // inside quotes or a comment does count. The casts are needed because isalnum and toupper
        // are undefined for negative char values.
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            continue;
        }
        for (const char* foreign : kWords) {
            if (word == foreign) return foreign;
        }
        word.clear();
    }
    return nullptr;
}

// The first column of a library table that the library does not define for
// it, or that SQLite computes or hides; empty when there is none.
bool ForeignColumn(sql::IDevice* device, const STable& table, std::string& foreign) {
    sql::Query columns;
    columns << "PRAGMA table_xinfo(" << table.name << ")";
    std::int32_t code = 0;
    auto rows = sql::SelectQuery(device, columns, &code);
    // Columns that cannot be read count as foreign, so that the caller does not accept a table it
    // could not check.
    if (!rows || code != 0) {
        foreign = std::string("table \"") + table.name + "\", whose columns cannot be read";
        return true;
    }
    for (std::uint64_t r = 0; r < rows->GetRowCount(); ++r) {
        const sql::Row& row = rows->GetRow(static_cast<std::int64_t>(r));
        const std::string name = row[1].GetText();
        // Field 1 is the column's name and field 6 is not zero for a hidden or generated one. The
        // test goes one way only: a column the library defines but the table lacks is no
        // objection, since older databases get theirs from the upgrade.
        if (!HasColumn(table, name) || row[6].AsInt32() != 0) {
            foreign = std::string("column \"") + table.name + "." + name + "\"";
            return true;
        }
    }
    return false;
}

}  // namespace

// Goes through the main schema and stops at the first entry that is not the library's, which
// `foreign` then describes, for example as: trigger "x". It changes nothing in the database, and
// an empty schema passes. A schema that cannot be read is refused.
bool HoldsOnlyLibrarySchema(sql::IDevice* device, std::string& foreign) {
    std::int32_t code = 0;
    auto rows =
        sql::Select(device, "SELECT type, name, sql FROM main.sqlite_master ORDER BY rowid", &code);
    if (!rows || code != 0) {
        foreign = "a schema that cannot be read";
        return false;
    }
    for (std::uint64_t r = 0; r < rows->GetRowCount(); ++r) {
        const sql::Row& row = rows->GetRow(static_cast<std::int64_t>(r));
        const std::string type = row[0].GetText();
        const std::string name = row[1].GetText();
        const std::string definition = row[2].GetText();
        const std::string named = type + " \"" + name + "\"";
        if (type == "index") {
            // SQLite keeps no statement for its own (a NULL, read as the
            // empty text) and refuses the name to anyone else.
            if (name.rfind(kAutomaticIndex, 0) == 0 && definition.empty()) continue;
            foreign = named;
            return false;
        }
        if (type != "table") {
            // Triggers and views: the library has none.
            foreign = named;
            return false;
        }
        // These are accepted by name. The test has to come before the lookup below, which does not
        // know them and would report a database awaiting its upgrade as foreign.
        if (OneOf(kSqliteTables, name) || OneOf(kOlderTables, name)) continue;
        const STable* table = LibraryTable(name);
        if (table == nullptr) {
            foreign = named;
            return false;
        }
        // The word comes from the stored CREATE statement and the report then reads, for example:
        // table "plist" defined with CHECK. ForeignColumn below fills `foreign` itself.
        if (const char* word = ForeignDefinitionWord(definition)) {
            foreign = named + " defined with " + word;
            return false;
        }
        if (ForeignColumn(device, *table, foreign)) return false;
    }
    return true;
}

// The name is unique in settings, so REPLACE drops an earlier row and the table holds one
// integrity row however often this runs.
bool WriteIntegrityVersion(sql::IDevice* device) {
    sql::Query replace;
    replace.Set("REPLACE INTO settings (name, version, data) VALUES (?, ?, NULL)")
        .Bind("SETTING__INTEGRITY")
        .Bind(kIntegrityVersion);
    return schema::Run(device, replace);
}

// Answers 0 both when the query fails and when no version was ever written, so a caller cannot
// tell these apart.
int32_t ReadIntegrityVersion(sql::IDevice* device) {
    sql::Query select;
    select.Set("SELECT version FROM settings WHERE name = ?").Bind("SETTING__INTEGRITY");
    auto result = sql::SelectQuery(device, select);
    if (!result || result->GetRowCount() == 0) return 0;
    return result->GetRow(0)[0].AsInt32();
}

// The id is taken as given and not computed from the path, unlike in the carry-over. An earlier
// path under that id is replaced.
bool SetIgnoredTrackPath(sql::IDevice* device, int64_t id, const std::string& path) {
    sql::Query remove, insert;
    IgnoreStatements(id, path, remove, insert);
    const bool removed = schema::Run(device, remove);
    // The insert stands before `removed` in the condition so that it runs even after a failed
    // delete; the answer is true only when both worked.
    return schema::Run(device, insert) && removed;
}

}  // namespace ovix::mp::db
