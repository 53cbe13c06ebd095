/*
 * Builds a throwaway folder tree with just enough English text for the core to open, starts the
 * core on it through APP_Start, and looks up the process's threads in /proc. The constructor makes
 * the tree, Args names its folders in a copy the test may alter, and Start hands that copy on.
 * BlockProductData spoils the tree for tests of a failing open. The destructor removes everything
 * under the root.
 */
#include "app_start_support.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kestrov/testing.h"
#include "player/ports/app_entry.h"

namespace ovix::mp::testing {

namespace {

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

CStartFolders::CStartFolders() {
    // Throws (failing the test) when the folder cannot be made: the paths
    // below would otherwise name a folder nobody made.
    root_ = kestrov::testing::MakeScratchFolder("/tmp/kestrov-start-XXXXXX");
    std::filesystem::create_directories(ProductData());
    std::filesystem::create_directories(Resources() + "/media");
    std::filesystem::create_directories(root_ + "/caches");
    // The open needs a language: a one-text English strings file.
    const std::string media = Resources() + "/media";
    WriteFile(media + "/strings.xml",
              "<locale><file locale=\"en_US\" name=\"en.xml\">English</file></locale>");
    WriteFile(media + "/en.xml", "<resources><string name=\"LBL__OK\">OK</string></resources>");
}

CStartFolders::~CStartFolders() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

SStartArgs CStartFolders::Args() const {
    SStartArgs args;
    args.documents = root_ + "/Documents";
    args.resources = Resources();
    args.productData = ProductData();
    args.caches = Caches();
    args.granted = args.documents;
    return args;
}

int32_t CStartFolders::Start(const SStartArgs& a) const {
    return APP_Start(a.version, a.flags, a.routeMask, a.kind, a.documents.c_str(),
                     a.resources.c_str(), a.productData.c_str(), a.caches.c_str(),
                     a.granted.c_str(), a.sources.c_str(), a.deviceId.c_str(), "NA",
                     a.description.c_str(), a.locale.c_str());
}

void CStartFolders::BlockProductData() const {
    // The folder has to go first: a file stream cannot open a path that is a directory, and
    // WriteFile reports no failure.
    std::filesystem::remove_all(ProductData());
    WriteFile(ProductData(), "x");
}

int CountThreads() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        ::closedir(dir);
    }
    return count;
}

bool HasThreadNamed(const std::string& name) {
    bool found = false;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            // A thread may end between the listing and this open; the read then fails and the
            // entry is passed over. Linux keeps 15 characters of a thread's name, so a longer
            // `name` matches nothing.
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string line;
            if (std::getline(comm, line) && line == name) found = true;
        }
        ::closedir(dir);
    }
    return found;
}

}  // namespace ovix::mp::testing
