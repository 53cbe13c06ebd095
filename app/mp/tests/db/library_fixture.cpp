/*
 * Builds library databases whose content follows from a seed. CFixtureDatabase installs a host
 * with fixed answers, opens the database and writes the source and top folder; WriteFixtureLibrary
 * then generates tracks a batch at a time, writes each batch in one transaction and releases its
 * tags, and may add the special rows last. Folder, track, art and playlist ids are hashes of
 * paths, so rows written by separate calls refer to each other without any lookup. The shared
 * libraries run this same path inside the callback given to SharedFixtures.
 */
#include "library_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "db/db.h"
#include "db/db_host.h"
#include "db/localization.h"
#include "db/track_records.h"
#include "kestrov/testing.h"
#include "test_engine.h"
#include "tracks/track_text.h"
#include "util/ids.h"

namespace ovix::mp::testing {

namespace {

namespace fs = std::filesystem;
using util::testing::AddText;
using util::testing::NewTags;

// A fixed time stamp, so that the same seed writes the same bytes.
constexpr std::int64_t kFixtureTime = 1766000000;
// Scan flags: album artists are read, tracker modules get fixed texts.
constexpr std::uint32_t kScanFlags = util::kLibAlbumArtist | kScanModuleTexts;

// Answers with constants or constructor arguments, so neither the clock nor the machine's identity
// gets into the written rows.
class CFixtureHost final : public db::IDbHost {
public:
    CFixtureHost(std::string library, std::string media)
        : library_(std::move(library)), strings_(std::move(media)) {}
    std::string GetLibraryFolder() override { return library_; }
    std::string ResetLibraryFolder() override { return library_; }
    std::string GetDeviceIdentity() override { return "fixture"; }
    // Points into this object, so it is valid only as long as the host lives.
    ILocalizationHost* GetLocalizationHost() override { return &strings_; }
    bool MarksRecentlyAdded() override { return true; }
    std::int64_t GetTimestamp() override { return kFixtureTime; }

private:
    struct CStrings final : ILocalizationHost {
        explicit CStrings(std::string m) : media(std::move(m)) {}
        // The folder and language must match the strings.xml and en.xml that CFixtureDatabase
        // writes before it opens the database.
        SFolders GetFolders() override { return {media, {}, "en_US"}; }
        std::string media;
    };
    std::string library_;
    CStrings strings_;
};

// Deterministic numbers from the seed.
class CRandom {
public:
    // The product wraps at 32 bits before it is widened; seed 0 gives state 1, seed 1 gives
    // 2654435762. Neighbouring seeds therefore start far apart.
    explicit CRandom(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    // A linear congruential step modulo 2^64. The low bits of such a state repeat after short
    // periods, so the result comes from the top 31 bits. The answer lies in [0, bound), and bound
    // must not be 0. Each call advances the state, so adding, dropping or reordering calls changes
    // all later values.
    std::uint32_t Next(std::uint32_t bound) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state_ >> 33) % bound;
    }

private:
    std::uint64_t state_;
};

// Hashes the exact bytes: a trailing slash or other letter case makes a different id. Callers must
// spell a path the same way wherever they mean the same row.
std::uint64_t PathId(const std::string& path) { return util::Crc64Hash(path.data(), path.size()); }

// Writes the hand-made tracks one by one under a single scan context. It keeps a reference to the
// database, which must outlive it.
class CWriter {
public:
    explicit CWriter(CDb& db) : db_(db) {
        scan_.flags = kScanFlags;
        scan_.sourceId = kFixtureSourceId;
    }

    std::uint64_t Folder(const std::string& path, std::uint64_t parent) {
        const std::uint64_t id = PathId(path);
        // A parent of 0 makes the folder its own parent, the same form the constructor of
        // CFixtureDatabase gives the top folder.
        db_.SetFolder(id, parent != 0 ? parent : id, path);
        return id;
    }

    // Writes one track; answers its album id.
    std::uint64_t Track(const std::string& folder, const std::string& file,
                        const std::vector<std::pair<const char*, std::string>>& tags,
                        const char* format_uid = "FMT<flac>", SCueSheet* cue = nullptr,
                        std::int64_t duration = 180000) {
        const std::string path = folder + "/" + file;
        const std::uint64_t track_id = PathId(path);
        // The reference obtained here is released after the write, whether or not the write
        // succeeded.
        sfx::ITagCollection* collection = NewTags();
        for (const auto& [key, value] : tags) AddText(collection, key, value);
        util::STrackIds ids;
        const SFormatRecord format{44100, 2, 16, 1411, 0};
        // The link to the source goes in first and is taken back if the details fail, so the
        // source keeps no link to a track without details.
        db_.AddTrackToSource(kFixtureSourceId, track_id);
        if (!db_.WriteTrackDetails(scan_, ids, track_id, PathId(folder), folder, collection, file,
                                   format_uid, format, duration, kFixtureTime - 86400, cue)) {
            db_.RemoveTrackFromSource(kFixtureSourceId, track_id);
        }
        collection->Release();
        return ids.album;
    }

private:
    CDb& db_;
    SScanContext scan_;
};

// The table sizes bound the random picks, so adding, removing or reordering an entry changes what
// a given seed generates.
const char* const kArtists[] = {"Anna Berg", "Bo Lind",  "Cleo Marsh", "Dag Ny",
                                "Eira Holm", "Finn Aas", "Greta Sol",  "Hugo Vik"};
const char* const kGenres[] = {"Rock", "Jazz", "Folk", "Ambient", "Classical"};

// Writes one track for each case the tests look up by the file names in the header. The folder row
// goes in first, because the tracks refer to it by the hash of its path.
void WriteSpecialTracks(CDb& db, CWriter& w, std::uint64_t top) {
    const std::string folder = kSpecialFolder;
    w.Folder(folder, top);
    w.Track(folder, kSameArtistFile,
            {{"TNID__TITLE", "Same"},
             {"TNID__ARTIST", kSameArtistName},
             {"TNID__PERFORMER", kSameArtistName},
             {"TNID__ALBUM", "Solo Album"}});
    // The album artist travels in the performer tag; here it differs from the artist, while the
    // track before has the same name in both.
    w.Track(folder, kAlbumArtistFile,
            {{"TNID__TITLE", "Guest Spot"},
             {"TNID__ARTIST", kGuestArtistName},
             {"TNID__PERFORMER", kAlbumArtistName},
             {"TNID__ALBUM", "Shared Album"}});
    // Only a title is given, since the scan flags have fixed texts filled in for tracker modules.
    w.Track(folder, kModuleFile, {{"TNID__TITLE", "Chip Tune"}}, "fMt<MoD>");
    w.Track(folder, kRating9File, {{"TNID__TITLE", "Nine"}, {"TNID__RATING", "9"}});
    w.Track(folder, kRating10File, {{"TNID__TITLE", "Ten"}, {"TNID__RATING", "10"}});
    w.Track(folder, kRating100File, {{"TNID__TITLE", "Hundred"}, {"TNID__RATING", "100"}});
    // The title tag is present but empty, which is a different case from a track with no title
    // tag.
    w.Track(folder, kBlankTitleFile, {{"TNID__TITLE", ""}, {"TNID__ARTIST", "Nobody"}});

    SCueSheet sheet;
    // The sheet has an id of its own, made from a path that differs from the audio file's, so
    // sheet and track never share one.
    sheet.id = PathId(folder + "/sheet.cue");
    sheet.folderPath = folder;
    sheet.genre = "Jazz";
    sheet.date = "2001";
    sheet.performer = kCuePerformer;
    sheet.albumTitle = kCueAlbum;
    const char* const titles[] = {"Opening", "Middle", "Closing"};
    // With the file length of 240000 ms the three tracks last 60000, 90000 and 90000 ms.
    const std::int64_t starts[] = {0, 60000, 150000};
    for (std::uint32_t i = 0; i < 3; ++i) {
        SCueSheetTrack t;
        t.number = i + 1;
        t.title = util::WideFromUtf8(titles[i]);
        // Only the middle track names a performer; the other two leave the field at its default.
        if (i == 1) t.performer = util::WideFromUtf8(kCueBarPerformer);
        t.fileName = kCueFile;
        t.start = starts[i];
        // Index 0 equals the start, so no track has a pregap.
        t.index0 = starts[i];
        sheet.tracks.push_back(std::move(t));
    }
    // The length is passed explicitly: the default of 180000 ms would leave the last cue track
    // 30000 ms instead of 90000. The sheet is a local passed by pointer and has to live through
    // this call.
    w.Track(folder, kCueFile, {{"TNID__TITLE", "Whole Sheet"}}, "FMT<flac>", &sheet,
            kCueFileLength);

    db.SetExtPlaylist(PathId(folder + "/mix 2.m3u"), util::WideFromUtf8("Mix 2"), PathId(folder),
                      "mix 2.m3u", 3);
    // The playlist's own row does not tie it to the source; this link does, and it must use the
    // same id.
    db.AddExtPlaylistToSource(kFixtureSourceId, PathId(folder + "/mix 2.m3u"));
    db.SetGroupSortOrder(5, 0, SGroupSort{1, 2});
}

}  // namespace

// The order matters: string files, then host, then database, because opening may ask the host for
// its folders and texts. If opening fails the object still exists with its host installed, so
// callers check IsOpen before they write.
CFixtureDatabase::CFixtureDatabase(const std::string& folder)
    : folder_(folder), media_(folder + "/.strings") {
    // This also creates the library folder itself, as the parent of the strings folder.
    fs::create_directories(media_);
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before anything can read it.
    std::ofstream(media_ + "/strings.xml")
        << "<locale><file locale=\"en_US\" name=\"en.xml\">English</file></locale>";
    std::ofstream(media_ + "/en.xml")
        << "<resources><string name=\"LBL__OK\">OK</string></resources>";
    host_ = std::make_unique<CFixtureHost>(folder, media_);
    // The earlier host is only borrowed and must outlive this object. Nested fixtures have to be
    // destroyed in reverse order, or a destroyed host would be put back.
    previousHost_ = &db::Host();
    db::SetHost(host_.get());
    db_ = std::make_unique<CDb>();
    open_ = db_->Open();
    if (!open_) return;
    // The whole library in memory while it is written: with the default
    // cache, ids spread over every page of a 30 MB file make each write evict
    // and read pages again.
    sql::Execute(db_->GetConnection(), "PRAGMA cache_size = -131072");
    sql::Query source;
    // Replacing lets the constructor run on a folder whose database already has this source. The
    // values are bound in the order of the question marks.
    source.Set("INSERT OR REPLACE INTO plist (guid, name) VALUES (?, ?)");
    source.Bind(kFixtureSourceId);
    source.Bind(kFixtureSourceName);
    sql::ExecuteQuery(db_->GetConnection(), source);
    const std::string top = kFixtureTopFolder;
    db_->SetFolder(PathId(top), PathId(top), top);
    db_->SetTopLevelFolder(kFixtureSourceId, PathId(top), top);
}

// The database closes first, while its host is still installed. The earlier host returns before
// the members, and with them host_, are destroyed. The safety copy can be removed only after the
// close that makes it.
CFixtureDatabase::~CFixtureDatabase() {
    db_.reset();
    db::SetHost(previousHost_);
    fs::remove_all(media_);
    // The safety copy the close made is not part of the fixture.
    fs::remove(CDb::DatabasePath(folder_) + "-copy");
}

// Artist, album, genre and year are drawn once per folder and shared by its tracks; duration,
// title and the optional composer are drawn per track. The draws depend on their order.
std::vector<SFixtureTrack> MakeFixtureTracks(std::uint32_t first_folder, std::uint32_t folders,
                                             std::uint32_t tracks_per_folder, std::uint32_t seed) {
    std::vector<SFixtureTrack> tracks;
    const std::string top = kFixtureTopFolder;
    for (std::uint32_t f = first_folder; f < first_folder + folders; ++f) {
        // Each folder has its own generator, so folder 1000 comes out the same whether it opens a
        // batch or sits inside one.
        CRandom random(seed ^ (f * 0x9E3779B9u));
        const char* artist = kArtists[random.Next(std::size(kArtists))];
        const std::string album = "Album " + std::to_string(f);
        const std::string path = top + "/" + artist + " - " + album;
        const std::string genre = kGenres[random.Next(std::size(kGenres))];
        // Years run from 1960 to 2019.
        const std::string year = std::to_string(1960 + random.Next(60));
        for (std::uint32_t t = 0; t < tracks_per_folder; ++t) {
            SFixtureTrack track;
            track.folder = path;
            char file[32];
            // Counting starts at "01 track.flac". Even a ten-digit number needs only 22 bytes with
            // the terminator, so the buffer holds any value.
            std::snprintf(file, sizeof file, "%02u track.flac", t + 1);
            track.file = file;
            track.duration = 120000 + random.Next(240000);
            // The struct holds a plain pointer and does not release it: whoever receives the
            // vector must pass it to ReleaseFixtureTracks, and a copied element must not be
            // released again.
            track.tags = NewTags();
            AddText(track.tags, "TNID__TITLE", "Song " + std::to_string(random.Next(100000)));
            AddText(track.tags, "TNID__ARTIST", artist);
            AddText(track.tags, "TNID__ALBUM", album);
            AddText(track.tags, "TNID__GENRE", genre);
            AddText(track.tags, "TNID__DATE", year);
            AddText(track.tags, "TNID__TRACKNUMBER", std::to_string(t + 1));
            // About one track in four has a composer. The second draw happens only then, which
            // shifts the values of the folder's later tracks but not of other folders.
            if (random.Next(4) == 0) {
                AddText(track.tags, "TNID__COMPOSER", kArtists[random.Next(std::size(kArtists))]);
            }
            tracks.push_back(std::move(track));
        }
    }
    return tracks;
}

void ReleaseFixtureTracks(std::vector<SFixtureTrack>& tracks) {
    for (SFixtureTrack& track : tracks) {
        if (track.tags != nullptr) track.tags->Release();
        track.tags = nullptr;
    }
    // Emptying the vector makes a second call harmless.
    tracks.clear();
}

// Does not write the folder's row; WriteFixtureLibrary does that before a folder's first track.
bool WriteFixtureTrack(CDb& db, const SFixtureTrack& track, std::uint64_t* album_id) {
    const std::string path = track.folder + "/" + track.file;
    const std::uint64_t track_id = PathId(path);
    SScanContext scan;
    scan.flags = kScanFlags;
    scan.sourceId = kFixtureSourceId;
    util::STrackIds ids;
    const SFormatRecord format{44100, 2, 16, 1411, 0};
    db.AddTrackToSource(kFixtureSourceId, track_id);
    const bool ok = db.WriteTrackDetails(scan, ids, track_id, PathId(track.folder), track.folder,
                                         track.tags, track.file, "FMT<flac>", format,
                                         track.duration, kFixtureTime - 86400, nullptr);
    if (!ok) db.RemoveTrackFromSource(kFixtureSourceId, track_id);
    if (album_id != nullptr) *album_id = ids.album;
    return ok;
}

bool WriteFixtureLibrary(const std::string& folder, SFixtureSize size, std::uint32_t seed,
                         bool special, std::uint32_t batch) {
    CFixtureDatabase fixture(folder);
    if (!fixture.IsOpen()) return false;
    CDb& db = fixture.Db();
    const std::uint64_t top = PathId(kFixtureTopFolder);
    // Made and written a batch at a time, so that the collections of the
    // whole library are never held at once.
    const std::uint32_t folders_per_batch =
        std::max<std::uint32_t>(1, batch / std::max<std::uint32_t>(1, size.tracksPerFolder));
    // Batches hold whole folders: 10000 tracks at 10 per folder give 1000 folders, so the large
    // library takes ten transactions. The inner maximum avoids a division by zero, the outer one
    // keeps the step at 1 or more so that the loop ends.
    for (std::uint32_t first = 0; first < size.folders; first += folders_per_batch) {
        const std::uint32_t count = std::min(folders_per_batch, size.folders - first);
        std::vector<SFixtureTrack> tracks =
            MakeFixtureTracks(first, count, size.tracksPerFolder, seed);
        CDb::TransactionScope scope(db.GetConnection());
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const SFixtureTrack& track = tracks[i];
            // A folder's tracks are adjacent and a batch starts on a folder boundary, so comparing
            // with the previous track is enough. The test for 0 comes first to keep the index in
            // range.
            const bool first_of_folder = i == 0 || tracks[i - 1].folder != track.folder;
            if (first_of_folder) {
                db.SetFolder(PathId(track.folder), top, track.folder);
                db.SetArt(PathId(track.folder), PathId(track.folder + "/cover.jpg"), "cover.jpg");
            }
            std::uint64_t album = 0;
            WriteFixtureTrack(db, track, &album);
            // The album id is known only after the first track is written, so the art is linked
            // here. The folder's other tracks carry the same artist and album tags and need no
            // link of their own.
            if (first_of_folder) db.LinkAlbumArt(album, {PathId(track.folder + "/cover.jpg")});
        }
        scope.End();
        ReleaseFixtureTracks(tracks);
    }
    if (special) {
        CWriter w(db);
        WriteSpecialTracks(db, w, top);
    }
    return true;
}

namespace {

std::string SharedLibrary(const char* name, SFixtureSize size, bool special) {
    // The writers' sources and this file: a change to them makes a new set.
    const fs::path root = KESTROV_SOURCE_DIR;
    const fs::path here = root / "app/mp/tests/db";
    const fs::path db = root / "app/mp/src/db";
    const std::vector<std::string> inputs = {
        (here / "library_fixture.cpp").string(), (db / "track_writer.cpp").string(),
        (db / "folder_records.cpp").string(),    (db / "entity_records.cpp").string(),
        (db / "group_sort.cpp").string(),        (db / "schema.cpp").string()};
    // For the small library this reads "library-small folders=4 tracks=8 seed=20261218". Size and
    // seed come from the header, which is not among the inputs, so the text has to carry them.
    const std::string recipe = std::string(name) + " folders=" + std::to_string(size.folders) +
                               " tracks=" + std::to_string(size.tracksPerFolder) +
                               " seed=" + std::to_string(kFixtureSeed);
    return kestrov::testing::SharedFixtures(name, recipe, inputs, [&](const std::string& folder) {
        // Whichever test process makes the set, it goes on as the others do,
        // which found the set made: not with the engine bound (its devices
        // would be listed wherever the engine's devices are asked for).
        const util::testing::EngineLeftAsFound engine;
        return WriteFixtureLibrary(folder, size, kFixtureSeed, special);
    });
}

}  // namespace

std::string SmallFixtureLibrary() { return SharedLibrary("library-small", kSmallLibrary, true); }

std::string LargeFixtureLibrary() { return SharedLibrary("library-large", kLargeLibrary, false); }

// The root is joined as it stands: "/tmp/x" gives "/tmp/x/music". The id is still hashed from the
// fixture's path, not from the new one, so existing sub-folders keep their parent.
std::string PlaceFixtureTopFolder(CDb& db, const std::string& root) {
    const std::string folder = root + kFixtureTopFolder;
    std::error_code error;
    fs::create_directories(folder, error);
    // A failed directory creation stops here before the database is touched.
    if (error || !db.SetTopLevelFolder(kFixtureSourceId, PathId(kFixtureTopFolder), folder))
        return {};
    return folder;
}

}  // namespace ovix::mp::testing
