// The lyrics file as the scan stores it: the header tags ("[ti:", "[ar:",
// "[al:", "[offset:") and the ids the library finds the file by. The timed
// lines are read by the lyrics view when it shows the file.
#include <cstdlib>
#include <string>
#include <vector>

#include "online/lyrics.h"
#include "oxalib/file.h"
#include "playlists/folder_scan_internal.h"
#include "tracks/track_text.h"
#include "util/ids.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp::folder_scan {

namespace {

using Units = std::basic_string<unsigned short>;

bool IsLineEnd(unsigned short c) { return c == '\n' || c == '\r' || c == '\t' || c == '\f'; }

// The text's lines as 16-bit units: a UTF-16 mark selects that byte order, a
// UTF-8 mark UTF-8; other text is read line by line as UTF-8 when valid, else
// through the legacy code page.
std::vector<Units> SplitLines(const std::string& bytes) {
    std::vector<Units> lines;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF)) {
        const bool big = b(0) == 0xFE;
        Units line;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const unsigned short c = big ? static_cast<unsigned short>(b(i) << 8 | b(i + 1))
                                         : static_cast<unsigned short>(b(i + 1) << 8 | b(i));
            if (c == 0) break;
            if (IsLineEnd(c)) {
                lines.push_back(std::move(line));
                line.clear();
            } else {
                line.push_back(c);
            }
        }
        lines.push_back(std::move(line));
        return lines;
    }
    const std::size_t start = b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF ? 3 : 0;
    std::size_t at = start;
    while (at <= bytes.size()) {
        std::size_t end = at;
        while (end < bytes.size() && bytes[end] != 0 && !IsLineEnd(b(end))) ++end;
        WString text;
        text.assign_codepage(bytes.data() + at, end - at);
        lines.emplace_back(text.data != nullptr ? text.data : nullptr,
                           text.data != nullptr ? text.length() : 0);
        if (end >= bytes.size() || bytes[end] == 0) break;
        at = end + 1;
    }
    return lines;
}

// The value from the 5th character on, trimmed, without closing brackets at
// its end (its first character always stays).
WString TagValue(const Units& line) {
    Units value = line.substr(lyrics_text::kTagValueAt);
    util::TrimUnits(value);
    while (value.size() > 1 && value.back() == ']') value.pop_back();
    WString out;
    out.assign(value.data(), value.size());
    return out;
}

std::uint64_t UnitsId(const WString& text) {
    if (text.empty()) return 0;
    return util::Crc64Hash(text.data, text.length() * sizeof(unsigned short));
}

}  // namespace

// The lower-cased file name without folder and extension, over its UTF-8
// bytes; 0 for an empty name.
std::uint64_t LyricsNameId(const std::string& name) {
    std::string part = name.substr(
        name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
    if (const std::size_t dot = part.rfind('.'); dot != std::string::npos) part.resize(dot);
    if (part.empty()) return 0;
    WString wide;
    wide.assign_codepage(part.data(), part.size());
    util::MakeLowerWide(wide);
    const std::string lower = util::ToUtf8(wide);
    return util::Crc64Hash(lower.data(), lower.size());
}

bool ReadLyricsFile(const std::string& full_path, const std::string& file_name, SLyrics& out) {
    ovix::auto_deref_ptr<ovix::IFile> file(util::MediaSources().OpenFile(full_path.c_str(), "rb"));
    if (!file) return false;
    std::string bytes;
    char buffer[4096];
    std::uint32_t n = 0;
    while (bytes.size() < lyrics_text::kMaxBytes && (n = file->Read(buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, n);
    }
    file.reset();
    if (bytes.size() < lyrics_text::kMinBytes) return false;

    util::STrackText text;
    std::int32_t offset = 0;
    for (Units& line : SplitLines(bytes)) {
        util::TrimUnits(line);
        if (line.size() < lyrics_text::kMinTagLine || line[0] != '[') continue;
        if (util::StartsWithTag(line, "[ti")) {
            text.text[util::kTagTitle] = TagValue(line);
        } else if (util::StartsWithTag(line, "[ar")) {
            text.text[util::kTagArtist] = TagValue(line);
        } else if (util::StartsWithTag(line, "[al")) {
            text.text[util::kTagAlbum] = TagValue(line);
        } else if (util::StartsWithTag(line, "[of") && line.size() > lyrics_text::kOffsetValueAt) {
            std::string digits;
            for (std::size_t i = lyrics_text::kOffsetValueAt; i < line.size() && line[i] < 0x80;
                 ++i) {
                digits.push_back(static_cast<char>(line[i]));
            }
            offset = static_cast<std::int32_t>(std::strtol(digits.c_str(), nullptr, 10));
        }
    }
    util::STrackIds ids;
    util::ComputeTrackIds(&text, &ids);
    WString title = text.text[util::kTagTitle];
    util::MakeLowerWide(title);
    out.id = util::Crc64Hash(full_path.data(), full_path.size());
    out.fileNameId = LyricsNameId(file_name);
    out.titleId = UnitsId(title);
    out.albumId = ids.album;
    out.artistId = ids.artist;
    out.offset = offset;
    return true;
}

}  // namespace ovix::mp::folder_scan
