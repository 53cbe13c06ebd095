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
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/db_records.h"
#include "db/localization.h"
#include "ovixsql/sql.h"
#include "services/global_services.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp {

class CDb {
public:
    // The backup and restore object kept by the global services.
    class BackupRestore final : public util::IGlobalService {};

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
    // The ciphers for values written and values read; null while there is none.
    sql::QueryCipher* GetWriteCipher() const { return writeCipher_.get(); }
    sql::QueryCipher* GetReadCipher() const { return readCipher_.get(); }

    // ---- open and close --------------------------------------------------------
    // Opens or recovers the database, brings the schema up to date and runs the
    // start-up checks; true when the database is ready.
    bool Open();
    // Releases the connection, makes the safety copy and drops both ciphers; the
    // object can be opened again.
    void Close();
    // Copies "<path>-copy" over the path; on success empties backupPath and
    // integrityMessage.
    bool RestoreFromCopy(const std::string& path);
    // Runs the quick or the full check; on failure appends "\n" and the check's
    // answer to `error`.
    bool CheckIntegrity(sql::IDevice* connection, std::string& error, bool quick);
    void VacuumIfRequested();
    void RequestVacuum();
    void Optimize();
    // Copies the database file to "-copy" (through "-copy.tmp", so that "-copy"
    // is always whole); runs after the connection was released.
    void MakeCopy();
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
    const std::string& GetDeviceUdn() const { return deviceUdn_; }
    const std::array<std::uint8_t, 16>& GetDeviceUdnRaw() const { return deviceUdnRaw_; }
    // The database file in a folder: "kestrovpx.db" alone for an empty folder.
    static std::string DatabasePath(const std::string& folder);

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
    bool LoadSettings();
    bool SetMiscSettingValue(const char* key, const char* value);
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
    // Names other dialogs use for the same table, not built yet.
    void DeleteAudioDevice(std::uint64_t device_id);
    bool LoadAudioDevices(CDeviceRegistry& registry, std::vector<SAudioDeviceRow>& out,
                          std::uint32_t kind);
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
    std::uint32_t CountAlbums();
    std::uint32_t GetArtistCount();
    std::uint32_t GetComposerCount();
    std::uint32_t GetGenreCount();
    std::uint32_t GetSongCount();
    std::uint32_t GetItemTrackCount(SArtistProto* artist_or_composer);
    std::uint32_t GetGenreTrackCount(SCategoryProto* genre);
    std::uint32_t GetYearTrackCount(SCategoryProto* year);
    bool GetAlbumName(std::uint64_t album_id, WString& out);
    bool GetArtistName(std::uint64_t artist_id, WString& out);
    bool GetComposerName(std::uint64_t composer_id, WString& out);
    bool GetGenreName(std::uint32_t genre_id, WString& out);
    std::uint64_t GetAlbumOfSong(std::uint64_t track_id);
    bool GetTrackOffsetAndLength(const PLEntry& entry, std::int64_t& offset_ms,
                                 std::int64_t& length_ms);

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
    SFolderNode* GetFolderNode(std::uint64_t folder_id);
    SFolderStats GetFolderStats(std::uint64_t folder_id, SFolderProto* record = nullptr);
    void GetFolderLevelStats(std::uint64_t folder_id, SFolderNode* node, std::uint32_t& count,
                             SFolderStats& own, SFolderStats& subtree);
    std::uint32_t GetFolderTrackedChildCount(std::uint64_t folder_id, SFolderProto* record);
    bool CollectSubFolders(std::uint64_t folder_id, RecordList<SFolderProto>& out, bool recursive,
                           SFolderProto* record);
    std::uint32_t GetTopLevelFolderCount();
    SArtProto* FindArt(std::uint64_t art_id);
    // Fills the cue sheets and the cue-track map.
    void LoadCueSheets();
    SCueProto* FindCueSheet(std::uint64_t cue_id);
    // The first entry added for a cue-track id.
    const SCueTrackRef* FindCueTrack(std::uint64_t cue_track_id);
    bool FindCueTrack(std::uint64_t cue_track_id, std::uint64_t& song_id,
                      std::uint32_t& track_number);
    // The ReplayGain store's entry of a cue sheet: created empty when missing,
    // or looked up only.
    SReplayGainProto* GetReplayGainEntry(std::uint64_t cue_id);
    SReplayGainProto* FindReplayGainEntry(std::uint64_t cue_id);
    // The stored gains of a cue track: false, outputs untouched, without an
    // entry for the sheet; the track gain stays untouched when the entry has
    // no track gains.
    bool GetCueReplayGain(std::uint64_t cue_id, std::uint64_t track_id, float& album_gain,
                          float& track_gain);
    std::uint32_t GetCueTrackCount(std::uint64_t cue_id);
    bool GetCueTrackIds(std::uint64_t cue_id, std::vector<std::uint64_t>& out);
    const RecordMap<SExtPlaylistProto>* LoadExtPlaylists();
    const RecordList<SExtPlaylistProto>* GetExtPlaylists();
    SExtPlaylistProto* FindExtPlaylist(std::uint64_t id);
    const RecordList<SExtPlaylistProto>* GetExtPlaylistInfo();
    // Drops the external playlists and announces it.
    void ResetExtPlaylists();

    // ---- folder queries and paths ------------------------------------------------
    std::uint64_t FindFolderByPath(const char* path);
    std::uint64_t FindFolderIdByGuid(std::uint64_t guid);
    std::uint64_t GetFolderParent(std::uint64_t folder_id);
    bool GetFolderPath(std::uint64_t folder_id, WString& out);
    bool GetFolderPath(std::uint64_t folder_id, std::string& out);
    bool GetFolderPath(std::uint64_t folder_id, std::vector<std::uint64_t>& chain);
    bool GetFolderPathById(std::uint64_t guid, WString& out);
    std::uint32_t GetFolderSource(std::uint64_t folder_id);
    std::uint32_t GetTopFolderSource(std::uint64_t folder_id);
    std::uint64_t GetTopLevelFolder(std::uint64_t folder_id);
    bool GetTopLevelFolders(std::uint32_t source_id, std::vector<std::string>& out);
    bool GetSubFolderIds(std::uint64_t folder_id, std::vector<std::uint64_t>& out);
    bool GetFolderIds(std::set<std::uint64_t>& out);
    bool GetAlbumFolder(std::uint64_t album_id, std::string& out);
    bool GetTrackPath(std::uint64_t track_id, std::string& out);
    bool GetExtPlaylistPath(std::uint64_t id, std::string& out);
    bool FindSongsInFolder(std::uint64_t folder_id, std::vector<std::uint64_t>& out,
                           bool limit_one);
    bool FolderExists(std::uint64_t folder_id);
    bool SetFolder(std::uint64_t folder_id, std::uint64_t parent_id, const char* path);

    // ---- library sources, scans and clean-up -------------------------------------
    std::uint32_t GetPlaylistCount();
    bool GetPlaylistIds(std::vector<std::uint32_t>& out);
    bool GetPlaylists(std::vector<SSourceName>& out);
    bool GetSources(std::vector<SSourceName>& out);
    bool GetSourceIds(std::vector<std::uint32_t>& out);
    std::uint32_t GetSourceCount();
    std::uint32_t GetMaxSourceId();
    bool GetSourceName(std::uint32_t source_id, WString& out);
    bool SetSourceName(std::uint32_t source_id, const WString& name);
    bool GetSourceRecord(std::uint32_t source_id, SSourceRecord& out, bool with_name);
    void SetSourceRecord(std::uint32_t source_id, const SSourceRecord& record);
    bool GetSourceFolders(std::uint32_t source_id, std::vector<SSourceFolder>& out);
    std::uint32_t GetSourceIdOfFolder(const char* folder_path);
    std::uint32_t GetSourceOfFolder(const char* folder_path);
    std::uint32_t GetSourceOfPath(const char* path);
    bool GetSourceSongIds(std::uint32_t source_id, std::set<std::uint64_t>& out);
    std::uint32_t GetSourceTrackCount(std::uint32_t source_id);
    // What disabled sources hide; read and written under its own lock.
    SHiddenContent& HiddenContent() { return *hidden_; }
    bool StoreSource(std::uint32_t source_id, const WString& name);
    bool StoreTopFolder(std::uint32_t source_id, std::uint64_t folder_id, const char* path);
    bool StoreFolder(std::uint64_t folder_id, std::uint64_t parent_id, const char* path);
    bool StoreArt(std::uint64_t folder_id, std::uint64_t picture_id, const char* path);
    bool LinkAlbumArt(std::uint64_t album_id, const std::vector<std::uint64_t>& picture_ids);
    bool StoreLyrics(const SLyrics& lyrics, std::uint64_t folder_id, const char* file_name);
    bool WriteSong(SScanContext& scan, STagBlock& tag_block, std::uint64_t song_id,
                   std::uint64_t folder_id, const char* folder_path, const char* file_name,
                   const char* format_name, const SFormatRecord* format, std::int64_t duration_ms,
                   std::int64_t file_time, const STags& tags, const SCueSheetData* cue);
    bool SetDuration(std::uint64_t track_id, std::int64_t duration_ms);
    bool AddSongToSource(std::uint32_t source_id, std::uint64_t song_id);
    bool RemoveSongFromSource(std::uint32_t source_id, std::uint64_t song_id);
    bool RemoveTrackFromSource(std::uint32_t source_id, std::uint64_t track_id);
    bool AddExtPlaylistToSource(std::uint32_t source_id, std::uint64_t playlist_id);
    bool RemoveExtPlaylistFromSource(std::uint32_t source_id, std::uint64_t playlist_id);
    bool HasExtPlaylistDetails(std::uint64_t playlist_id);
    bool StoreExtPlaylistDetails(std::uint64_t id, const char* title, std::uint64_t folder_id,
                                 const char* file_name, std::int32_t tracks);
    void SetExtPlaylistTrackCount(std::uint64_t id, std::int32_t tracks);
    void SetPlaylistFileTrackCount(std::uint64_t id, std::int32_t tracks);
    void DeleteExtPlaylistEntry(std::uint64_t folder_id, std::uint64_t id);
    void DeleteExtPlaylistDetails(std::uint64_t id, bool also_entry);
    bool DeleteSongRow(std::uint64_t song_id);
    bool DeleteTrackDetails(std::uint64_t track_id, bool flag1, bool flag2);
    bool ClearSource(std::uint32_t source_id, const std::vector<std::string>* keep_folders,
                     bool remove_source);
    bool DeleteSourceContents(std::uint32_t source_id, const std::vector<std::string>* keep_folders,
                              bool remove_source);
    std::uint32_t PruneSourceSongs(std::uint32_t source_id, const FolderMap& folders,
                                   std::vector<std::string>& songs,
                                   std::vector<std::string>& pictures);
    std::uint32_t PruneSourcePlaylists(std::uint32_t source_id, const FolderMap& folders,
                                       std::vector<std::string>& playlists);
    std::uint32_t RemoveOrphans(std::uint32_t flags, std::uint32_t excluded_source = 0);
    void RemoveUnclaimedTopLevelFolders();
    bool AddIgnoredSong(std::uint64_t song_id, const char* path);
    bool GetIgnoredMusicPaths(std::set<std::string>& out);
    bool GetIgnoredPlaylistPaths(std::set<std::string>& out);
    bool GetIgnoredFolderIds(std::set<std::uint64_t>& out);
    bool GetIgnoredFolders(std::vector<SIgnoredItem>& out);
    bool GetIgnoredPlaylists(std::vector<SIgnoredItem>& out);
    bool GetIgnoredSongs(std::vector<SIgnoredItem>& out);
    bool UnignoreFolder(std::uint64_t guid);
    bool UnignorePlaylist(std::uint64_t guid);
    bool UnignoreSong(std::uint64_t guid);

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
    void SetTrackNormalization(std::uint64_t track_id, bool r128, float gain, float dc_offset);
    void DeleteTrackNormalization(std::uint64_t track_id);
    void DeleteTrackDsp(std::uint64_t track_id);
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
    void RemoveTrackBpm(std::uint64_t track_id);
    // Empties the cache and the memoised range counts.
    void ClearBpmCache();
    void DeleteTrackBpm(std::uint64_t track_id);
    // Range: minimum in the low 32 bits, maximum in the high 32 bits; a
    // minimum of -1 takes every analysed track, a maximum below the minimum
    // every track too (memoised under its own key).
    std::uint32_t CountTracksInBpmRange(std::int64_t range);
    // Fills `out` (emptied first) with the ids in the range; answers its length.
    std::uint32_t GetTracksInBpmRange(std::vector<std::uint64_t>& out, std::int64_t range);
    STempoTable* GetTempoTable();
    bool SetRating(std::uint64_t track_id, std::int32_t rating);
    bool DeleteRating(std::uint64_t track_id);
    bool DeleteRatings(std::int32_t rating);
    std::int32_t GetTrackRating(std::uint64_t track_id);
    std::uint32_t CountRatedTracks(std::int32_t rating);
    void AddRecentlyPlayed(std::uint64_t track_id);
    void AddMostPlayed(std::uint64_t track_id);
    void RemoveRecentlyPlayed(std::uint64_t track_id);
    void RemoveMostPlayed(std::uint64_t track_id);
    void ClearRecentlyPlayed();
    void ClearMostPlayed();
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
    std::int32_t GetLyricsOffset(std::uint64_t lyrics_id);
    void SetLyricsOffset(const SLyrics& lyrics);
    void DeleteLyricsOffset(std::uint64_t lyrics_id);
    bool FindLyricsByName(std::uint64_t name_id, std::vector<SLyricsRow>& out);
    bool FindLyricsByTitle(std::uint64_t title_id, std::uint64_t artist_id,
                           std::vector<SLyricsRow>& out);

    // ---- radio stations ----------------------------------------------------------
    bool CreateDefaultRadioList();
    const RecordList<SRadioStation>* LoadRadioStations();
    void ReloadRadioStations();
    void DropRadioStationCache();
    std::uint32_t GetRadioStationCount();
    const SRadioStation* FindRadioStation(std::uint64_t id);
    bool FindRadioStation(std::uint64_t id, SRadioStation& out);
    bool UpdateRadioStation(const SRadioStation& station, std::uint64_t id);
    bool DeleteRadioStation(std::uint64_t id);

    // ---- group sort, equaliser bindings, progress, search, categories ------------
    bool GetGroupSortOrder(std::uint32_t kind, std::uint64_t id, SGroupSort* out);
    bool SetGroupSortOrder(std::uint32_t kind, std::uint64_t id, const SGroupSort& sort);
    bool QueryGroupSetup(std::uint32_t kind, std::uint64_t id, SGroupSort& out);
    bool FindEqPresetBinding(std::uint32_t category, std::uint64_t id, SEqBinding& binding);
    bool RemoveEqPresetBinding(SEqBinding& binding);
    bool FindTrackEqBinding(std::uint64_t album_id, std::uint32_t genre_id, std::uint64_t folder_id,
                            SEqBinding& out);
    bool GetAlbumsOfEqPreset(std::int32_t preset_id, std::vector<std::uint64_t>& out);
    bool GetFoldersOfEqPreset(std::int32_t preset_id, std::vector<std::uint64_t>& out);
    bool SavePlayListProgress(const SPlayList& list, std::uint32_t flags);
    bool LoadPlayListProgress(SPlayList& list, SResumeReference& reference);
    bool DeletePlaybackProgress(const SPlayList& list);
    bool Search(const WString& text, std::uint32_t category_mask);
    void ClearSearch(SSearchState& state, bool keep_text);
    void ResetSearch(bool keep_text);
    std::vector<std::uint64_t>& SearchResultTracks() { return searchResultTracks_; }
    bool WriteLibraryJson(const std::vector<std::uint64_t>& tracks, std::string& json);
    bool GetCategoryItem(std::uint32_t kind, std::uint64_t id, std::vector<SAlbumItem>& out);
    bool GetCategoryItemName(const SCategoryItem& item, WString& out);
    // Non-empty after the database was found damaged; emptied by the notice.
    std::string& DamageMessage() { return damageMessage_; }

    // ---- network entries and the device UDN --------------------------------------
    bool LoadNetworkEntries();
    void SaveNetEntry(const SNetInfo& entry);
    void DeleteNetEntry(const SNetInfo& entry);
    void MakeDeviceUdn(const char* identity, std::uint32_t check);

private:
    // Releases the connection when there is one.
    void ReleaseConnection();

    // Released through the layer's reference count.
    struct DeviceRelease {
        void operator()(sql::IDevice* device) const;
    };
    std::unique_ptr<sql::IDevice, DeviceRelease> connection_;
    std::unique_ptr<sql::QueryCipher> writeCipher_;
    std::unique_ptr<sql::QueryCipher> readCipher_;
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
    // ---- library caches ----
    std::unique_ptr<SLibraryCaches> caches_;
    std::vector<std::uint64_t> searchResultTracks_;
    std::string damageMessage_;
};

}  // namespace ovix::mp
