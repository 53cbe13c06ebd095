#include "test_shell.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>

namespace ovix::mp::util::testing {

std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    EXPECT_NE(p, nullptr);
    if (p == nullptr) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    EXPECT_EQ(pclose(p), 0) << command;
    return out;
}

std::string MakeTempFolder() {
    char path[] = "/tmp/mp_util_testXXXXXX";
    const char* made = mkdtemp(path);
    EXPECT_NE(made, nullptr);
    return made != nullptr ? made : "/tmp";
}

}  // namespace ovix::mp::util::testing
