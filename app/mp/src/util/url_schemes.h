// Scheme tests of paths and URLs. Prefixes compare without regard to case
// (ASCII letters fold directly, other bytes through the foundation's mapping);
// a null text never matches.
//
// Threads: stateless; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp::fs {

// Source kinds of a path or URL.
enum ESourceKind : int {
    kSourceNone = -1,
    kSourceLocal = 0,
    kSourceSmb = 1,
    kSourceUpnp = 2,
    kSourceFtp = 3,
    kSourceSftp = 4,
    kSourceHttp = 5,
    kSourceDeviceLibrary = 6,
    kSourceDocuments = 7,
    kSourcePlaces = 8,
    kSourceUsb = 9,
    kSourceMail = 10,
};

// The source kind by the leading scheme (-1 for an empty path).
int ClassifyUrl(const char* path);
// Kinds 1 to 5 are network sources.
bool IsNetworkKind(int kind);
// "\\" for "smb://" paths, "/" for all others.
char GetPathSeparator(const char* path);
bool IsFtpUrl(const char* text);
// The device music library's scheme; on Linux such paths have no content.
bool IsITunesUrl(const char* text);
// The platform places ("uwpm://", "uwpd://", "uwps://"), the Documents folder
// ("idoc://") and the user mounts ("usd0://" to "usd7://").
bool IsUwpUrl(const char* text);
bool IsIDocUrl(const char* text);
bool IsUsdUrl(const char* text);

}  // namespace ovix::mp::fs

namespace ovix::mp::util {

bool IsStreamingSchemeUrl(const char* text);
bool IsNetStreamUrl(const char* text);
// A net stream whose host is a private or local address.
bool IsLocalNetStreamUrl(const char* text);
bool IsMailUrl(const char* text);
bool IsUpnpUrl(const char* text);
bool IsSmbUrl(const char* text);
bool IsSftpUrl(const char* text);
bool IsHttpUrl(const char* text);

// 1 SMB, 2 UPnP, 3 FTP, 4 SFTP, 5 WebDAV when the owning layer serves the
// path, -1 when it refuses; 0 for any other path.
int GetRemoteSourceKind(const std::string& path);

}  // namespace ovix::mp::util
