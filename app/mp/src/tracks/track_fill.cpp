/*
 * Completes a tag collection and turns it into a finished track record. FillTrackFromTags leads:
 * it writes a sheet's texts into the collection, has the names parsed when the title is missing,
 * reads the collection into the record and then makes record and sheet agree. The parsing cuts the
 * file name at hyphens, drops parts already known as album or artist, and assigns the rest by
 * their count and position. Collection and sheet are changed in place, so a sheet passed again for
 * the next track carries what an earlier track gave it.
 */
#include "tracks/track_fill.h"

#include <cstdio>
#include <cstring>

#include "util/places/url_schemes.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp::util {

namespace {

const char kUnknown[] = "-/-";

// Items made here borrow their (constant) key; the data is copied. Adding
// replaces an item of the same key.
void Put(ITagCollection* tags, const char* key, const void* data, uint32_t size, int32_t kind,
         uint32_t flags) {
    // Removing first is what makes this a replacement; callers that must keep an existing item
    // test with Has beforehand.
    tags->Remove(key);
    const ovix::sfx::STagItem item{key, kind, 0, data, size, flags};
    tags->Add(&item);
}

// The size counts the terminating zero. An empty text is still written, as an item of size 1.
void PutText(ITagCollection* tags, const char* key, const std::string& text) {
    Put(tags, key, text.c_str(), static_cast<uint32_t>(text.size() + 1), ovix::sfx::kTagKindText,
        ovix::sfx::kTagNameBorrowed);
}

// The size is in bytes with the terminator: three units give (3 + 1) * 2 = 8. An empty text writes
// nothing and leaves an existing item in place.
void PutWide(ITagCollection* tags, const char* key, const WString& text) {
    if (text.empty()) return;
    Put(tags, key, text.data, static_cast<uint32_t>((text.length() + 1) * 2),
        ovix::sfx::kTagKindText16, ovix::sfx::kTagNameBorrowed);
}

// Key and data are both borrowed here, which works because kUnknown has static storage and
// outlives any collection.
void PutUnknown(ITagCollection* tags, const char* key) {
    Put(tags, key, kUnknown, sizeof kUnknown, ovix::sfx::kTagKindText,
        ovix::sfx::kTagNameBorrowed | ovix::sfx::kTagDataBorrowed);
}

bool Has(ITagCollection* tags, const char* key) { return tags->Find(key) != nullptr; }

void UnknownArtistWhenMissing(ITagCollection* tags) {
    if (!Has(tags, "TNID__ARTIST")) PutUnknown(tags, "TNID__ARTIST");
}

// The last path component; the whole path when it has no '/' or ends with one.
std::string LastComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return path;
    return path.substr(slash + 1);
}

bool IsDigitUnit(unsigned short c) { return c >= '0' && c <= '9'; }

void TrimWide(WString& text) {
    std::size_t n = text.length();
    std::size_t start = 0;
    while (start < n && IsUnicodeSpace(text.data[start])) ++start;
    while (n > start && IsUnicodeSpace(text.data[n - 1])) --n;
    if (start == n) {
        text.assign(nullptr, 0);
    } else if (start != 0 || n != text.length()) {
        text.assign(text.data + start, text.data + n);
    }
}

bool EndsWithWide(const WString& text, const WString& suffix) {
    const std::size_t n = text.length();
    const std::size_t m = suffix.length();
    // The length test comes first so that n - m cannot wrap. An empty suffix counts as no match.
    return m > 0 && m <= n &&
           std::memcmp(text.data + n - m, suffix.data, m * sizeof(unsigned short)) == 0;
}

// The disc suffix is added once: an album that already ends with it (a CUE
// sheet's title written back for an earlier track) keeps its text.
void AddDiscSuffixOnce(WString& album, const WString& disc) {
    // Building the suffix on an empty string gives the very text AppendDiscSuffix produces for
    // this disc, so the comparison does not depend on its layout.
    WString suffix;
    AppendDiscSuffix(suffix, disc);
    if (!EndsWithWide(album, suffix)) AppendDiscSuffix(album, disc);
}

// The sheet's text wins where both have one and differ. An empty sheet text is filled from the
// record, and it then applies to later tracks read with the same sheet.
void Reconcile(WString& field, std::string& entry_text) {
    const std::string record_text = ToUtf8(field);
    if (entry_text.empty()) {
        if (!record_text.empty()) entry_text = record_text;
    } else if (entry_text != record_text) {
        field = util::WideFromFileText(entry_text);
    }
}

}  // namespace

void SplitUtf8AtHyphen(const char* text, std::vector<WString>& out) {
    // Emptying comes before the check, so a null or empty text leaves no parts from an earlier
    // call.
    FreeTextVector(out);
    if (text == nullptr || *text == '\0') return;
    WString wide;
    wide.assign_codepage(text, std::strlen(text));
    SplitWideAt(wide, '-', out);
}

// Takes out one part for each matching piece of the item, so a word that occurs twice in the file
// name and once in the tag stays once. The pieces are trimmed here; the caller must have trimmed
// the parts, or they will not match.
void RemoveTagParts(std::vector<WString>& parts, const ovix::sfx::STagItem* item) {
    if (item == nullptr || item->data == nullptr) return;
    WString text;
    if (item->kind == ovix::sfx::kTagKindText16) {
        const auto* p = static_cast<const unsigned short*>(item->data);
        // The item's size is in bytes, hence the halving.
        std::size_t n = 0;
        while (n < item->size / 2 && p[n] != 0) ++n;
        text.assign(p, n);
    } else if (item->kind == ovix::sfx::kTagKindText) {
        const auto* p = static_cast<const char*>(item->data);
        // The length is bounded by the item's size, so text without a terminator is not read past
        // its end.
        text.assign_codepage(p, strnlen(p, item->size));
    } else {
        return;
    }
    std::vector<WString> pieces;
    SplitWideAt(text, '-', pieces);
    for (WString& piece : pieces) {
        TrimWide(piece);
        if (piece.empty()) continue;
        for (auto it = parts.begin(); it != parts.end(); ++it) {
            if (WideEquals(*it, piece)) {
                parts.erase(it);
                // The erase invalidates the iterator, so the search has to stop here.
                break;
            }
        }
    }
}

// Swapping with a temporary also gives back the capacity, which clear() would keep.
void FreeTextVector(std::vector<WString>& parts) { std::vector<WString>().swap(parts); }

int FindLastChar(const std::string& text, char c) {
    const std::size_t at = text.rfind(c);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

bool GuessTagsFromPath(const std::string& folder, const std::string& file_name,
                       ITagCollection* tags) {
    if (tags == nullptr || fs::IsITunesUrl(folder.c_str())) return false;

    // The server's metadata is preferred for UPnP; when it cannot be had, the names are parsed
    // like those of other folders.
    if (IsUpnpUrl(folder.c_str())) {
        std::string url = folder;
        if (!url.empty()) {
            if (url.back() != '/') url.push_back('/');
            std::size_t skip = 0;
            // Leading slashes of the name are skipped because the folder already ends with one:
            // "a/" and "/b.mp3" give "a/b.mp3".
            while (skip < file_name.size() && (file_name[skip] == '\\' || file_name[skip] == '/')) {
                ++skip;
            }
            url.append(file_name, skip, std::string::npos);
        } else {
            url = file_name;
        }
        if (MediaSources().ReadUpnpItemMetadata(url, tags)) return true;
    }

    // With guessing off nothing is parsed: the title is the file name with its extension, the
    // album the folder's last component.
    if (!Player().GetOption(EPlayerOption::GuessMetadata)) {
        PutText(tags, "TNID__TITLE", file_name);
        if (!folder.empty())
            PutWide(tags, "TNID__ALBUM", util::WideFromFileText(LastComponent(folder)));
        return true;
    }

    // The folder: "Artist - Album", else the whole name is the album.
    if (!Has(tags, "TNID__ALBUM")) {
        const char sep = fs::GetPathSeparator(folder.c_str());
        const std::size_t at = folder.rfind(sep);
        // A folder that ends with its separator has no last name to parse; the album is then left
        // to the fallback in FillTrackFromTags.
        if (at != std::string::npos && at + 1 < folder.size()) {
            const std::string name = folder.substr(at + 1);
            std::vector<WString> parts;
            SplitUtf8AtHyphen(name.c_str(), parts);
            // Exactly two parts are needed. "Artist - Album - Live" gives three and becomes the
            // album as a whole.
            if (parts.size() == 2) {
                TrimWide(parts[0]);
                TrimWide(parts[1]);
                if (!Has(tags, "TNID__ARTIST")) PutWide(tags, "TNID__ARTIST", parts[0]);
                PutWide(tags, "TNID__ALBUM", parts[1]);
            } else {
                PutText(tags, "TNID__ALBUM", name);
            }
        }
    }

    if (file_name.empty()) {
        UnknownArtistWhenMissing(tags);
        return true;
    }
    // A leading track number, possibly in parentheses.
    std::size_t pos = file_name[0] == '(' ? 1 : 0;
    bool leading_digits = false;
    {
        std::size_t end = pos;
        while (end < file_name.size() && file_name[end] >= '0' && file_name[end] <= '9') ++end;
        // For "(03) Song.mp3" pos is 1 and end stops at 3, so "03" is stored; skipping ") " moves
        // end to 5, where the title starts. When a track number is already there, the digits are
        // passed over but the separators after them stay.
        if (end > pos) {
            leading_digits = true;
            if (!Has(tags, "TNID__TRACKNUMBER")) {
                PutText(tags, "TNID__TRACKNUMBER", file_name.substr(pos, end - pos));
                // strchr also finds the terminating zero of its list, so a zero in the name has to
                // be excluded separately.
                while (end < file_name.size() && std::strchr(" )-.", file_name[end]) != nullptr &&
                       file_name[end] != '\0') {
                    ++end;
                }
            }
            pos = end;
        }
    }
    const std::size_t dot = file_name.rfind('.');
    const std::size_t stop = dot == std::string::npos ? file_name.size() : dot;
    // For "01.mp3" the dot was skipped as a separator, so pos is 3 and stop is 2. Nothing is left
    // for a title, and without this test stop - pos would wrap to a huge length.
    if (stop <= pos) {
        UnknownArtistWhenMissing(tags);
        return true;
    }
    WString name_part = util::WideFromFileText(file_name.substr(pos, stop - pos));
    for (std::size_t i = 0; i < name_part.length(); ++i) {
        if (name_part.data[i] == '_') name_part.data[i] = ' ';
    }

    // "[Artist] Title".
    if (name_part.length() > 2 && name_part.data[0] == '[') {
        std::size_t close = 1;
        while (close < name_part.length() && name_part.data[close] != ']') ++close;
        // For "[Band] Song" close is 5, the artist is units 1 to 4 and the title starts at 7.
        // Without a closing bracket the name goes on to the hyphen rules.
        if (close < name_part.length()) {
            WString artist;
            if (close > 1) artist.assign(name_part.data + 1, name_part.data + close);
            if (!Has(tags, "TNID__ARTIST")) PutWide(tags, "TNID__ARTIST", artist);
            std::size_t t = close + 1;
            while (t < name_part.length() && name_part.data[t] == ' ') ++t;
            if (t < name_part.length() && !Has(tags, "TNID__TITLE")) {
                WString title;
                title.assign(name_part.data + t, name_part.data + name_part.length());
                PutWide(tags, "TNID__TITLE", title);
            }
            return true;
        }
    }

    std::vector<WString> parts;
    SplitWideAt(name_part, '-', parts);
    for (WString& part : parts) TrimWide(part);
    const bool had_title = Has(tags, "TNID__TITLE");
    // Parts that repeat the album or artist would shift the positions used below. With the folder
    // "Band - Album", the name "03 Band - Album - Song.mp3" shrinks to the single part "Song",
    // which becomes the title.
    if (!had_title && (Has(tags, "TNID__ALBUM") || Has(tags, "TNID__ARTIST"))) {
        RemoveTagParts(parts, tags->Find("TNID__ALBUM"));
        RemoveTagParts(parts, tags->Find("TNID__ARTIST"));
    }

    // The title guessed: the part taken for it, else the whole name, else the
    // file's name.
    auto put_title = [&](const WString* part) {
        if (part != nullptr && !part->empty()) {
            PutWide(tags, "TNID__TITLE", *part);
        } else if (!name_part.empty()) {
            PutWide(tags, "TNID__TITLE", name_part);
        } else {
            PutText(tags, "TNID__TITLE", file_name);
        }
    };
    const int n = static_cast<int>(parts.size());
    // The empty test must come first, as the first unit is read. The index has to be a valid one.
    auto is_digit_part = [&](int i) { return !parts[i].empty() && IsDigitUnit(parts[i].data[0]); };
    const bool track_known = Has(tags, "TNID__TRACKNUMBER") || leading_digits;
    const bool album_known = Has(tags, "TNID__ALBUM");
    // -1 means that no part was found for the field; put_part skips it.
    int title = -1, artist = -1, album = -1, track = -1;
    // Every part repeated the album or artist, so no title is guessed.
    if (n == 0) {
        UnknownArtistWhenMissing(tags);
        return true;
    }
    if (n == 1) {
        if (parts[0].empty()) {
            UnknownArtistWhenMissing(tags);
            return true;
        }
        title = 0;
    } else if (parts[0].empty()) {
        // An empty first part arises when a track number was already tagged: "05 - Song.mp3"
        // leaves " - Song", which splits into an empty part and "Song".
        if (!had_title) put_title(&parts[1]);
        return true;
    } else if (n == 2) {
        artist = 0;
        title = 1;
    } else if (n == 3) {
        artist = 0;
        title = 2;
        // The middle part of three is ambiguous. It is the album when the track number is known;
        // otherwise a part starting with "track" or a digit is the track number, so "Band - 07 -
        // Song" gives track 07.
        if (parts[1].empty()) {
        } else if (track_known) {
            album = 1;
        } else if (WideEqualsNoCaseN(parts[1], "track", 5) && parts[1].length() >= 5) {
            track = 1;
        } else if (is_digit_part(1)) {
            track = 1;
        } else if (!album_known) {
            album = 1;
        }
    } else {
        // Longer names are read from the end. With album and track unknown, "Album - Band - 05 -
        // Song" has n = 4 and gives title 3, track 2, artist 1 and album 0; parts further to the
        // left are ignored.
        title = n - 1;
        artist = n - 3;
        if (!album_known) album = n - 4;
        if (!track_known && !parts[n - 2].empty() && is_digit_part(n - 2)) track = n - 2;
    }

    auto put_part = [&](const char* key, int index) {
        if (index >= 0 && !parts[index].empty() && !Has(tags, key))
            PutWide(tags, key, parts[index]);
    };
    // Album and artist are filled even when the title was already known; the track number and
    // title are not.
    put_part("TNID__ALBUM", album);
    put_part("TNID__ARTIST", artist);
    if (had_title) return true;
    put_part("TNID__TRACKNUMBER", track);
    if (!Has(tags, "TNID__TITLE")) put_title(title >= 0 ? &parts[title] : nullptr);
    return true;
}

// The order matters: the sheet's texts go in before the guess, which uses them to drop repeated
// parts; the fallbacks go in before the record is read; the ids come after the last change to the
// texts.
void FillTrackFromTags(STrackText* record, uint16_t* track_number, STrackIds* ids,
                       const std::string& folder, const std::string& file_name,
                       ITagCollection* tags, CPlaylistFile* cue, uint32_t library_flags,
                       uint32_t norm_flags) {
    // Set before the null checks, so the caller finds a defined number on an early return as well.
    if (track_number != nullptr) *track_number = 0;
    if (tags == nullptr || record == nullptr) return;
    const bool sheet = cue != nullptr && cue->kind == 3;
    const bool no_disc_suffix = (library_flags & kLibNoDiscSuffix) != 0;

    if (sheet) {
        if (!cue->title.empty()) PutText(tags, "TNID__ALBUM", cue->title);
        if (cue->discNumber != 0) {
            char disc[16];
            // Disc 1 of 2 gives "1/2"; a total below 2 gives just "1". A disc number of 0 leaves
            // the file's own item alone.
            if (cue->discTotal >= 2) {
                std::snprintf(disc, sizeof disc, "%d/%d", cue->discNumber, cue->discTotal);
            } else {
                std::snprintf(disc, sizeof disc, "%d", cue->discNumber);
            }
            PutText(tags, "TNID__PARTOFSET", disc);
        }
        if (!cue->performer.empty()) {
            PutText(tags, "TNID__ARTIST", cue->performer);
            if ((library_flags & (kLibAlbumArtist | kLibPerformer)) != 0) {
                PutText(tags, "TNID__PERFORMER", cue->performer);
            }
        }
        if (!cue->genre.empty()) PutText(tags, "TNID__GENRE", cue->genre);
        if (!cue->date.empty()) PutText(tags, "TNID__DATE", cue->date);
    }
    // The result is not needed: whatever the guess leaves out, the lines below supply an album and
    // an artist.
    if (!Has(tags, "TNID__TITLE")) GuessTagsFromPath(folder, file_name, tags);
    if (!Has(tags, "TNID__ALBUM")) {
        const WString wide = util::WideFromFileText(folder);
        if (!wide.empty()) {
            PutWide(tags, "TNID__ALBUM", util::WideFromFileText(LastComponent(folder)));
        } else {
            PutUnknown(tags, "TNID__ALBUM");
        }
    }
    UnknownArtistWhenMissing(tags);

    ReadTagsIntoTrack(tags, record, norm_flags, nullptr, library_flags);
    // Reading can still leave these empty, and the composer has had no fallback so far. The 3 is
    // the length of "-/-" without its terminator.
    for (uint32_t kind : {kTagArtist, kTagAlbum, kTagComposer}) {
        if (record->text[kind].empty()) record->text[kind].assign_utf8(kUnknown, 3);
    }
    if (!record->text[kTagTrackNumber].empty() && track_number != nullptr) {
        *track_number =
            static_cast<uint16_t>(oxa::strings::to_uint32_u16(record->text[kTagTrackNumber].data));
    }
    if ((library_flags & kLibFolder) != 0)
        record->text[kTagLocation] = util::WideFromFileText(folder);
    if ((library_flags & kLibPerformer) != 0) {
        record->text[kTagCopyright] = record->text[kTagPerformer];
    }

    const WString& disc = record->text[kTagPartOfSet];
    // Both names refer into the record, so a change to album is a change to the record itself.
    WString& album = record->text[kTagAlbum];
    if (sheet) {
        // A sheet without a title takes the album of the track, disc suffix included. The next
        // track gets that title as its album, which is why the suffix is added just once.
        if (cue->title.empty()) {
            if (!album.empty()) {
                if (!no_disc_suffix && !disc.empty()) AddDiscSuffixOnce(album, disc);
                cue->title = ToUtf8(album);
            }
        } else {
            // Reading into the record may have altered the album, so the sheet's title is put back
            // before the suffix is added; the result then becomes the sheet's title.
            if (ToUtf8(album) != cue->title) album = util::WideFromFileText(cue->title);
            if (!no_disc_suffix && !disc.empty()) AddDiscSuffixOnce(album, disc);
            cue->title = ToUtf8(album);
        }
        Reconcile(record->text[kTagArtist], cue->performer);
        Reconcile(record->text[kTagGenre], cue->genre);
        Reconcile(record->text[kTagDate], cue->date);
    } else if (!no_disc_suffix && !disc.empty()) {
        AppendDiscSuffix(album, disc);
    }

    if (ids != nullptr) ComputeTrackIds(record, ids);

    // The file name is the last resort, used when the tags gave 0. The number goes to the caller
    // alone; the record's text and the ids, computed above, do not change.
    if (track_number != nullptr && *track_number == 0 && !fs::IsITunesUrl(folder.c_str()))
        *track_number = TrackNumberFromFileName(file_name);
}

uint64_t LeadingNumber(std::string_view name) {
    uint64_t value = 0;
    for (char c : name) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checking after each digit keeps the value below 2^32 before the next multiplication by
        // ten, so 64 bits cannot overflow however long the name is.
        if (value > 0xFFFFFFFFull) return 0xFFFFFFFFull;
    }
    return value;
}

uint16_t TrackNumberFromFileName(std::string_view file_name) {
    const uint64_t value = LeadingNumber(file_name);
    // "07 Song" gives 7 and "255" gives 255, but "1999 Song" gives 0. The limit also keeps the
    // cast to 16 bits from losing digits.
    return value <= kMaxFileNameTrackNumber ? static_cast<uint16_t>(value) : 0;
}

}  // namespace ovix::mp::util
