// The key and vector of the library database's value cipher: 32 random bytes
// made once per install and kept in a file only the user can read. The file
// is never rewritten: values stored under a key stay readable only with it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ovix::mp::host {

inline constexpr size_t kValueCipherKeySize = 32;
using ValueCipherKey = std::array<uint8_t, kValueCipherKeySize>;

// Reads the key at `path`; when there is none, makes its folder (0700), writes
// fresh bytes from getrandom to a private file (O_EXCL, 0600) and links it in
// place, so that two starts at once agree on one key and a crash leaves no
// half-written key. False, with `error` set, when no key could be made or the
// file at `path` is not a key (not a regular file of 32 bytes); such a file is
// left as it is.
bool LoadOrCreateValueCipherKey(const std::string& path, ValueCipherKey& key, std::string& error);

}  // namespace ovix::mp::host
