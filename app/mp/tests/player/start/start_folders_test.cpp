// The folder checks in front of the start's deletions, as a table; no real
// root is ever handed to a start here.
#include "player/start/start_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace ovix::mp {
namespace {

TEST(StartFolders, OnlyFoldersThatKeepTheDeletionsInsideArePassed) {
    struct Case {
        const char* documents;
        const char* resources;
        const char* productData;
        const char* caches;
        bool safe;
    };
    const Case cases[] = {
        {"/h/Documents", "/opt/kpx", "/h/Documents/KestrovPX", "/h/.cache/kestrovpx", true},
        {"", "", "/h/Documents/KestrovPX", "/h/.cache/kestrovpx", true},
        {"/h/Documents", "/opt/kpx", "/h/Documents/KestrovPX/", "/h/.cache/kestrovpx/", true},
        // the caches folder
        {"/h/Documents", "/opt/kpx", "/h/Documents/KestrovPX", "", false},
        {"/h/Documents", "/opt/kpx", "/h/Documents/KestrovPX", "cache", false},
        {"/h/Documents", "/opt/kpx", "/h/Documents/KestrovPX", "./", false},
        {"/h/Documents", "/opt/kpx", "/h/Documents/KestrovPX", "/", false},
        {"/h/Documents", "/opt/kpx", "/h/Documents/KestrovPX", "//", false},
        {"/h/Documents", "/opt/kpx", "/h/Documents/KestrovPX", "/h/..", false},
        {"/h/Documents", "/opt/kpx", "/h/Documents/KestrovPX", "/h/./../.", false},
        // the product-data folder
        {"/h/Documents", "/opt/kpx", "", "/h/.cache/kestrovpx", false},
        {"/h/Documents", "/opt/kpx", "KestrovPX", "/h/.cache/kestrovpx", false},
        {"/h/Documents", "/opt/kpx", "/", "/h/.cache/kestrovpx", false},
        {"/h/Documents", "/opt/kpx", "/tmp/..", "/h/.cache/kestrovpx", false},
        // the caches folder is or holds another folder
        {"/h/Documents", "/opt/kpx", "/h/Documents/KestrovPX", "/h/Documents", false},
        {"/h/Documents", "/opt/kpx", "/h/Documents/KestrovPX", "/h", false},
        {"/h/Documents", "/opt/kpx", "/h/Documents/KestrovPX", "/h/Documents/KestrovPX", false},
        {"/h/Documents", "/opt/kpx", "/h/Documents/KestrovPX", "/h/Documents/KestrovPX/", false},
        {"/h/Documents", "/opt/kpx", "/h/Documents/KestrovPX", "/opt", false},
        {"/h/Documents", "/opt/kpx", "/h/Documents/KestrovPX", "/opt/kpx", false},
        {"/h/Documents", "/opt/kpx/../kpx", "/h/Documents/KestrovPX", "/opt/kpx", false},
        {"/h/x/../Documents", "/opt/kpx", "/h/Documents/KestrovPX", "/h/Documents", false},
        // a caches folder beside (not above) the others, sharing a prefix
        {"/h/Documents", "/opt/kpx", "/h/Documents/KestrovPX", "/h/Doc", true},
        {"/h/Documents", "/opt/kpx2", "/h/Documents/KestrovPX", "/opt/kpx", true},
        // inside the product data is allowed: only the other way round reaches out
        {"/h/Documents", "/opt/kpx", "/h/Documents/KestrovPX", "/h/Documents/KestrovPX/c", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AreStartFoldersSafe(c.documents, c.resources, c.productData, c.caches), c.safe)
            << "documents " << c.documents << " resources " << c.resources << " product data "
            << c.productData << " caches " << c.caches;
    }
}

TEST(StartFolders, RelativeOthersAreReadFromTheCurrentFolder) {
    // A relative resources folder lies below the current folder; caches
    // equal to the current folder would hold it.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    if (std::string(cwd) == "/") GTEST_SKIP() << "runs from the root";
    EXPECT_FALSE(AreStartFoldersSafe("/h/Documents", "res", "/h/Documents/KestrovPX", cwd));
    EXPECT_TRUE(AreStartFoldersSafe("/h/Documents", "res", "/h/Documents/KestrovPX",
                                    "/nonexistent-caches/kestrovpx"));
}

}  // namespace
}  // namespace ovix::mp
