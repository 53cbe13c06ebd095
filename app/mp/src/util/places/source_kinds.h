// The table of source kinds: every kind of place a path or URL can name (this
// device's file system, a share, a media server, an FTP, SFTP or web server,
// the platform's own places), each one row with the schemes that give it,
// the groups it belongs to, how its reachability is judged, the set-up
// window its servers are entered in, and its table of file operations.
//
// The classifier reads the rows in order and the first scheme that begins
// the text decides; the rows of the player's own kinds come first, in the
// order places, device library, documents, mounts, SMB, UPnP, FTP, SFTP, web
// and streams, mail, then the kinds added at run time in the order they were
// added. Anything else is a path of the device's file system.
//
// The file operations of the player's own kinds belong to the file layer
// (fs/file_dispatch.cpp), which binds them to the rows before its first
// call; a kind added at run time brings its own. Until then, and for any
// operation a table leaves null, the file layer answers as that kind offers
// nothing (null, false or 0) or, for the local kinds, as the file system.
//
// Threads: the rows are read on any thread without a lock. Kinds are added
// and operations bound while the player starts, before another thread can
// classify a path of that kind.
#pragma once

#include <cstdint>

#include "oxalib/file.h"
#include "oxalib/fs.h"
#include "util/places/open_failure.h"

namespace ovix::mp::fs {

// The player's own kinds; their numbers are what stored rows and callers
// compare with, and never change. Added kinds number from kFirstAddedKind.
enum ESourceKind : int {
    kSourceNone = -1,          // null or empty: handled as a local path
    kSourceLocal = 0,          // a path of the device's file system
    kSourceSmb = 1,            // "smb://"
    kSourceUpnp = 2,           // "upnp://"
    kSourceFtp = 3,            // "ftp://", "ftps://"
    kSourceSftp = 4,           // "sftp://"
    kSourceHttp = 5,           // web resources, WebDAV servers and streams
    kSourceDeviceLibrary = 6,  // "itunes://"
    kSourceDocuments = 7,      // "idoc://"
    kSourcePlaces = 8,         // "uwps://", "uwpm://", "uwpd://"
    kSourceUsb = 9,            // the user mounts "usd0://" to "usd7://"
    kSourceMail = 10,          // mail schemes, handled as local paths
    kFirstAddedKind = 11,
};

// What a kind's paths can do, one function a file call. Paths are UTF-8 C
// texts, never null; a length is the text's length or 0. A null entry is an
// operation the kind does not offer.
struct SSourceKindOps {
    // A new open file owned by the caller (Release), or null; `why` (when
    // given) tells why a server's file did not open.
    ovix::IFile* (*open)(const char* path, uint32_t length, const char* mode, const char* attached,
                         util::EOpenFailure* why);
    bool (*fileExists)(const char* path, uint32_t length);
    bool (*directoryExists)(const char* path, uint32_t length);
    // `out` is empty on entry; answers the number of entries listed.
    uint32_t (*listDirectory)(oxa::fs::dir_list& out, const char* folder, uint32_t exclude,
                              uint32_t include);
    bool (*deleteFile)(const char* path, uint32_t length);
    bool (*renameFile)(const char* from, const char* to);
    bool (*createDirectory)(const char* path, uint32_t length);
    bool (*removeDirectory)(const char* path, uint32_t length, bool remove_folder);
};

// How the survey of the library's network sources judges a kind's server.
enum class EKindReach : uint8_t {
    kNotJudged,               // this device's own places: always there
    kServerListed,            // there while the control point lists its server
    kFolderAnswers,           // there when its top folder answers a listing
    kFolderAnswersOnNetwork,  // the same, and never while the network is down
};

// The groups a kind belongs to.
inline constexpr uint32_t kKindNetwork = 1u << 0;  // a server's paths: reads wait for it
inline constexpr uint32_t kKindLocal = 1u << 1;    // this device's paths and folder schemes
inline constexpr uint32_t kKindScheme = 1u << 2;   // a source kind of its own scheme
// A server's folder tree: every listing answers "." and ".." at least, and
// its folders read as gone when the server does not answer.
inline constexpr uint32_t kKindShare = 1u << 3;
// Its files are rewritten where they stand: tags saved in place, and on a
// server a recording written aside and moved in.
inline constexpr uint32_t kKindRewritable = 1u << 4;

// One kind. `schemes` ends at the first null (at most kMaxKindSchemes).
inline constexpr uint32_t kMaxKindSchemes = 8;
struct SSourceKindRow {
    ESourceKind kind = kSourceLocal;
    const char* name = "";  // for logs and tests: "smb", "ftp", ...
    const char* schemes[kMaxKindSchemes] = {};
    uint32_t groups = 0;
    EKindReach reach = EKindReach::kNotJudged;
    // The set-up window its servers are entered and listed in, or null.
    const char* setupWindow = nullptr;
    const SSourceKindOps* ops = nullptr;
};

// The kind by the leading scheme, as the order above says.
ESourceKind ClassifyUrl(const char* path);
// The text begins with one of the kind's schemes (false for a kind without).
bool HasKindScheme(int kind, const char* text);
// The row of a kind, or null for kSourceNone and numbers no row has.
const SSourceKindRow* SourceKindRow(int kind);

// Adds a kind after the player's own; its schemes must be new, in small
// letters, and begin with a letter. Answers its number, or kSourceNone when
// the table is full, a scheme is missing, taken or malformed, or the row has
// no operations.
ESourceKind AddSourceKind(const SSourceKindRow& row);
// Gives a kind of the player's own its operations (the file layer does, once).
void BindSourceKindOps(int kind, const SSourceKindOps* ops);

// Kind groups, read from the rows.
bool IsNetworkKind(int kind);           // 1 to 5, and added network kinds
bool IsLocalKind(int kind);             // 0, 7, 8, 9, and added local kinds
bool IsSchemeKind(int kind);            // 1 to 9, and every added kind
bool IsShareKind(int kind);             // 1, 3, 4, 5, and added share kinds
bool IsRewritableKind(int kind);        // 0, 1, 4, 7, 8, and added rewritable kinds
bool IsShareOrUpnpKind(int kind);       // 1, 2
bool IsDocumentsOrMountKind(int kind);  // 7, 9
// How a kind's reachability is judged (kNotJudged for no row).
EKindReach ReachOf(int kind);

}  // namespace ovix::mp::fs
