// What the media sources' tests share: a host with a product-data folder of
// the test's own and connections the test hands it, and a scope that starts
// and ends with no mounts remembered or live.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fs/install.h"
#include "fs/media_connection.h"
#include "fs/mount_table.h"
#include "fs/resolved_files.h"
#include "fs/sources_host.h"
#include "oxalib/fstring.h"

namespace ovix::mp::fs::testing {

class TestHost final : public ISourcesHost {
public:
    std::string GetProductDataFolder() override { return product_data; }
    int32_t GetConnection(uint32_t id, IMPMediaDBConnection** out) override {
        if (out == nullptr) return kConnectionNoCallback;
        auto it = connections.find(id);
        if (it == connections.end()) return kConnectionNone;
        it->second->AddRef();
        *out = it->second;
        return kConnectionFound;
    }
    void OnMountsCommitted() override { ++commits; }

    std::string product_data;
    std::map<uint32_t, IMPMediaDBConnection*> connections;  // not owned
    int commits = 0;
};

// Every path below `root`, relative, with "/" after folders, sorted; none
// when `root` is not there.
inline std::vector<std::string> Tree(const std::string& root) {
    namespace stdfs = std::filesystem;
    std::vector<std::string> out;
    if (!stdfs::exists(root)) return out;
    for (const auto& e : stdfs::recursive_directory_iterator(root)) {
        std::string rel = stdfs::relative(e.path(), root).string();
        if (e.is_directory()) rel += "/";
        out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A foundation text of the standard string.
inline oxa::strings::fstring<char> Text(const std::string& s) {
    oxa::strings::fstring<char> text;
    text.assign(s.c_str(), s.size());
    return text;
}

// The connections' reference count, kept by the test: a connection that is
// fetched must be released as often.
class CountedConnection : public IMPMediaDBConnection {
public:
    uint32_t AddRef() override { return static_cast<uint32_t>(++references); }
    uint32_t Release() override { return static_cast<uint32_t>(--references); }
    int32_t GetError() override { return availability; }

    std::atomic<int> references{1};
    int32_t availability = 0;
};

// A music library of named items; ".ipls" items open as the file `playlist`.
class FakeMusicLibrary final : public CountedConnection {
public:
    int32_t Enumerate(EnumerateCallback callback, void* user, uint32_t flag,
                      const char* path) override {
        if (callback == nullptr) return 0;
        if (flag == 1) {
            const char* slash = std::strrchr(path, '/');
            const std::string name = slash != nullptr ? slash + 1 : path;
            for (const auto& item : items)
                if (item == name) return 1;
            return 0;
        }
        int32_t count = 0;
        for (const auto& item : items) {
            ++count;
            if (!callback(user, item.c_str())) break;
        }
        return count;
    }
    ovix::IFile* OpenFile(const char*, const char* mode) override {
        return OpenLocalFile(playlist.c_str(), mode);
    }
    bool Exists(const char*, uint32_t) override { return false; }
    bool CreateDirectory(const char*) override { return false; }
    bool Remove(const char*, uint32_t) override { return false; }
    bool Move(const char*, const char*, uint32_t) override { return false; }

    std::vector<std::string> items;
    std::string playlist;
};

// Granted folders over the real file system, as the platform's connection
// answers: direct children without hidden ones, absolute item paths.
class FakeGrantedFolders final : public CountedConnection {
public:
    int32_t Enumerate(EnumerateCallback callback, void* user, uint32_t flag,
                      const char* path) override {
        if (callback == nullptr || flag != 0) return 0;
        std::error_code error;
        int32_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name[0] == '.') continue;
            const std::string item_path = entry.path().string();
            const SMediaItem item{item_path.c_str(), entry.is_directory()};
            ++count;
            if (!callback(user, &item)) break;
        }
        return count;
    }
    ovix::IFile* OpenFile(const char* path, const char* mode) override {
        return OpenLocalFile(path, mode);
    }
    bool Exists(const char* path, uint32_t kind) override {
        return kind == kItemFolder ? std::filesystem::is_directory(path)
                                   : std::filesystem::is_regular_file(path);
    }
    bool CreateDirectory(const char* path) override {
        std::error_code error;
        return std::filesystem::create_directory(path, error);
    }
    bool Remove(const char* path, uint32_t kind) override {
        if ((kind == kItemFolder) != std::filesystem::is_directory(path)) return false;
        std::error_code error;
        return std::filesystem::remove(path, error);
    }
    bool Move(const char* from, const char* to, uint32_t) override {
        std::error_code error;
        std::filesystem::rename(from, to, error);
        return !error;
    }
};

// Installs the host; no table remembered, no external storage, no live slot.
// Undone at the end.
class MountScope {
public:
    explicit MountScope(TestHost& host) {
        SetSourcesHost(&host);
        Reset();
    }
    ~MountScope() {
        Reset();
        SetSourcesHost(nullptr);
    }
    // Mounts `folders` as the platform reports them; answers the list after
    // the assignment.
    static std::vector<std::string> Mount(const std::vector<std::string>& folders) {
        ExternalStorageFolders() = folders;
        CMountTable::Remap();
        return ExternalStorageFolders();
    }

private:
    static void Reset() {
        ExternalStorageFolders().clear();
        CMountTable::Remap();
        SetMountTable(nullptr);
    }
};

}  // namespace ovix::mp::fs::testing
