// The libraries opened at their first use: a library that cannot be opened
// and a function a library lacks each give a null and one log line that
// says what fails; what is there is found.
#include "services/late_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "logged_lines.h"

namespace ovix::mp {
namespace {

using test_support::LoggedDuring;

bool Contains(const std::string& line, const char* part) {
    return line.find(part) != std::string::npos;
}

TEST(LateLibrary, WhatCannotBeOpenedOrFoundIsNullAndLoggedOnce) {
    void* missing = reinterpret_cast<void*>(1);
    std::vector<std::string> lines = LoggedDuring([&] {
        missing = util::OpenLibraryAtFirstUse("libkestrov-no-such.so.0", "WEB",
                                              "nothing can be fetched from the web");
        EXPECT_EQ(nullptr, util::LibraryFunction(missing, "libkestrov-no-such.so.0", "WEB",
                                                 "curl_easy_init"));
    });
    EXPECT_EQ(nullptr, missing);
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(Contains(lines[0], "libkestrov-no-such.so.0 cannot be opened (")) << lines[0];
    EXPECT_TRUE(Contains(lines[0], "): nothing can be fetched from the web")) << lines[0];

    // zlib is there (an essential package); it has its version and no web calls.
    void* zlib = nullptr;
    void* version = nullptr;
    void* absent = reinterpret_cast<void*>(1);
    lines = LoggedDuring([&] {
        zlib = util::OpenLibraryAtFirstUse("libz.so.1", "WEB", "unused");
        version = util::LibraryFunction(zlib, "libz.so.1", "WEB", "zlibVersion");
        absent = util::LibraryFunction(zlib, "libz.so.1", "WEB", "curl_easy_init");
    });
    ASSERT_NE(nullptr, zlib);
    ASSERT_NE(nullptr, version);
    EXPECT_EQ(0, std::strncmp(reinterpret_cast<const char* (*)()>(version)(), "1.", 2));
    EXPECT_EQ(nullptr, absent);
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(Contains(lines[0], "libz.so.1 has no curl_easy_init: that call fails")) << lines[0];
}

}  // namespace
}  // namespace ovix::mp
