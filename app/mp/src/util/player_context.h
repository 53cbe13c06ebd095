// What the utilities need of the player and of the areas built on them.
//
// The utilities sit below the player core, the library database, the media
// sources and the settings, yet a few of their functions read a player option,
// post a call to the main thread, ask for a localised word or open a file.
// They reach those services through the interfaces below; the areas that
// own them install their implementations at start-up. Until then the defaults
// answer as a player without those parts would: no player object, options off,
// localised texts equal to their keys, English unit words, local files only.
//
// Threads: the installed objects must outlive every call; they are installed on
// the main thread before other threads start and removed after they stopped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/text.h"
#include "util/user_data.h"

namespace ovix {
class IFile;
}

namespace ovix::mp::util {

// Player options the utilities read (settings addressed by name).
enum class EPlayerOption : uint32_t {
    RatingIgnoreTags,  // "RatingIgnoreTags"
    GuessMetadata,     // "GuessMetadata"
    PreciseDur,        // "PreciseDur"
    NetPreferDirect,   // "NetPreferDirect"
    IgnoreArticles,    // titles file under their first letter after a leading article
    DbAArt,            // "DbAArt": album artists stand for the artists
};

// The central player object's side.
class IPlayerContext {
public:
    virtual ~IPlayerContext() = default;

    // True while the central player object exists.
    virtual bool HasPlayer() { return false; }
    // The player's closing flag; SetClosing sets it (no-op without a player).
    virtual bool IsClosing() { return false; }
    virtual void SetClosing() {}
    // ORs change bits into the settings-changed mark.
    virtual void MarkSettingsChanged() {}
    virtual bool GetOption(EPlayerOption option) { return false; }
    // Posts `fn(args)` to the main thread; with `replace` a queued call of the
    // same key is replaced. False when nothing was posted. Any thread.
    using MainCall = void (*)(const UserDataList& args);
    virtual bool PostCall(MainCall fn, const void* key, UserDataList args, bool replace,
                          uint32_t delay_ms) {
        return false;
    }
    // The recorder's capture: whether one exists and its state flags.
    virtual bool HasCapture() { return false; }
    virtual uint32_t GetCaptureState() { return 0; }
    // Ends a failed recording.
    virtual void OnRecordFailed(bool failed) {}
    // Opens the USB output device again.
    virtual void ReopenUsbDevice() {}
    // The decoder option value and the flags OR-ed into stream open flags.
    virtual void GetDecoderOptions(uint32_t& value, uint32_t& flags) {
        value = 0;
        flags = 0;
    }
    // Platform callback: a setting changed.
    virtual void NotifySettingChanged(const char* key) {}
    // The player's library folders (paths as UTF-8).
    virtual std::vector<std::string> GetLibraryFolders() { return {}; }
    // The player's text-size factor.
    virtual float GetTextSizeFactor() { return 1.0f; }
};

// The unit words the library database caches when it loads a language.
enum EUnitText : uint32_t {
    kUnitDb,
    kUnitHz,
    kUnitKHz,
    kUnitMHz,
    kUnitBit,
    kUnitKbps,
    kUnitMbps,
    kUnitKb,
    kUnitMb,
    kUnitGb,
    kUnitTimeUsec,
    kUnitTimeMsec,
    kUnitTimeSec,
    kUnitTimeMin,
    kUnitTimeHour,
    kUnitTimeMmSs,
    kUnitTimeHhMm,
    kUnitDistM,
    kUnitTextCount
};

// The localisation table's side.
class ITextProvider {
public:
    virtual ~ITextProvider() = default;
    // The localised UTF-8 text of a key: the key itself when the language has
    // none, "-" for a null key.
    virtual std::string GetLocalizedText(const char* key);
    // The cached unit word; the default table holds the English words.
    virtual const char* GetUnitText(EUnitText unit);
    // The top-level folders of a source (0: all); false when there are none.
    virtual bool GetTopLevelFolders(uint32_t source_id, std::vector<std::string>& out) {
        return false;
    }
    // The current theme's text colour as packed RGB: what the installed
    // theme-colour reader answers (the theme store's), else the built-in one.
    virtual uint32_t GetThemeTextColour();
};

// The media sources' side.
class IMediaSources {
public:
    virtual ~IMediaSources() = default;
    // Opens any path or URL as a stream file (one reference), or null. The
    // default opens local paths only, and of them regular files only (a
    // FIFO's open would wait for a writer for good).
    virtual ovix::IFile* OpenFile(const char* path, const char* mode);
    // Asks the UPnP control point for an item's tags; false when it cannot.
    virtual bool ReadUpnpItemMetadata(const std::string& item_url, void* tag_collection) {
        return false;
    }
    // Whether the owning layer serves a network path: kind 1 SMB, 2 UPnP,
    // 3 FTP, 4 SFTP, 5 WebDAV. The default accepts none.
    virtual bool AcceptsRemotePath(int kind, const std::string& path) { return false; }
};

// The text colour of the built-in theme ("common_d"), packed RGB.
inline constexpr uint32_t kBuiltInTextColour = 0xDADEF3;
// The theme store installs how its current colour is read (its area sits
// above this one); null restores the built-in colour.
using ThemeColourReader = uint32_t (*)();
void SetThemeColourReader(ThemeColourReader reader);

// The installed objects (never null: the defaults when none is installed).
IPlayerContext& Player();
ITextProvider& Texts();
IMediaSources& MediaSources();
// Installs an implementation; null restores the default.
void SetPlayerContext(IPlayerContext* player);
void SetTextProvider(ITextProvider* texts);
void SetMediaSources(IMediaSources* sources);

// A table's key as the label the interface shows: its localised text, or
// "-/-" for no key and where the language has no text for it (the
// localisation then answers the key itself).
std::string LabelText(const char* key);
// A key's localised text in UTF-16, as labels and titles take it.
WString LocalizedWide(const char* key);
// The same back in UTF-8, for rows and texts built in UTF-8: where the
// table's text is not UTF-8 it differs from the table's own text.
std::string LocalizedUtf8(const char* key);

// The built-in FTP server's side: the source it serves and where it listens
// (values the player keeps), its connected clients and the login it uses for
// each source profile. The default answers as a player without an FTP
// server: no current source, no address, no clients, empty logins.
//
// The password is handed out because the profile row shows it (the user
// types it into an FTP client); callers must never log it.
class IFtpServer {
public:
    virtual ~IFtpServer() = default;
    // The source id the server runs for, or none.
    virtual std::optional<uint32_t> GetCurrentSourceId() { return std::nullopt; }
    // The running server's bound IP text and port.
    virtual std::string GetBoundAddress() { return {}; }
    virtual int32_t GetBoundPort() { return 0; }
    // Clients connected now.
    virtual uint32_t GetClientCount() { return 0; }
    // The login and password the server keeps for a source.
    virtual std::string GetLogin(uint32_t source_id) { return {}; }
    virtual std::string GetPassword(uint32_t source_id) { return {}; }
};

// The installed FTP server (the default when none is installed); null
// restores the default.
IFtpServer& FtpServer();
void SetFtpServer(IFtpServer* server);

}  // namespace ovix::mp::util
