// A test player's folders in the test's scratch folder: the product data,
// the library, the caches and their temp folder made there, the program's
// media for its resources, the test device's id and English to start in.
#pragma once

#include <filesystem>
#include <string>

#include "kestrov/testing.h"
#include "player/state/start_values.h"

namespace ovix::mp::testing {

inline void UseScratchFolders(SStartValues& v, const kestrov::testing::TempDir& dir) {
    v.dataFolder = dir.File("data");
    v.libraryFolder = dir.File("library");
    v.resourcesFolder = KESTROV_MEDIA_DIR;
    v.mediaFolder = KESTROV_MEDIA_DIR;
    v.cachesFolder = dir.File("caches");
    v.tempFolder = v.cachesFolder + "/tmp";
    for (const std::string& folder : {v.dataFolder, v.libraryFolder, v.tempFolder})
        std::filesystem::create_directories(folder);
    v.deviceId = "0123456789ABCDEF0123456789ABCDEF01234567";
    v.startLocale = "en_US";
}

}  // namespace ovix::mp::testing
