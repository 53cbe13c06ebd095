/*
 * Runs shell commands for the tests and uses them to read a check value back from xz. The bytes go
 * to a file, Shell packs and lists it, and one column is picked from the listing. Trouble in these
 * steps is recorded as a test failure, but the functions still return what they have, or 0, so the
 * caller runs on.
 */
#include "test_shell.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "kestrov/testing.h"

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
    // Throws (failing the test) rather than handing out a shared folder.
    return kestrov::testing::MakeScratchFolder("/tmp/mp_util_testXXXXXX");
}

uint64_t XzCheckValue(const std::string& folder, const void* bytes, std::size_t count,
                      const std::string& check) {
    // The name is fixed, so each call overwrites the files of the one before, and calls sharing a
    // folder must not overlap.
    const std::string path = folder + "/xz-check.bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return 0;
    std::fwrite(bytes, 1, count, f);
    std::fclose(f);
    // The && makes a failed packing show in the exit status that Shell checks.
    const std::string listing = Shell("xz --check=" + check + " -kfc '" + path + "' > '" + path +
                                      ".xz' && xz --robot -lvv '" + path + ".xz'");
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("block\t", 0) != 0) continue;
        // The check value is the eleventh column of the block line.
        std::istringstream fields(line);
        std::string field;
        // The body is empty because getline itself leaves the latest column in field.
        for (int i = 0; i < 11 && std::getline(fields, field, '\t'); ++i) {
        }
        return std::strtoull(field.c_str(), nullptr, 16);
    }
    ADD_FAILURE() << listing;
    return 0;
}

}  // namespace ovix::mp::util::testing
