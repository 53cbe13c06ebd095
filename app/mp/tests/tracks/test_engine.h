// The engine bound for the tests that need its tag collections, genre names
// and stream formats: the 32-bit build, bound once per test process and
// stopped when the process's tests end.
#pragma once

#include <string>
#include <vector>

#include "sfx/tag_collection.h"
#include "test_shell.h"

namespace ovix::mp::util::testing {

// Binds the engine on first use.
void BindEngine();
// A new empty collection from the engine (one reference).
ovix::sfx::ITagCollection* NewTags();
// Adds an 8-bit text item.
void AddText(ovix::sfx::ITagCollection* tags, const char* key, const std::string& value);
// Adds a UTF-16 item from UTF-8.
void AddText16(ovix::sfx::ITagCollection* tags, const char* key, const std::string& value);

}  // namespace ovix::mp::util::testing
