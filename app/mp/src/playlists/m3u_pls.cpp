// The two line-based formats met most: M3U and M3U8 (with the extended
// directives and nested lists) and PLS (with its one-line "[CODE]" form).
#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "kinds/file_kinds.h"
#include "oxalib/fstring.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/text.h"
#include "playlists/playlist_reader.h"
#include "playlists/text_reader.h"
#include "services/app_log.h"
#include "shares/web_files.h"
#include "util/places/paths.h"
#include "util/places/source_path.h"
#include "util/places/url_coding.h"
#include "util/places/url_schemes.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// Whether the line continues at `at` with `word` (ASCII letters folded).
bool HasWordAt(const Line16& line, std::size_t at, const char* word) {
    for (std::size_t i = 0; word[i] != 0; ++i, ++at) {
        if (at >= line.size()) return false;
        unsigned short c = line[at];
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned short>(c + 32);
        char w = word[i];
        if (w >= 'A' && w <= 'Z') w = static_cast<char>(w + 32);
        if (c != static_cast<unsigned char>(w)) return false;
    }
    return true;
}

// The same, letter case exact.
bool HasExactWordAt(const Line16& line, std::size_t at, const char* word) {
    for (std::size_t i = 0; word[i] != 0; ++i, ++at) {
        if (at >= line.size() || line[at] != static_cast<unsigned char>(word[i])) return false;
    }
    return true;
}

std::size_t SkipSpaces(const Line16& line, std::size_t at) {
    while (at < line.size() && line[at] == ' ') ++at;
    return at;
}

Line16 Trimmed(const Line16& text) {
    Line16 out = text;
    TrimLine(out);
    return out;
}

// The line as read when trimming will change it, else nothing.
Line16 UntrimmedOf(const Line16& line) {
    if (line.empty() || (!util::IsUnicodeSpace(line.front()) && !util::IsUnicodeSpace(line.back())))
        return {};
    return line;
}

// An entry's path as written (blanks and all), kept beside its trimmed path
// when the two differ and the written one holds more than blanks.
void KeepWrittenPath(CPlaylistFile::SEntry& entry, const Line16& untrimmed) {
    if (untrimmed.empty()) return;
    if (Trimmed(untrimmed).empty()) return;
    std::string written = reading::EntryPath(reading::ToUtf8(untrimmed));
    if (written != entry.path) entry.writtenPath = std::move(written);
}

// The first " - " in [first, last) by a scan that starts over after a
// mismatch without looking at the mismatching character again; last when
// there is none.
const unsigned short* FindArtistSeparator(const unsigned short* first, const unsigned short* last) {
    static const unsigned short kSeparator[3] = {' ', '-', ' '};
    std::size_t matched = 0;
    for (const unsigned short* at = first; at < last; ++at) {
        if (*at == kSeparator[matched]) {
            if (++matched == 3) return at - 2;
        } else {
            matched = 0;
        }
    }
    return last;
}

// The zero-terminated rest of a line as the foundation's number readers want.
Line16 Rest(const Line16& line, std::size_t at) {
    return at < line.size() ? line.substr(at) : Line16();
}

// [first, last) trimmed as a line is, in UTF-8.
std::string TrimmedUtf8(const unsigned short* first, const unsigned short* last) {
    while (first < last && util::IsUnicodeSpace(*first)) ++first;
    while (last > first && util::IsUnicodeSpace(last[-1])) --last;
    for (const unsigned short end : {'\r', '\n', '\r'}) {
        while (last > first && last[-1] == end) --last;
    }
    std::string out;
    util::AssignUtf16AsUtf8(out, first, static_cast<int>(last - first));
    return out;
}

// "#EXTINF:" seconds "," text: the length, and the title (with the artist
// before " - "). `value` lies in a zero-terminated line that ends at `end`.
void ReadExtInf(CPlaylistFile::SEntry& pending, const unsigned short* value,
                const unsigned short* end) {
    const unsigned short* comma = std::find(value, end, static_cast<unsigned short>(','));
    const unsigned short* text = value;
    if (comma != end) {
        const int64_t seconds = oxa::strings::to_int64_u16(value);
        if (seconds > 0) {
            // The length in whole seconds describes the file; it is no play
            // range (only "#EXTPOS" gives one): taken as a range it would cut
            // every track of a saved playlist to its whole seconds.
            pending.duration = reading::SecondsToMs(seconds);
        } else {
            pending.duration = seconds;
        }
        text = comma + 1;
        while (text < end && *text == ' ') ++text;
    }
    const unsigned short* dash = FindArtistSeparator(text, end);
    if (dash != end) {
        const unsigned short* title = dash + 3;
        while (title < end && *title == ' ') ++title;
        pending.artist = TrimmedUtf8(text, dash);
        pending.title = TrimmedUtf8(title, end);
    } else {
        pending.title = TrimmedUtf8(text, end);
    }
}

}  // namespace

void CPlaylistFile::ReleasePending(std::unique_ptr<SEntry>& pending) { pending.reset(); }

bool CPlaylistFile::OpenNested(const std::string& nested_path, const std::string& line_folder) {
    CPlaylistFile nested;
    nested.folder = FolderOfPath(nested_path);
    nested.flags = flags & kLibraryImport;
    if (!nested.Open(nested_path, FileNameOfPath(nested_path), nullptr)) return false;
    nested.ResolveEntryPaths();
    try {
        entries.reserve(entries.size() + nested.entries.size());
    } catch (const std::exception&) {
        return true;  // opened; its entries are lost with it
    }
    for (auto& entry : nested.entries) {
        if (!entry) continue;
        if (!line_folder.empty() && entry->folder.empty() &&
            !util::IsWebOrStreamUrl(entry->path.c_str())) {
            entry->path = line_folder + "/" + entry->path;
        }
        entries.push_back(std::move(entry));
    }
    nested.entries.clear();
    return true;
}

bool CPlaylistFile::ReadM3U(ovix::IFile* file, const std::string& path) {
    STextReader reader;
    // A line is read whole, so that a long one never becomes entries of its
    // pieces, and a zero character damages its line only: the lines after it
    // are still the list's.
    reader.wholeLineLimit = kMaxM3uLine;
    reader.zeroDamagesLine = true;
    if (!reader.Start(file)) return false;
    bool told_overlong = false;
    std::unique_ptr<SEntry> pending;
    bool ok = true;

    // A line naming another list: tried under this list's folder first, then
    // as it stands; a web list tries it only on the web. The list and its
    // folder are classified once for all its lines.
    const reading::SListSource list(path);
    std::string list_folder = FolderOfPath(path);
    while (!list_folder.empty() && list_folder.back() == '/') list_folder.pop_back();
    const fs::SSourcePath base(std::move(list_folder));
    // A line naming a list that gives this one nothing is named in the log
    // with why, as a listener would otherwise only find entries missing.
    auto tell_unread = [&path](const std::string& text, const char* why) {
        if (oxalcp::CLog* log = util::GetLogger())
            log->print(oxalcp::level_warning, "Playlists",
                       "M3U list \"%s\": the list \"%s\" it names %s, skipped",
                       fs::UrlWithoutCredentials(path).c_str(),
                       fs::UrlWithoutCredentials(text).c_str(), why);
    };
    auto read_nested = [&](const Line16& line) {
        const std::string text = reading::ToUtf8(line);
        std::string attempts[2];
        if (util::IsWebOrStreamUrl(text.c_str())) {
            attempts[0] = text;
        } else {
            if (list.web) {
                // Only a plain relative name stays under the list's URL.
                if (text.find("://") != std::string::npos || text[0] == '/' || text[0] == '\\' ||
                    util::StartsWithDriveLetter(text) || util::HasDotDotComponent(text)) {
                    tell_unread(text, "lies off the list's server");
                    return;
                }
                std::string encoded;
                util::UrlEncode(encoded, text.data(), text.size(), false);
                attempts[0] = base.path + "/" + encoded;
            } else {
                if (!base.path.empty() && reading::StaysOnSource(base, text))
                    attempts[0] = base.path + "/" + text;
                attempts[1] = text;
            }
        }
        bool being_read = false, left_to_play = false;
        for (const std::string& attempt : attempts) {
            if (attempt.empty()) continue;
            being_read = being_read || reading::IsBeingRead(attempt);
            if (!reading::MayOpenNested(list, attempt)) continue;
            if ((flags & kLibraryImport) != 0 && util::IsWebOrStreamUrl(attempt.c_str())) {
                // Followed when the list is played, not by the scan.
                left_to_play = true;
                continue;
            }
            if (OpenNested(attempt, FolderOfPath(text))) return;
        }
        if (left_to_play) return;
        if (being_read) {
            tell_unread(text, "is this list or one that holds it");
        } else if (reading::NestingIsFull()) {
            tell_unread(text, "lies too many lists deep");
        } else {
            tell_unread(text, "cannot be read");
        }
    };

    while (ok && reader.ReadLine()) {
        if (reader.overlong && !told_overlong) {
            told_overlong = true;
            if (oxalcp::CLog* log = util::GetLogger())
                log->print(oxalcp::level_warning, "Playlists",
                           "M3U list \"%s\": a line of more than %zu characters skipped",
                           path.c_str(), kMaxM3uLine);
        }
        if (reader.overlong || reader.damaged) continue;
        Line16& line = reader.line;
        const Line16 untrimmed = UntrimmedOf(line);
        TrimLine(line);
        // 2.
        if (line.size() < 5) continue;
        FoldLine(line.data(), line.size());
        // 3.
        if (HasWordAt(line, 0, "#M3U")) continue;
        // 4.
        if (!pending) {
            pending.reset(new (std::nothrow) SEntry());
            if (!pending) {
                ok = false;
                break;
            }
        }
        // 5. - 6.
        std::size_t at = SkipSpaces(line, 0);
        if (at == line.size()) continue;
        bool path_line = false;
        bool skip_nested = false;
        for (;;) {
            if (!HasWordAt(line, at, "#EXT")) {
                path_line = true;
                break;
            }
            if (line.size() - at >= 7 && HasWordAt(line, at, "#EXTM3U")) {
                flags |= kExtM3uHeader;
                at = SkipSpaces(line, at + 7);
                if (at == line.size()) break;
                if (HasWordAt(line, at, "#EXT")) continue;
                path_line = true;  // the whole line, header and all
                break;
            }
            if (line.size() <= 8) break;
            auto value_at = [&](std::size_t length) { return SkipSpaces(line, at + length); };
            if (HasWordAt(line, at, "#EXTALB:")) {
                flags |= kExtM3uEntry;
                pending->album = reading::ToUtf8(Rest(line, value_at(8)));
            } else if (HasWordAt(line, at, "#EXTPOS:")) {
                const Line16 value = Rest(line, value_at(8));
                pending->pregapStart = 0;
                pending->start = oxa::strings::to_int64_u16(value.c_str());
                pending->hasPosition = 1;
                flags |= kExtM3uEntry;
                const std::size_t comma = value.find(',');
                if (comma != Line16::npos) {
                    const Line16 length = Rest(value, SkipSpaces(value, comma + 1));
                    pending->duration = oxa::strings::to_int64_u16(length.c_str());
                }
            } else if (HasWordAt(line, at, "#EXTTRK:")) {
                flags |= kExtM3uEntry;
                const Line16 value = Rest(line, value_at(8)).substr(0, 63);
                pending->track =
                    static_cast<uint16_t>(oxa::strings::to_uint32_u16(value.c_str()) & 0xFFFFu);
            } else if (HasWordAt(line, at, "#EXTINF:")) {
                ReadExtInf(*pending, line.c_str() + value_at(8), line.c_str() + line.size());
            } else if (HasWordAt(line, at, "#EXT-X")) {
                flags |= kLiveStreaming;
                path_line = true;
                skip_nested = true;
            }
            break;
        }
        if (!path_line) continue;
        // 7.
        if (!skip_nested && (flags & kLiveStreaming) == 0 && pending->title.empty()) {
            char extension[16];
            const uint32_t n = ExtensionOfLine(line.data(), line.size(), extension);
            if (n > 0 && IsPlaylistFileKind(PlaylistKindOfExtension(extension, n))) {
                read_nested(line);
                continue;
            }
        }
        // 8.
        switch (line[0]) {
            case '"':
            case ':':
            case '<':
            case '>':
            case '?':
            case '|':
                continue;
            default:
                break;
        }
        pending->number = static_cast<int32_t>(entries.size()) + 1;
        pending->path = reading::EntryPath(reading::ToUtf8(line));
        KeepWrittenPath(*pending, untrimmed);
        try {
            entries.push_back(std::move(pending));
        } catch (const std::exception&) {
            ok = false;
        }
    }
    // 9.
    entryCount = static_cast<int32_t>(entries.size());
    ReleasePending(pending);
    return ok;
}

bool CPlaylistFile::ReadPLS(ovix::IFile* file) {
    // Numbers in the keys place the entries; a number far past the last
    // entry would leave a run of empty slots, and a longer run than this is
    // taken for a broken key.
    constexpr std::size_t kMaxEmptySlots = 4096;
    STextReader reader;
    if (!reader.Start(file)) return false;
    bool in_section = false;
    bool zero_based = false;
    std::size_t empty_slots = 0;
    bool ok = true;
    while (ok && reader.ReadLine()) {
        Line16& line = reader.line;
        const Line16 untrimmed = UntrimmedOf(line);
        TrimLine(line);
        if (line.size() < 4) continue;
        FoldLine(line.data(), line.size());
        if (!in_section) {
            if (HasWordAt(line, 0, "[playlist]")) {
                in_section = true;
            } else if (HasWordAt(line, 0, "[CODE]")) {
                const bool read = ReadPLSCode(reading::ToUtf8(line));
                entryCount = static_cast<int32_t>(entries.size());
                return read;
            }
            continue;
        }
        enum { kFile, kTitle, kLength } key;
        std::size_t key_length;
        if (HasExactWordAt(line, 0, "Fil")) {
            key = kFile;
            key_length = 4;
        } else if (HasExactWordAt(line, 0, "Tit")) {
            key = kTitle;
            key_length = 5;
        } else if (HasExactWordAt(line, 0, "Len")) {
            key = kLength;
            key_length = 6;
        } else {
            continue;
        }
        const uint32_t number = oxa::strings::dec_to_uint32_u16(Rest(line, key_length).c_str());
        if (number == 0) zero_based = true;
        const std::size_t slot = zero_based ? number : number - 1;
        if (slot >= entries.size()) {
            const std::size_t added_empty = slot - entries.size();
            if (added_empty > kMaxEmptySlots - empty_slots) continue;
            if (GetOrCreateEntry(entries, slot) == nullptr) {
                ok = false;
                break;
            }
            empty_slots += added_empty;
        } else if (!entries[slot]) {
            entries[slot].reset(new (std::nothrow) SEntry());
            if (!entries[slot]) {
                ok = false;
                break;
            }
            --empty_slots;
        }
        SEntry& entry = *entries[slot];
        const std::size_t equals = line.find('=', key_length);
        const bool has_value = equals != Line16::npos;
        const Line16 value = has_value ? Trimmed(line.substr(equals + 1)) : Line16();
        switch (key) {
            case kFile:
                entry.path = reading::EntryPath(reading::ToUtf8(value));
                entry.writtenPath.clear();
                if (has_value) {
                    // The key's value as written: from the same "=" of the line as read.
                    const Line16& whole = untrimmed.empty() ? line : untrimmed;
                    const std::size_t at = whole.find('=');
                    if (at != Line16::npos) KeepWrittenPath(entry, whole.substr(at + 1));
                }
                entry.number = static_cast<int32_t>(slot) + 1;
                break;
            case kTitle:
                entry.title = reading::ToUtf8(value);
                break;
            case kLength: {
                const int64_t ms = reading::SecondsToMs(oxa::strings::to_int64_u16(value.c_str()));
                entry.duration = ms < 0 ? 0 : ms;
                break;
            }
        }
    }
    // No step after the reader meets an empty slot.
    std::erase_if(entries, [](const std::unique_ptr<SEntry>& e) { return !e; });
    entryCount = static_cast<int32_t>(entries.size());
    return ok;
}

bool CPlaylistFile::ReadPLSCode(const std::string& line) {
    // "[CODE]" and the closing tag's seven bytes.
    constexpr std::size_t kOpening = 6;
    constexpr std::size_t kClosing = 7;
    if (line.size() < kOpening + kClosing + 1) return false;
    const std::string body = line.substr(kOpening, line.size() - kOpening - kClosing);
    std::vector<std::string> pieces;
    util::SplitString(body, '=', pieces);
    // The value in the next piece: up to its last space, trimmed.
    auto value_of = [&](std::size_t next, std::string& out) {
        const std::string& piece = pieces[next];
        const std::size_t space = piece.rfind(' ');
        if (space == std::string::npos) return false;
        out = piece.substr(0, space);
        oxa::strings::fstring<char> trimmed;
        trimmed.assign(out.data(), out.size());
        trimmed.trim();
        out.assign(trimmed.c_str(), trimmed.length());
        return true;
    };
    std::string url;
    for (std::size_t i = 0; i + 1 < pieces.size() && (url.empty() || title.empty()); ++i) {
        const std::string& piece = pieces[i];
        const std::size_t space = piece.rfind(' ');
        if (space == std::string::npos || space + 1 == piece.size()) return false;
        const std::string key = piece.substr(space + 1);
        if (key == "title") return false;
        if (oxa::strings::starts_with_nocase(key, "file") && key.size() > 4) {
            if (!value_of(i + 1, url)) return false;
        } else if (oxa::strings::starts_with_nocase(key, "title") && key.size() > 5) {
            if (!value_of(i + 1, title)) return false;
        }
    }
    if (url.empty()) return false;
    const reading::SListSource* own = reading::CurrentList();
    if (own == nullptr || !reading::MayOpenNested(*own, url)) return true;
    CPlaylistFile nested;
    nested.flags = flags & kLibraryImport;
    if (nested.Open(url, FileNameOfPath(url), nullptr)) {
        nested.ResolveEntryPaths();
        for (auto& entry : nested.entries) {
            if (entry) entries.push_back(std::move(entry));
        }
        nested.entries.clear();
    }
    return true;
}

}  // namespace ovix::mp
