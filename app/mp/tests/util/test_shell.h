// What the player's tests do outside the process: run a reference tool and
// read its output, and make a private folder for their files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ovix::mp::util::testing {

// Runs a shell command; its standard output, or fails the test.
std::string Shell(const std::string& command);
// A fresh private folder under /tmp for one test's files.
std::string MakeTempFolder();
// The check value xz stores for these bytes with `check` ("crc32" or
// "crc64"): the bytes are written to a file in `folder`, packed with
// `xz --check=...` and the check column of `xz --robot -lvv` is read back.
uint64_t XzCheckValue(const std::string& folder, const void* bytes, std::size_t count,
                      const std::string& check);

}  // namespace ovix::mp::util::testing
