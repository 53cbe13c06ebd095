// What the library scan hands the track writer (the scan's context, the
// stream format's numbers, a parsed cue sheet) and the lyric and external
// play-list records the library's record operations take and answer.
//
// Threads: plain values, used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "util/text.h"

namespace ovix::mp {

// Scan flags the track writer reads.
inline constexpr std::uint32_t kScanAlbumByFolder = 0x08;     // album ids depend on the folder
inline constexpr std::uint32_t kScanAlbumByPerformer = 0x10;  // ... and on the album artist
inline constexpr std::uint32_t kScanModuleTexts = 0x20;       // tracker modules get fixed texts

struct SScanContext {
    std::uint32_t flags = 0;
    // Handed on to the tag reader (its normalisation flags).
    std::uint32_t tagOptions = 0;
    std::uint32_t sourceId = 0;
    // The tracks the library held before the scan; null: every track is new.
    const std::unordered_set<std::uint64_t>* knownTracks = nullptr;
};

// The stream format's numbers; they only fill the details' format column.
struct SFormatRecord {
    std::int32_t a = 0;
    std::uint32_t b = 0;
    std::uint16_t c = 0;
    std::uint32_t d = 0;
    std::uint32_t e = 0;
};

// One track of a parsed cue sheet. Positions and lengths are in the unit of
// the track duration.
struct SCueSheetTrack {
    std::uint32_t number = 0;
    WString title;
    WString performer;
    std::string fileName;  // 8-bit, as the sheet names it
    WString extra;
    std::int64_t index0 = 0;
    std::int64_t start = 0;  // INDEX 01
    std::int64_t length = 0;
    float gain = 0.0f;
};

// The stored cue layout: eight fields per track (bits 48-55) and the mark of
// this layout (bit 56) over the track count (low 16 bits).
inline constexpr std::uint64_t kCueLayout = 0x0108000000000000ull;

// A parsed cue sheet over one audio file.
struct SCueSheet {
    static constexpr std::uint32_t kHasReplayGain = 0x08;

    std::uint64_t id = 0;
    std::uint32_t flags = 0;
    std::string folderPath;  // UTF-8
    // 8-bit texts in the legacy code page or UTF-8.
    std::string genre, date, performer, albumTitle;
    float albumGain = 0.0f;
    std::int64_t fileLength = 0;  // 0 until set
    // Number of FILE sections of the sheet.
    std::uint32_t fileSections = 1;
    std::vector<SCueSheetTrack> tracks;

    // Sets the whole file's length and the tracks' lengths from it: each runs
    // to the next one's start, the last to the end of the file.
    void SetFileLength(std::int64_t length);
};

// A lyric file and the ids it matches tracks by.
struct SLyrics {
    std::uint64_t id = 0;
    std::uint64_t fileNameId = 0;
    std::uint64_t titleId = 0;
    std::uint64_t albumId = 0;
    std::uint64_t artistId = 0;
    std::int32_t offset = 0;  // ms, the lyrics' time offset
};

// A stored lyric file that matched a search.
struct SLyricsRow {
    std::uint64_t lyricsId = 0;
    std::uint64_t folderId = 0;
    std::string fileName;
    std::uint64_t fileNameId = 0;
    std::uint64_t titleId = 0;
    std::uint64_t albumId = 0;
    std::uint64_t artistId = 0;
};

// An external play-list file as the lists show it.
struct SExtPlaylistEntry {
    std::uint64_t id = 0;
    WString name;
    std::int32_t trackCount = 0;
};

}  // namespace ovix::mp
