// The library search over the caches and the track export for the playlist
// generator. The search reads only the caches, never SQL, so no query text
// reaches a statement.
#include "db/library_search.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "db/db_host.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

constexpr unsigned short kWordSeparator = 0x20;
// The share of the query's letters that must be found: for five letters, four are enough and three
// are not.
constexpr float kMatchThreshold = 0.8f;
// Entry texts equal to this are left out of the export rather than passed on as real names; the
// title is written regardless.
constexpr const char* kUnknownText = "-/-";

// A text read leniently from UTF-8 and upper-cased, in a buffer reused from
// candidate to candidate.
class CUpperText {
public:
    // Both assign methods upper-case, because Score compares units exactly and the query's words
    // are upper-cased too. The pointer from data() holds only until the next assign.
    void AssignUtf8(const std::string& bytes) {
        util::AssignUtf8AsUtf16(units_, bytes.data(), bytes.size());
        util::MakeUpperUnits(units_.data(), units_.size());
    }
    void AssignUnits(const std::basic_string<unsigned short>& text) {
        units_.assign(text);
        util::MakeUpperUnits(units_.data(), units_.size());
    }
    const unsigned short* data() const { return units_.data(); }
    std::size_t size() const { return units_.size(); }

private:
    std::basic_string<unsigned short> units_;
};

// The folder behind an item of the folder list.
CDb::SFolderProto* FolderOf(CDb::SFolderEntry* entry) { return entry->folder; }

std::string Utf8Of(const std::basic_string<unsigned short>& text) {
    std::string out;
    util::Utf16ToUtf8(out, text.data(), text.size());
    return out;
}

}  // namespace

// ---- scoring ---------------------------------------------------------------------

namespace db {

// The last path component of a folder ("/" for the root).
std::string FolderName(const std::string& path) {
    // Trailing slashes are dropped first, but one character always stays so that the root
    // survives. "/a/b/" gives "b", "/" gives "/", and a path with no slash is returned whole.
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    const std::size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos) return path.substr(0, end);
    if (slash + 1 >= end) return "/";
    return path.substr(slash + 1, end - slash - 1);
}

// The total counts letters only, without the separators: "ab cde" gives the words AB and CDE, a
// total of 5 and a reciprocal of 0.2. Empty parts stay in the list, and Score steps over them.
CSearchWords::CSearchWords(const WString& query) {
    std::vector<WString> parts;
    util::SplitWideAt(query, kWordSeparator, parts);
    for (WString& part : parts) {
        util::TrimW(part);
        util::MakeUpperWide(part);
        words_.emplace_back(part.data, part.data + part.length());
        total_ += part.length();
    }
    if (total_ != 0) reciprocal_ = 1.0f / static_cast<float>(total_);
}

// Adds up the longest run found for each word and divides by the query's letters. The text must
// already be upper-cased. For the query ABCDE, a text holding ABCD scores 80 and one holding only
// ABC gives 0.6, hence -1. An empty text also gives -1.
std::int32_t CSearchWords::Score(const unsigned short* text, std::size_t n) const {
    std::size_t sum = 0;
    for (const std::vector<unsigned short>& word : words_) {
        const std::size_t t = word.size();
        // An empty word has no first unit to compare with below.
        if (t == 0) continue;
        std::size_t best = 0;
        // One pass: after an attempt the scan goes on one unit past the last
        // unit compared, so a unit that stopped a match never starts one, and
        // the unit after a full match is skipped too.
        std::size_t i = 0;
        while (i < n) {
            if (text[i] != word[0]) {
                ++i;
                continue;
            }
            std::size_t m = 0;
            std::size_t j = i;
            while (m < t && j < n && text[j] == word[m]) {
                ++m;
                ++j;
            }
            best = std::max(best, m);
            // In AAB the word AB first matches one unit at index 0 and stops at index 1; the scan
            // goes on at index 2, so the best run is 1.
            i = j + 1;
        }
        sum += best;
        // The extra point puts exact names first: ROCK against the text ROCK gives 5 of 4, a score
        // of 125, while ROCKET gives 100.
        if (best == t && t == n) ++sum;  // the word is the whole text
    }
    if (sum == 0) return -1;
    const float q = static_cast<float>(sum) * reciprocal_;
    if (q < kMatchThreshold) return -1;
    return static_cast<std::int32_t>(std::lround(q * 100.0f));
}

}  // namespace db

// ---- search ----------------------------------------------------------------------

void CDb::ResetSearch(SSearchState& state, bool keep) {
    // Read before the lists are cleared, since the notification below depends on it.
    const bool hadTracks = !state.tracks.empty();
    if (!keep) {
        state.query = WString();
        state.flags = 0;
    }
    state.tracks.clear();
    state.artists.clear();
    state.composers.clear();
    state.albums.clear();
    state.extPlaylists.clear();
    state.folders.clear();
    // With keep, the query and flags remain but the results, which point into the caches, are
    // gone. The dirty mark makes Search run again for the same text instead of returning early.
    state.dirty = keep;
    if (!keep && hadTracks) db::Host().NotifySearchCleared();
}

SSearchView& CDb::SearchView() { return search_->view; }

// Also resets the view, which ResetSearch leaves alone.
void CDb::ClearSearch() {
    ResetSearch(*search_, false);
    search_->view = SSearchView();
}

// Scores tracks first, then matches names, sorts the tracks, and last adds tracks that belong to
// the matched names. The same query and flags return at once while the results are still good.
void CDb::Search(const WString& query, std::uint32_t flags) {
    SSearchState& state = *search_;
    if (!state.dirty && state.flags == flags && state.query.length() == query.length() &&
        std::equal(query.data, query.data + query.length(), state.query.data))
        return;
    ResetSearch(state, false);
    state.query = query;
    state.flags = flags;

    const db::CSearchWords words(query);
    if (words.IsEmpty()) return;
    const std::uint32_t details = db::Host().GetSearchSongDetails();
    // Cue-track ids and track ids already among the results.
    std::unordered_set<std::uint64_t> taken;
    CUpperText text;

    if ((flags & kSearchFileNames) != 0 || (details & kSongDetailTitle) != 0) {
        if (const RecordList<SMusicProto>* tracks = GetTrackDetailsList()) {
            for (SMusicProto* track : *tracks) {
                if (track->hidden != 0) continue;
                // A track with a cue sheet is represented by the sheet's tracks, never by the file
                // itself. Their titles are compared even when file names are searched.
                SCueProto* cue = track->cue != 0 ? FindCueSheet(track->cue) : nullptr;
                if (cue != nullptr) {
                    for (SCueTrack& item : cue->tracks) {
                        text.AssignUnits(item.title);
                        const std::int32_t score = words.Score(text.data(), text.size());
                        if (score < 0) continue;
                        state.tracks.push_back({score, track, cue, &item});
                        // Remembers the hit so that a matched artist or album does not bring the
                        // same track in a second time.
                        taken.insert(item.id);
                    }
                    continue;
                }
                // The file-name flag takes precedence over the title.
                text.AssignUtf8((flags & kSearchFileNames) != 0 ? track->fileName : track->title);
                const std::int32_t score = words.Score(text.data(), text.size());
                if (score < 0) continue;
                state.tracks.push_back({score, track, nullptr, nullptr});
                taken.insert(track->guid);
            }
        }
    }

    // The lists first: loading a cache takes the hidden-content lock.
    const auto* artists = (flags & kSearchArtists) != 0 ? GetArtists() : nullptr;
    const auto* composers = (flags & kSearchComposers) != 0 ? GetComposers() : nullptr;
    const auto* albums = (flags & kSearchAlbums) != 0 ? GetAlbums() : nullptr;
    const auto* lists = (flags & kSearchExtPlaylists) != 0 ? GetExtPlaylists() : nullptr;
    const auto* folders = (flags & kSearchFolders) != 0 ? GetFolders(false) : nullptr;
    // Names of what the disabled sources alone hold are not offered.
    std::unique_lock<std::mutex> hiddenLock(hidden_->lock);
    const SHiddenContent& hidden = *hidden_;
    auto matches = [&](const std::basic_string<unsigned short>& name) {
        text.AssignUnits(name);
        return words.Score(text.data(), text.size()) >= 0;
    };
    if (artists != nullptr)
        for (SArtistProto* artist : *artists)
            if (!hidden.artists.count(artist->guid) && matches(artist->name))
                state.artists.push_back(artist);
    if (composers != nullptr)
        for (SArtistProto* composer : *composers)
            if (!hidden.composers.count(composer->guid) && matches(composer->name))
                state.composers.push_back(composer);
    if (albums != nullptr)
        for (SAlbumProto* album : *albums)
            if (!hidden.albums.count(album->guid) && matches(album->name))
                state.albums.push_back(album);
    if (lists != nullptr)
        for (SExtPlaylistProto* list : *lists)
            if (!hidden.extPlaylists.count(list->guid) && matches(list->name))
                state.extPlaylists.push_back(list);
    if (folders != nullptr)
        for (auto* item : *folders) {
            SFolderProto* folder = FolderOf(item);
            // An entry of the folder list may have no folder behind it.
            if (folder == nullptr || hidden.folders.count(folder->guid)) continue;
            text.AssignUtf8(db::FolderName(folder->path));
            if (words.Score(text.data(), text.size()) >= 0) state.folders.push_back(folder);
        }
    // Nothing below reads the hidden sets: the later steps test the mark on the track itself.
    hiddenLock.unlock();

    // The stable sort keeps library order among equal scores. Scores 80, 125 and 80 become 125 and
    // then the two 80s in their old order.
    std::stable_sort(
        state.tracks.begin(), state.tracks.end(),
        [](const SSearchTrack& a, const SSearchTrack& b) { return a.score > b.score; });

    // Tracks brought along by matched names, after the scored ones.
    auto bring = [&](SMusicProto* track) {
        // Brought tracks get score 0, below any real match, which is at least 80. They are
        // appended after the sort, so the list stays ordered without another one.
        if (track->hidden != 0) return;
        SCueProto* cue = track->cue != 0 ? FindCueSheet(track->cue) : nullptr;
        if (cue != nullptr) {
            for (SCueTrack& item : cue->tracks)
                if (taken.insert(item.id).second) state.tracks.push_back({0, track, cue, &item});
            return;
        }
        if (taken.insert(track->guid).second) state.tracks.push_back({0, track, nullptr, nullptr});
    };
    // An album can also hold other artists' tracks, hence the check of each track's own artist.
    // Only names that matched in this search are followed, so the matching search flag must be set
    // as well.
    if ((details & kSongDetailArtist) != 0)
        for (SArtistProto* artist : state.artists)
            for (SAlbumProto* album : artist->albums)
                for (SMusicProto* track : album->tracks)
                    if (track->artist == artist->guid) bring(track);
    if ((details & kSongDetailComposer) != 0)
        for (SArtistProto* composer : state.composers)
            for (SAlbumProto* album : composer->albums)
                for (SMusicProto* track : album->tracks)
                    if (track->composer == composer->guid) bring(track);
    // Here every visible track of the album comes along, whoever the artist is.
    if ((details & kSongDetailAlbum) != 0)
        for (SAlbumProto* album : state.albums)
            for (SMusicProto* track : album->tracks) bring(track);
}

// ---- track export ----------------------------------------------------------------

bool CDb::ExportTracksJson(const std::vector<SExportEntry>* first_group, Json::Value& root,
                           Json::Value& ids, std::map<std::uint32_t, std::uint64_t>& numbers) {
    // A null group fails before anything is written; an empty one succeeds with two empty arrays.
    if (first_group == nullptr) return false;
    Json::Value& tracks = root["tracks"] = Json::Value(Json::arrayValue);
    Json::Value& trackIds = ids["track_ids"] = Json::Value(Json::arrayValue);
    std::uint32_t next = 1;
    for (const SExportEntry& entry : *first_group) {
        const SMusicProto* track = FindTrackDetails(entry.trackId);
        if (track == nullptr || track->hidden != 0) continue;
        // Numbers run from 1 without gaps, since skipped entries use none: if the second of three
        // entries is hidden, the third gets number 2. The numbers map leads from the exported
        // number back to the track id. It is not cleared here, so pass an empty one.
        const std::uint32_t n = next++;
        numbers[n] = entry.trackId;
        trackIds.append(n);
        Json::Value item(Json::objectValue);
        item["id"] = n;
        item["title"] = entry.title;
        if (entry.album != kUnknownText) item["album"] = entry.album;
        if (entry.artist != kUnknownText) item["artist"] = entry.artist;
        if (const SCategoryProto* genre = FindGenre(entry.genreId))
            item["genre"] = Utf8Of(genre->name);
        if (const SArtistProto* composer = FindComposer(entry.composerId))
            item["composer"] = Utf8Of(composer->name);
        if (const SAlbumProto* album = FindAlbum(entry.albumId)) {
            if (!album->date.empty()) item["year"] = Utf8Of(album->date);
            const SArtistProto* albumArtist = nullptr;
            // The album artist is written only when it says something new: it is skipped when the
            // album has none, marked by all bits set, or when it is the entry's own artist.
            if (album->artist != static_cast<std::uint64_t>(-1) && album->artist != entry.artistId)
                albumArtist = FindArtist(album->artist);
            if (albumArtist != nullptr) {
                const std::string name = Utf8Of(albumArtist->name);
                if (name != kUnknownText) item["album_artist"] = name;
            }
        }
        tracks.append(std::move(item));
    }
    return true;
}

}  // namespace ovix::mp
