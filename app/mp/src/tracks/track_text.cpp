#include "tracks/track_text.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "oxalib/text.h"
#include "sfxmini/sfx_mini.h"
#include "util/ids.h"
#include "util/player_context.h"

namespace ovix::mp::util {

namespace {

// The index in this table is the ETagKind value, so the order has to follow the enum. KindOfKey
// skips the common prefix of an entry without checking it, and a missing entry would be a null
// pointer that it reads through.
const char* const kTagKeys[kTagKindCount] = {
    "TNID__TITLE",        "TNID__VERSION",     "TNID__ALBUM",       "TNID__TRACKNUMBER",
    "TNID__ARTIST",       "TNID__PERFORMER",   "TNID__COMPOSER",    "TNID__COPYRIGHT",
    "TNID__ORGANIZATION", "TNID__DESCRIPTION", "TNID__GENRE",       "TNID__DATE",
    "TNID__LOCATION",     "TNID__RATING",      "TNID__COMPILATION", "TNID__PICTURE",
    "TNID__CUESHEET",     "TNID__LYRICS",      "TNID__PARTOFSET",   "TNID__ALBUMARTIST",
};

inline bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// CapitalizeWords writes the result back into a single UTF-16 unit, so a mapping above 0xFFFF is
// dropped and the character stays as it is. ASCII takes the short path: 'A' (65) + 32 gives 'a'
// (97).
uint32_t ToLower(uint32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c <= 0x7E) return c;
    const auto l = static_cast<uint32_t>(oxa::strings::char_to_lower(static_cast<int32_t>(c)));
    return l <= 0xFFFF ? l : c;
}

uint32_t ToUpper(uint32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c <= 0x7E) return c;
    const auto u = static_cast<uint32_t>(oxa::strings::char_to_upper(static_cast<int32_t>(c)));
    return u <= 0xFFFF ? u : c;
}

// Outside ASCII a unit counts as lower case when upper-casing changes it, so units without case
// are neither lower nor upper here.
bool IsLowerLetter(uint32_t c) {
    if (c >= 'a' && c <= 'z') return true;
    return c > 0x7E && ToUpper(c) != c;
}

bool IsUpperLetter(uint32_t c) {
    if (c >= 'A' && c <= 'Z') return true;
    return c > 0x7E && ToLower(c) != c;
}

void SetAscii(WString& text, const char* ascii) { text.assign_utf8(ascii, std::strlen(ascii)); }

// Units of a UTF-16 item up to its terminator, within its byte size.
std::size_t Units16(const ovix::sfx::STagItem& item) {
    const auto* p = static_cast<const unsigned short*>(item.data);
    // The size is in bytes, so it is halved and an odd last byte is ignored: a size of 7 allows 3
    // units. The limit also covers a text without a terminator.
    const std::size_t max = item.size / 2;
    std::size_t n = 0;
    while (n < max && p[n] != 0) ++n;
    return n;
}

std::size_t Bytes8(const ovix::sfx::STagItem& item) {
    const auto* p = static_cast<const char*>(item.data);
    std::size_t n = 0;
    while (n < item.size && p[n] != '\0') ++n;
    return n;
}

// An item that is neither kind of text leaves the field as it was. ReadTagsIntoTrack passes an
// empty field and skips the item when it is still empty afterwards.
void StoreItem(WString& field, const ovix::sfx::STagItem& item) {
    if (item.kind == ovix::sfx::kTagKindText16) {
        field.assign(static_cast<const unsigned short*>(item.data), Units16(item));
    } else if (item.kind == ovix::sfx::kTagKindText) {
        field.assign_codepage(static_cast<const char*>(item.data), Bytes8(item));
    }
}

// The first run of digits from `start`, at most `max_digits` of them; false
// when there is none.
bool KeepDigitRun(WString& text, std::size_t start, std::size_t max_digits) {
    const std::size_t n = text.length();
    // In "Track 07/12" with start 0 and a wide limit, i stops at 6 and j at 8, which leaves "07";
    // leading zeros stay.
    std::size_t i = start;
    while (i < n && !IsDigit(text.data[i])) ++i;
    std::size_t j = i;
    while (j < n && IsDigit(text.data[j]) && j - i < max_digits) ++j;
    // Without a digit the text is emptied, so the field counts as unset and a later item of the
    // same kind can still fill it.
    if (j == i) {
        text.assign(nullptr, 0);
        return false;
    }
    text.assign(text.data + i, text.data + j);
    return true;
}

// Reduces a date to a year of at most four digits. Normally that is the first digit run, as in
// "1999-12-31". With exactly two dots or slashes and exactly four digits after the second, the
// year is taken from there: "31.12.1999" has its second separator at 5, so start becomes 6. In
// "1999/12/31" only two digits follow, so start stays 0.
bool NormalizeDate(WString& text) {
    const std::size_t n = text.length();
    std::size_t start = 0;
    if (n >= 5) {
        std::size_t separators = 0;
        std::size_t second = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (text.data[i] == '.' || text.data[i] == '/') {
                if (++separators == 2) second = i;
            }
        }
        if (separators == 2) {
            std::size_t digits = 0;
            while (second + 1 + digits < n && IsDigit(text.data[second + 1 + digits])) ++digits;
            if (digits == 4) start = second + 1;
        }
    }
    return KeepDigitRun(text, start, 4);
}

// Keeps the disc number only, without leading zeros: "02/3" becomes "2". A single disc ("1/1",
// "01/01") counts as no disc number, and so does a text that does not start with a digit.
bool NormalizeDisc(WString& text) {
    const std::size_t n = text.length();
    if (n == 0 || !IsDigit(text.data[0]) || WideEquals(text, WideFromUtf8("1/1")) ||
        WideEquals(text, WideFromUtf8("01/01"))) {
        text.assign(nullptr, 0);
        return false;
    }
    std::size_t i = 0;
    while (i < n && text.data[i] == '0') ++i;
    std::size_t j = i;
    while (j < n && IsDigit(text.data[j])) ++j;
    // A text such as "00" has nothing left once its zeros are skipped and is rejected, as is a
    // number of more than eight digits.
    if (j == i || j - i > 8) {
        text.assign(nullptr, 0);
        return false;
    }
    text.assign(text.data + i, text.data + j);
    return true;
}

// The cast is not checked, so the function behind this entry has to have exactly the Lookup
// signature. A missing entry gives null, and NormalizeGenre then keeps the text it has.
const char* GenreName(uint32_t index) {
    using Lookup = const char* (*)(uint32_t);
    auto lookup = reinterpret_cast<Lookup>(ovix::sfx::mini::Entries().util[2]);
    return lookup != nullptr ? lookup(index) : nullptr;
}

// The text must not be empty, since its first and last units are read at once; ReadTagsIntoTrack
// skips empty fields before it gets here.
void NormalizeGenre(WString& text) {
    const std::size_t n = text.length();
    const unsigned short first = text.data[0];
    // A number may stand bare or in brackets: "17" and "(17)Rock" are both looked up by 17.
    // "1980s" starts with a digit but does not end with one, so it is treated as a name.
    const bool numeric = (IsDigit(first) && IsDigit(text.data[n - 1])) || first == '(' ||
                         first == '[' || first == '{';
    if (numeric) {
        std::size_t i = 0;
        while (i < n && !IsDigit(text.data[i])) ++i;
        if (i == n) {
            CapitalizeWords(text);  // bracketed text without a number
            return;
        }
        char digits[32] = {};
        std::size_t k = 0;
        while (i < n && IsDigit(text.data[i]) && k < 31)
            digits[k++] = static_cast<char>(text.data[i++]);
        const uint32_t index = oxa::strings::dec_to_uint32(digits) & 0xFFFFu;
        if (const char* name = GenreName(index)) text.assign_utf8(name, std::strlen(name));
        return;
    }
    if (n == 1) {
        SetAscii(text, "None");
    } else if (n >= 6 && (first == 'c' || first == 'C') && text.data[1] == 'h' &&
               text.data[2] == 'i' && text.data[3] == 'l' && text.data[4] == 'l') {
        // Genres that begin with "Chill" or "chill" and have at least six units end up under one
        // name, such as "Chill-Out"; "Chill" alone is only capitalised.
        SetAscii(text, "Chillout");
    } else {
        CapitalizeWords(text);
    }
}

// Capitalised only when written all in lower case.
void NormalizeName(WString& text, uint32_t norm_flags) {
    if ((norm_flags & kNormCapArtist) == 0 || text.empty()) return;
    // A capital anywhere keeps the name as written: "anna berg" becomes "Anna Berg", while "anna
    // Berg" stays.
    if (!IsLowerLetter(text.data[0])) return;
    for (std::size_t i = 0; i < text.length(); ++i) {
        if (IsUpperLetter(text.data[i])) return;
    }
    CapitalizeWords(text);
}

bool IsVariousArtists(const WString& text) {
    switch (text.length()) {
        case 2:
            return WideEqualsNoCase(text, "VA");
        case 3:
            return WideEqualsNoCase(text, "V/A");
        case 4:
            return WideEqualsNoCase(text, "V.A.");
        case 6:
            return WideEqualsNoCase(text, "Varios");
        case 7:
            return WideEqualsNoCase(text, "Various");
        case 14:
            return WideEqualsNoCaseN(text, "Various Artist", 14);
        default:
            return false;
    }
}

// Private-use characters become spaces, trailing white space goes (not for
// the number fields), then leading white space goes.
void CleanWhiteSpace(WString& text, uint32_t kind) {
    std::size_t n = text.length();
    unsigned short* p = text.data;
    const bool number =
        kind == kTagTrackNumber || kind == kTagDate || kind == kTagRating || kind == kTagPartOfSet;
    // ReadTagsIntoTrack has already cut these number fields to plain digits, so there is nothing
    // at their end to trim.
    if (!number) {
        for (std::size_t i = 0; i < n; ++i) {
            if (p[i] >= 0xE000 && p[i] <= 0xF8FF) p[i] = 0x20;
        }
        while (n > 0 && IsUnicodeSpace(p[n - 1])) --n;
    }
    std::size_t start = 0;
    while (start < n && IsUnicodeSpace(p[start])) ++start;
    if (start == 0 && n == text.length()) return;
    text.assign(p + start, p + n);
}

// Between the artists of one track ("Anna Berg; Bo Lind").
constexpr unsigned short kArtistSeparator[] = {';', ' '};
constexpr std::size_t kSeparator = std::size(kArtistSeparator);

// `joined` (values between separators) holds `value` as one of its values:
// a value given twice (the same artist in two tags of a file) is one.
bool HoldsJoinedValue(const WString& joined, const WString& value) {
    const std::size_t n = joined.length();
    const std::size_t m = value.length();
    std::size_t start = 0;
    // start may equal n, so an empty last value is looked at as well. In "Anna Berg; Bo Lind" (n =
    // 18) the values span 0 to 9 and 11 to 18; the next start is 20 and ends the loop. Whole
    // values are compared, so "Anna" alone is not found.
    while (start <= n) {
        std::size_t end = start;
        while (end < n &&
               !(end + kSeparator <= n &&
                 std::equal(kArtistSeparator, kArtistSeparator + kSeparator, joined.data + end)))
            ++end;
        if (end - start == m && std::equal(value.data, value.data + m, joined.data + start))
            return true;
        start = end + kSeparator;
    }
    return false;
}

// Every key starts with the same six characters: they are compared once, and
// only the rest against each key (a track's tags are matched per scanned file).
constexpr char kKeyPrefixText[] = "TNID__";
constexpr std::size_t kKeyPrefix = sizeof kKeyPrefixText - 1;

int KindOfKey(const char* name) {
    // A name shorter than the prefix fails here, since strncmp stops at its terminator, so the
    // step past the prefix below stays within the string.
    if (std::strncmp(name, kKeyPrefixText, kKeyPrefix) != 0) return -1;
    // Only the keys of the same first letter are compared whole (one to four
    // of them), not every key in turn up to the one that matches.
    const char* rest = name + kKeyPrefix;
    for (int i = 0; i < static_cast<int>(kTagKindCount); ++i) {
        const char* key = kTagKeys[i] + kKeyPrefix;
        if (key[0] == rest[0] && std::strcmp(rest, key) == 0) return i;
    }
    return -1;
}

// Hashes a lower-cased copy, so names that differ only in case share an id and the caller's text
// stays unchanged. An empty name gets 0. The length is doubled because the hash takes bytes and a
// unit has two.
uint64_t NameId(const WString& text, const char* salt, std::size_t salt_length) {
    if (text.empty()) return 0;
    WString lower = text;
    MakeLowerWide(lower);
    return Crc64Hash(lower.data, lower.length() * 2, salt, salt_length);
}

}  // namespace

const char* GetTagKey(uint32_t kind) { return kind < kTagKindCount ? kTagKeys[kind] : nullptr; }

int ReadTagsIntoTrack(ITagCollection* tags, STrackText* record, uint32_t norm_flags,
                      const char* key, uint32_t library_flags) {
    if (tags == nullptr || record == nullptr) return 0;
    const bool ignore_rating = Player().GetOption(EPlayerOption::RatingIgnoreTags);
    const bool with_performer = (library_flags & (kLibAlbumArtist | kLibPerformer)) != 0;
    ClearTrackText(record);

    int count = 0;
    bool stopped = false;
    bool compilation = false;
    uint32_t year = 0;
    for (bool more = tags->First(); more; more = tags->Next()) {
        const ovix::sfx::STagItem* item = tags->Current();
        if (item == nullptr || item->name == nullptr || item->data == nullptr) continue;
        // With a key, the item after the first one taken ends the loop, and that exit returns
        // before the defaults below are applied.
        if (key != nullptr) {
            if (count > 0) {
                stopped = true;
                break;
            }
            if (std::strcmp(item->name, key) != 0) continue;
        }
        const int kind = KindOfKey(item->name);
        switch (kind) {
            case kTagTitle:
            case kTagAlbum:
            case kTagTrackNumber:
            case kTagArtist:
            case kTagComposer:
            case kTagGenre:
            case kTagDate:
            case kTagPartOfSet:
                break;
            case kTagRating:
                if (ignore_rating) continue;
                break;
            case kTagPerformer:
            case kTagCompilation:
            case kTagAlbumArtist:
                if (!with_performer) continue;
                break;
            default:
                continue;
        }
        // The first item of a kind fills its field. A track's artists are
        // one text, as the library keeps one artist a track: each further
        // artist value (a repeated Vorbis comment, an ID3v2.4 list) joins it.
        WString& stored = record->text[kind];
        const bool joining = !stored.empty();
        if (joining && kind != kTagArtist) continue;
        WString further;
        // A further artist is built in a separate text, so the same rules can run on it without
        // touching the artists already stored.
        WString& field = joining ? further : stored;
        StoreItem(field, *item);
        if (field.empty()) continue;

        switch (kind) {
            case kTagTitle:
                if ((norm_flags & kNormCapTitle) != 0) CapitalizeWords(field);
                break;
            case kTagAlbum:
                if ((norm_flags & kNormCapAlbum) != 0) CapitalizeWords(field);
                // The year in the album title is only a reserve: a date tag that comes later still
                // wins, because the date field is checked again after the loop.
                if (year == 0 && record->text[kTagDate].empty()) year = YearFromAlbumTitle(field);
                break;
            case kTagArtist:
            case kTagComposer:
                NormalizeName(field, norm_flags);
                break;
            case kTagPerformer:
                NormalizeName(field, norm_flags);
                if (IsVariousArtists(field)) field = LocalizedWide("LBL__VA");
                break;
            case kTagTrackNumber:
            case kTagRating:
                if (!KeepDigitRun(field, 0, field.length())) continue;
                break;
            case kTagDate:
                if (!NormalizeDate(field)) continue;
                break;
            case kTagPartOfSet:
                if (!NormalizeDisc(field)) continue;
                break;
            case kTagGenre:
                NormalizeGenre(field);
                break;
            case kTagCompilation:
                compilation = oxa::strings::to_bool_u16(field.data);
                break;
            default:
                break;
        }
        // Runs after the capitalising rules, so with both settings on the lower-case one wins. It
        // also covers the localised various-artists text set above.
        if ((norm_flags & kNormLowerCase) != 0) {
            switch (kind) {
                case kTagTitle:
                case kTagAlbum:
                case kTagArtist:
                case kTagPerformer:
                case kTagComposer:
                case kTagGenre:
                case kTagAlbumArtist:
                    MakeLowerWide(field);
                    break;
                default:
                    break;
            }
        }
        CleanWhiteSpace(field, static_cast<uint32_t>(kind));
        if (joining) {
            // Both sides have passed the same rules and trimming by now, so a repeat that differs
            // only in outer white space is recognised. A repeat is not counted; a new artist is.
            if (field.empty() || HoldsJoinedValue(stored, field)) continue;
            stored.append(kArtistSeparator, kSeparator);
            stored.append(field.data, field.length());
        }
        ++count;
    }
    if (stopped) return count;

    if (record->text[kTagGenre].empty()) SetAscii(record->text[kTagGenre], "None");
    if (compilation && record->text[kTagPerformer].empty()) {
        record->text[kTagPerformer] = LocalizedWide("LBL__VA");
    }
    if (year != 0 && record->text[kTagDate].empty()) {
        record->text[kTagDate].append_uint32(year);
    }
    // Has to come last: an album artist replaces both a performer tag and the compilation text set
    // above. ComputeTrackIds takes the album artist id from the performer field.
    if (!record->text[kTagAlbumArtist].empty()) {
        record->text[kTagPerformer] = record->text[kTagAlbumArtist];
    }
    return count;
}

void ClearTrackText(STrackText* record) {
    if (record == nullptr) return;
    for (auto& t : record->text) t.assign(nullptr, 0);
}

void FreeTrackText(STrackText* record) {
    if (record == nullptr) return;
    for (int i = kTagKindCount - 1; i >= 0; --i) record->text[i].assign(nullptr, 0);
}

// Artist, album artist and composer share one salt, so the same name has the same id in each role.
// sizeof includes the terminator, so the salt length of kArtist is 13; leaving it out would change
// the ids.
void ComputeTrackIds(const STrackText* record, STrackIds* ids) {
    static const char kArtist[] = "TNID__ARTIST";
    static const char kAlbum[] = "TNID__ALBUM";
    static const char kGenre[] = "TNID__GENRE";
    ids->artist = NameId(record->text[kTagArtist], kArtist, sizeof kArtist);
    ids->album_artist = NameId(record->text[kTagPerformer], kArtist, sizeof kArtist);
    ids->composer = NameId(record->text[kTagComposer], kArtist, sizeof kArtist);
    WString album = record->text[kTagAlbum];
    if (!album.empty()) {
        album.append(record->text[kTagLocation].data, record->text[kTagLocation].length());
        album.append(record->text[kTagCopyright].data, record->text[kTagCopyright].length());
    }
    ids->album = NameId(album, kAlbum, sizeof kAlbum);
    const WString& genre = record->text[kTagGenre];
    if (genre.empty()) {
        ids->genre = 0;
    } else {
        WString lower = genre;
        MakeLowerWide(lower);
        ids->genre = Crc32Hash(lower.data, lower.length() * 2, kGenre, sizeof kGenre);
    }
}

// An item with an empty text still gives true; on false, out is left alone.
bool GetTagTextW(ITagCollection* tags, uint32_t kind, WString& out) {
    if (tags == nullptr || kind >= kTagKindCount) return false;
    const ovix::sfx::STagItem* item = tags->Find(kTagKeys[kind]);
    if (item == nullptr || item->data == nullptr) return false;
    if (item->kind == ovix::sfx::kTagKindText16) {
        out.assign(static_cast<const unsigned short*>(item->data), Units16(*item));
        return true;
    }
    if (item->kind == ovix::sfx::kTagKindText) {
        out.assign_codepage(static_cast<const char*>(item->data), Bytes8(*item));
        return true;
    }
    return false;
}

bool GetTagText(ITagCollection* tags, uint32_t kind, oxa::strings::fstring<char>& out) {
    if (tags == nullptr || kind >= kTagKindCount) return false;
    const ovix::sfx::STagItem* item = tags->Find(kTagKeys[kind]);
    if (item == nullptr || item->data == nullptr) return false;
    if (item->kind == ovix::sfx::kTagKindText16) {
        out.assign_utf16(static_cast<const unsigned short*>(item->data), Units16(*item));
        return true;
    }
    if (item->kind == ovix::sfx::kTagKindText) {
        // Eight-bit text is passed on as its bytes here, whereas GetTagTextW takes it through the
        // code page.
        out.assign(static_cast<const char*>(item->data), Bytes8(*item));
        return true;
    }
    return false;
}

void AppendDiscSuffix(WString& text, const WString& disc) {
    static const char kOpen[] = " (Disc ";
    Utf8AppendToWide(text, kOpen, sizeof kOpen - 1);
    text.append(disc.data, disc.length());
    const unsigned short close = ')';
    text.append(&close, 1);
}

bool GetTrackFieldLabel(uint32_t kind, WString& out) {
    const char* key = kind == 0   ? "LBL__DESC_TITLE"
                      : kind == 2 ? "LBL__DESC_ALBUM"
                      : kind == 4 ? "LBL__DESC_ARTIST"
                      : kind == 6 ? "LBL__DESC_COMPOSER"
                                  : nullptr;
    if (key == nullptr) return false;
    out = LocalizedWide(key);
    return true;
}

void CapitalizeWords(WString& text) {
    bool word_start = true;
    for (std::size_t i = 0; i < text.length(); ++i) {
        const uint32_t c = text.data[i];
        // A dot or a digit is not a word break, so "a.b. song" becomes "A.b. Song" and "2nd" stays
        // as it is.
        const bool separator = (c >= 0x20 && c <= 0x22) || (c >= 0x26 && c <= 0x28) || c == 0x2A ||
                               c == 0x2C || c == 0x2D || c == 0x2F || c == 0x5B || c == 0x7B;
        if (separator) {
            word_start = true;
            continue;
        }
        if (word_start) {
            if ((c >= 'a' && c <= 'z') || c > 0x7E)
                text.data[i] = static_cast<unsigned short>(ToUpper(c));
        } else if ((c >= 'A' && c <= 'Z') || c > 0x7E) {
            text.data[i] = static_cast<unsigned short>(ToLower(c));
        }
        word_start = false;
    }
}

uint32_t YearFromAlbumTitle(const WString& album) {
    const std::size_t n = album.length();
    if (n == 0) return 0;
    std::size_t end = n - 1;
    for (;;) {
        if (album.data[end] != ')') return 0;
        // Up to four characters fit between the brackets, and back <= end keeps the index from
        // going below 0. For "Title (1999)" end is 11, the opening bracket is found at back 5, and
        // parsing starts at 7.
        for (std::size_t back = 1; back <= 5 && back <= end; ++back) {
            if (album.data[end - back] == '(') {
                return oxa::strings::to_uint32_u16(album.data + end - back + 1);
            }
        }
        // An extra closing bracket is stepped over: from the last one in "(1999))" no opening
        // bracket is within reach, so the search repeats from the one before.
        if (end == 0 || album.data[end - 1] != ')') return 0;
        --end;
    }
}

bool WideEquals(const WString& a, const WString& b) {
    if (a.data == nullptr || b.data == nullptr) return a.data == b.data;
    return a.length() == b.length() &&
           std::memcmp(a.data, b.data, a.length() * sizeof(unsigned short)) == 0;
}

bool WideEqualsNoCase(const WString& a, const char* ascii) {
    if (ascii == nullptr) return false;
    const std::size_t n = std::strlen(ascii);
    if (a.length() != n) return false;
    return WideEqualsNoCaseN(a, ascii, n);
}

bool WideEqualsNoCaseN(const WString& a, const char* ascii, std::size_t n) {
    if (ascii == nullptr) return false;
    for (std::size_t i = 0; i < n; ++i) {
        // The wide text running out first counts as a match, so "Var" matches "Various" here;
        // WideEqualsNoCase is exact because it compares the lengths beforehand.
        if (i >= a.length()) return true;
        if (ascii[i] == '\0') return false;
        if (ToLower(a.data[i]) != ToLower(static_cast<unsigned char>(ascii[i]))) return false;
    }
    return true;
}

void AssignBytesWidened(WString& text, const char* first, const char* last) {
    if (first == nullptr || last <= first) {
        text.assign(nullptr, 0);
        return;
    }
    // Widened into a copy first: the range may lie inside the text itself.
    std::u16string units;
    units.reserve(static_cast<std::size_t>(last - first));
    // The cast keeps bytes above 0x7F positive: 0xE9 becomes 0x00E9, where a signed char would
    // give 0xFFE9.
    for (const char* p = first; p != last; ++p) units.push_back(static_cast<unsigned char>(*p));
    text.assign(reinterpret_cast<const unsigned short*>(units.data()), units.size());
}

const STrackIds& GetUnknownTextIds() {
    // A local static is initialised once, even with several threads calling. Artist, album artist
    // and composer come out equal, being the same text with the same salt.
    static const STrackIds ids = [] {
        STrackIds out{};
        STrackText unknown;
        for (uint32_t kind : {kTagAlbum, kTagArtist, kTagPerformer, kTagComposer, kTagGenre}) {
            unknown.text[kind] = WideFromUtf8("-/-");
        }
        ComputeTrackIds(&unknown, &out);
        FreeTrackText(&unknown);
        return out;
    }();
    return ids;
}

}  // namespace ovix::mp::util
