// The start deletes the caches folder whole and the product data's "logs"
// folder. Folders that would make those deletions reach further than the
// player's own files are refused before anything is created.
//
// Threads: stateless; any thread.
#pragma once

#include <string_view>

namespace ovix::mp {

// False when the caches or the product-data folder is empty, relative or the
// root (after lexical normalisation), or when the caches folder is, or holds,
// the documents, product-data or resources folder.
bool AreStartFoldersSafe(std::string_view documents, std::string_view resources,
                         std::string_view productData, std::string_view caches);

}  // namespace ovix::mp
