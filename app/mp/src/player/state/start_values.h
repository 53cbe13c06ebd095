// What the core's start hands the player: the folders it derives from the
// host's texts, the hashed device id with its description, the start locale,
// the host's start flags and its list of library sources.
//
// Threads: written once by the start under the global player lock, read on
// the main thread afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovix::mp {

struct SStartValues {
    std::string documentsRoot;
    std::string resourcesFolder;
    std::string libraryFolder;    // the product-data folder, as the library's
    std::string dataFolder;       // the product-data folder, as the data folder
    std::string mediaFolder;      // resources + "/media"
    std::string engineLibFolder;  // resources + "/lib"
    std::string pluginPath;       // product data + "/plugins"
    std::string cachesFolder;
    std::string tempFolder;             // caches + "/tmp"
    std::string textureFolder;          // caches + "/ui"
    std::string textureAbsoluteFolder;  // caches + "/ui_absolute"
    std::string playlistsFolder;        // product data + "/playlists"
    std::string deviceId;               // 40 upper-case hex digits
    std::string deviceDescription;
    std::string startLocale;               // the user's locale the host gave ("en_US" when none)
    uint16_t startFlags = 0;               // low half of the host's platform flags
    std::vector<std::string> sourcePaths;  // sorted
};

}  // namespace ovix::mp
