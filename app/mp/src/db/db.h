// The library database object: one per process, made and opened by the
// player's start, closed and opened again around backup and restore, deleted
// by the stop. It owns the connection to "kestrovpx.db" in the library folder,
// the two value ciphers for stored credentials, the library caches, the
// localisation table and the radio station list.
//
// Opening recovers what it can and loses no file: a damaged database and its
// write-ahead files are moved aside to the first unused
// "<db>.<secs>[.<n>].bak" name (with "-wal" and "-shm" beside it), never
// deleted; the safety copy "<db>-copy" is made whole or not at all.
//
// Threads: construction, Open, Close and destruction run on the thread that
// starts, stops, backs up or restores the player, while no other thread uses
// the database. Afterwards the connection is used from the main thread and
// from workers; the database layer serialises statements and keeps each
// thread's collecting transaction apart. The library caches belong to the main
// thread, except those of analysis results, which carry their own locks.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db/db_records.h"
#include "db/localization.h"
#include "ovixsql/sql.h"
#include "oxalib/fs.h"
#include "services/global_services.h"
#include "util/places/source_path.h"
#include "util/player_context.h"
#include "util/text.h"

class TiXmlDocument;

namespace Json {
class Value;
}

namespace ovix::mp {

namespace db {
class ValueCipher;
// How many ids a source's removal and the clean-up read at a time from what
// SQLite picks for them (the tracks to tell the host of, the walk of the
// orphaned folders); 4,096 unless a test sets a small count.
void SetRemovalReadChunk(std::size_t ids);
}  // namespace db

class CDb {
public:
    // The backup and restore object kept by the global services: it lets one
    // backup or restore run at a time and knows how much a restore archive
    // may unpack.
    class BackupRestore final : public util::IGlobalService {
    public:
        // Held by a backup or a restore for its whole run.
        std::mutex& RunMutex() { return runMutex_; }
        // At most 4 GiB, and no more than the free space of the file system
        // holding `folder` (the product data), nor the test build's limit.
        std::uint64_t ExtractLimit(const std::string& folder) const;
        // Test builds only: a lower limit (0 removes it).
        void SetTestExtractLimit(std::uint64_t bytes) { testLimit_.store(bytes); }

    private:
        std::mutex runMutex_;  // guards one backup or restore at a time
        std::atomic<std::uint64_t> testLimit_{0};
    };

    // A track's stored normalisation values (table plist_music_dsp).
    struct SDSPProto {
        float gain = 1.0f;  // linear factor
        float dcOffset = 0.0f;
        bool isRms = false;  // the gain was measured as RMS
    };
    // A track's stored tempo (table plist_music_bpm).
    struct SBPMProto {
        std::int32_t bpm = 0;
    };

    // The records of the library caches, defined in db/library_cache.h.
    struct SMusicProto;
    struct SAlbumProto;
    struct SArtistProto;
    struct SCategoryProto;
    struct SFolderProto;
    struct SFolderEntry;
    struct SArtProto;
    struct SCueTrack;
    struct SCueProto;
    struct SCueTrackRef;
    struct SReplayGainProto;
    struct SExtPlaylistProto;
    struct SRecentProto;
    struct SMostPlayedProto;
    // What disabled sources hide, with its own lock (db/library_cache.h).
    struct SHiddenContent;
    // The state of every library cache (db/cache_state.h).
    struct SLibraryCaches;
    // Folder records by folder id.
    using FolderMap = std::unordered_map<std::uint64_t, SFolderProto*>;

    // Groups a writer's statements: from construction on, each statement this
    // thread runs on the connection is collected, and the end runs them as one
    // block (BEGIN, the statements, COMMIT, or ROLLBACK when one fails). The
    // end runs exactly once: by End or by the destructor.
    class TransactionScope {
    public:
        explicit TransactionScope(sql::IDevice* connection);
        ~TransactionScope();
        TransactionScope(const TransactionScope&) = delete;
        TransactionScope& operator=(const TransactionScope&) = delete;

        // Ends now; answers the status (0: committed, or still nested).
        std::uint32_t End();
        // 0 while the begin succeeded and the end did too.
        std::uint32_t GetStatus() const { return status_; }

    private:
        friend class CDb;
        sql::IDevice* connection_;
        bool async_ = true;
        bool ended_ = false;
        std::uint32_t status_;
    };

    // Prepares the members and starts the database layer; a failed start
    // leaves the object unable to open.
    CDb();
    ~CDb();
    CDb(const CDb&) = delete;
    CDb& operator=(const CDb&) = delete;

    // ---- value ciphers ---------------------------------------------------------
    // The per-install key (16 bytes) followed by the initialisation vector (16
    // bytes), handed in before the first Open; any other length is refused and
    // no key is kept. The bytes are never logged. Without a key no cipher is
    // made and values that need one are not available.
    bool SetValueCipherKey(const void* bytes, std::size_t length);
    // Makes each cipher that does not exist yet (none without a key).
    void CreateCiphers();
    // The cipher every value is stored and read with (db/value_cipher.h);
    // null while there is none.
    const db::ValueCipher* GetValueCipher() const { return valueCipher_.get(); }
    // Ciphers under the key's fixed vector alone, the form older builds
    // stored every value in; values are stored through GetValueCipher. Null
    // while there is none.
    sql::QueryCipher* GetWriteCipher() const { return writeCipher_.get(); }
    sql::QueryCipher* GetReadCipher() const { return readCipher_.get(); }
    // A secret kept in a settings row (the remote console's key): its stored
    // text, with the key check turned to this key first as any stored value's
    // write does; empty without a key and for the empty value.
    std::string EncipherSetting(const std::string& plain);
    // Its plain value; empty without a key, while the key check names another
    // install's key (whose values would decipher to garbage), and for text
    // that is no stored value.
    std::string DecipherSetting(const char* text, std::uint32_t length);

    // ---- open and close --------------------------------------------------------
    // Opens or recovers the database, brings the schema up to date and runs the
    // start-up checks; true when the database is ready.
    bool Open();
    // Releases the connection, makes the safety copy and drops both ciphers; the
    // object can be opened again. False when the safety copy was due and could
    // not be made (logged with the system's reason).
    bool Close();
    // Copies "<path>-copy" over the path (the open checks it next).
    bool RestoreFromCopy(const std::string& path);
    // Sets the damage message for the files the open kept aside (the
    // library restored from its copy, or a new one started) and logs it once.
    void TellDamage(const std::vector<std::string>& kept, bool fromCopy);
    // Runs the quick or the full check; on failure appends "\n" and the check's
    // answer to `error` and sets `code` (when given) to the layer's result
    // code (db/database_check.h).
    bool CheckIntegrity(sql::IDevice* connection, std::string& error, bool quick,
                        std::int32_t* code = nullptr);
    // The quick check asked again while another connection holds the file,
    // for a bounded time; true once it passes. `error` and `code` hold the
    // last answer (still busy or locked when the time ran out).
    bool CheckOnceReleased(sql::IDevice* connection, std::string& error, std::int32_t& code);
    void VacuumIfRequested();
    void RequestVacuum();
    void Optimize();
    // Copies the database file to "-copy" (through "-copy.tmp", so that "-copy"
    // is always whole); runs after the connection was released. False, logged
    // with the system's reason, when the copy could not be made.
    bool MakeCopy();
    void CheckTopLevelFolders();
    void LoadDeviceUdn();
    // The database layer's hooks: its log lines and its errors.
    static void OnSqlMessage(std::int32_t level, const char* text, void* user_data);
    static void OnSqlError(std::uint32_t id, const char* what);
    static void EndTransactionScope(TransactionScope& scope);

    // ---- state -----------------------------------------------------------------
    sql::IDevice* GetConnection() const { return connection_.get(); }
    bool IsStarted() const { return started_; }
    bool IsNewDatabase() const { return newDatabase_; }
    bool IsSettingsUpgradePending() const { return settingsUpgradePending_; }
    void ClearSettingsUpgradePending() { settingsUpgradePending_ = false; }
    const std::string& GetLibraryFolder() const { return libraryFolder_; }
    // The file the last open moved a damaged database to, and the check's text
    // ("-/-" when it gave none); both emptied when the copy was restored.
    const std::string& GetBackupPath() const { return backupPath_; }
    const std::string& GetIntegrityMessage() const { return integrityMessage_; }
    // What the check said of the last file the open moved aside, kept when
    // the copy was restored (the damaged-library notice shows it): the check's
    // lines without the line ends around them, "-/-" when it gave none.
    const std::string& GetDamageCheckText() const { return damageCheckText_; }
    const std::string& GetDeviceUdn() const { return deviceUdn_; }
    const std::array<std::uint8_t, 16>& GetDeviceUdnRaw() const { return deviceUdnRaw_; }
    // The database file in a folder: "kestrovpx.db" alone for an empty folder.
    static std::string DatabasePath(const std::string& folder);
    // Its safety copy beside it: "kestrovpx.db-copy" alone for an empty folder.
    static std::string CopyPath(const std::string& folder);

    // ---- schema and data fixes (built with the schema) --------------------------
    bool CreateOrUpgradeSchema(bool& created);
    void WriteIntegrityVersion();
    void ApplyDataFixes();
    // Marks a track path as ignored by the library scan (any thread).
    void SetIgnoredTrackPath(std::int64_t id, const std::string& path);

    // ---- localisation: the table and its loader, which the database holds --------
    bool LoadLocalization(bool use_saved_setting) {
        return localization_->LoadLocalization(use_saved_setting);
    }
    bool GetLocalizedText(const char* key, oxa::strings::fstring<char>& out) {
        return localization_->GetLocalizedText(key, out);
    }
    bool GetLocalizedTextW(const char* key, WString& out) {
        return localization_->GetLocalizedTextW(key, out);
    }
    bool GetLocalizedStdText(const char* key, std::string& out) {
        return localization_->GetLocalizedStdText(key, out);
    }
    bool GetLocalizedStdTextW(const char* key, std::basic_string<unsigned short>& out) {
        return localization_->GetLocalizedStdTextW(key, out);
    }
    CLocalization& Localization() { return *localization_; }

    // ---- settings: the settings store on this connection -------------------------
    bool SaveSettingAreas(std::uint32_t mask, sql::INamedTransaction* transaction);
    bool GetSettingValue(const char* row, const char* key, std::string& out);
    bool GetMiscSettingValue(const char* key, std::string& out);
    bool GetGainSettingValue(const char* key, std::string& out);
    void CheckSettingsVersion();
    void CheckVersionRow() { CheckSettingsVersion(); }
    bool LoadSettings();
    bool SetMiscSettingValue(const char* key, const char* value);
    bool StoreMiscSettingItem(const char* key, const char* value);
    bool RemoveMiscSettingKey(const char* prefix);

    // ---- output devices: the output device table ---------------------------------
    void DropAudioHwSettings();
    SAudioDeviceEntry* FindAudioDevice(std::int64_t id);
    SAudioDeviceEntry* FindAudioDeviceByName(const char* name, std::uint32_t driver);
    SAudioDeviceEntry* LoadAudioDevice(std::int64_t id);
    bool SaveAudioDevice(const SAudioDeviceEntry& entry);
    void ForgetAudioDevice(std::int64_t id);
    void ResaveAudioDevices();
    void RememberAudioDevice(const sfx::SAudioDeviceInfo& device, sfx::IDriver* driver);
    void GetAudioDevices(std::vector<sfx::SAudioDeviceInfo>& out, bool outputs, bool extra);
    std::string GetAudioDeviceLabel(const sfx::SAudioDeviceInfo& device);
    void ListKnownAudioDevices(std::vector<SAudioDeviceEntry>& out, bool outputs);
    static int CompareAudioDeviceNames(const char* a, const char* b);
    // The device configuration dialog's deletion: the in-memory entry and
    // the row go.
    void DeleteAudioDevice(std::uint64_t device_id);
    // The device chooser's list (settings::ListAudioDeviceRows).
    bool LoadAudioDevices(std::vector<SAudioDeviceRow>& out, std::uint32_t kind);
    void ResetAudioDeviceConfigs();

    // ---- caches: tracks, albums, artists, composers, genres, years -------------
    // The library caches serve the main thread only (db::IDbHost::IsMainThread);
    // other threads read the tables through SQL. Each fills on first use while
    // its map is empty; records and lists live until ClearLibraryCache. The
    // returned maps and lists are never null.
    template <class T>
    using RecordMap = std::unordered_map<std::uint64_t, std::unique_ptr<T>>;
    // Genres by 32-bit id, years by year key.
    using CategoryMap = std::unordered_map<std::uint32_t, std::unique_ptr<SCategoryProto>>;
    // A track's performer: an artist or various-artists record.
    using PerformerMap = std::unordered_map<std::uint64_t, SArtistProto*>;
    // Every track, ordered by album id.
    const RecordMap<SMusicProto>* LoadTrackDetails();
    const RecordList<SMusicProto>* GetTrackDetailsList();
    SMusicProto* FindTrackDetails(std::uint64_t track_id);
    // Fills the albums, builds their list and attaches the tracks.
    const RecordMap<SAlbumProto>* LoadAlbums();
    const RecordList<SAlbumProto>* GetAlbums();
    SAlbumProto* FindAlbum(std::uint64_t id);
    // Builds the album list again (after SortAlbums changed).
    void ResortAlbums();
    const RecordMap<SArtistProto>* LoadArtists();
    const RecordList<SArtistProto>* GetArtists();
    const RecordMap<SArtistProto>* LoadVariousArtists();
    // An artist or various artist.
    SArtistProto* FindArtist(std::uint64_t id);
    const PerformerMap* LoadPerformers();
    SArtistProto* FindPerformer(std::uint64_t track_id);
    const RecordMap<SArtistProto>* LoadComposers();
    const RecordList<SArtistProto>* GetComposers();
    SArtistProto* FindComposer(std::uint64_t id);
    const CategoryMap* LoadGenres();
    const RecordList<SCategoryProto>* GetGenres();
    SCategoryProto* FindGenre(std::uint32_t id);
    const CategoryMap* LoadYears();
    const RecordList<SCategoryProto>* GetYears();
    SCategoryProto* FindYear(std::uint32_t key);
    // Drops every library cache but the analysis results' and announces it.
    void ClearLibraryCache();
    // The UTF-16 form of a UTF-8 column; empty for NULL, empty or invalid text.
    static void ReadTextColumn(const sql::Field& field, std::basic_string<unsigned short>& out);
    // Tracks of the library (a cue image counts its cue tracks) once the
    // albums were loaded; -1 before.
    std::int32_t GetSongTotal() const;

    // ---- caches: folders, art, cue sheets, external playlists ------------------
    // Main thread only, as above.
    // Reads plist_directory into `out` (fresh records, owned by the map until
    // FreeFolderMap); true when it then holds folders. Any thread.
    bool LoadFolders(FolderMap& out);
    static void FreeFolderMap(FolderMap& records);
    // The folder cache with its tracks and subfolders linked.
    FolderMap* GetFolderMap();
    SFolderProto* FindFolder(std::uint64_t folder_id);
    // Attaches every visible folder to its parent's subfolder list.
    void LinkFolders();
    // The folders holding tracks, by path or by name.
    const RecordList<SFolderEntry>* GetFolders(bool by_path);
    // The visible children of a folder (0: the roots) that hold tracks or
    // folders, by path; kept until ClearLibraryCache.
    const RecordList<SFolderProto>* GetSubfolders(std::uint64_t parent_id);
    SArtProto* FindArt(std::uint64_t art_id);
    // Fills the cue sheets and the cue-track map.
    void LoadCueSheets();
    SCueProto* FindCueSheet(std::uint64_t cue_id);
    // The first entry added for a cue-track id.
    const SCueTrackRef* FindCueTrack(std::uint64_t cue_track_id);
    // The ReplayGain store's entry of a cue sheet: created empty when missing,
    // or looked up only.
    SReplayGainProto* GetReplayGainEntry(std::uint64_t cue_id);
    SReplayGainProto* FindReplayGainEntry(std::uint64_t cue_id);
    // The stored gains of a cue track: false, outputs untouched, without an
    // entry for the sheet; the track gain stays untouched when the entry has
    // no track gains.
    bool GetCueReplayGain(std::uint64_t cue_id, std::uint64_t track_id, float& album_gain,
                          float& track_gain);
    const RecordMap<SExtPlaylistProto>* LoadExtPlaylists();
    const RecordList<SExtPlaylistProto>* GetExtPlaylists();
    SExtPlaylistProto* FindExtPlaylist(std::uint64_t id);
    // Drops the external playlists and announces it.
    void ResetExtPlaylists();

    // ---- folder queries and paths ------------------------------------------------
    // Thread rule of these readers: on the main thread (db::IDbHost::IsMainThread)
    // they answer from the library caches, elsewhere by SQL without touching the
    // caches; the folder statistics exist only on the main thread (0 elsewhere).
    // A failed query reads as "not found". A walk up the folder tree fails on a
    // folder met twice and a walk down skips a folder already collected, so a
    // parent cycle in the table ends every walk.
    bool GetFolderPath(std::uint64_t folder_id, std::string& out);
    bool GetFolderPath(std::uint64_t folder_id, oxa::strings::fstring<char>& out);
    // Text that is not UTF-8 is read through the legacy code page.
    bool GetFolderPath(std::uint64_t folder_id, WString& out);
    // 0 when unknown; a top-level folder is its own parent.
    std::uint64_t GetFolderParent(std::uint64_t folder_id);
    // The CRC-64 of the path's bytes when such a folder is stored, else 0.
    std::uint64_t FindFolderByPath(const std::string& path);
    // Source 0: every source. Always SQL. False (and empty) when there are none.
    bool GetTopLevelFolders(std::uint32_t source_id, std::vector<std::string>& out);
    // The same, with the first of them classified: a source's kind is the
    // kind of its first top-level folder.
    bool GetTopLevelFolders(std::uint32_t source_id, std::vector<std::string>& out,
                            fs::SSourcePath& first);
    bool GetTopLevelFolderEntries(std::uint32_t source_id, std::vector<SSourceFolder>& out);
    std::uint32_t GetTopLevelFolderSource(std::uint64_t top_folder_id);
    // The top-level folder above a folder (itself when top-level); 0 when the
    // chain breaks or runs in a circle.
    std::uint64_t GetTopLevelFolderOf(std::uint64_t folder_id);
    std::uint32_t GetFolderSource(std::uint64_t folder_id);
    std::uint32_t FindSourceByFolderPath(const std::string& path);
    // Also matches a path at or above a source's top-level folder (letter case
    // ignored).
    std::uint32_t FindSourceByPath(const std::string& path);
    // The folder, then its ancestors; true when the walk reached a top-level
    // folder.
    bool GetFolderAncestry(std::uint64_t folder_id, std::vector<std::uint64_t>& out);
    // Direct subfolders that directly hold tracks; memoised in the record.
    std::uint32_t CountFilledSubfolders(std::uint64_t folder_id, SFolderProto* record = nullptr);
    // Appends the direct subfolders in child order; recursive: each child's
    // subtree follows, all children of a folder before any grandchild of it.
    bool CollectSubfolders(std::uint64_t folder_id, RecordList<SFolderProto>& out, bool recursive,
                           SFolderProto* record = nullptr);
    // The folder's own statistics, and the totals of it and of the subtrees
    // of `children` added to `totals`; `filled` counts the children whose
    // subtree holds tracks.
    void GetFolderTreeStats(std::uint64_t folder_id, const RecordList<SFolderProto>& children,
                            std::uint32_t& filled, SFolderStats& own, SFolderStats& totals);

    // ---- file paths, album art and cue-track lookups ---------------------------------
    // The fields of a play-list entry that its path and span are computed from
    // (the entry record lives with the play lists, above the database).
    struct SEntryFile {
        std::uint64_t trackId = 0;
        const char* folderPath = nullptr;  // the entry's folder's path; null: no folder
        std::string name;
        bool nameIsFullPath = false;
        bool isStream = false;
    };
    // Start and length of an entry's audio in milliseconds.
    struct SEntrySpan {
        std::int64_t startMs = 0;
        std::int64_t lengthMs = 0;
    };
    bool GetAlbumName(std::uint64_t album_id, WString& out);
    std::uint64_t GetTrackAlbum(std::uint64_t track_id);
    bool GetTrackFilePath(std::uint64_t track_id, std::string& out);
    bool GetExtPlaylistPath(std::uint64_t id, std::string& out);
    bool GetArtFilePath(std::uint64_t art_id, std::string& out);
    // Any thread, always SQL with bound values: the path is exactly a shown
    // track's file, its folder's stored path and its stored file name (no
    // prefix, no case folding, no hidden track).
    bool IsTrackFile(const std::string& path);
    // A visible track file of the album, first in natural order of the names
    // (always SQL); true when both texts are set.
    bool GetAlbumTrackPath(std::uint64_t album_id, std::string& folder_path,
                           std::string& file_path);
    bool GetFolderTrackPath(std::uint64_t folder_id, std::string& folder_path,
                            std::string& file_path);
    // At most 64 ids, without hidden art; true when the list is not empty.
    bool GetAlbumArtIds(std::uint64_t album_id, std::vector<std::uint64_t>& out);
    bool GetFolderArtIds(std::uint64_t folder_id, std::vector<std::uint64_t>& out);
    // Main thread only: the cue sheet of a cue track (0 when unknown) with the
    // track holding its audio and its index.
    std::uint64_t GetCueTrackInfo(std::uint64_t cue_track_id, std::uint64_t& track_id,
                                  std::uint32_t& index);
    std::uint32_t GetCueTrackCount(std::uint64_t cue_id);
    // The sheet's cue-track ids; answers the list's length, 0 when the query
    // failed.
    std::uint32_t GetCueTrackIds(std::uint64_t cue_id, std::vector<std::uint64_t>& ids);
    void GetEntryFilePath(const SEntryFile& entry, std::string& out);
    // Main thread only ({0, 0} elsewhere): the lengths live in the caches.
    SEntrySpan GetEntryTimeSpan(const SEntryFile* entry);

    // ---- library sources -----------------------------------------------------------
    // The rows of table plist; every reader here is plain SQL on any thread
    // except GetPlaylistTrackCount. The writers answer the statement's
    // success and are collected by an open TransactionScope of the thread.
    bool GetPlaylistIds(std::vector<std::uint32_t>& out);
    bool GetPlaylistIdSet(std::set<std::uint32_t>& out);
    bool GetPlaylists(std::vector<SSourceName>& out);
    std::uint32_t GetPlaylistCount();
    // 0 when there is no source: a new source takes this + 1.
    std::uint32_t GetMaxPlaylistId();
    // Writes the whole row (id and name, no options text).
    bool AddPlaylist(std::uint32_t id, const WString& name);
    bool RenamePlaylist(std::uint32_t id, const WString& name);
    // Stores the four flags, and the name when the record's is not empty.
    bool SetPlaylistOptions(std::uint32_t id, const SSourceRecord& options);
    // True when the row exists; flags whose key is not stored keep their value.
    bool GetPlaylistOptions(std::uint32_t id, SSourceRecord& options, bool read_name);
    // Main thread only (0 elsewhere): a cue sheet counts its cue tracks once;
    // memoised until the library caches are dropped.
    std::uint32_t GetPlaylistTrackCount(std::uint32_t source_id);
    // The network source kinds (1 to 5) the sources' top-level folders use,
    // each once; with `skip_ignored`, sources the user disabled are passed
    // over. Any thread.
    void CollectNetworkKinds(std::set<int>& out, bool skip_ignored);
    // Forgets the memoised track counts (with the library caches).
    void ForgetPlaylistTrackCounts();
    // Adds the source's track ids and their cue-track ids; answers the set's
    // size.
    std::uint32_t CollectPlaylistTrackIds(std::uint32_t source_id,
                                          std::unordered_set<std::uint64_t>& out);

    // ---- scans and clean-up ------------------------------------------------------------
    // What disabled sources hide; read and written under its own lock.
    SHiddenContent& HiddenContent() { return *hidden_; }
    // ---- source removal, library clean-up and the source file check ---------------
    // Any thread (the main thread for source editing, the scan thread for
    // scans); they read no cache. A read that fails stops them before they
    // delete anything more: the next clean-up finds the leftovers again.
    //
    // Purged (`purge`) or emptied for a rescan: the source's own tracks,
    // external playlists and top-level folders go; with a keep-list, a
    // top-level folder whose path is not in it is dropped for good.
    void RemovePlaylist(std::uint32_t source_id, const std::vector<std::string>* keep_list,
                        bool purge);
    // Deletes orphaned folders, tracks no source lists (as if `excluded_source`
    // were gone), unused names, art, lyrics and, with purge, external playlists;
    // answers how many things went (0 when a read failed).
    // Called outside any transaction, as RemovePlaylist: the folder walk reads
    // a temporary table it makes at once.
    std::uint32_t RemoveOrphans(bool purge, std::uint32_t excluded_source = 0);
    void RemoveUnclaimedTopLevelFolders();
    // Wipes the per-track user tables when a count says no track is left.
    void ClearUserTablesIfEmpty();
    bool HasAlbumTracks(std::uint64_t album_id);
    // A folder's listing, read at most once per scan.
    struct SDirListing {
        bool read = false;
        oxa::fs::dir_list entries;
    };
    // Listings by folder id, owned by the scan job and shared by both checks.
    using DirListCache = std::map<std::uint64_t, SDirListing>;
    // Deletes what the source lists and the disk no longer holds and adds the
    // paths of what exists to the sets (a refresh's sets of paths it does not
    // add again). Both answer 0, deleting nothing, when the scan of the
    // source is cancelled or a top-level folder of it cannot be reached.
    // The tracks whose local files were written since their rows, found
    // beside the file check: the file's modification time is not the one
    // the row stores (the time the scan took from the file). A file that is
    // gone, whose time cannot be read or that has none, or that is not on a
    // plain local path, is not among them. Started by CheckPlaylistFiles on
    // a thread of its own once it has read the tracks, over the same list of
    // tracks the check walks (shared, read by both); stops early when the
    // source's scan is cancelled. Take waits for it and answers the tracks
    // by id with their files' full paths (as the check gives them): the
    // later it is called, the more of the other work of a refresh the times
    // are read beside.
    class CChangedFiles {
    public:
        // A track of the source in its folder, with the file time its row
        // stores.
        struct SFile {
            std::uint64_t id;
            std::uint64_t folder;
            std::string name;
            std::int64_t time;
        };
        using Files = std::vector<SFile>;
        // A run of files in one folder: where it begins in the list and the
        // folder's path (empty when unknown).
        struct SRun {
            std::size_t first;
            std::string folder;
        };

        CChangedFiles() = default;
        ~CChangedFiles();
        CChangedFiles(const CChangedFiles&) = delete;
        CChangedFiles& operator=(const CChangedFiles&) = delete;
        std::map<std::uint64_t, std::string> Take();

    private:
        friend class CDb;
        void Start(std::shared_ptr<const Files> files, std::vector<SRun> runs,
                   std::uint32_t source_id);
        void Look(std::uint32_t source_id);
        std::shared_ptr<const Files> files_;
        std::vector<SRun> runs_;
        std::map<std::uint64_t, std::string> changed_;
        std::jthread thread_;  // last: it goes first, joined, while the rest is there
    };
    std::uint32_t CheckPlaylistFiles(std::uint32_t source_id, DirListCache& listings,
                                     std::unordered_set<std::string>& track_paths,
                                     std::map<std::string, std::uint64_t>& art_paths,
                                     CChangedFiles* changed_files = nullptr);
    std::uint32_t CheckPlaylistExtFiles(std::uint32_t source_id, DirListCache& listings,
                                        std::unordered_set<std::string>& playlist_paths);

    // ---- analysis results, ratings, play statistics, lyrics ----------------------
    // The analysis caches (normalisation values, tempo) serve every thread
    // under their own locks and hand out copies. Each reads its table on first
    // use; the setters read it first too, so a new value never hides the
    // stored ones.
    std::optional<SDSPProto> FindDSPProto(std::uint64_t track_id);
    void SetDSPProto(std::uint64_t track_id, const SDSPProto& proto);
    void RemoveDSPProto(std::uint64_t track_id);
    // Empties the cache; the next use reads the table again.
    void ClearDSPProtos();
    // Stores a track's loudness result: the analysis cache, then its row.
    bool SaveDspResult(std::uint64_t track_id, bool is_rms, float ngain, float dc_offset);
    // Deletes every stored loudness result and drops the analysis cache.
    void ClearDspResults();
    // The tempo cache, read from the table when needed, held locked for as
    // long as the view lives: walk it, then let the view go. Calling any other
    // tempo operation of this object while holding a view deadlocks.
    class BpmView {
    public:
        using Map = std::unordered_map<std::uint64_t, SBPMProto>;
        const Map& Records() const { return *map_; }

    private:
        friend class CDb;
        BpmView(std::unique_lock<std::mutex> lock, const Map& map)
            : lock_(std::move(lock)), map_(&map) {}
        std::unique_lock<std::mutex> lock_;
        const Map* map_;
    };
    BpmView LoadBpm();
    std::optional<SBPMProto> FindTrackBpm(std::uint64_t track_id);
    void SetTrackBpm(std::uint64_t track_id, std::int32_t bpm);
    // Stores a track's tempo: the tempo cache, then its row.
    bool SaveBpm(std::uint64_t track_id, std::int32_t bpm);
    void RemoveTrackBpm(std::uint64_t track_id);
    // Empties the cache and the memoised range counts.
    void ClearBpmCache();
    // Range: minimum in the low 32 bits, maximum in the high 32 bits; a
    // minimum of -1 takes every analysed track, a maximum below the minimum
    // every track too (memoised under its own key).
    std::uint32_t CountTracksInBpmRange(std::int64_t range);
    // Fills `out` (emptied first) with the ids in the range; answers its length.
    std::uint32_t GetTracksInBpmRange(std::vector<std::uint64_t>& out, std::int64_t range);
    // Ratings, play statistics and recently added tracks. The rating,
    // recently-played and most-played caches belong to the main thread: the
    // operations that change them do nothing elsewhere, and the counts read
    // the tables there instead.
    //
    // The stored rating, 0 when none (SQL, any thread).
    std::int32_t GetRating(std::uint64_t track_id);
    // The rating the cache holds, 0 when none; elsewhere than on the main
    // thread the stored one.
    std::int32_t FindCachedRating(std::uint64_t track_id);
    // Sets the cache's rating of the track, or for 0 removes it (main thread
    // only; the row is written apart, later).
    void SetCachedRating(std::uint64_t track_id, std::int32_t rating);
    // Deletes every rating row with that rating; on the main thread a rating
    // above 0 also leaves the rating cache.
    void ClearRating(std::int32_t rating);
    // Visible tracks rated `rating`; for 0 or below, the visible unrated ones.
    std::uint32_t CountRated(std::int32_t rating);
    void ReloadRatings();
    void AddRecentlyPlayed(std::uint64_t track_id);
    void AddPlayCount(std::uint64_t track_id);
    void RemoveRecentlyPlayed(std::uint64_t track_id);
    void RemovePlayCount(std::uint64_t track_id);
    void ClearRecentlyPlayed();
    void ClearPlayCounts();
    void ClearRecentlyAdded();
    // The play-statistics caches (main thread only). Load answers the map,
    // Get the list (newest first, highest count first when loaded).
    const RecordMap<SRecentProto>* LoadRecentlyPlayed();
    const RecordList<SRecentProto>* GetRecentlyPlayed();
    SRecentProto* FindRecentlyPlayed(std::uint64_t track_id);
    // Puts a new record at the front of the list (the writers, after a play).
    SRecentProto* AddRecentlyPlayedEntry(std::uint64_t track_id, std::int64_t timestamp);
    // Removes the track from list and map without loading.
    void RemoveRecentlyPlayedEntry(std::uint64_t track_id);
    const RecordMap<SMostPlayedProto>* LoadMostPlayed();
    const RecordList<SMostPlayedProto>* GetMostPlayed();
    SMostPlayedProto* FindMostPlayed(std::uint64_t track_id);
    SMostPlayedProto* AddMostPlayedEntry(std::uint64_t track_id, std::uint32_t play_count);
    void RemoveMostPlayedEntry(std::uint64_t track_id);
    // Empties a play-statistics cache (its table was emptied).
    void DropRecentlyPlayedCache();
    void DropMostPlayedCache();
    std::uint32_t GetRecentlyPlayedCount();
    std::uint32_t GetMostPlayedCount();
    std::uint32_t GetRecentlyAddedCount();
    std::uint32_t GetPlayCount(std::uint64_t track_id);

    // ---- track details writer ------------------------------------------------------
    // The library scan's write road for one track file and the deletion chain
    // that removes a track's data again. Any thread; no cache is touched except
    // the analysis caches' entries of a deleted track. Inside a caller's
    // TransactionScope every statement joins that thread's transaction.
    // Results are the database layer's success flags.
    bool WriteTrackDetails(SScanContext& scan, util::STrackIds& ids, std::uint64_t track_id,
                           std::uint64_t folder_id, const std::string& folder_path,
                           sfx::ITagCollection* tags, const std::string& file_name,
                           const char* format_uid, const SFormatRecord& format,
                           std::int64_t duration, std::int64_t file_time, SCueSheet* cue);
    bool AddTrackToSource(std::uint32_t source_id, std::uint64_t track_id);
    bool RemoveTrackFromSource(std::uint32_t source_id, std::uint64_t track_id);
    bool RemoveTrackFromAllSources(std::uint64_t track_id);
    bool DeleteTrackDetails(std::uint64_t track_id, bool purge, bool keep_ignore);
    // The same for many tracks at once, by one statement per table over a
    // temporary table of their ids: a table without an index on the track
    // (the queues') is scanned once, not once per track.
    void DeleteTrackDetails(const std::vector<std::uint64_t>& tracks, bool purge, bool keep_ignore);
    void DeleteTrackLinks(std::uint64_t track_id, bool purge, bool keep_ignore);
    // A track's stored gain or tempo goes (asynchronously), with its queued
    // analysis and its cache entry. (Other callers know the first as
    // DeleteTrackNormalization.)
    void DeleteTrackDsp(std::uint64_t track_id);
    void DeleteTrackBpm(std::uint64_t track_id);
    bool DeleteTrackRating(std::uint64_t track_id);
    // The name writers do nothing and answer false for an absent name (null
    // text), and store an empty one.
    bool SetArtistName(std::uint64_t artist_id, const WString& name);
    bool SetVariousArtistName(std::uint64_t artist_id, const WString& name);
    bool SetComposerName(std::uint64_t composer_id, const WString& name);
    bool SetGenreName(std::uint32_t genre_id, const WString& name);
    bool SetAlbum(std::uint64_t album_id, const WString& name, std::uint64_t artist_id,
                  const WString& date);
    bool LinkAlbumArtist(std::uint64_t album_id, std::uint64_t artist_id);
    bool LinkAlbumComposer(std::uint64_t album_id, std::uint64_t composer_id);
    bool UnlinkAlbumArtist(std::uint64_t album_id, std::uint64_t artist_id);
    bool UnlinkAlbumComposer(std::uint64_t album_id, std::uint64_t composer_id);
    bool SetTrackPerformer(std::uint64_t track_id, std::uint64_t artist_id);
    bool MarkRecentlyAdded(std::uint64_t track_id);
    bool SetTrackRating(std::uint64_t track_id, std::int32_t rating);
    bool WriteCueSheet(const SCueSheet& sheet, std::uint64_t track_id, std::uint32_t scan_flags);
    bool SetTrackDuration(std::uint64_t track_id, std::int64_t duration);

    // ---- folder, list and entity records -----------------------------------------
    // Small record operations of the scan, the source editor, the ignore-list
    // and lyrics dialogs, the browser and the clean-up. Any thread, except
    // where a comment says main thread: the caches, the memos and the visible
    // counts are read only there (0, empty or SQL elsewhere).
    bool SetFolder(std::uint64_t folder_id, std::uint64_t parent_id, const std::string& path);
    bool SetTopLevelFolder(std::uint32_t source_id, std::uint64_t folder_id,
                           const std::string& path);
    std::uint32_t CountVisibleTopLevelFolders();  // main thread; 0 elsewhere
    bool GetFolderIds(std::unordered_set<std::uint64_t>& out);
    // Every folder row by id, with what SetFolder would have to write again.
    bool GetStoredFolders(std::unordered_map<std::uint64_t, SStoredFolder>& out);
    bool FolderExists(std::uint64_t folder_id);
    std::uint32_t GetFolderTrackIds(std::uint64_t folder_id, std::vector<std::uint64_t>& out,
                                    bool first_only);
    // Direct children first, ordered by path, then (recursive) each child's
    // descendants; a folder met again (a parent cycle) is not followed. The
    // list's length, 0 when the query failed.
    std::uint32_t GetSubfolderIds(std::uint64_t folder_id, std::vector<std::uint64_t>& out,
                                  bool recursive);
    // Main thread (0 and 0 elsewhere): memoised in the folder record.
    SFolderStats GetFolderStats(std::uint64_t folder_id, SFolderProto* record = nullptr);
    bool DeleteFolder(std::uint64_t folder_id, bool purge, bool keep_ignore);
    bool SetArt(std::uint64_t folder_id, std::uint64_t art_id, const std::string& file_name);
    bool LinkAlbumArt(std::uint64_t album_id, const std::vector<std::uint64_t>& art_ids);

    bool IgnoreExtPlaylist(std::uint64_t id, const std::string& path);
    bool IgnoreFolder(std::uint64_t id, const std::string& path);
    bool UnignoreTrack(std::uint64_t id);
    bool UnignoreExtPlaylist(std::uint64_t id);
    bool UnignoreFolder(std::uint64_t id);
    bool ListIgnoredTracks(std::vector<SIgnoredItem>& out);
    bool ListIgnoredExtPlaylists(std::vector<SIgnoredItem>& out);
    bool ListIgnoredFolders(std::vector<SIgnoredItem>& out);
    bool GetIgnoredTrackPaths(std::unordered_set<std::string>& out);
    bool GetIgnoredExtPlaylistPaths(std::unordered_set<std::string>& out);
    bool GetIgnoredFolderIds(std::unordered_set<std::uint64_t>& out);

    bool SetLyrics(const SLyrics& lyrics, std::uint64_t folder_id, const std::string& file_name);
    bool DeleteLyrics(std::uint64_t lyrics_id, bool with_setup);
    bool DeleteLyricsSetup(std::uint64_t lyrics_id);
    bool FindLyricsByFileName(std::uint64_t file_name_id, std::vector<SLyricsRow>& out);
    bool FindLyricsByTitle(std::uint64_t title_id, std::uint64_t artist_id,
                           std::vector<SLyricsRow>& out);
    bool SetLyricsOffset(const SLyrics& setup);
    std::int32_t GetLyricsOffset(std::uint64_t lyrics_id);

    bool SetExtPlaylist(std::uint64_t id, const WString& name, std::uint64_t folder_id,
                        const std::string& file_name, std::int32_t track_count);
    bool AddExtPlaylistToSource(std::uint32_t source_id, std::uint64_t id);
    bool RemoveExtPlaylistFromSource(std::uint32_t source_id, std::uint64_t id);
    bool DeleteExtPlaylist(std::uint64_t id, bool purge, bool keep_ignore);
    // On the main thread also renames the cached entry.
    bool RenameExtPlaylist(std::uint64_t id, const WString& name);
    // Main thread: from the cache only; elsewhere from the table.
    bool GetExtPlaylistName(std::uint64_t id, WString& out);
    std::uint64_t GetExtPlaylistFolder(std::uint64_t id);
    bool ExtPlaylistExists(std::uint64_t id);
    bool SetExtPlaylistTrackCount(std::uint64_t id, std::int32_t count);
    // Flags: 1 read names (entries without one are dropped), 2 read track
    // counts. Visible entries only, in natural order of their names.
    static constexpr std::uint32_t kListNames = 1;
    static constexpr std::uint32_t kListTrackCounts = 2;
    std::uint32_t ListExtPlaylists(std::vector<SExtPlaylistEntry>& out, std::uint32_t flags);

    // Main thread: from the caches when they hold the id; else from the table.
    bool GetArtistName(std::uint64_t artist_id, WString& out);
    bool GetComposerName(std::uint64_t composer_id, WString& out);
    bool GetGenreName(std::uint32_t genre_id, WString& out);
    bool GetSourceName(std::uint32_t source_id, WString& out);
    bool ArtistHasTracks(std::uint64_t artist_id);
    bool ComposerHasTracks(std::uint64_t composer_id);
    bool GenreHasTracks(std::uint32_t genre_id);
    std::uint64_t GetAlbumComposer(std::uint64_t album_id);
    // Main thread; 0 elsewhere.
    std::uint32_t GetVisibleArtistCount();
    std::uint32_t GetVisibleComposerCount();
    std::uint32_t GetVisibleGenreCount();
    std::uint32_t GetItemTrackCount(SArtistProto* artist_or_composer);
    std::uint32_t GetGenreTrackCount(SCategoryProto* genre);
    std::uint32_t GetYearTrackCount(SCategoryProto* year);
    bool DeleteArtist(std::uint64_t artist_id, bool purge);
    bool DeleteComposer(std::uint64_t composer_id, bool purge);
    bool DeleteGenre(std::uint32_t genre_id, bool purge);
    bool DeleteAlbum(std::uint64_t album_id, bool purge);
    bool RemoveUnusedVariousArtists();

    // ---- group sort setup --------------------------------------------------------
    // A browse group's sort mode and flags (type: the browse category, id 0:
    // the whole category). Main thread and library workers.
    bool GetGroupSortOrder(std::uint32_t type, std::uint64_t id, SGroupSort* out);
    bool QueryGroupSetup(std::uint32_t type, std::uint64_t id, SGroupSort& out);
    bool SetGroupSortOrder(std::uint32_t type, std::uint64_t id, const SGroupSort& setup);
    bool HasGroupSetup(std::uint32_t type, std::uint64_t id);
    bool AddGroupSetup(std::uint32_t type, std::uint64_t id);
    bool DeleteGroupSetup(std::uint32_t type, std::uint64_t id);
    // Key 0: the list key of (type, id).
    bool DeleteListProgress(std::uint32_t type, std::uint64_t id, std::uint64_t key);

    // ---- radio stations ----------------------------------------------------------
    // The stations live in "streaming.xml" in the library folder (main thread
    // only). A station's id is the CRC-64 of its stream URL.
    // Creates the file with an empty "urls" element when it is missing, by
    // the background writer (util/file_replace.h), which readers wait for.
    bool CreateDefaultRadioList();
    // The loaded document (loaded on first use), or null when the file
    // cannot be read. Owned by the database object.
    TiXmlDocument* LoadRadioDocument();
    // The stations sorted by name, loaded on first use; empty when the file
    // is missing or unreadable. Valid until the next reload or change.
    const RecordList<SRadioStation>* LoadRadioStations();
    // Forgets the list and the document and loads the document again.
    void ReloadRadioStations();
    // Forgets the list and the document.
    void DropRadioStationCache();
    std::uint32_t GetRadioStationCount();
    // True when a station of that URL's id exists; false for an empty URL.
    bool IsRadioStationUrl(const std::string& url);
    const SRadioStation* FindRadioStation(std::uint64_t id);
    // Copies the station of the id into `out`; false when there is none.
    bool FindRadioStation(std::uint64_t id, SRadioStation& out);
    // Writes the station (the one of `id`, or of its URL's id for 0) into the
    // file. True only when the new file was written whole and replaced the
    // old one; otherwise the old file stays and the document and list are
    // loaded again from it.
    bool SaveRadioStation(const SRadioStation& station, std::uint64_t id);
    // SaveRadioStation, then on success ReloadRadioStations.
    bool UpdateRadioStation(const SRadioStation& station, std::uint64_t id);
    // Removes the station from the file and the list; false when there is
    // none or the file could not be replaced (as for a save).
    bool DeleteRadioStation(std::uint64_t id);

    // ---- group sort, equaliser bindings, progress, search, categories ------------
    bool FindEqPresetBinding(std::uint32_t category, std::uint64_t id, SEqBinding& binding);
    bool RemoveEqPresetBinding(SEqBinding& binding);
    bool FindTrackEqBinding(std::uint64_t album_id, std::uint32_t genre_id, std::uint64_t folder_id,
                            SEqBinding& out);
    // ---- equaliser bindings (db/eq_bindings.cpp) --------------------------------
    // Genres (3), albums (5) and folders (9) bound to equaliser presets: one
    // map per category, mirrored by plist_genre_eq, plist_album_eq and
    // plist_directory_eq. The maps serve the main thread (and the settings
    // load); the rows are written at once from any thread.
    //
    // FindEqPresetBinding: the map entry of that category (false for an
    // absent id or another category). RemoveEqPresetBinding: drops the
    // binding's preset from the player's list, forgets the item's tracks'
    // analysis records and unbinds the item (a folder with all its
    // subfolders), in one transaction; the binding's preset id becomes -1.
    // FindTrackEqBinding: the album, else the genre, else the folder binding
    // whose preset is not -1. GetAlbumsOfEqPreset, GetFoldersOfEqPreset and
    // CollectGenreEqBindings append the items bound to the preset; true when
    // the list is then not empty.
    bool GetAlbumsOfEqPreset(std::int32_t preset_id, std::vector<std::uint64_t>& out);
    bool GetFoldersOfEqPreset(std::int32_t preset_id, std::vector<std::uint64_t>& out);
    bool CollectGenreEqBindings(std::int32_t preset_id, std::vector<std::uint64_t>& out);
    // Fills the three maps from their tables (a repeated id keeps the last
    // row's preset); the settings load runs it first.
    void LoadEqBindings();
    // Binds the item to the binding's preset (map and REPLACE INTO the
    // table); false for another category or a failed statement.
    bool BindEqPreset(std::uint32_t category, std::uint64_t id, const SEqBinding& binding);
    bool BindGenreEqPreset(std::uint64_t id, const SEqBinding& binding);
    bool BindAlbumEqPreset(std::uint64_t id, const SEqBinding& binding);
    bool BindFolderEqPreset(std::uint64_t id, const SEqBinding& binding);
    // Deletes the item's row at once; the map entry goes at once during the
    // settings load (or without a player), else on the main thread through
    // the player's task, which also drops the preset the item used.
    void UnbindGenreEqPreset(std::uint64_t id);
    void UnbindAlbumEqPreset(std::uint64_t id);
    void UnbindFolderEqPreset(std::uint64_t id);
    // Main thread: erases the map entry of the item; false when there was
    // none (the preset id it had otherwise).
    bool TakeEqBinding(std::uint32_t category, std::uint64_t id, std::int32_t& preset_id);
    // The start-up clean-up over the player's presets {id, bind}: bindings
    // whose preset the list lacks are unbound, and the ids of bound presets
    // that no binding of their category uses are handed back for removal;
    // true when there are any.
    bool CleanEqBindings(const std::vector<SEqPresetKey>& presets,
                         std::vector<std::int32_t>& unused_presets);
    // Playback progress (db/list_progress.h): the list's resume text and
    // shuffle order by its key. Save writes nothing for an empty resume
    // text; load answers true when a row was found and restores the text,
    // the shuffle order (when the player shuffles) and the current entry.
    bool SavePlayListProgress(const SPlayList& list, std::uint32_t flags);
    bool LoadPlayListProgress(SPlayList& list, SResumeTarget& target);
    bool DeletePlaybackProgress(const SPlayList& list);
    // Non-empty after the database was found damaged (the one line the open
    // logged); emptied once the notice was shown. With it: whether the
    // library came back from its safety copy, and the damaged files kept
    // aside (full paths, the database's before its copy's).
    std::string& DamageMessage() { return damageMessage_; }
    bool IsDamageRestored() const { return damageRestored_; }
    const std::vector<std::string>& GetDamagedFiles() const { return damagedFiles_; }

    // ---- library search and track export (main thread: they read the caches) -----
    // Fills the search state from the words of `query` (flags: kSearch*),
    // unless query, flags and the dirty mark say it is current already.
    void Search(const WString& query, std::uint32_t flags);
    // Empties the results; without keep also the query and flags, and tells
    // the open search lists. With keep the next search runs again.
    void ResetSearch(SSearchState& state, bool keep);
    void ResetSearch(bool keep) { ResetSearch(*search_, keep); }
    // Empties the results, the query and what the search window keeps of
    // them (open kinds, first row).
    void ClearSearch();
    // The results of the last search; they point into the caches, so they live
    // until the caches are dropped (which resets them).
    const SSearchState& GetSearchState() const { return *search_; }
    SSearchView& SearchView();
    // Writes the visible tracks of a play list's first group as JSON: root
    // member "tracks", ids member "track_ids", and the number given to each
    // track. False when no list is given.
    bool ExportTracksJson(const std::vector<SExportEntry>* first_group, Json::Value& root,
                          Json::Value& ids, std::map<std::uint32_t, std::uint64_t>& numbers);

    // ---- category items, counts and hidden content ----------------------------------
    // The display name of a category item; false for kinds without names and
    // unknown items.
    bool GetCategoryItemName(const SCategoryItem& item, WString& out);
    // The album records that make up an item of kind 0 or 5 (every album), 3,
    // 4, 12 or 13; false for other kinds and unknown records.
    bool GetCategoryItem(std::int32_t kind, std::uint64_t id, const RecordList<SAlbumProto>*& out);
    // Main thread: albums and tracks that are not hidden (a cue sheet counts
    // its cue tracks); 0 on other threads.
    std::uint32_t GetVisibleAlbumCount();
    std::uint32_t GetTrackCount();
    // Drops the caches and rebuilds what derives from them: the library roots
    // (when asked), the hidden content and the ratings. Main thread.
    void ReloadLibraryCaches(bool refresh_roots);
    // The sources whose Ignore option is set, then the hidden content. Main
    // thread.
    void RebuildHiddenSources();
    // Everything that only the hidden sources hold. Main thread.
    void RebuildHiddenContent();
    // Empties the cached content of one external playlist, or of every one in
    // one transaction.
    void ClearExtPlaylistData(std::uint64_t id);
    void ClearAllExtPlaylistData();

    // ---- network entries and the device UDN --------------------------------------
    // Reads every stored entry into the network-share layer's map (its start).
    void LoadNetworkEntries();
    // Replaces the stored entry with the same address (letter case aside) and
    // the map's entry; nothing for an empty address. Main thread.
    void SaveNetworkEntry(const SNetInfo& entry);
    // Removes the entry from the map and its rows from the table.
    void DeleteNetworkEntry(const SNetInfo& entry);
    // Makes a new UDN from the identity and the time; stores it with `check`.
    void MakeDeviceUdn(const char* identity, std::uint32_t check);

private:
    // Releases the connection when there is one.
    void ReleaseConnection();

    ovix::auto_deref_ptr<sql::IDevice> connection_;
    std::unique_ptr<sql::QueryCipher> writeCipher_;
    std::unique_ptr<sql::QueryCipher> readCipher_;
    std::unique_ptr<db::ValueCipher> valueCipher_;
    // Key (16 bytes) then vector (16 bytes); wiped when the object goes.
    std::array<std::uint8_t, 32> cipherKey_{};
    bool hasCipherKey_ = false;
    std::string libraryFolder_;
    std::string backupPath_;
    std::string integrityMessage_;
    std::string deviceUdn_;
    std::array<std::uint8_t, 16> deviceUdnRaw_{};
    bool started_ = false;
    // The open kept a connection that passed the check: Close may copy it.
    bool copyDue_ = false;
    bool newDatabase_ = false;
    bool settingsUpgradePending_ = true;
    std::unique_ptr<CLocalization> localization_ = std::make_unique<CLocalization>();
    std::unique_ptr<SHiddenContent> hidden_;
    // The station file's document and list (db/radio_stations.h).
    std::unique_ptr<SRadioList> radio_;
    // The path of "streaming.xml".
    std::string RadioStationPath() const;
    // Writes the document to a new file beside the station file and renames
    // it over it once written whole and closed; the old file stays otherwise.
    bool WriteRadioDocument();
    // ---- library caches ----
    std::unique_ptr<SLibraryCaches> caches_;
    // Library sources: track counts by source id (main thread only).
    std::unordered_map<std::uint32_t, std::uint32_t> playlistTrackCounts_;
    std::string damageMessage_;
    std::string damageCheckText_;
    bool damageRestored_ = false;
    std::vector<std::string> damagedFiles_;

    // ---- clean-up, file check and ratings -------------------------------------------
    // The start-up clean-up's count of sources; false when the count failed.
    bool CountSources(std::uint32_t& count);
    // Track id to rating, filled by ReloadRatings; main thread only.
    std::unordered_map<std::uint64_t, std::int32_t> ratings_;

    // ---- enciphered values, search and hidden content --------------------------------
    // Whose key the stored enciphered values were written with.
    enum class EValueKey { kUnchecked, kOurs, kOther };
    EValueKey CheckValueKey();
    // The one-way check text of the value-cipher key; empty without a key.
    std::string MakeValueKeyCheck() const;
    // The cipher for a value about to be written, with the key check turned to
    // this key first (values of another key emptied); null without a key.
    const db::ValueCipher* ValueWriteCipher();
    // The cipher for stored values; null without a key or while the check
    // names another key.
    const db::ValueCipher* ValueReadCipher();
    // Stores every value still in the older fixed-vector form again in the
    // current form, once the key check names this key; run by the open.
    void RenewOlderValues();
    // Fills every hidden collection of `out` from its hidden sources, outside
    // the lock (the caches it reads may take it); the caller swaps them in.
    void CollectHiddenContent(SHiddenContent& out);
    void SwapHiddenContent(SHiddenContent& fresh);
    std::unique_ptr<SSearchState> search_;

    // ---- equaliser bindings ----
    // Item id to preset id, for genres, albums and folders in that order.
    std::array<std::unordered_map<std::uint64_t, std::int32_t>, 3> eqBindings_;
    std::unordered_map<std::uint64_t, std::int32_t>* EqBindingMap(std::uint32_t category);
    bool UnbindEqItem(std::uint32_t category, std::uint64_t id);
    // Whether the category has any binding, in its map or its table.
    bool HasEqBindings(std::uint32_t category);
};

}  // namespace ovix::mp
