// The user mounts: the platform's external storage folders (memory cards),
// each mounted in one of eight slots and named by the slot's prefix "usd0://"
// to "usd7://", so that stored paths survive a card moving to another folder.
//
// Three things live here:
// - the remembered bindings (CMountTable): the folder the user bound to each
//   slot, kept in mounts.xml in the product-data folder; one table, made by
//   the first assignment and deleted with the global services;
// - the external-storage folder list and the live slots: which folder sits in
//   which slot now, rewritten by each assignment (Remap);
// - the translations between prefixed and real paths, which the documents
//   and place schemes share.
//
// Threads: the table, the folder list and the assignment belong to the main
// thread. The translations run on any thread (the file factory's callers): an
// assignment publishes all eight live slots at once, so a reader sees either
// the slots before it or the slots after it, never a mix or a torn text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/global_services.h"
#include "util/places/url_schemes.h"
#include "util/uni_string.h"

namespace ovix::mp::fs {

class CMountTable final : public util::IGlobalService {
public:
    static constexpr uint32_t kSlotCount = kMountSlotCount;

    // "usd0://" to "usd7://"; null for a slot past 7.
    static const char* Prefix(uint32_t slot);
    // How a slot is shown: "/SD" for slot 0, "/SD2" to "/SD8" for slots 1 to
    // 7; null past 7.
    static const char* DisplayRoot(uint32_t slot);
    // mounts.xml in the host's product-data folder ("mounts.xml" alone when
    // it has none).
    static std::string FilePath();

    // Fills the bindings from mounts.xml; a missing or malformed file, or a
    // malformed element, leaves the bindings as they are.
    void Load();
    // Writes the bound slots to mounts.xml; a failed write is not reported.
    void Save() const;
    // The first slot bound to exactly this folder text.
    bool Find(const std::string& folder, uint32_t& slot) const;
    // Binds `folder` to `new_slot` (-1: none); the folder that held the new
    // slot moves to `old_slot` (-1: it loses its binding).
    void Move(const std::string& folder, int old_slot, int new_slot);
    // Save, Remap, then the host's refresh of the browser's source roots.
    void Commit();

    // The mount assignment: makes and loads the table on first use, sorts the
    // external-storage list in natural order, and mounts each folder in its
    // remembered slot or the lowest free one; mounted entries become their
    // bare prefix.
    static void Remap();

    // The bound folder of each slot; empty when none.
    std::string folders[kSlotCount];
    // The last Load found a mounts.xml it could not read: the bindings the
    // user made are unknown, so none is offered for change.
    bool damaged = false;
};

// The external-storage folder list (main thread): the platform's folders in
// the player's order; after an assignment mounted entries hold their bare
// prefix and the rest keep their folder texts.
std::vector<std::string>& ExternalStorageFolders();
// A second entry to the assignment, for the library browser.
void RemapMounts();
// The live folder of a slot now (empty: nothing mounted).
std::string LiveMountFolder(uint32_t slot);

// The shared forward step: `out` = the folder, then the path after its
// prefix with one '/' between them (none after an empty folder); the bare
// prefix gives the folder with a final '/'. Always true.
bool ReplacePrefixWithFolder(IUniString<char>& out, const char* path, const std::string& folder,
                             uint32_t prefix_length);
// The shared reverse step: when the path lies in `folder` (byte-exact; the
// path ends right after the folder or goes on with '/', or the folder ends
// with '/'), `out` = the prefix and the rest of the path without its leading
// '/'s. False, and nothing written, otherwise and for an empty folder.
bool MapFolderToPrefix(const char* prefix, uint32_t prefix_length, const std::string& folder,
                       IUniString<char>& out, const char* path, uint32_t length);

// The usd resolver: true and the real path when the path begins with a slot's
// prefix, that slot has a live folder and the path has no ".." component;
// false and nothing written otherwise.
bool ResolveUsdPath(IUniString<char>& out, const char* path);
// The reverse: the prefixed form of a real path under a live folder, the
// first slot in slot order winning. `length` is the path's length or 0.
bool MakeUsdPath(IUniString<char>& out, const char* path, uint32_t length);

}  // namespace ovix::mp::fs
