// A private set of start folders with English strings in the resources'
// media folder, for tests that start the core.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp::testing {

// The start's texts and numbers, with a start that passes every check.
struct SStartArgs {
    int32_t version = 11098;
    uint32_t flags = 0xFFFFFFFFu;
    int32_t routeMask = 0;
    int32_t kind = 3;
    std::string documents, resources, productData, caches;
    std::string granted, sources;
    std::string deviceId = "device";
    std::string description = "x86_64|Linux|test|1";
    std::string locale = "en_US";
};

class CStartFolders {
public:
    CStartFolders();
    ~CStartFolders();
    CStartFolders(const CStartFolders&) = delete;
    CStartFolders& operator=(const CStartFolders&) = delete;

    // Arguments naming this set's folders.
    SStartArgs Args() const;
    int32_t Start(const SStartArgs& args) const;
    const std::string& Root() const { return root_; }
    std::string ProductData() const { return root_ + "/Documents/KestrovPX"; }
    std::string Caches() const { return root_ + "/caches/kestrovpx"; }
    std::string Resources() const { return root_ + "/res"; }
    // Points the database at another library folder.
    // Puts a file where the product-data folder should be: no database can
    // be opened in it, nor in the default folder, which is the same.
    void BlockProductData() const;

private:
    std::string root_;
};

// Threads of this process now, and whether one has this name.
int CountThreads();
bool HasThreadNamed(const std::string& name);

}  // namespace ovix::mp::testing
