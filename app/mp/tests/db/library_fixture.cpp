#include "library_fixture.h"

#include <filesystem>
#include <fstream>
#include <optional>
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

class CFixtureHost final : public db::IDbHost {
public:
    CFixtureHost(std::string library, std::string media)
        : library_(std::move(library)), strings_(std::move(media)) {}
    std::string GetLibraryFolder() override { return library_; }
    std::string ResetLibraryFolder() override { return library_; }
    std::string GetDeviceIdentity() override { return "fixture"; }
    ILocalizationHost* GetLocalizationHost() override { return &strings_; }
    bool MarksRecentlyAdded() override { return true; }
    std::int64_t GetTimestamp() override { return kFixtureTime; }

private:
    struct CStrings final : ILocalizationHost {
        explicit CStrings(std::string m) : media(std::move(m)) {}
        SFolders GetFolders() override { return {media, {}, "en_US"}; }
        std::string media;
    };
    std::string library_;
    CStrings strings_;
};

// Deterministic numbers from the seed.
class CRandom {
public:
    explicit CRandom(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    std::uint32_t Next(std::uint32_t bound) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state_ >> 33) % bound;
    }

private:
    std::uint64_t state_;
};

std::uint64_t PathId(const std::string& path) { return util::Crc64Hash(path.data(), path.size()); }

class CWriter {
public:
    explicit CWriter(CDb& db) : db_(db) {
        scan_.flags = kScanFlags;
        scan_.sourceId = kFixtureSourceId;
    }

    std::uint64_t Folder(const std::string& path, std::uint64_t parent) {
        const std::uint64_t id = PathId(path);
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
        sfx::ITagCollection* collection = NewTags();
        for (const auto& [key, value] : tags) AddText(collection, key, value);
        util::STrackIds ids;
        const SFormatRecord format{44100, 2, 16, 1411, 0};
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

const char* const kArtists[] = {"Anna Berg", "Bo Lind",  "Cleo Marsh", "Dag Ny",
                                "Eira Holm", "Finn Aas", "Greta Sol",  "Hugo Vik"};
const char* const kGenres[] = {"Rock", "Jazz", "Folk", "Ambient", "Classical"};

void WriteSpecialTracks(CDb& db, CWriter& w, std::uint64_t top) {
    const std::string folder = kSpecialFolder;
    w.Folder(folder, top);
    w.Track(folder, kSameArtistFile,
            {{"TNID__TITLE", "Same"},
             {"TNID__ARTIST", kSameArtistName},
             {"TNID__PERFORMER", kSameArtistName},
             {"TNID__ALBUM", "Solo Album"}});
    w.Track(folder, kAlbumArtistFile,
            {{"TNID__TITLE", "Guest Spot"},
             {"TNID__ARTIST", kGuestArtistName},
             {"TNID__PERFORMER", kAlbumArtistName},
             {"TNID__ALBUM", "Shared Album"}});
    w.Track(folder, kModuleFile, {{"TNID__TITLE", "Chip Tune"}}, "fMt<MoD>");
    w.Track(folder, kRating9File, {{"TNID__TITLE", "Nine"}, {"TNID__RATING", "9"}});
    w.Track(folder, kRating10File, {{"TNID__TITLE", "Ten"}, {"TNID__RATING", "10"}});
    w.Track(folder, kRating100File, {{"TNID__TITLE", "Hundred"}, {"TNID__RATING", "100"}});
    w.Track(folder, kBlankTitleFile, {{"TNID__TITLE", ""}, {"TNID__ARTIST", "Nobody"}});

    SCueSheet sheet;
    sheet.id = PathId(folder + "/sheet.cue");
    sheet.folderPath = folder;
    sheet.genre = "Jazz";
    sheet.date = "2001";
    sheet.performer = kCuePerformer;
    sheet.albumTitle = kCueAlbum;
    const char* const titles[] = {"Opening", "Middle", "Closing"};
    const std::int64_t starts[] = {0, 60000, 150000};
    for (std::uint32_t i = 0; i < 3; ++i) {
        SCueSheetTrack t;
        t.number = i + 1;
        t.title = util::WideFromUtf8(titles[i]);
        if (i == 1) t.performer = util::WideFromUtf8(kCueBarPerformer);
        t.fileName = kCueFile;
        t.start = starts[i];
        t.index0 = starts[i];
        sheet.tracks.push_back(std::move(t));
    }
    w.Track(folder, kCueFile, {{"TNID__TITLE", "Whole Sheet"}}, "FMT<flac>", &sheet,
            kCueFileLength);

    db.SetExtPlaylist(PathId(folder + "/mix 2.m3u"), util::WideFromUtf8("Mix 2"), PathId(folder),
                      "mix 2.m3u", 3);
    db.AddExtPlaylistToSource(kFixtureSourceId, PathId(folder + "/mix 2.m3u"));
    db.SetGroupSortOrder(5, 0, SGroupSort{1, 2});
}

}  // namespace

bool WriteFixtureLibrary(const std::string& folder, SFixtureSize size, std::uint32_t seed,
                         bool special, std::uint32_t batch) {
    const std::string media = folder + "/.strings";
    fs::create_directories(media);
    std::ofstream(media + "/strings.xml")
        << "<locale><file locale=\"en_US\" name=\"en.xml\">English</file></locale>";
    std::ofstream(media + "/en.xml")
        << "<resources><string name=\"LBL__OK\">OK</string></resources>";

    CFixtureHost host(folder, media);
    db::SetHost(&host);
    bool ok = false;
    {
        CDb db;
        if (db.Open()) {
            sql::Query source;
            source.Set("INSERT OR REPLACE INTO plist (guid, name) VALUES (?, ?)");
            source.Bind(kFixtureSourceId);
            source.Bind(kFixtureSourceName);
            sql::ExecuteQuery(db.GetConnection(), source);

            CWriter w(db);
            const std::string top_path = kFixtureTopFolder;
            const std::uint64_t top = w.Folder(top_path, 0);
            db.SetTopLevelFolder(kFixtureSourceId, top, top_path);

            CRandom random(seed);
            std::optional<CDb::TransactionScope> scope;
            std::uint32_t written = 0;
            for (std::uint32_t f = 0; f < size.folders; ++f) {
                const char* artist = kArtists[random.Next(std::size(kArtists))];
                const std::string album = "Album " + std::to_string(f);
                const std::string path = top_path + "/" + artist + " - " + album;
                const std::string genre = kGenres[random.Next(std::size(kGenres))];
                const std::string year = std::to_string(1960 + random.Next(60));
                for (std::uint32_t t = 0; t < size.tracksPerFolder; ++t) {
                    if (!scope) scope.emplace(db.GetConnection());
                    if (t == 0) {
                        w.Folder(path, top);
                        db.SetArt(PathId(path), PathId(path + "/cover.jpg"), "cover.jpg");
                    }
                    char file[32];
                    std::snprintf(file, sizeof file, "%02u track.flac", t + 1);
                    std::vector<std::pair<const char*, std::string>> tags = {
                        {"TNID__TITLE", "Song " + std::to_string(random.Next(100000))},
                        {"TNID__ARTIST", artist},
                        {"TNID__ALBUM", album},
                        {"TNID__GENRE", genre},
                        {"TNID__DATE", year},
                        {"TNID__TRACKNUMBER", std::to_string(t + 1)}};
                    if (random.Next(4) == 0)
                        tags.emplace_back("TNID__COMPOSER", kArtists[random.Next(8)]);
                    const std::uint64_t album_id = w.Track(path, file, tags, "FMT<flac>", nullptr,
                                                           120000 + random.Next(240000));
                    if (t == 0) db.LinkAlbumArt(album_id, {PathId(path + "/cover.jpg")});
                    if (++written % batch == 0) scope.reset();
                }
            }
            scope.reset();
            if (special) WriteSpecialTracks(db, w, top);
            ok = true;
        }
    }
    db::SetHost(nullptr);
    fs::remove_all(media);
    // The safety copy the close made is not part of the fixture.
    fs::remove(CDb::DatabasePath(folder) + "-copy");
    return ok;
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
    const std::string recipe = std::string(name) + " folders=" + std::to_string(size.folders) +
                               " tracks=" + std::to_string(size.tracksPerFolder) +
                               " seed=" + std::to_string(kFixtureSeed);
    return kestrov::testing::SharedFixtures(name, recipe, inputs, [&](const std::string& folder) {
        return WriteFixtureLibrary(folder, size, kFixtureSeed, special);
    });
}

}  // namespace

std::string SmallFixtureLibrary() { return SharedLibrary("library-small", kSmallLibrary, true); }

std::string LargeFixtureLibrary() { return SharedLibrary("library-large", kLargeLibrary, false); }

}  // namespace ovix::mp::testing
