// The library folder scan's entry points as the source jobs call them.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace ovix::mp {

class CPlayList;
struct SSourceRecord;

// The state of one folder level of a scan; a sub-folder gets a copy of its
// parent's.
struct SScanContext {
    SScanContext* parent = nullptr;
    int64_t parentFolderId = 0;
    uint32_t scanFlags = 0;
    uint32_t capFlags = 0;
    uint32_t sourceId = 0;
    std::unordered_set<uint64_t> knownSongs;
    const char* folderName = nullptr;
    uint8_t notify = 0;
    uint8_t artForExistingSongs = 0;
    uint8_t upnpFileFallback = 0;
    std::set<std::string>* ignoredArt = nullptr;
    std::unordered_set<std::string> ignoredMusic;
    std::unordered_set<std::string> ignoredPlaylists;
    std::unordered_set<uint64_t> ignoredFolders;
    std::unordered_set<uint64_t>* quietFolders = nullptr;
    std::set<uint32_t> upnpItems;
    uint8_t metaFromFileName = 0;
    int32_t filesAdded = 0;
    int32_t playlistsAdded = 0;
    int32_t artLinked = 0;
    int32_t foldersDone = 0;
    uint32_t batchCount = 0;
    std::vector<uint64_t> artList;
};

uint32_t NextLibrarySourceId();
bool CreateSourceRecord(CPlayList& list, uint32_t id, const char* name);
void InitScanContext(SScanContext& context);
bool ScanSourceFolder(CPlayList& list, SScanContext& context, const std::string& path, bool notify,
                      const SSourceRecord* options);
bool ScanFolder(SScanContext& context, const std::string& path, int32_t depth);
void FinishScanContext(SScanContext& context);

}  // namespace ovix::mp
