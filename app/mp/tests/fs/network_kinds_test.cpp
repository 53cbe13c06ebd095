// The network kinds a library needs, from sources the test describes.
#include "fs/network_kinds.h"

#include <gtest/gtest.h>

#include <map>

#include "util/places/url_schemes.h"

namespace ovix::mp::fs {
namespace {

// What one library source answers. With options_read false the two ignore flags never reach the
// caller, so their values in such a row count for nothing.
struct SSource {
    bool options_read;
    bool ignore, ignore_user;
    std::vector<std::string> folders;
};

class Library final : public ILibrarySources {
public:
    bool GetSourceIds(std::vector<uint32_t>& out) override {
        if (!readable) return false;
        for (const auto& [id, source] : sources) out.push_back(id);
        return true;
    }
    bool GetSourceIgnoreFlags(uint32_t id, bool& ignore, bool& ignore_user) override {
        // The ids come from GetSourceIds, which lists the keys of this map; at() throws for an id
        // outside it.
        const SSource& source = sources.at(id);
        if (!source.options_read) return false;
        ignore = source.ignore;
        ignore_user = source.ignore_user;
        return true;
    }
    bool GetTopLevelFolders(uint32_t id, std::vector<std::string>& out) override {
        out = sources.at(id).folders;
        // A source without folders reports failure, not an empty success.
        return !out.empty();
    }

    bool readable = true;
    std::map<uint32_t, SSource> sources;
};

TEST(NetworkKinds, EachKindOfTheSourcesFoldersOnce) {
    Library library;
    library.sources = {
        {1, {true, false, false, {"/music", "smb://nas/share", "SMB://nas/other", ""}}},
        {2, {true, true, true, {"ftp://host/a", "https://dav/b"}}},  // disabled by the user
        {3, {true, true, false, {"sftp://host/c"}}},                 // disabled, not by the user
        {4, {false, true, true, {"upnp://server/1"}}},               // options unreadable
        {5, {true, false, false, {"usd0://x", "idoc://y", "mms://z", "itunes://all"}}},
    };
    // The set starts with a kind that the enabled sources do not give, so its absence below shows
    // that earlier contents are dropped.
    std::set<int> kinds = {kSourceHttp};
    CollectNetworkKinds(library, kinds, true);
    EXPECT_EQ(kinds, (std::set<int>{kSourceSmb, kSourceUpnp, kSourceSftp}));
    // With false, source 2 counts as well: its ftp folder adds kSourceFtp and its https folder
    // adds kSourceHttp. Sources 3 and 4 counted both times, since only flags that were read and
    // say the user disabled the source leave it out.
    CollectNetworkKinds(library, kinds, false);
    EXPECT_EQ(kinds,
              (std::set<int>{kSourceSmb, kSourceUpnp, kSourceFtp, kSourceSftp, kSourceHttp}));
    // An unreadable source list empties the set instead of leaving the five kinds found before.
    library.readable = false;
    CollectNetworkKinds(library, kinds, false);
    EXPECT_TRUE(kinds.empty());
}

}  // namespace
}  // namespace ovix::mp::fs
