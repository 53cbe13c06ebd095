/*
 * Reads CUE sheets into a CPlaylistFile, from a file or from a tag embedded in an audio file.
 * PlaylistReader() looks in an atomic slot, and while that is empty a built-in reader that takes
 * only .cue paths answers. The embedded route wraps the tag's bytes in a memory file, makes up a
 * .cue path and goes through the same slot, so an installed reader gets those sheets too. ParseCue
 * does the line work for the built-in reader.
 */
#include "playlists/kinds/playlist_file.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "oxalib/file.h"
#include "oxalib/module.h"
#include "tracks/stream_source.h"
#include "util/paths.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp::playlists {

using util::EndsWithNoCase;
using util::JoinPath;
using util::MediaSources;
using util::ReadTagsOfFile;
using util::Utf16ToUtf8;

namespace {

// Null means the built-in reader answers. The slot doesn't own its reader, so an installed one
// must outlive its last use.
std::atomic<IPlaylistReader*> g_reader{nullptr};
IPlaylistReader g_default_reader;

// One CUE command line: the command and its arguments, quotes removed.
std::vector<std::string> CueWords(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            // A quote that is never closed takes the rest of the line. An empty pair of quotes
            // still yields an empty word, which keeps later arguments at their index.
            word =
                line.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
            i = close == std::string::npos ? line.size() : close + 1;
        } else {
            const std::size_t end = line.find_first_of(" \t", i);
            word = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i = end == std::string::npos ? line.size() : end;
        }
        words.push_back(word);
    }
    return words;
}

bool ParseCue(CPlaylistFile& list, const std::string& text) {
    std::string file;
    // Null until the first TRACK line. That is how TITLE and PERFORMER are told apart: before it
    // they describe the list, after it the latest entry.
    CPlaylistFile::SEntry* current = nullptr;
    std::size_t at = 0;
    // Skips a UTF-8 byte order mark, which would otherwise stick to the first command and keep it
    // from matching.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
    while (at < text.size()) {
        std::size_t eol = text.find_first_of("\r\n", at);
        if (eol == std::string::npos) eol = text.size();
        const std::vector<std::string> w = CueWords(text.substr(at, eol - at));
        // Steps over one line-end character only; a CR LF pair gives an extra empty line, which
        // yields no words and is skipped.
        at = eol + 1;
        if (w.empty()) continue;
        std::string command = w[0];
        for (char& c : command) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::string arg = w.size() > 1 ? w[1] : std::string();
        if (command == "FILE") {
            file = arg;
            if (list.fileName.empty()) list.fileName = arg;
        } else if (command == "TRACK") {
            current = &list.AddEntry();
            // Each track takes the latest FILE name, so a sheet that spans several files gives
            // each entry its own.
            current->path = file;
            // number counts entries from 1 in sheet order, while track holds the number written in
            // the sheet; they differ when a sheet starts at, say, track 05.
            current->number = static_cast<int32_t>(list.entries.size());
            current->track = static_cast<uint16_t>(std::strtoul(arg.c_str(), nullptr, 10));
        } else if (command == "TITLE") {
            (current != nullptr ? current->title : list.title) = arg;
        } else if (command == "PERFORMER") {
            (current != nullptr ? current->artist : list.performer) = arg;
        } else if (command == "INDEX" && current != nullptr && arg == "01" && w.size() > 2) {
            unsigned m = 0, s = 0, f = 0;
            if (std::sscanf(w[2].c_str(), "%u:%u:%u", &m, &s, &f) == 3) {
                // CUE times are minutes:seconds:frames with 75 frames to a second. 03:25:50 gives
                // 205 * 1000 + 50 * 1000 / 75 = 205666 ms, the fraction cut off.
                current->start = (static_cast<int64_t>(m) * 60 + s) * 1000 + f * 1000 / 75;
                current->hasPosition = 1;
            }
        } else if (command == "REM" && w.size() > 2 && current == nullptr) {
            std::string key = w[1];
            for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (key == "GENRE") list.genre = w[2];
            if (key == "DATE") list.date = w[2];
            if (key == "DISCNUMBER")
                list.discNumber = static_cast<uint16_t>(std::atoi(w[2].c_str()));
            if (key == "TOTALDISCS")
                list.discTotal = static_cast<uint16_t>(std::atoi(w[2].c_str()));
        }
    }
    // A sheet without any TRACK line counts as a failure, though list fields read on the way stay
    // set.
    return !list.entries.empty();
}

}  // namespace

bool IPlaylistReader::Open(CPlaylistFile& list, const std::string& path,
                           const std::string& file_name, ovix::IFile* file) {
    if (!EndsWithNoCase(path, ".cue")) return false;
    list.kind = 3;
    std::string text;
    ovix::IFile* source = file;
    // A file passed in stays the caller's; only one opened here is released below.
    if (source == nullptr) source = MediaSources().OpenFile(path.c_str(), "rb");
    if (source == nullptr) return false;
    char buffer[4096];
    uint32_t n;
    // A CUE sheet is small text; a bound keeps a broken tag from filling memory.
    while (text.size() < (1u << 20) && (n = source->Read(buffer, sizeof buffer)) > 0) {
        text.append(buffer, n);
    }
    if (file == nullptr) source->Release();
    return ParseCue(list, text);
}

void SetPlaylistReader(IPlaylistReader* reader) { g_reader.store(reader); }
IPlaylistReader& PlaylistReader() {
    IPlaylistReader* r = g_reader.load();
    return r != nullptr ? *r : g_default_reader;
}

bool ReadEmbeddedCueSheet(ITagCollection* tags, const std::string& folder, const std::string& name,
                          CPlaylistFile* out) {
    if (out == nullptr) return false;
    ITagCollection* owned = nullptr;
    if (tags == nullptr) {
        // Tags read here are released at the end; tags passed in stay the caller's.
        owned = ReadTagsOfFile(folder, name);
        tags = owned;
        if (tags == nullptr) return false;
    }
    bool ok = false;
    const ovix::sfx::STagItem* item = tags->Find("TNID__CUESHEET");
    ovix::IFile* memory = nullptr;
    if (item != nullptr && item->data != nullptr && item->size > 0) {
        void* object = nullptr;
        const ovix::SIdRecord id{ovix::ovixcore::kClassFileMemoryStatic, 1,
                                 ovix::ovixcore::kModuleId};
        if (ovix::ovixcore::CreateInstance(&id, &object) == 0) {
            memory = static_cast<ovix::IFile*>(object);
            // A UTF-16 sheet is read as its UTF-8 form.
            std::string utf8;
            const void* bytes = item->data;
            uint64_t size = item->size;
            if (item->kind == ovix::sfx::kTagKindText16) {
                // The tag size is in bytes, the conversion wants 16-bit units.
                Utf16ToUtf8(utf8, static_cast<const unsigned short*>(item->data), item->size / 2);
                bytes = utf8.data();
                size = utf8.size();
            }
            ovix::SFileMemoryArgs args{sizeof(ovix::SFileMemoryArgs),
                                       1,
                                       nullptr,
                                       0,
                                       const_cast<uint8_t*>(static_cast<const uint8_t*>(bytes)),
                                       size,
                                       nullptr};
            if (memory->Open(&args, "rb", 0) == 0) {
                std::string path;
                JoinPath(path, folder, name);
                // The made-up suffix is what the built-in reader accepts: song.flac becomes
                // song.flac.cue, though no such file need exist.
                path += ".cue";
                // out is cleared only once the memory file is open; earlier failures leave it as
                // it was, while a failed parse leaves it reset or partly filled.
                out->Reset();
                out->folder = folder;
                ok = PlaylistReader().Open(*out, path, name, memory);
                if (ok) {
                    out->fileName = name;
                    // The sheet's FILE names are dropped, since the tracks lie in the tagged file
                    // that fileName now names.
                    for (auto& entry : out->entries) entry->path.clear();
                }
            }
        }
    }
    // Goes before the tags, because the memory file may point straight into their item data.
    if (memory != nullptr) memory->Release();
    if (owned != nullptr) owned->Release();
    return ok;
}

}  // namespace ovix::mp::playlists
