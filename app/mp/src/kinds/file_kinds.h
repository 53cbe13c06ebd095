// What a file is, told by its extension or, for a web resource, by the MIME
// type its server reports; and the MIME type of an extension and back.
//
// Four process-wide tables answer these questions. The player's start fills
// them once (InitFileKindTables) before anyone looks up, and its stop frees
// them after every user stopped; in between they are only read, by any thread
// and without a lock. A lookup while no table exists answers its miss value.
//
// Extensions come lower-cased, at most 15 characters; only their first 8
// bytes count, so two extensions that agree in those share an answer. MIME
// texts match byte for byte, case included.
#pragma once

#include <cstdint>

namespace ovix::mp {

// File kinds. Kinds 3 to 13 are the playlist-file kinds; each has its reader.
enum EFileKind : int32_t {
    kFileKindIgnore = 0,
    kFileKindNone = 1,  // no kind known: the answer of both lookups on a miss
    kFileKindAudio = 2,
    kFileKindCueSheet = 3,
    kFileKindPls = 4,
    kFileKindM3u = 5,  // M3U and M3U8
    kFileKindAsx = 6,
    kFileKindWebUrlList = 7,  // plain URL list from a web page
    kFileKindWmx = 8,
    kFileKindUrlList = 9,  // plain URL list (RealAudio metafile)
    kFileKindXspf = 10,
    kFileKindWpl = 11,         // SMIL-based
    kFileKindDeviceList = 12,  // device-library list
    kFileKindUpnpList = 13,    // UPnP container list
    kFileKindLyrics = 14,
    kFileKindWebPage = 15,  // only from a MIME type
    kFileKindPicture = 16,
};

// Fills the four tables (making those that are missing); filling again
// leaves the same content. Main thread, before any lookup.
void InitFileKindTables();
// Deletes the four tables. Main thread, after every user stopped.
void FreeFileKindTables();

// The kind of a lower-cased extension; kFileKindNone when not listed (an
// empty extension too).
int32_t PlaylistKindOfExtension(const char* extension, uint32_t length);
// The kind of a MIME type; kFileKindNone when not listed.
int32_t FileKindOfMimeType(const char* mime, uint32_t length);
// The MIME type of a lower-cased extension, or null. The text is a constant.
const char* MimeTypeOfExtension(const char* extension, uint32_t length);
// The extension of a MIME type, or null. The text is a constant.
const char* ExtensionOfMimeType(const char* mime, uint32_t length);

}  // namespace ovix::mp
