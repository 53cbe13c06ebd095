// A large library for the purge test and benchmark, written by the sqlite3
// program into a database whose tables exist: source 1 holds `tracks` tracks,
// two per leaf folder, leaf folders in groups of 100 below one top-level
// folder, with names, ratings and play counts; source 2 holds one track of
// its own folder.
#pragma once

#include <string>

namespace ovix::mp::test_support {

// Folders of source 1: the top-level folder, its groups and the leaves.
int BigLibraryFolders(int tracks);
void WriteBigLibrary(const std::string& dir, const std::string& path, int tracks);

}  // namespace ovix::mp::test_support
