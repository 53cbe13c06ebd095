// The web-file layer's handle cache: a handle comes back only under its whole
// key (scheme, host and port), never under a key sharing a prefix or another
// scheme of the same host.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "shares/web_files.h"

namespace ovix::mp::fs {
namespace {

TEST(WebHandles, ComeBackOnlyUnderTheirWholeKey) {
    ClearWebHandles();  // what other cases of this program left
    CURL* handle = curl_easy_init();
    ASSERT_NE(handle, nullptr);
    ReturnWebHandle("ftp://host:2121", handle);
    for (const char* other : {"ftp://host", "ftp://host:21", "ftps://host:2121", "http://host:2121",
                              "ftp://host:212", "ftp://host:21210"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(TakeWebHandle(other), nullptr);
    }
    EXPECT_EQ(TakeWebHandle("ftp://host:2121"), handle);
    EXPECT_EQ(TakeWebHandle("ftp://host:2121"), nullptr);
    // A second handle returned under a taken key replaces the first.
    ReturnWebHandle("ftp://host:2121", handle);
    CURL* second = curl_easy_init();
    ReturnWebHandle("ftp://host:2121", second);
    EXPECT_EQ(TakeWebHandle("ftp://host:2121"), second);
    curl_easy_cleanup(second);
    ClearWebHandles();
}

}  // namespace
}  // namespace ovix::mp::fs
