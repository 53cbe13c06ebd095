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
// thread's collecting transaction apart. The caches belong to the main thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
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
#include "oxalib/fs.h"
#include "services/global_services.h"
#include "util/player_context.h"
#include "util/text.h"

namespace Json {
class Value;
}

namespace ovix::mp {

class CDb {
public:
    // The backup and restore object kept by the global services.
    class BackupRestore final : public util::IGlobalService {};

    // A track's stored normalisation values (table plist_music_dsp).
    struct SDSPProto {
        float gain = 1.0f;  // linear factor
        float dcOffset = 0.0f;
        std::uint8_t isRms = 0;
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
    void ClearLibraryCache();
    SAlbumProto* FindAlbum(std::uint64_t id);
    SArtistProto* FindArtist(std::uint64_t id);
    SArtistProto* FindComposer(std::uint64_t id);
    SCategoryProto* FindGenre(std::uint32_t id);
    SCategoryProto* FindYear(std::uint32_t id);
    SMusicProto* FindTrackDetails(std::uint64_t track_id);
    SArtistProto* FindPerformer(std::uint64_t track_id);
    const RecordList<SAlbumProto>* GetAlbumList();
    const RecordList<SAlbumProto>* LoadAlbums();
    const RecordList<SArtistProto>* GetArtists();
    const RecordList<SArtistProto>* GetComposers();
    const RecordList<SCategoryProto>* GetGenres();
    const RecordList<SCategoryProto>* LoadGenres();
    const RecordList<SCategoryProto>* GetYears();
    const RecordList<SCategoryProto>* GetYearList();
    const RecordList<SMusicProto>* GetSongs();
    const RecordList<SMusicProto>* GetTrackDetailsList();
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
    SFolderProto* FindFolder(std::uint64_t folder_id);
    FolderMap* GetFolderMap();
    const RecordList<SFolderProto>* GetFolders(bool flag);
    bool LoadFolderRecords(FolderMap& out);
    void FreeFolderRecords(FolderMap& records);
    SFolderNode* GetFolderNode(std::uint64_t folder_id);
    SFolderStats GetFolderStats(std::uint64_t folder_id, SFolderProto* record = nullptr);
    void GetFolderLevelStats(std::uint64_t folder_id, SFolderNode* node, std::uint32_t& count,
                             SFolderStats& own, SFolderStats& subtree);
    std::uint32_t GetFolderTrackedChildCount(std::uint64_t folder_id, SFolderProto* record);
    bool CollectSubFolders(std::uint64_t folder_id, RecordList<SFolderProto>& out, bool recursive,
                           SFolderProto* record);
    std::uint32_t GetTopLevelFolderCount();
    SArtProto* FindArt(std::uint64_t art_id);
    SCueProto* FindCue(std::uint64_t cue_id);
    const SCueTrackRef* FindCueTrack(std::uint64_t cue_track_id);
    bool FindCueTrack(std::uint64_t cue_track_id, std::uint64_t& song_id,
                      std::uint32_t& track_number);
    SCueProto* FindCueSheet(std::uint64_t cue_id);
    SReplayGainProto* GetCueGains(std::uint64_t cue_id);
    SReplayGainProto* FindCueGains(std::uint64_t cue_id);
    std::uint32_t GetCueTrackCount(std::uint64_t cue_id);
    bool GetCueTrackIds(std::uint64_t cue_id, std::vector<std::uint64_t>& out);
    SExtPlaylistProto* FindExtPlaylist(std::uint64_t id);
    const RecordList<SExtPlaylistProto>* GetExtPlaylists();
    const RecordList<SExtPlaylistProto>* GetExtPlaylistInfo();
    void ResetExtPlaylists(bool notify);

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
    // Deletes what the source lists and the disk no longer holds and hands
    // back what exists. Both answer 0, deleting nothing, when the scan of the
    // source is cancelled or a top-level folder of it cannot be reached.
    std::uint32_t CheckPlaylistFiles(std::uint32_t source_id, DirListCache& listings,
                                     std::set<std::string>& track_paths,
                                     std::map<std::string, std::uint64_t>& art_paths);
    std::uint32_t CheckPlaylistExtFiles(std::uint32_t source_id, DirListCache& listings,
                                        std::set<std::string>& playlist_paths);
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
    SDSPProto* FindDSPProto(std::uint64_t track_id);
    void SetDSPProto(std::uint64_t track_id, const SDSPProto& proto);
    void SetDSPProto(std::uint64_t track_id, bool is_rms, float gain, float dc_offset);
    void RemoveDSPProto(std::uint64_t track_id);
    void ClearDSPProtos();
    // Stores a track's loudness result: the analysis cache, then its row.
    bool SaveDspResult(std::uint64_t track_id, bool is_rms, float ngain, float dc_offset);
    // Deletes every stored loudness result and drops the analysis cache.
    void ClearDspResults();
    void DeleteTrackNormalization(std::uint64_t track_id);
    void DeleteTrackDsp(std::uint64_t track_id);
    SBPMProto* FindTrackBpm(std::uint64_t track_id);
    void SetTrackBpm(std::uint64_t track_id, std::int32_t bpm);
    // Stores a track's tempo: the tempo cache, then its row.
    bool SaveBpm(std::uint64_t track_id, std::int32_t bpm);
    void RemoveTrackBpm(std::uint64_t track_id);
    void DeleteTrackBpm(std::uint64_t track_id);
    // Range: minimum in the low 32 bits, maximum in the high 32 bits; minimum
    // -1 counts every analysed track.
    std::uint32_t CountTracksInBpmRange(std::int64_t range);
    bool GetSongsInTempoRange(std::vector<std::uint64_t>& out, std::int32_t lower,
                              std::int32_t upper);
    STempoTable* GetTempoTable();
    bool SetRating(std::uint64_t track_id, std::int32_t rating);
    bool DeleteRating(std::uint64_t track_id);
    // Ratings, play statistics and recently added tracks. The rating,
    // recently-played and most-played caches belong to the main thread: the
    // operations that change them do nothing elsewhere, and the counts read
    // the tables there instead.
    //
    // The stored rating, 0 when none (SQL, any thread).
    std::int32_t GetRating(std::uint64_t track_id);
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
    SRecentProto* FindRecentlyPlayed(std::uint64_t track_id);
    SMostPlayedProto* FindMostPlayed(std::uint64_t track_id);
    // The statistics caches' own record changes (main thread): a new record
    // at the front of the list, or a record leaving map and list.
    void AddRecentlyPlayedEntry(std::uint64_t track_id, std::int64_t timestamp);
    void AddMostPlayedEntry(std::uint64_t track_id);
    void RemoveRecentlyPlayedEntry(std::uint64_t track_id);
    void RemoveMostPlayedEntry(std::uint64_t track_id);
    const RecordList<SRecentProto>* LoadRecentlyPlayed();
    const RecordList<SMostPlayedProto>* LoadMostPlayed();
    const RecordList<SRecentProto>* GetRecentlyPlayed();
    const RecordList<SMostPlayedProto>* GetMostPlayed();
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
    // Non-empty after the database was found damaged; emptied by the notice.
    std::string& DamageMessage() { return damageMessage_; }

    // ---- library search and track export (main thread: they read the caches) -----
    // Fills the search state from the words of `query` (flags: kSearch*),
    // unless query, flags and the dirty mark say it is current already.
    void Search(const WString& query, std::uint32_t flags);
    // Empties the results; without keep also the query and flags, and tells
    // the open search lists. With keep the next search runs again.
    void ResetSearch(SSearchState& state, bool keep);
    void ResetSearch(bool keep) { ResetSearch(*search_, keep); }
    // The results of the last search; they point into the caches, so they live
    // until the caches are dropped (which resets them).
    const SSearchState& GetSearchState() const { return *search_; }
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
    std::string damageMessage_;

    // ---- clean-up, file check and ratings -------------------------------------------
    // The start-up clean-up's count of sources; false when the count failed.
    bool CountSources(std::uint32_t& count);
    // Track id to rating, filled by ReloadRatings; main thread only.
    std::unordered_map<std::uint64_t, std::int32_t> ratings_;

    // ---- network entries, search and hidden content --------------------------------
    // Whose key the stored network values were enciphered with.
    enum class EValueKey { kUnchecked, kOurs, kOther };
    EValueKey CheckValueKey();
    // The one-way check text of the value-cipher key; empty without a key.
    std::string MakeValueKeyCheck() const;
    // Fills every hidden collection of `out` from its hidden sources, outside
    // the lock (the caches it reads may take it); the caller swaps them in.
    void CollectHiddenContent(SHiddenContent& out);
    void SwapHiddenContent(SHiddenContent& fresh);
    std::unique_ptr<SSearchState> search_;
};

}  // namespace ovix::mp
