// A playlist file as its reader leaves it: the list-level texts that some
// formats carry and the entries in file order. Every reader fills one, and the
// loader, the export, the folder scan and the tag reader work with it.
//
// The reading members (Open and the format readers) are defined by the
// play-list readers above this area (playlists/); code below them reaches the
// reader only through the reader slot (playlists/kinds/playlist_file.h).
//
// Threads: one thread at a time (the reader's); the record owns its entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "oxalib/memory.h"

class TiXmlElement;

namespace ovix {
class IFile;
}

namespace ovix::mp {

struct STextReader;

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
        std::string path;  // as read; the file name alone once a folder was split off
        // The path with the blanks around it that reading trimmed, when there
        // were any: a file's name may begin or end with one, and the path as
        // written is looked for first (ResolveEntryPaths).
        std::string writtenPath;
        std::string folder;  // the entry's folder after path resolution, or empty
        std::string album;
        int64_t pregapStart = 0;  // ms (CUE INDEX 00)
        int64_t start = 0;        // ms into its file (CUE INDEX 01, #EXTPOS)
        int64_t duration = 0;     // ms; -1 an endless stream; 0 none given
        float trackGain = 0;      // dB
        uint16_t track = 0;
        uint16_t hasPosition = 0;  // start/duration came from the file
    };
    using EntryList = std::vector<std::unique_ptr<SEntry>>;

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
    EntryList entries;

    // Makes the record ready for another file of the same folder: id 0, kind
    // 1, no entries, the list texts (genre, date, performer, title, fileName)
    // empty. The name, folder, info link, flags, checksum, disc numbers, total
    // and album gain stay as they are.
    void Reset();
    // Appends a new zeroed entry and answers it.
    SEntry& AddEntry();
    // The record in slot `index` of `list`. A slot past the end grows the list
    // to index + 1 (the new slots empty) and takes `record`, or a fresh zeroed
    // one without it; an existing slot answers its record and leaves `record`
    // with the caller. Null when the list cannot grow.
    static SEntry* GetOrCreateEntry(EntryList& list, std::size_t index,
                                    std::unique_ptr<SEntry>* record = nullptr);
    static SEntry* SetEntry(EntryList& list, std::size_t index,
                            std::unique_ptr<SEntry>* record = nullptr) {
        return GetOrCreateEntry(list, index, record);
    }
    // Folds bytes into `checksum` (a CRC-32 started from the current value,
    // or from all ones while it is 0).
    void UpdateChecksum(const void* bytes, std::size_t length);
    void AddChecksum(const void* bytes, std::size_t length) { UpdateChecksum(bytes, length); }

    // ---- Reading (playlists/playlist_reader.cpp, m3u_pls.cpp, xml_playlists.cpp).
    // Reads the file at `path` (from `file` when given; the record takes its
    // own reference for the call) by its kind. True when the list was read.
    bool Open(const std::string& path, const std::string& display_name, ovix::IFile* file);
    // Resolves relative entry paths against the folder, the library's folder
    // roots, the granted folders and the file system.
    void ResolveEntryPaths();
    bool ReadM3U(ovix::IFile* file, const std::string& path);
    bool ReadPLS(ovix::IFile* file);
    bool ReadPLSCode(const std::string& line);
    static void ReleasePending(std::unique_ptr<SEntry>& pending);
    bool ReadAsx(ovix::IFile* file, const std::string& path);
    bool ReadXspf(ovix::IFile* file);
    bool ReadSmil(ovix::IFile* file);
    bool ReadAsxEntry(TiXmlElement* entry, EntryList& added);
    bool ExpandGeneratedAsx(const std::string& url);
    bool ReadUrlList(ovix::IFile* file);
    bool ReadDeviceList(ovix::IFile* file);

    // ---- CUE sheets (playlists/cue_sheet.cpp).
    bool ReadCue(ovix::IFile* file);
    int ReadCueFileSection(STextReader& reader, const std::string& file_name);
    bool CheckCueFiles();
    void ComputeCueDurations();
    bool RefersToFile(const std::string& file_name) const;
    uint64_t CueTrackCountValue() const;

private:
    // Whether counted lines go into `checksum` (not for CUE sheets or lists
    // whose folder is on the web or a UPnP server), and the fold of one line.
    bool KeepsChecksum() const;
    void FoldLine(const unsigned short* units, std::size_t count);
    // Opens `nested_path` as a list of its own and moves its entries to the
    // end of this one; entries it left relative are put under `line_folder`.
    // False when it did not open.
    bool OpenNested(const std::string& nested_path, const std::string& line_folder);
};

}  // namespace ovix::mp
