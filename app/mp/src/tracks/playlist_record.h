// A playlist file as its reader leaves it: the list-level texts that some
// formats carry and the entries in file order. Every reader fills one, and the
// loader, the export, the folder scan and the tag reader work with it.
//
// Threads: one thread at a time (the reader's); the record owns its entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "oxalib/memory.h"

namespace ovix::mp {

class CPlaylistFile {
public:
    // The bits of `flags`.
    enum : uint32_t {
        kLibraryImport = 0x1,   // read by the folder scan: nested web lists are not followed
        kExtM3uHeader = 0x2,    // "#EXTM3U" was seen
        kExtM3uEntry = 0x4,     // an extended M3U directive with entry data was seen
        kReplayGain = 0x8,      // a ReplayGain value was read
        kLiveStreaming = 0x10,  // an HTTP Live Streaming list ("#EXT-X" lines)
    };

    // One entry.
    struct SEntry : oxa::memory::class_linker {
        int32_t number = 0;  // 1-based place, or the number the file gives
        std::string title;
        std::string artist;
        std::string path;    // as read; the file name alone once a folder was split off
        std::string folder;  // the entry's folder after path resolution, or empty
        std::string album;
        int64_t pregapStart = 0;  // ms (CUE INDEX 00)
        int64_t start = 0;        // ms into its file (CUE INDEX 01, #EXTPOS)
        int64_t duration = 0;     // ms; -1 an endless stream; 0 none given
        float trackGain = 0;      // dB
        uint16_t track = 0;
        uint16_t hasPosition = 0;  // start/duration came from the file
    };

    CPlaylistFile() = default;
    CPlaylistFile(const CPlaylistFile&) = delete;
    CPlaylistFile& operator=(const CPlaylistFile&) = delete;

    uint64_t id = 0;        // CRC-64 id of the playlist's path; Open fills it when 0
    uint32_t checksum = 0;  // running CRC-32 of the text lines read
    uint32_t flags = 0;
    int32_t kind = 1;  // the playlist file kind; 1: none yet
    int32_t entryCount = 0;
    std::string name;    // the display name given to Open
    std::string folder;  // where relative entry paths are resolved
    uint16_t discNumber = 0;
    uint16_t discTotal = 0;
    std::string genre, date, performer, title, infoUrl;
    std::string fileName;  // the display name; a one-file CUE sheet's audio file
    int64_t total = 0;     // a one-file CUE sheet's audio length in ms, when known
    float albumGain = 0;   // dB
    std::vector<std::unique_ptr<SEntry>> entries;

    // Empties the entries, the texts and the numbers; the kind goes back to 1.
    void Reset();
    // Appends a new zeroed entry and answers it.
    SEntry& AddEntry();
};

}  // namespace ovix::mp
