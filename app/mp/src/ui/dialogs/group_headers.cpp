// The group headers inside song lists: which header stands between two
// neighbouring entries of a play list, and the group row that shows it. The
// records come from the library database's in-memory caches (main thread).
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db/db_records.h"
#include "ovixgfx/label.h"
#include "playlists/list_loaders.h"
#include "playlists/play_list.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_rows.h"
#include "uikit/theme_store.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {
namespace ghead {

// Sort modes that keep an album's songs together, and the artist and
// composer orders.
bool IsAlbumOrder(uint32_t mode) { return mode >= 4 && mode <= 7; }
constexpr uint32_t kArtistOrder = 2;
constexpr uint32_t kComposerOrder = 3;

// The fields on which two neighbouring entries are compared; IdOf maps each of them to an id.
enum class EField { kArtist, kComposer, kAlbum, kGenre };

// An entry's id of a field; 0 in the entry means "ask the track's details".
uint64_t IdOf(CDb* db, const PLEntry* e, EField field) {
    // A missing entry gives 0, the same value as an unknown id, so callers that must tell the two
    // apart test the pointer themselves.
    if (e == nullptr) return 0;
    uint64_t v = 0;
    switch (field) {
        case EField::kArtist:
            v = e->artistId;
            break;
        case EField::kComposer:
            v = e->composerId;
            break;
        case EField::kAlbum:
            v = e->albumId;
            break;
        case EField::kGenre:
            v = e->genre;
            break;
    }
    // The entry's own id wins. The track's details are looked up only for a 0, and only when there
    // is a database and a track id to ask with.
    if (v != 0 || db == nullptr || e->id == 0) return v;
    // The album falls back only when the entry knows neither album nor artist.
    if (field == EField::kAlbum && e->artistId != 0) return 0;
    // A track without details leaves the id at 0, so two entries that both lack the field compare
    // as equal and no header parts them.
    const CDb::SMusicProto* t = db->FindTrackDetails(e->id);
    if (t == nullptr) return 0;
    switch (field) {
        case EField::kArtist:
            return t->artist;
        case EField::kComposer:
            return t->composer;
        case EField::kAlbum:
            return t->album;
        case EField::kGenre:
            return t->genre;
    }
    return 0;
}

const unsigned short* Text(const CacheTextW& t) { return t.c_str(); }

// Shown where an album or artist name is unknown; zero-terminated, as the row's text setters get
// no length.
const unsigned short kNone[] = {'-', '/', '-', 0};

// A new header row of a kind, built; null when it cannot be.
UIPListGroupEntry* NewHeader(uint32_t kind, bool two_line) {
    // The row passes to the caller once it is built. If Create fails it is deleted here, so the
    // builders need only test for null.
    auto* row = new UIPListGroupEntry(kind);
    const util::SIconDesc icon = util::GetListKindIcon(kind);
    float tint[4];
    const CUITheme* theme = GetThemeStore();
    // The colour channels are scaled from 0-255 to 0-1. This colour stands in when there is no
    // theme, and also when the theme's four values are all zero, which would otherwise leave the
    // icon fully transparent.
    const float fallback[4] = {218.0f / 255, 222.0f / 255, 243.0f / 255, 0.8f};
    const float* t = theme != nullptr ? theme->iconGroup : fallback;
    if (t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] == 0) t = fallback;
    std::copy(t, t + 4, tint);
    if (!row->Create(0, nullptr, icon, tint, two_line)) {
        delete row;
        return nullptr;
    }
    dialogs::TintRgb(row->firstLabel,
                     theme != nullptr ? theme->label1Colour : CUITheme::kDefaultLabel1Colour);
    return row;
}

// Builds the album row from the entry's ids. An album missing from the database still gets a
// header, with placeholders, whereas the person, genre and playlist builders return null for a
// missing record.
UIPListGroupEntry* AlbumHeader(CDb* db, const PLEntry* h) {
    const uint64_t album_id = IdOf(db, h, EField::kAlbum);
    const uint64_t artist_id = IdOf(db, h, EField::kArtist);
    const CDb::SAlbumProto* album = db->FindAlbum(album_id);
    UIPListGroupEntry* row = NewHeader(kRowKindAlbum, true);
    if (row == nullptr) return nullptr;
    if (album == nullptr) {
        const CDb::SArtistProto* artist = db->FindArtist(artist_id);
        // The artist may be known even though the album is not, so its name is looked up on its
        // own. The track count is 0 and the second text is cleared, since there is no record to
        // fill them from.
        row->SetAlbumItem(kNone, artist != nullptr ? Text(artist->name) : kNone, album_id, 0);
        row->SetSecondText(nullptr);
        return row;
    }
    // The album's own artist comes first and the entry's artist is only the fallback, so a track
    // by a guest artist doesn't change the name shown for the whole album.
    const CDb::SArtistProto* artist = db->FindArtist(album->artist);
    if (artist == nullptr) artist = db->FindArtist(artist_id);
    row->SetAlbumItem(Text(album->name), artist != nullptr ? Text(artist->name) : kNone,
                      album->guid, static_cast<int32_t>(album->trackCount));
    row->SetAlbumInfo(static_cast<int32_t>(album->trackCount), Text(album->date),
                      album->totalDuration);
    return row;
}

// Serves artists and composers alike, as both are held in the same record type. An unknown person
// gives no header.
UIPListGroupEntry* PersonHeader(CDb* db, const CDb::SArtistProto* person, uint32_t kind,
                                bool composer) {
    if (person == nullptr) return nullptr;
    UIPListGroupEntry* row = NewHeader(kind, false);
    if (row == nullptr) return nullptr;
    // A composer's tracks are counted through the database, while an artist's count is read from
    // the record. The cast is there because the counting call takes a non-const record.
    const uint32_t tracks = composer ? db->GetItemTrackCount(const_cast<CDb::SArtistProto*>(person))
                                     : person->trackCount;
    row->SetRowText(Text(person->name), person->guid, static_cast<int32_t>(person->albums.size()));
    row->SetSecondCount(static_cast<int32_t>(tracks));
    row->SetDuration(person->totalDuration);
    return row;
}

UIPListGroupEntry* GenreHeader(CDb* db, uint32_t genre_id) {
    CDb::SCategoryProto* genre = db->FindGenre(genre_id);
    if (genre == nullptr) return nullptr;
    UIPListGroupEntry* row = NewHeader(kRowKindGenre, false);
    if (row == nullptr) return nullptr;
    row->SetRowText(Text(genre->name), genre->id, static_cast<int32_t>(genre->albums.size()));
    row->SetSecondCount(static_cast<int32_t>(db->GetGenreTrackCount(genre)));
    return row;
}

// Splits the folder's path into its last part and its parent for the two lines: "/music/rock/"
// shows "rock" over "/music".
UIPListGroupEntry* FolderHeader(CDb* db, const PLGroup* folder) {
    if (folder == nullptr) return nullptr;
    UIPListGroupEntry* row = NewHeader(kRowKindFolder, true);
    if (row == nullptr) return nullptr;
    std::string path = folder->name;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // The trailing slashes are already gone, so the last slash parts name from parent. "/music"
    // cuts at 0 and leaves an empty parent, and "/" alone leaves both empty; each empty part is
    // then shown as "/".
    const size_t cut = path.find_last_of('/');
    std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
    std::string rest = cut == std::string::npos ? std::string() : path.substr(0, cut);
    if (last.empty()) last = "/";
    if (rest.empty()) rest = "/";
    const util::WString name = util::WideFromUtf8(last.c_str()),
                        parent = util::WideFromUtf8(rest.c_str());
    RecordList<CDb::SFolderProto> children;
    SFolderStats own, totals;
    uint32_t filled = 0;
    const auto id = static_cast<uint64_t>(folder->id);
    // The flag is false here and true for the second list below: this one feeds the folder
    // statistics, the other the folder count. Of the statistics, only the totals reach the row.
    db->CollectSubfolders(id, children, false);
    db->GetFolderTreeStats(id, children, filled, own, totals);
    // The folder icon counts what the folder's row in the folders' list
    // counts: the folders with songs of their own anywhere below it.
    RecordList<CDb::SFolderProto> below;
    db->CollectSubfolders(id, below, true);
    uint32_t folders = db->CountFilledSubfolders(id);
    for (CDb::SFolderProto* f : below) folders += db->CountFilledSubfolders(f->guid, f);
    row->SetAlbumItem(name.data, parent.data, id, static_cast<int32_t>(folders));
    row->SetSecondCount(static_cast<int32_t>(totals.trackCount));
    row->SetDuration(totals.totalMs);
    return row;
}

// The name and count come from the stored playlist found by the list's id, not from the entries; a
// list whose id isn't found gets no header.
UIPListGroupEntry* PlaylistHeader(CDb* db, CPlayList* list) {
    const CDb::SExtPlaylistProto* playlist = db->FindExtPlaylist(list->id);
    if (playlist == nullptr) return nullptr;
    UIPListGroupEntry* row = NewHeader(kRowKindPlaylist, false);
    if (row == nullptr) return nullptr;
    row->SetRowText(Text(playlist->name), playlist->guid, playlist->trackCount);
    return row;
}

// An empty result means the tempo is unknown, which keeps it apart from a stored value of 0.
std::optional<int32_t> Bpm(CDb* db, const PLEntry* e) {
    if (e == nullptr || e->id == 0) return std::nullopt;
    const auto found = db->FindTrackBpm(e->id);
    if (!found) return std::nullopt;
    return found->bpm;
}

// Between two entries a header stands only where both tempos are known and differ. With either
// neighbour missing, the tempo is taken from the list itself.
UIPListGroupEntry* TempoHeader(CDb* db, CPlayList* list, const PLEntry* n, const PLEntry* e,
                               const PLEntry* h) {
    int32_t b = 0;
    if (n != nullptr && e != nullptr) {
        if (n->id == 0) return nullptr;
        const auto bn = Bpm(db, n), be = Bpm(db, e);
        if (!bn || !be || *bn == *be) return nullptr;
        b = *be;
        // The header may describe another entry than the one compared, and then that entry's tempo
        // is shown.
        if (h != e) {
            const auto bh = Bpm(db, h);
            if (!bh) return nullptr;
            b = *bh;
        }
    } else {
        // A tempo list carries its BPM in the low 32 bits of its id.
        b = static_cast<int32_t>(list->id & 0xFFFFFFFFu);
    }
    uint32_t from = 0, to = 0;
    const char* tempo = util::GetTempoRange(static_cast<uint32_t>(b), from, to);
    // The row has a second line only when the BPM falls in a named tempo range, so the range must
    // be looked up before the row is made.
    UIPListGroupEntry* row = NewHeader(kRowKindTempo, tempo != nullptr);
    if (row == nullptr) return nullptr;
    char text[64];
    std::snprintf(text, sizeof text, "%d BPM", b);
    const util::WString name = util::WideFromUtf8(text);
    // The same BPM goes into the high and the low half, making a range of one value: 128 gives
    // 0x0000008000000080. The number serves both as the row's id and as the range to count.
    const uint64_t both =
        (static_cast<uint64_t>(static_cast<uint32_t>(b)) << 32) | static_cast<uint32_t>(b);
    const auto count = static_cast<int32_t>(db->CountTracksInBpmRange(static_cast<int64_t>(both)));
    if (tempo != nullptr) {
        char line[96];
        std::snprintf(line, sizeof line, "%s | %u - %u BPM", tempo, from, to);
        const util::WString second = util::WideFromUtf8(line);
        row->SetAlbumItem(name.data, second.data, both, count);
    } else {
        row->SetRowText(name.data, both, count);
    }
    return row;
}

}  // namespace ghead
}  // namespace

// Tests the boundary in a fixed order: album, artist, composer, then the list's own kind. The
// first field that differs decides the header, even if its record isn't found and the result is
// null. Null also means that no header belongs here. A returned row is new and belongs to the
// caller.
UIPListGroupEntry* UIPListGroupEntry::MakeListHeader(CPlayList* list, bool forward,
                                                     const PLEntry* neighbour, const PLEntry* entry,
                                                     const PLEntry* header) {
    using namespace ghead;
    if (list == nullptr) return nullptr;
    CDb* db = LibraryDatabase();
    // The builders use the database without testing it, so it has to be checked before any of them
    // is called.
    if (db == nullptr) return nullptr;
    // Without an explicit header entry, only the forward direction has one to fall back on;
    // backward, the caller must pass it or gets no header.
    const PLEntry* h = header != nullptr ? header : (forward ? entry : nullptr);
    if (h == nullptr) return nullptr;
    // False when either neighbour is missing, so the edge of a list counts as a change and gets
    // its header.
    auto same = [&](EField field) {
        return neighbour != nullptr && entry != nullptr &&
               IdOf(db, neighbour, field) == IdOf(db, entry, field);
    };
    const uint32_t kind = list->type;
    const bool album_order = IsAlbumOrder(list->sortMode);
    bool by_artist = list->sortMode == kArtistOrder;
    const bool by_composer = list->sortMode == kComposerOrder || kind == kRowKindComposer;

    bool album_check = false;
    bool artist_step = true;
    // An album order adds album headers to lists of other kinds too. In an artist list it also
    // turns on the artist test, which is reached only when the album is the same on both sides.
    if (kind == kRowKindAlbum || (album_order && kind != kRowKindArtist)) {
        album_check = true;
    } else if (kind == kRowKindArtist && album_order) {
        by_artist = true;
        album_check = true;
    }
    // For neighbours of albums 7 and 9 this returns the album header, even if their artists differ
    // as well.
    if (album_check && !same(EField::kAlbum)) return AlbumHeader(db, h);
    if (artist_step && by_artist) {
        if (!same(EField::kArtist))
            return PersonHeader(db, db->FindArtist(IdOf(db, h, EField::kArtist)), kRowKindArtist,
                                false);
    }
    if (kind == kRowKindArtist && !album_order && !by_artist) {
        // An artist list without an album order still opens with its artist.
        if (!same(EField::kArtist))
            return PersonHeader(db, db->FindArtist(IdOf(db, h, EField::kArtist)), kRowKindArtist,
                                false);
    }
    if (by_composer && !same(EField::kComposer))
        return PersonHeader(db, db->FindComposer(IdOf(db, h, EField::kComposer)), kRowKindComposer,
                            true);
    // Reached when no sort field asked for a header, so a genre list sorted by artist can still
    // part two genres that share an artist.
    switch (kind) {
        case kRowKindFolder:
            // Compares the group pointers, so entries count as one folder only if they share the
            // same group object.
            if (neighbour != nullptr && entry != nullptr && neighbour->group == entry->group)
                return nullptr;
            return FolderHeader(db, h->group);
        case kRowKindGenre:
            if (same(EField::kGenre)) return nullptr;
            return GenreHeader(db, static_cast<uint32_t>(IdOf(db, h, EField::kGenre)));
        case kRowKindPlaylist:
            // A playlist has no inner boundaries: its header stands only at an edge, where one of
            // the neighbours is missing.
            if (neighbour != nullptr && entry != nullptr) return nullptr;
            return PlaylistHeader(db, list);
        case kRowKindTempo:
            return TempoHeader(db, list, neighbour, entry, h);
        default:
            return nullptr;
    }
}

}  // namespace ovix::mp
