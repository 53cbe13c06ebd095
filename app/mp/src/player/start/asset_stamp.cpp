/*
 * Compares the running build's stamp with the one stored in a folder. Checks and writes both fill
 * a process-wide copy, which later checks use instead of the file, whatever folder they name. The
 * changed flag stands apart, holding only what SetAssetsChanged was given.
 */
#include "player/start/asset_stamp.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "player/core/process_services.h"

namespace ovix::mp {

namespace {

std::atomic<uint64_t> g_stampCache{0};  // 0: none read or written yet
std::atomic<bool> g_assetsChanged{false};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string StampPath(const std::string& folder) { return folder + "/" + kAssetStampFile; }

}  // namespace

bool CheckAssetStamp(const char* folder, bool& changed) {
    const uint64_t stamp = util::GetBuildStamp();
    const uint64_t cached = g_stampCache.load();
    if (cached != 0) {
        changed = stamp != cached;
        return true;
    }
    FilePtr file(std::fopen(StampPath(folder != nullptr ? folder : "").c_str(), "rb"));
    if (!file) return false;
    uint64_t value = 0;
    // A shorter file, say 5 bytes, counts as no stamp and leaves the cache and `changed`
    // untouched.
    if (std::fread(&value, 1, sizeof value, file.get()) != sizeof value) return false;
    g_stampCache.store(value);
    changed = stamp != value;
    return true;
}

void WriteAssetStamp(const std::string& dataFolder) {
    const uint64_t stamp = util::GetBuildStamp();
    // Cached before the file is opened, so a failed write does not make later checks read the old
    // file.
    g_stampCache.store(stamp);
    FilePtr file(std::fopen(StampPath(dataFolder).c_str(), "wb"));
    if (file) std::fwrite(&stamp, 1, sizeof stamp, file.get());
}

bool AssetsChanged() { return g_assetsChanged.load(); }
void SetAssetsChanged(bool changed) { g_assetsChanged.store(changed); }

}  // namespace ovix::mp
