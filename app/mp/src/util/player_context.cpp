/*
 * Holds the objects through which the utilities reach the player, the localised texts, the media
 * sources and the FTP server, and gives the default answers that need more than a line. Setters
 * replace an object and accessors hand out the current one, so a caller that asks again follows a
 * replacement. The text helpers at the end go through Texts() and thus work with the defaults too.
 * The theme colour reader is a bare function pointer, kept in an atomic.
 */
#include "util/player_context.h"

#include <atomic>

#include "oxalib/file.h"
#include "oxalib/module.h"
#include "util/installed.h"
#include "util/player_values.h"

namespace ovix::mp::util {

namespace {

// Indexed by EUnitText, so the order must follow the enum; an enumerator added without a word here
// would leave a null pointer at the end.
const char* const kEnglishUnits[kUnitTextCount] = {
    "dB", "Hz", "kHz", "MHz", "bit", "Kbps", "Mbps",  "KB",    "MB",
    "GB", "µs", "ms",  "s",   "min", "h",    "mm:ss", "hh:mm", "m",
};

// constinit demands initialisation at compile time, so code that runs in other files' static
// initialisers finds these holders ready.
constinit CInstalled<IPlayerContext> g_player;
constinit CInstalled<ITextProvider> g_texts;
constinit CInstalled<IMediaSources> g_sources;
std::atomic<ThemeColourReader> g_theme_colour{nullptr};

}  // namespace

// Answering the key itself is what LabelText relies on to notice a missing text.
std::string ITextProvider::GetLocalizedText(const char* key) { return key != nullptr ? key : "-"; }

const char* ITextProvider::GetUnitText(EUnitText unit) {
    return unit < kUnitTextCount ? kEnglishUnits[unit] : "";
}

uint32_t ITextProvider::GetThemeTextColour() {
    // Loaded once into a local, so the null test and the call use the same pointer even if
    // SetThemeColourReader stores another in between.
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
    // The search ends at the first '/', so a colon deeper in the path, as in "music/a:b.mp3", is
    // no scheme.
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
    // Owns the new object's reference, so a failed Open releases it; detach then passes that
    // reference to the caller.
    ovix::auto_deref_ptr<ovix::IFile> file(static_cast<ovix::IFile*>(object));
    if (file->Open(path, mode, ovix::kFileSeekable | ovix::kFileRegularOnly) != 0) return nullptr;
    return file.detach();
}

IPlayerContext& Player() { return g_player.Get(); }
ITextProvider& Texts() { return g_texts.Get(); }
IMediaSources& MediaSources() { return g_sources.Get(); }
void SetPlayerContext(IPlayerContext* player) { g_player.Set(player); }
void SetTextProvider(ITextProvider* texts) { g_texts.Set(texts); }
void SetMediaSources(IMediaSources* sources) { g_sources.Set(sources); }

WString LocalizedWide(const char* key) {
    return WideFromUtf8(Texts().GetLocalizedText(key).c_str());
}

std::string LocalizedUtf8(const char* key) { return ToUtf8(LocalizedWide(key)); }

std::string LabelText(const char* key) {
    if (key == nullptr) return "-/-";
    std::string text = Texts().GetLocalizedText(key);
    // A text equal to its key counts as missing. The default provider answers the key, so with it
    // each label is "-/-".
    return text.empty() || text == key ? "-/-" : text;
}

}  // namespace ovix::mp::util

namespace ovix::mp::util {

// Gives 1.0 while the default player context is in place.
float PlayerTextSizeFactor() { return Player().GetTextSizeFactor(); }

}  // namespace ovix::mp::util

namespace ovix::mp::util {

namespace {
constinit CInstalled<IFtpServer> g_ftp;
}  // namespace

IFtpServer& FtpServer() { return g_ftp.Get(); }
void SetFtpServer(IFtpServer* server) { g_ftp.Set(server); }

}  // namespace ovix::mp::util
