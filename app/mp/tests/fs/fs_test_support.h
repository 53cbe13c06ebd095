// What the media sources' tests share: a host with a product-data folder of
// the test's own and connections the test hands it, and a scope that starts
// and ends with no mounts remembered or live.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "fs/install.h"
#include "fs/media_connection.h"
#include "fs/mount_table.h"
#include "fs/sources_host.h"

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
