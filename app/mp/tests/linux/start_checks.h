// What the tests of the real program's first and later starts share: one
// headless start in the sandbox, and the reads of the files it left.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"

namespace ovix::mp::host::testing {

// The program started headless in the sandbox, with only the sandbox's
// environment, for `runMs` milliseconds. Call it under
// ASSERT_NO_FATAL_FAILURE.
inline void StartHeadless(const ProgramSandbox& box, int runMs) {
    std::vector<std::string> command = {"env", "-i", "--chdir=" + box.cwd};
    for (const std::string& e : box.Environment()) command.push_back(e);
    for (const std::string& a : box.Arguments(runMs)) command.push_back(a);
    ASSERT_TRUE(kestrov::testing::Run(command)) << "see " << box.Log();
}

// A file's bytes as text (empty when unreadable).
inline std::string FileText(const std::string& path) {
    const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// What xmllint answers for an XPath expression on a file, without the line end.
inline std::string XpathText(const std::string& path, const std::string& expression) {
    std::string out;
    EXPECT_TRUE(kestrov::testing::RunCapture({"xmllint", "--xpath", expression, path}, out))
        << expression;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace ovix::mp::host::testing
