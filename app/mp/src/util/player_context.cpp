#include "util/player_context.h"

#include <atomic>

#include "oxalib/file.h"
#include "oxalib/module.h"
#include "util/player_values.h"

namespace ovix::mp::util {

namespace {

const char* const kEnglishUnits[kUnitTextCount] = {
    "dB", "Hz", "kHz", "MHz", "bit", "Kbps", "Mbps",  "KB",    "MB",
    "GB", "µs", "ms",  "s",   "min", "h",    "mm:ss", "hh:mm", "m",
};

IPlayerContext g_default_player;
ITextProvider g_default_texts;
IMediaSources g_default_sources;

std::atomic<IPlayerContext*> g_player{nullptr};
std::atomic<ITextProvider*> g_texts{nullptr};
std::atomic<IMediaSources*> g_sources{nullptr};
std::atomic<ThemeColourReader> g_theme_colour{nullptr};

}  // namespace

std::string ITextProvider::GetLocalizedText(const char* key) { return key != nullptr ? key : "-"; }

const char* ITextProvider::GetUnitText(EUnitText unit) {
    return unit < kUnitTextCount ? kEnglishUnits[unit] : "";
}

uint32_t ITextProvider::GetThemeTextColour() {
    const ThemeColourReader reader = g_theme_colour.load(std::memory_order_acquire);
    return reader != nullptr ? reader() : kBuiltInTextColour;
}

void SetThemeColourReader(ThemeColourReader reader) {
    g_theme_colour.store(reader, std::memory_order_release);
}

ovix::IFile* IMediaSources::OpenFile(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    // Only local paths: a scheme ("x://") belongs to a network source.
    const char* colon = nullptr;
    for (const char* p = path; *p != '\0' && *p != '/'; ++p) {
        if (*p == ':') {
            colon = p;
            break;
        }
    }
    if (colon != nullptr && colon[1] == '/' && colon[2] == '/') return nullptr;
    void* object = nullptr;
    const ovix::SIdRecord id{ovix::ovixcore::kClassFile, 1, ovix::ovixcore::kModuleId};
    if (ovix::ovixcore::CreateInstance(&id, &object) != 0 || object == nullptr) return nullptr;
    ovix::auto_deref_ptr<ovix::IFile> file(static_cast<ovix::IFile*>(object));
    if (file->Open(path, mode, ovix::kFileSeekable | ovix::kFileRegularOnly) != 0) return nullptr;
    return file.detach();
}

IPlayerContext& Player() {
    IPlayerContext* p = g_player.load(std::memory_order_acquire);
    return p != nullptr ? *p : g_default_player;
}
ITextProvider& Texts() {
    ITextProvider* p = g_texts.load(std::memory_order_acquire);
    return p != nullptr ? *p : g_default_texts;
}
IMediaSources& MediaSources() {
    IMediaSources* p = g_sources.load(std::memory_order_acquire);
    return p != nullptr ? *p : g_default_sources;
}
void SetPlayerContext(IPlayerContext* player) { g_player.store(player, std::memory_order_release); }
void SetTextProvider(ITextProvider* texts) { g_texts.store(texts, std::memory_order_release); }
void SetMediaSources(IMediaSources* sources) {
    g_sources.store(sources, std::memory_order_release);
}

}  // namespace ovix::mp::util

namespace ovix::mp::util {

float PlayerTextSizeFactor() { return Player().GetTextSizeFactor(); }

}  // namespace ovix::mp::util

namespace ovix::mp::util {

namespace {
IFtpServer g_default_ftp;
std::atomic<IFtpServer*> g_ftp{nullptr};
}  // namespace

IFtpServer& FtpServer() {
    IFtpServer* p = g_ftp.load(std::memory_order_acquire);
    return p != nullptr ? *p : g_default_ftp;
}
void SetFtpServer(IFtpServer* server) { g_ftp.store(server, std::memory_order_release); }

}  // namespace ovix::mp::util
