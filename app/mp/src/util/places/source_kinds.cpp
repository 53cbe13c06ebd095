#include "util/places/source_kinds.h"

#include <atomic>
#include <mutex>

#include "util/places/url_schemes.h"

namespace ovix::mp::fs {

namespace {

using util::HasScheme;

constexpr uint32_t kOwnKinds = 11;
constexpr uint32_t kMaxAddedKinds = 8;

// The player's own kinds in the classifier's order: the first scheme that
// matches decides, so the place schemes never reach the later rows. The local
// row has no scheme (it is what every other text is) and stands last.
SSourceKindRow gRows[kOwnKinds + kMaxAddedKinds] = {
    {kSourcePlaces,
     "places",
     {"uwpm://", "uwpd://", "uwps://"},
     kKindLocal | kKindScheme | kKindRewritable},
    {kSourceDeviceLibrary, "device library", {"itunes://"}, kKindScheme},
    {kSourceDocuments, "documents", {"idoc://"}, kKindLocal | kKindScheme | kKindRewritable},
    {kSourceUsb,
     "mounts",
     {"usd0://", "usd1://", "usd2://", "usd3://", "usd4://", "usd5://", "usd6://", "usd7://"},
     kKindLocal | kKindScheme},
    {kSourceSmb,
     "smb",
     {"smb://"},
     kKindNetwork | kKindScheme | kKindShare | kKindRewritable,
     EKindReach::kFolderAnswersOnNetwork,
     "LAN-VIEW"},
    {kSourceUpnp, "upnp", {"upnp://"}, kKindNetwork | kKindScheme, EKindReach::kServerListed},
    {kSourceFtp,
     "ftp",
     {"ftp://", "ftps://"},
     kKindNetwork | kKindScheme | kKindShare,
     EKindReach::kFolderAnswers,
     "FTP"},
    {kSourceSftp,
     "sftp",
     {"sftp://"},
     kKindNetwork | kKindScheme | kKindShare | kKindRewritable,
     EKindReach::kFolderAnswers,
     "SFTP (SSH)"},
    // Not "mms://", "hls://", "rtp://", "udp://" or "tcp://": streams the
    // player core plays, but no media source of their own.
    {kSourceHttp,
     "web",
     {"http://", "https://", "rtsp://", "rtmp://", "mmsh://", "mmst://", "applehttp://"},
     kKindNetwork | kKindScheme | kKindShare,
     EKindReach::kFolderAnswers,
     "WebDAV"},
    {kSourceMail, "mail", {"pop3s://", "imaps://", "pop3://", "imap://"}, 0},
    {kSourceLocal, "local", {}, kKindLocal | kKindRewritable},
};

// Rows past kOwnKinds are added kinds; a reader sees a row once the count
// covers it.
std::atomic<uint32_t> gAddedKinds{0};
// Serialises the adding of kinds (readers take no lock).
std::mutex gAddMutex;

uint32_t RowCount() { return kOwnKinds + gAddedKinds.load(std::memory_order_acquire); }

bool RowHasScheme(const SSourceKindRow& row, const char* path) {
    for (const char* scheme : row.schemes) {
        if (scheme == nullptr) return false;
        if (HasScheme(path, scheme)) return true;
    }
    return false;
}

// A letter in either case (the scheme tests fold A to Z).
bool IsSchemeLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool InGroup(int kind, uint32_t group) {
    const SSourceKindRow* row = SourceKindRow(kind);
    return row != nullptr && (row->groups & group) != 0;
}

}  // namespace

ESourceKind ClassifyUrl(const char* path) {
    if (path == nullptr || *path == '\0') return kSourceNone;
    // Every scheme begins with a letter: an absolute path, or a relative one
    // that starts with a dot, is of this device without a scheme test.
    if (!IsSchemeLetter(*path)) return kSourceLocal;
    // The local row, last of the player's own, has no scheme: the added
    // kinds are tried after the rows before it.
    for (uint32_t i = 0; i + 1 < kOwnKinds; ++i) {
        if (RowHasScheme(gRows[i], path)) return gRows[i].kind;
    }
    const uint32_t count = RowCount();
    for (uint32_t i = kOwnKinds; i < count; ++i) {
        if (RowHasScheme(gRows[i], path)) return gRows[i].kind;
    }
    return kSourceLocal;
}

bool HasKindScheme(int kind, const char* text) {
    const SSourceKindRow* row = SourceKindRow(kind);
    return row != nullptr && RowHasScheme(*row, text);
}

const SSourceKindRow* SourceKindRow(int kind) {
    const uint32_t count = RowCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (gRows[i].kind == kind) return &gRows[i];
    }
    return nullptr;
}

ESourceKind AddSourceKind(const SSourceKindRow& row) {
    if (row.ops == nullptr || row.schemes[0] == nullptr) return kSourceNone;
    std::lock_guard<std::mutex> lock(gAddMutex);
    const uint32_t added = gAddedKinds.load(std::memory_order_relaxed);
    if (added == kMaxAddedKinds) return kSourceNone;
    for (const char* scheme : row.schemes) {
        if (scheme == nullptr) break;
        // The classifier tests schemes only on texts that begin with a letter.
        if (*scheme < 'a' || *scheme > 'z') return kSourceNone;
        // A scheme an earlier row takes (or one that would take this one's
        // texts from it) could never reach the new kind.
        if (ClassifyUrl(scheme) != kSourceLocal) return kSourceNone;
    }
    SSourceKindRow& slot = gRows[kOwnKinds + added];
    slot = row;
    slot.kind = static_cast<ESourceKind>(kFirstAddedKind + added);
    slot.groups |= kKindScheme;
    gAddedKinds.store(added + 1, std::memory_order_release);
    return slot.kind;
}

void BindSourceKindOps(int kind, const SSourceKindOps* ops) {
    for (uint32_t i = 0; i < kOwnKinds; ++i) {
        if (gRows[i].kind == kind) gRows[i].ops = ops;
    }
}

bool IsNetworkKind(int kind) { return InGroup(kind, kKindNetwork); }
bool IsLocalKind(int kind) { return InGroup(kind, kKindLocal); }
bool IsSchemeKind(int kind) { return InGroup(kind, kKindScheme); }
bool IsShareKind(int kind) { return InGroup(kind, kKindShare); }
bool IsRewritableKind(int kind) { return InGroup(kind, kKindRewritable); }
bool IsShareOrUpnpKind(int kind) { return kind == kSourceSmb || kind == kSourceUpnp; }
bool IsDocumentsOrMountKind(int kind) { return kind == kSourceDocuments || kind == kSourceUsb; }

EKindReach ReachOf(int kind) {
    const SSourceKindRow* row = SourceKindRow(kind);
    return row == nullptr ? EKindReach::kNotJudged : row->reach;
}

}  // namespace ovix::mp::fs
