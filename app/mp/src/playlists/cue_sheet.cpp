// The CUE sheet reader of CPlaylistFile: sheet-level commands, FILE sections
// with their tracks, the check of sheets that span several files against
// their folder, track lengths, and the test whether a sheet covers a file.
#include "playlists/cue_sheet.h"

#include <algorithm>
#include <string>
#include <utility>

#include "db/track_records.h"
#include "fs/file_dispatch.h"
#include "fs/source_paths.h"
#include "oxalib/file.h"
#include "oxalib/fs.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/text.h"
#include "playlists/playlist_reader.h"
#include "playlists/text_reader.h"
#include "services/app_log.h"
#include "tracks/playlist_record.h"
#include "tracks/stream_source.h"
#include "tracks/track_text.h"
#include "util/places/paths.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

using SEntry = CPlaylistFile::SEntry;

constexpr std::size_t kMinLine = 4;    // shorter lines carry no command
constexpr int64_t kMaxPregap = 31000;  // a pre-gap this long before a track at 0 is dropped
// What a sheet's folder listing leaves out: folders, hidden (2) and system (4)
// entries, by the listings' attribute bits.
constexpr uint32_t kListingExclude = oxa::fs::kind_directory | 0x2 | 0x4;
// Section results of ReadCueFileSection.
constexpr int kSectionLineBack = 0;  // the current line belongs to the sheet level
constexpr int kSectionDone = 1;

// Takes `word` (ASCII, any case) at `at` and moves past it.
bool Take(const std::string& line, std::size_t& at, std::string_view word) {
    if (!oxa::strings::starts_with_nocase(std::string_view(line).substr(at), word)) return false;
    at += word.size();
    return true;
}

void Skip(const std::string& line, std::size_t& at, std::string_view chars) {
    while (at < line.size() && chars.find(line[at]) != std::string_view::npos) ++at;
}

// A quoted or bare value: spaces and quotes before it skipped, quotes at both
// ends stripped.
std::string Value(const std::string& line, std::size_t at) {
    Skip(line, at, " \"");
    std::string value = line.substr(at);
    TrimChar(value, '"');
    return value;
}

// Strips every character of `chars` from both ends.
void StripAny(std::string& text, std::string_view chars) {
    const std::size_t first = text.find_first_not_of(chars);
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text = text.substr(first, text.find_last_not_of(chars) - first + 1);
}

int32_t Number(const std::string& line, std::size_t at, std::string_view skip) {
    Skip(line, at, skip);
    return oxa::strings::to_int32(line.c_str() + at);
}

float Gain(const std::string& line, std::size_t at) {
    Skip(line, at, " \"");
    return oxa::strings::to_float(line.c_str() + at);
}

// The name of a FILE line: quotes stripped; a quote left inside ends the name
// (a quoted name followed by its type); else an unquoted name ends at its
// last space (before the type).
std::string FileName(const std::string& line, std::size_t at) {
    Skip(line, at, " ");
    std::string name = line.substr(at);
    TrimChar(name, '"');
    const std::size_t quote = name.find('"');
    if (quote != std::string::npos) {
        name.resize(quote);
    } else {
        while (!name.empty() && name.back() == ' ') name.pop_back();
        const std::size_t space = name.rfind(' ');
        if (space != std::string::npos) name.resize(space);
    }
    return name;
}

// "mm:ss:ff" or "hh:mm:ss:ff" (75 frames a second) in milliseconds.
int64_t IndexTime(std::string text) {
    StripAny(text, " \t");
    uint64_t part[4] = {};
    int count = 0;
    std::size_t at = 0;
    while (count < 4) {
        part[count++] = oxa::strings::to_uint32(text.c_str() + at);
        const std::size_t colon = text.find(':', at);
        if (colon == std::string::npos) break;
        at = colon + 1;
    }
    uint64_t h = 0, m = part[0], s = part[1], f = part[2];
    if (count == 4) h = part[0], m = part[1], s = part[2], f = part[3];
    return static_cast<int64_t>(h * 3600000 + m * 60000 + s * 1000 + f * 1000 / 75);
}

// The start a track plays from: INDEX 01, else INDEX 00; 0 without position.
int64_t StartOf(const SEntry& e) {
    if (e.hasPosition == 0) return 0;
    return e.start != 0 ? e.start : e.pregapStart;
}

void DropLongPregap(SEntry& e) {
    if (e.start == 0 && e.pregapStart >= kMaxPregap) e.pregapStart = 0;
}

// The current line, trimmed, as UTF-8 when it may carry a command.
bool CommandLine(STextReader& reader, std::string& out) {
    TrimLine(reader.line);
    if (reader.line.size() < kMinLine) return false;
    util::AssignUtf16AsUtf8(out, reader.line.data(), static_cast<int>(reader.line.size()));
    return true;
}

// Fills an empty title (and artist, when the sheet has no performer) from
// the file's tags. False when the tags cannot be read.
bool TakeTags(CPlaylistFile& sheet, SEntry& e, const std::string& name) {
    const ovix::auto_deref_ptr<ovix::sfx::ITagCollection> tags(
        util::ReadTagsOfFile(sheet.folder, name));
    if (!tags) return false;
    oxa::strings::fstring<char> text;
    if (e.title.empty() && util::GetTagText(tags.get(), util::kTagTitle, text))
        e.title = text.c_str();
    if (sheet.performer.empty() && e.artist.empty() &&
        util::GetTagText(tags.get(), util::kTagArtist, text)) {
        e.artist = text.c_str();
    }
    return true;
}

}  // namespace

void TrimChar(std::string& text, char c) { StripAny(text, std::string_view(&c, 1)); }

bool EqualsNoCase16(const WString& a, const WString& b) {
    if (a.length() != b.length()) return false;
    for (uint32_t i = 0; i < a.length(); ++i) {
        if (a.data[i] != b.data[i] &&
            oxa::strings::char_to_lower(a.data[i]) != oxa::strings::char_to_lower(b.data[i])) {
            return false;
        }
    }
    return true;
}

bool CueTracksShareFile(int32_t file_sections, std::string_view a, std::string_view b,
                        std::string_view own_file) {
    if (file_sections < 2) return true;
    return (a.empty() ? own_file : a) == (b.empty() ? own_file : b);
}

int64_t CueLengthUntil(int64_t start, int64_t next_start, bool same_file) {
    if (!same_file || next_start <= start) return 0;
    return next_start - start;
}

std::vector<std::size_t> CueTracksThatPlay(const CPlaylistFile& sheet, uint32_t file_sections,
                                           int64_t length_ms, const std::string& file_name,
                                           const char* step) {
    const auto same_file = [file_sections](const SEntry& a, const SEntry& b) {
        return file_sections < 2 || a.path == b.path;
    };
    std::vector<std::size_t> kept;
    kept.reserve(sheet.entries.size());
    for (std::size_t i = 0; i < sheet.entries.size(); ++i) {
        const SEntry& e = *sheet.entries[i];
        const unsigned number = static_cast<unsigned>(e.track != 0 ? e.track : e.number);
        const bool measured =
            length_ms > 0 && (file_sections < 2 || e.path.empty() || e.path == file_name);
        const char* why = nullptr;
        if (measured && StartOf(e) >= length_ms) {
            why = "starts past the end of its file";
        } else if (!kept.empty()) {
            const SEntry& before = *sheet.entries[kept.back()];
            if (same_file(e, before) && StartOf(e) < StartOf(before))
                why = "starts before the track before it";
        }
        if (why != nullptr) {
            if (oxalcp::CLog* log = util::GetLogger())
                log->print(oxalcp::level_warning, "MP", "%s: cue track %u of %s %s; left out", step,
                           number, file_name.c_str(), why);
            continue;
        }
        kept.push_back(i);
    }
    return kept;
}

bool FindEncodedCueImage(const std::string& folder, const std::string& named, std::string& found,
                         int64_t& length_ms) {
    const std::size_t dot = named.rfind('.');
    if (folder.empty() || dot == std::string::npos || dot == 0) return false;
    const std::string base = named.substr(0, dot);
    oxa::fs::dir_list listing;
    fs::ListDirectory(listing, folder, kListingExclude, 0);
    for (const auto& candidate : listing) {
        const std::string name(candidate.name);
        if ((candidate.attributes & oxa::fs::kind_file) == 0 || name == named ||
            !HasBaseName(name, base) || IsPlaylistFileKind(PlaylistKindOfPath(name)))
            continue;
        std::string path;
        util::JoinPath(path, folder, name);
        const ovix::auto_deref_ptr<ovix::sfx::IStreamFormat> source(
            util::OpenStreamSource(path, util::kOpenNoPictures));
        if (!source) continue;
        found = name;
        length_ms = util::GetStreamTimeMs(source.get());
        return true;
    }
    return false;
}

bool HasBaseName(std::string_view name, std::string_view base) {
    return name.size() > base.size() && name[base.size()] == '.' &&
           oxa::strings::starts_with_nocase(name, base);
}

bool CPlaylistFile::ReadCue(ovix::IFile* file) {
    fileName.clear();
    STextReader reader;
    if (!reader.Start(file)) return false;
    std::string line;
    bool have_line = false;  // a line handed back by a FILE section
    while (true) {
        if (!have_line) {
            if (!reader.ReadLine()) break;
            if (!CommandLine(reader, line)) continue;
        }
        have_line = false;
        std::size_t at = 0;
        if (Take(line, at, "REM ")) {
            Skip(line, at, " ");
            if (Take(line, at, "GENRE ")) {
                genre = Value(line, at);
            } else if (Take(line, at, "DATE ")) {
                Skip(line, at, " \"[");
                date = line.substr(at);
                StripAny(date, " \"]");
            } else if (Take(line, at, "DISCNUMBER ")) {
                discNumber = static_cast<uint16_t>(Number(line, at, " \"["));
            } else if (Take(line, at, "TOTALDISCS ")) {
                discTotal = static_cast<uint16_t>(Number(line, at, " \"["));
            } else if (Take(line, at, "REPLAYGAIN_ALBUM_GAIN ")) {
                albumGain = Gain(line, at);
                flags |= kReplayGain;
            }
        } else if (Take(line, at, "PERFORMER ")) {
            performer = Value(line, at);
        } else if (Take(line, at, "TITLE ")) {
            title = Value(line, at);
        } else if (Take(line, at, "FILE ")) {
            const std::string name = FileName(line, at);
            if (entryCount == 0) {
                fileName = name;
                StripAny(fileName, " \t\r\n");
            } else {
                fileName.clear();
            }
            ++entryCount;
            if (ReadCueFileSection(reader, name) == kSectionLineBack) {
                // The section's line, already trimmed.
                util::AssignUtf16AsUtf8(line, reader.line.data(),
                                        static_cast<int>(reader.line.size()));
                have_line = true;
            }
        }
    }
    if (entryCount < 2) {
        for (std::size_t i = 1; i < entries.size(); ++i) entries[i]->path.clear();
    }
    return CheckCueFiles();
}

int CPlaylistFile::ReadCueFileSection(STextReader& reader, const std::string& file_name) {
    std::string normalised = file_name;
    fs::NormalizePlaylistPath(normalised);
    SEntry* current = nullptr;
    bool first = true;  // the line right after the FILE line
    // The section's first track when an earlier file holds the track before
    // it, and whether its INDEX 00 came in this section.
    SEntry* opening = nullptr;
    bool tracked = false, openingPregap = false;
    std::string line;
    for (; reader.ReadLine(); first = false) {
        if (!CommandLine(reader, line)) continue;
        // Only an upper-case FILE starts the next section.
        if (line.compare(0, 3, "FIL") == 0) return kSectionLineBack;
        std::size_t at = 0;
        if (Take(line, at, "TRACK ")) {
            Skip(line, at, " ");
            current = &AddEntry();
            current->number = std::max(1, oxa::strings::to_int32(line.c_str() + at));
            current->path = normalised;
            if (!tracked && entryCount >= 2) opening = current;
            tracked = true;
        } else if (Take(line, at, "TITLE ") || Take(line, at, "PERFORMER ")) {
            if (current == nullptr) return kSectionLineBack;
            (line[0] == 'T' || line[0] == 't' ? current->title : current->artist) = Value(line, at);
        } else if (Take(line, at, "INDEX ")) {
            SEntry* target = current;
            // An INDEX right after FILE continues the previous track in the new file.
            if (first) {
                target = entries.empty() ? nullptr : entries.back().get();
                if (target != nullptr) target->path = normalised;
            }
            if (target == nullptr) return first ? kSectionDone : kSectionLineBack;
            if (line.size() < at + 3) continue;
            const int tens = util::HexDigitValue(line[at]),
                      units = util::HexDigitValue(line[at + 1]);
            if (tens < 0 || units < 0) continue;
            const int number = tens * 10 + units;
            if (number > 1) continue;
            int64_t time = IndexTime(line.substr(at + 2));
            if (number == 0 && target == opening) openingPregap = true;
            // The sound before INDEX 01 belongs to a track, whichever file
            // holds it: a pre-gap read in the file before (the track goes on
            // here at INDEX 01) is the previous track's, which plays that
            // file to its end; one at the start of this file, which no
            // track of the earlier file can play, is this track's own.
            if (number == 1 && first) target->pregapStart = 0;
            if (number == 1 && target == opening && openingPregap)
                time = std::min(time, target->pregapStart);
            (number == 0 ? target->pregapStart : target->start) = time;
            target->hasPosition = 1;
        } else if (Take(line, at, "REM ")) {
            Skip(line, at, " ");
            if (current == nullptr) continue;
            if (Take(line, at, "REPLAYGAIN_TRACK_GAIN ")) {
                current->trackGain = Gain(line, at);
                flags |= kReplayGain;
            } else if (Take(line, at, "ALBUM ")) {
                current->album = Value(line, at);
            }
        }
    }
    return kSectionDone;
}

bool CPlaylistFile::CheckCueFiles() {
    if (entryCount < 2) return true;
    if (folder.empty()) return false;
    oxa::fs::dir_list listing;
    fs::ListDirectory(listing, folder, kListingExclude, 0);
    // Tracks that never got an INDEX cannot be placed in any file.
    std::erase_if(entries, [](const std::unique_ptr<SEntry>& e) { return e->hasPosition == 0; });
    for (auto& e : entries) {
        if (listing.is_file(std::string_view(e->path))) {
            TakeTags(*this, *e, e->path);
            continue;
        }
        // A sheet made for .wav files that were later encoded: the file of
        // the same base name beside it.
        const std::size_t dot = e->path.rfind('.');
        const std::string base = e->path.substr(0, dot);
        bool found = false;
        for (const auto& candidate : listing) {
            if ((candidate.attributes & oxa::fs::kind_file) == 0 ||
                !HasBaseName(candidate.name, base)) {
                continue;
            }
            if (TakeTags(*this, *e, candidate.name)) {
                // The listed name, not the sheet's spelling of it: names are
                // case-sensitive here.
                e->path = candidate.name;
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

void CPlaylistFile::ComputeCueDurations() {
    if (entryCount < 2) {
        if (total == 0) return;
        SEntry* previous = nullptr;
        for (auto& e : entries) {
            DropLongPregap(*e);
            const int64_t start = StartOf(*e);
            if (previous != nullptr && e->hasPosition != 0 && start != 0 &&
                previous->duration == 0) {
                previous->duration = CueLengthUntil(StartOf(*previous), start, true);
            }
            previous = e.get();
        }
        if (previous != nullptr && previous->duration == 0) {
            previous->duration = CueLengthUntil(StartOf(*previous), total, true);
        }
        return;
    }
    total = 0;
    ovix::auto_deref_ptr<ovix::sfx::IStreamFormat> source;
    std::string open_path;  // the entry path `source` plays
    SEntry* previous = nullptr;
    for (auto& e : entries) {
        SEntry& entry = *e;
        if (entry.duration == 0) {
            if (!source || open_path != entry.path) {
                source.reset();
                std::string path;
                util::JoinPath(path, folder, entry.path);
                source.reset(util::OpenStreamSource(path, util::kOpenNoPictures));
                open_path = entry.path;
            }
            if (source) {
                DropLongPregap(entry);
                const int64_t start = StartOf(entry);
                entry.duration = CueLengthUntil(start, util::GetStreamTimeMs(source.get()), true);
                if (previous != nullptr && previous->path == entry.path && start != 0) {
                    previous->duration = CueLengthUntil(StartOf(*previous), start, true);
                }
            }
        }
        previous = &entry;
    }
}

bool CPlaylistFile::RefersToFile(const std::string& file_name) const {
    if (id == 0 || entries.empty()) return false;
    if (fileName == file_name || oxa::strings::equals_nocase(fileName.c_str(), file_name.c_str())) {
        return true;
    }
    const std::size_t dot = file_name.rfind('.');
    const bool has_extension = dot != std::string::npos && dot != 0 && dot + 1 < file_name.size();
    const std::string base = has_extension ? file_name.substr(0, dot) : std::string();
    if (has_extension) {
        // The sheet's audio file, or a sheet named after it ("CD1.cue" for
        // "CD1.flac"); "CD10.flac" is another disc.
        const auto same_base = [&base](const std::string& name) {
            return name.size() > base.size() && name[base.size()] == '.' &&
                   name.compare(0, base.size(), base) == 0;
        };
        if (same_base(fileName) || same_base(this->name)) return true;
    }
    for (const auto& e : entries) {
        if (e->path == file_name || (has_extension && HasBaseName(e->path, base))) return true;
    }
    return false;
}

uint64_t CPlaylistFile::CueTrackCountValue() const {
    return kCueLayout + (entries.size() & 0xFFFF);
}

}  // namespace ovix::mp
