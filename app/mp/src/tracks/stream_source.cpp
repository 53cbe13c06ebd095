#include "util/stream_source.h"

#include <atomic>
#include <cstring>

#include "oxalib/file.h"
#include "oxalib/module.h"
#include "oxalib/text.h"
#include "sfx/library.h"
#include "sfxmini/sfx_mini.h"
#include "util/paths.h"
#include "util/player_context.h"
#include "util/text.h"
#include "util/url_schemes.h"

namespace ovix::mp::util {

namespace {

ovix::sfx::IFactory* EngineFactory() {
    const auto& entries = ovix::sfx::mini::Entries();
    if (entries.query_interface == nullptr) return nullptr;
    const ovix::SIdRecord id{ovix::sfx::kIdFactory, 1, ovix::sfx::kEngineFamily};
    void* out = nullptr;
    if (entries.query_interface(&id, &out) != 0) return nullptr;
    return static_cast<ovix::sfx::IFactory*>(out);  // borrowed
}

ITagCollection* NewTagCollection() {
    const auto& entries = ovix::sfx::mini::Entries();
    if (entries.query_interface == nullptr) return nullptr;
    const ovix::SIdRecord id{ovix::sfx::kIdTagCollection, 1, ovix::sfx::kEngineFamily};
    void* out = nullptr;
    if (entries.query_interface(&id, &out) != 0) return nullptr;
    return static_cast<ITagCollection*>(out);
}

// The text after the last '.', when that '.' follows the last '/' and has
// something after it.
std::string Extension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot + 1 >= path.size()) return {};
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > dot) return {};
    return path.substr(dot + 1);
}

bool EndsWithAny(const std::string& name, std::initializer_list<const char*> suffixes) {
    for (const char* s : suffixes) {
        if (EndsWithNoCase(name, s)) return true;
    }
    return false;
}

// Creates a format and opens it on the file. The format comes back also when
// its Open failed (its name decides about a fall-back); null when none could
// be made.
IStreamFormat* CreateAndOpen(ovix::sfx::IStreamFormatFactory* factory, ovix::IFile* file,
                             ovix::sfx::SStreamFormatRequest request, bool& opened) {
    opened = false;
    IStreamFormat* format = factory->CreateFormat();
    if (format == nullptr) return nullptr;
    request.fileOrPath = file;
    opened = format->Open(&request, sizeof request) == 0;
    return format;
}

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

bool ParseCue(SPlaylistFile& list, const std::string& text) {
    std::string file;
    SPlaylistEntry* current = nullptr;
    std::size_t at = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
    while (at < text.size()) {
        std::size_t eol = text.find_first_of("\r\n", at);
        if (eol == std::string::npos) eol = text.size();
        const std::vector<std::string> w = CueWords(text.substr(at, eol - at));
        at = eol + 1;
        if (w.empty()) continue;
        std::string command = w[0];
        for (char& c : command) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::string arg = w.size() > 1 ? w[1] : std::string();
        if (command == "FILE") {
            file = arg;
            if (list.audio_file.empty()) list.audio_file = arg;
        } else if (command == "TRACK") {
            list.entries.emplace_back();
            current = &list.entries.back();
            current->file = file;
            current->track = static_cast<uint32_t>(std::strtoul(arg.c_str(), nullptr, 10));
        } else if (command == "TITLE") {
            (current != nullptr ? current->title : list.title) = arg;
        } else if (command == "PERFORMER") {
            (current != nullptr ? current->performer : list.performer) = arg;
        } else if (command == "INDEX" && current != nullptr && arg == "01" && w.size() > 2) {
            unsigned m = 0, s = 0, f = 0;
            if (std::sscanf(w[2].c_str(), "%u:%u:%u", &m, &s, &f) == 3) {
                current->start_ms = (static_cast<int64_t>(m) * 60 + s) * 1000 + f * 1000 / 75;
            }
        } else if (command == "REM" && w.size() > 2 && current == nullptr) {
            std::string key = w[1];
            for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (key == "GENRE") list.genre = w[2];
            if (key == "DATE") list.date = w[2];
            if (key == "DISCNUMBER")
                list.disc_number = static_cast<uint16_t>(std::atoi(w[2].c_str()));
            if (key == "TOTALDISCS")
                list.disc_count = static_cast<uint16_t>(std::atoi(w[2].c_str()));
        }
    }
    return !list.entries.empty();
}

}  // namespace

void SPlaylistFile::Reset() {
    entries.clear();
    genre.clear();
    date.clear();
    performer.clear();
    title.clear();
    audio_file.clear();
    kind = 1;
}

bool IPlaylistReader::Open(SPlaylistFile& list, const std::string& path,
                           const std::string& file_name, ovix::IFile* file) {
    if (!EndsWithNoCase(path, ".cue")) return false;
    list.kind = 3;
    std::string text;
    ovix::IFile* source = file;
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

IStreamFormat* OpenStreamSource(const std::string& path, uint32_t flags) {
    const int kind = fs::ClassifyUrl(path.c_str());
    if (kind >= 0 && !fs::IsNetworkKind(kind) && Player().GetOption(EPlayerOption::PreciseDur)) {
        flags |= kOpenPreciseDuration;
    }
    ovix::sfx::IFactory* factory = EngineFactory();
    if (factory == nullptr) return nullptr;
    const std::string ext = Extension(path);
    ovix::sfx::IStreamFormatFactory* chosen =
        ext.empty() ? nullptr : factory->FindFormatByExtension(ext.c_str());
    if (chosen == nullptr) {
        if (kind == fs::kSourceUpnp) chosen = factory->FindFormat("FMT<multi>");
        if (chosen == nullptr) return nullptr;
    }
    ovix::IFile* file = MediaSources().OpenFile(path.c_str(), "rb");
    if (file == nullptr) return nullptr;

    ovix::sfx::SStreamFormatRequest request{};
    request.source = ovix::sfx::kSourceStreamFile;
    request.flags = flags & (kOpenNoPictures | kOpenNoDecoderOptions | kOpenPreciseDuration);
    if ((flags & kOpenNoDecoderOptions) == 0) {
        uint32_t value = 0;
        uint32_t extra = 0;
        Player().GetDecoderOptions(value, extra);
        request.value = value;
        request.flags |= extra;
    }
    bool opened = false;
    IStreamFormat* format = CreateAndOpen(chosen, file, request, opened);
    if (opened) return format;  // the format took over the file's reference
    bool retry = true;
    if (format != nullptr) {
        // The generic reader is never tried twice, and a WavPack correction
        // file cannot play alone.
        const char* name = format->GetName();
        if (name != nullptr &&
            (oxa::strings::equals_nocase(name, "FMT<multi>") ||
             (oxa::strings::equals_nocase(name, "FMT<wv>") && EndsWithNoCase(path, ".wvc")))) {
            retry = false;
        }
        format->Release();
    }
    file->Release();
    if (!retry) return nullptr;
    ovix::sfx::IStreamFormatFactory* multi = factory->FindFormat("FMT<multi>");
    if (multi == nullptr) return nullptr;
    file = MediaSources().OpenFile(path.c_str(), "rb");
    if (file == nullptr) return nullptr;
    if (!file->IsOpen()) {
        file->Release();
        return nullptr;
    }
    format = CreateAndOpen(multi, file, request, opened);
    if (opened) return format;
    if (format != nullptr) format->Release();
    file->Release();
    return nullptr;
}

ITagCollection* OpenTagReader(const std::string& path, uint32_t flags) {
    using ReadTags = uint32_t (*)(ITagCollection*, ovix::IFile*, int64_t, bool,
                                  ovix::sfx::STagGainInfo*, ovix::sfx::STagGaplessInfo*, uint64_t*);
    auto read_tags = reinterpret_cast<ReadTags>(ovix::sfx::mini::Entries().util[4]);
    if (read_tags == nullptr) return nullptr;
    ovix::IFile* file = MediaSources().OpenFile(path.c_str(), "rb");
    if (file == nullptr) return nullptr;
    ITagCollection* tags = NewTagCollection();
    if (tags != nullptr &&
        (read_tags(tags, file, 0, (flags & kOpenNoPictures) != 0, nullptr, nullptr, nullptr) != 0 ||
         tags->GetCount() == 0)) {
        tags->Release();
        tags = nullptr;
    }
    file->Release();
    return tags;
}

ITagCollection* ReadTagsOfFile(const std::string& folder, const std::string& name) {
    std::string path;
    JoinPath(path, folder, name);
    if (HasApeStyleTags(name)) return OpenTagReader(path, kOpenNoPictures);
    IStreamFormat* format = OpenStreamSource(path, kOpenNoPictures | kOpenNoDecoderOptions);
    if (format == nullptr) return nullptr;
    ITagCollection* tags = format->GetTags();
    if (tags != nullptr) tags->AddRef();
    format->Release();
    return tags;
}

int64_t GetStreamTimeMs(IStreamFormat* format) {
    if (format == nullptr) return 0;
    ovix::sfx::SStreamFormatInfo info{};
    format->GetFormat(&info, ovix::sfx::kInfoDecoded);
    ovix::sfx::SStreamFormatStatus status{};
    format->GetStatus(&status);
    if (info.decoded.sampleRate == 0 || status.totalFrames < 0) return 0;
    return status.totalFrames * 1000 / static_cast<int64_t>(info.decoded.sampleRate);
}

bool IsAuName(const std::string& name) { return EndsWithNoCase(name, "au"); }

bool IsWaveOrAuName(const std::string& name) { return EndsWithAny(name, {"wav", "wave", "au"}); }

bool HasApeStyleTags(const std::string& name) {
    return EndsWithAny(name,
                       {"mp3", "mp2", "mp1", "ape", "wv", "mpc", "mpc8", "mp+", "mpp", "tta"});
}

bool ReadEmbeddedCueSheet(ITagCollection* tags, const std::string& folder, const std::string& name,
                          SPlaylistFile* out) {
    if (out == nullptr) return false;
    ITagCollection* owned = nullptr;
    if (tags == nullptr) {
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
                path += ".cue";
                out->Reset();
                out->base_folder = folder;
                ok = PlaylistReader().Open(*out, path, name, memory);
                if (ok) {
                    out->audio_file = name;
                    for (auto& entry : out->entries) entry.file.clear();
                }
            }
        }
    }
    if (memory != nullptr) memory->Release();
    if (owned != nullptr) owned->Release();
    return ok;
}

}  // namespace ovix::mp::util
