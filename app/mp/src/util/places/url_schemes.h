// Scheme tests of paths and URLs; the source kind they give is the table of
// kinds' (util/places/source_kinds.h), which holds each kind's scheme texts.
//
// Every scheme test is a prefix test: the text must begin with the scheme
// text, nothing after it is examined, and a null text never matches. In 8-bit
// texts only the letters A to Z fold to a to z (no byte of a multi-byte
// sequence ever matches a scheme letter); the 16-bit forms map every unit
// through the foundation's simple lower-case mapping first. The tests compare
// at most the scheme's own length and allocate nothing: they run on every
// classification of a path.
//
// Threads: stateless; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "util/places/source_kinds.h"

namespace ovix::mp::fs {

// A path on this device (its kind local): only its reads wait for no server.
bool IsLocalUrl(const char* path);

// '\' for "smb://" paths, '/' for all others.
char GetPathSeparator(const char* path);
char GetPathSeparatorW(const unsigned short* path);

bool IsFtpUrl(const char* text);  // "ftp://", "ftps://"

// The device music library ("itunes://") and the Documents folder
// ("idoc://"); the roots are the whole text equal to the scheme.
bool IsITunesUrl(const char* text);
bool IsITunesUrlW(const unsigned short* text);
bool IsITunesRoot(const char* text);
bool IsIDocUrl(const char* text);
bool IsIDocUrlW(const unsigned short* text);
bool IsIDocRoot(const char* text);

// The platform places: music ("uwpm://"), storage ("uwpd://") and granted
// file-system folders ("uwps://").
bool IsUwpUrl(const char* text);
bool IsUwpUrlW(const unsigned short* text);
bool IsUwpsUrl(const char* text);
bool IsUwpsUrlW(const unsigned short* text);
bool IsUwpmUrl(const char* text);
bool IsUwpmUrlW(const unsigned short* text);
bool IsUwpdUrl(const char* text);
bool IsUwpdUrlW(const unsigned short* text);
bool IsUwpRoot(const char* text);

// The user mounts: slot N's prefix is "usd" N "://" (seven characters).
inline constexpr uint32_t kMountSlotCount = 8;
inline constexpr uint32_t kMountPrefixLength = 7;
// The slot whose prefix the text begins with (slots tried in order), or -1.
int UsdSlotOf(const char* text);
int UsdSlotOfW(const unsigned short* text);
bool IsUsdUrl(const char* text);
bool IsUsdUrlW(const unsigned short* text);
bool IsUsd0Url(const char* text);
bool IsUsd1Url(const char* text);
bool IsUsd2Url(const char* text);
bool IsUsd3Url(const char* text);
bool IsUsd4Url(const char* text);
bool IsUsd5Url(const char* text);
bool IsUsd6Url(const char* text);
bool IsUsd7Url(const char* text);
bool IsUsd0UrlW(const unsigned short* text);
bool IsUsd1UrlW(const unsigned short* text);
bool IsUsd2UrlW(const unsigned short* text);
bool IsUsd3UrlW(const unsigned short* text);
bool IsUsd4UrlW(const unsigned short* text);
bool IsUsd5UrlW(const unsigned short* text);
bool IsUsd6UrlW(const unsigned short* text);
bool IsUsd7UrlW(const unsigned short* text);
// The whole text is one of the eight prefixes.
bool IsUsdRoot(const char* text);

}  // namespace ovix::mp::fs

namespace ovix::mp::util {

// The prefix test of every scheme: `text` begins with `scheme` (ASCII), the
// letters A to Z compared without regard to case. False for a null text.
bool HasScheme(const char* text, const char* scheme);
// The same for 16-bit text, each unit lower-cased by the foundation's
// simple mapping.
bool HasSchemeW(const unsigned short* text, const char* scheme);

// "rtp://", "rtsp://", "rtmp://", "mms://", "mmsh://", "mmst://",
// "applehttp://", "hls://", "udp://", "tcp://": what the player core, the
// play lists and the sounds take for an internet stream.
bool IsStreamingSchemeUrl(const char* text);
// "http://", "https://" or a streaming scheme.
bool IsNetStreamUrl(const char* text);
// A net stream whose host is a private or local address.
bool IsLocalNetStreamUrl(const char* text);
// The web and streaming sources of the media sources: "http://", "https://",
// "rtsp://", "rtmp://", "mmsh://", "mmst://", "applehttp://" (not "mms://",
// "hls://", "rtp://", "udp://" or "tcp://", which are no sources of theirs).
bool IsWebOrStreamUrl(const char* text);
// The part of a URL between "://" and the next "/" (or the end); the whole
// text when it holds no "://".
std::string GetUrlHost(const std::string& url);
bool IsMailUrl(const char* text);
bool IsUpnpUrl(const char* text);
bool IsSmbUrl(const char* text);
bool IsSftpUrl(const char* text);
bool IsHttpUrl(const char* text);

// 1 SMB, 2 UPnP, 3 FTP, 4 SFTP, 5 WebDAV when the owning layer serves the
// path, -1 when it refuses; 0 for any other path.
int GetRemoteSourceKind(const std::string& path);

}  // namespace ovix::mp::util
