// What the player's tests do outside the process: run a reference tool and
// read its output, and make a private folder for their files.
#pragma once

#include <string>

namespace ovix::mp::util::testing {

// Runs a shell command; its standard output, or fails the test.
std::string Shell(const std::string& command);
// A fresh private folder under /tmp for one test's files.
std::string MakeTempFolder();

}  // namespace ovix::mp::util::testing
