/*
 * Keeps eight slots for storage folders and translates between real paths and slot-prefixed ones.
 * Bindings are loaded from XML into one shared table, and Remap combines them with the
 * external-storage list to build a new array of live slot texts. That array is published by
 * swapping a shared pointer, so a translation takes one snapshot and works on it without holding
 * the lock. After a change to the bindings, Commit has to run for the file, the live slots and the
 * host to follow.
 */
#include "fs/mount_table.h"

#include <tinyxml.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>

#include "fs/damaged_files.h"
#include "fs/install.h"
#include "fs/sources_host.h"
#include "oxalib/fstring.h"
#include "util/documents/xml.h"
#include "util/places/paths.h"
#include "util/text.h"

namespace ovix::mp::fs {

namespace {

// Load and Save share these four names, so changing one means that files already stored no longer
// yield their bindings.
constexpr const char* kMountsFile = "mounts.xml";
constexpr const char* kMountsElement = "mounts";
constexpr const char* kMountElement = "mount";
constexpr const char* kSlotAttribute = "usdx_index";

using SlotTexts = std::array<std::string, kMountSlotCount>;

// The live slots, replaced whole by each assignment. Readers copy the pointer
// and read the texts it holds, which never change once published.
std::mutex g_live_mutex;  // guards g_live (the pointer only)
// Starts as eight empty texts, not as null, so a translation that runs before the first assignment
// simply finds nothing mounted.
std::shared_ptr<const SlotTexts> g_live = std::make_shared<const SlotTexts>();

// The lock covers just the pointer copy. The returned reference keeps the array alive even if a
// new one is published meanwhile.
std::shared_ptr<const SlotTexts> LiveSlots() {
    std::lock_guard<std::mutex> lock(g_live_mutex);
    return g_live;
}

void PublishLiveSlots(std::shared_ptr<const SlotTexts> slots) {
    std::lock_guard<std::mutex> lock(g_live_mutex);
    g_live = std::move(slots);
}

// Remap rewrites this list in place and ExternalStorageFolders hands it out by reference, with no
// lock on either path.
std::vector<std::string> g_external_storage;  // main thread

}  // namespace

// MakeUsdPath copies kMountPrefixLength characters from the returned text, so all prefixes must
// have exactly that length.
const char* CMountTable::Prefix(uint32_t slot) {
    static constexpr const char* kPrefixes[kSlotCount] = {
        "usd0://", "usd1://", "usd2://", "usd3://", "usd4://", "usd5://", "usd6://", "usd7://",
    };
    return slot < kSlotCount ? kPrefixes[slot] : nullptr;
}

const char* CMountTable::DisplayRoot(uint32_t slot) {
    static constexpr const char* kRoots[kSlotCount] = {
        "/SD", "/SD2", "/SD3", "/SD4", "/SD5", "/SD6", "/SD7", "/SD8",
    };
    return slot < kSlotCount ? kRoots[slot] : nullptr;
}

std::string CMountTable::FilePath() {
    std::string path = SourcesHost().GetProductDataFolder();
    // With no data folder a '/' would turn the relative name into a file at the root, so it is
    // added just to a non-empty path: "/data" and "/data/" both give "/data/mounts.xml".
    if (!path.empty() && path.back() != '/') path += '/';
    return path + kMountsFile;
}

void CMountTable::Load() {
    TiXmlDocument document;
    const std::string path = FilePath();
    // A missing file is the normal first start: it returns before `damaged` is touched and keeps
    // no damaged copy.
    if (!StoredFileExists(path)) return;
    TiXmlElement* mounts = util::LoadXmlDocument(document, path)
                               ? document.FirstChildElement(kMountsElement)
                               : nullptr;
    damaged = mounts == nullptr;
    if (mounts == nullptr) {
        // No mount is remembered; the next save writes a new file.
        KeepDamagedFile(path, "does not parse as mounts");
        return;
    }
    for (TiXmlNode* node = mounts->FirstChild(); node != nullptr; node = node->NextSibling()) {
        TiXmlElement* element = node->ToElement();
        if (element == nullptr || std::strcmp(node->Value(), kMountElement) != 0) continue;
        const char* index = element->Attribute(kSlotAttribute);
        if (index == nullptr) continue;
        const int32_t slot = oxa::strings::to_int32(index);
        // The number indexes `folders` directly below, so it is checked as a signed value first;
        // -1 and 8 are both dropped.
        if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) continue;
        const TiXmlNode* text = element->FirstChild();
        if (text == nullptr || text->ValueStr().empty()) continue;
        // When two elements name the same slot, the later one in the file wins.
        folders[slot] = text->ValueStr();
    }
}

void CMountTable::Save() const {
    TiXmlDocument document;
    // LinkEndChild passes ownership to the parent node, so the document frees all these nodes and
    // none is deleted here.
    document.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", ""));
    auto* mounts = new TiXmlElement(kMountsElement);
    document.LinkEndChild(mounts);
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
        if (folders[slot].empty()) continue;
        auto* mount = new TiXmlElement(kMountElement);
        mount->SetAttribute(kSlotAttribute, static_cast<int>(slot));
        mount->LinkEndChild(new TiXmlText(folders[slot]));
        mounts->LinkEndChild(mount);
    }
    document.SaveFile(FilePath());
}

// On a miss `slot` is left untouched, which Remap relies on. An empty text would match the first
// unbound slot, so Remap skips empty entries before asking.
bool CMountTable::Find(const std::string& folder, uint32_t& slot) const {
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        if (folders[i] == folder) {
            slot = i;
            return true;
        }
    }
    return false;
}

// With "/a" in slot 0 and "/b" in slot 1, Move("/a", 0, 1) swaps them. With `new_slot` -1 the
// former text is empty, so slot 0 is just cleared. `folder` must not refer to the old slot's own
// text, which is overwritten before `folder` is read.
void CMountTable::Move(const std::string& folder, int old_slot, int new_slot) {
    const auto valid = [](int slot) { return slot >= 0 && slot < static_cast<int>(kSlotCount); };
    const std::string former = valid(new_slot) ? folders[new_slot] : std::string();
    if (valid(old_slot)) folders[old_slot] = former;
    if (valid(new_slot)) folders[new_slot] = folder;
}

// The host is told last, so that whatever it refreshes already sees the new live slots.
void CMountTable::Commit() {
    Save();
    Remap();
    SourcesHost().OnMountsCommitted();
}

void CMountTable::Remap() {
    CMountTable* table = GetMountTable();
    if (table == nullptr) {
        table = new CMountTable;
        table->Load();
        // From here on GetMountTable finds this table, so later assignments reuse the bindings in
        // memory and do not read the file again.
        SetMountTable(table);
    }
    std::vector<std::string>& list = g_external_storage;
    // The order matters beyond display: folders without a remembered slot receive the free ones in
    // list order.
    std::stable_sort(list.begin(), list.end(), util::NaturalLess);
    // Entries an earlier assignment wrote as prefixes become folders again; a
    // prefix whose slot has no folder now names nothing. A bare prefix takes
    // its folder's text as it was mounted (resolving would add a final '/',
    // and the folder would no longer find its remembered slot).
    const std::shared_ptr<const SlotTexts> before = LiveSlots();
    for (std::string& entry : list) {
        const int slot = UsdSlotOf(entry.c_str());
        if (slot < 0) continue;
        std::string real;
        CUniString<std::string> view(real);
        if (IsUsdRoot(entry.c_str()))
            entry = (*before)[slot];
        else
            entry = ResolveUsdPath(view, entry.c_str()) ? real : std::string();
    }
    auto live = std::make_shared<SlotTexts>();
    bool taken[kSlotCount] = {};
    // A remembered slot counts as taken even when its folder is not in the list. If slot 0 is
    // bound to an absent "/media/a", a new "/media/b" gets slot 1, and "/media/a" finds slot 0
    // free when it returns.
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) taken[slot] = !table->folders[slot].empty();
    for (std::string& entry : list) {
        // An entry that names nothing takes no slot from a folder.
        if (entry.empty()) continue;
        uint32_t slot = 0;
        // After a miss `slot` is still 0, so the search below begins at the lowest slot.
        if (!table->Find(entry, slot)) {
            while (slot < kSlotCount && taken[slot]) ++slot;
            // Every slot taken: this entry and the rest stay unmounted.
            if (slot == kSlotCount) break;
        }
        (*live)[slot] = entry;
        // The folder text had to go into `live` first, because this overwrites it in the list.
        entry = Prefix(slot);
        taken[slot] = true;
    }
    // Published once complete. Slots that no entry claimed stay empty, which is how a folder that
    // left the list gets unmounted.
    PublishLiveSlots(std::move(live));
}

std::vector<std::string>& ExternalStorageFolders() { return g_external_storage; }

void RemapMounts() { CMountTable::Remap(); }

std::string LiveMountFolder(uint32_t slot) {
    return slot < kMountSlotCount ? (*LiveSlots())[slot] : std::string();
}

bool ReplacePrefixWithFolder(IUniString<char>& out, const char* path, const std::string& folder,
                             uint32_t prefix_length) {
    out.Assign(folder.data(), static_cast<uint32_t>(folder.size()));
    const char* rest = path + prefix_length;
    const auto rest_length = static_cast<uint32_t>(std::strlen(rest));
    if (rest_length != 0) {
        if (rest[0] != '/' && !folder.empty()) out.AppendChar('/');
        out.Append(rest, rest_length);
    } else if (!folder.empty() && folder.back() != '/') {
        out.AppendChar('/');
    }
    return true;
}

bool MapFolderToPrefix(const char* prefix, uint32_t prefix_length, const std::string& folder,
                       IUniString<char>& out, const char* path, uint32_t length) {
    if (path == nullptr || !util::IsPathUnder(std::string_view(path, length), folder, "/"))
        return false;
    out.Assign(prefix, prefix_length);
    // The path is known to begin with the folder, so its length is a valid start. For
    // "/media/card" and "/media/card//a.mp3" both slashes are skipped and "a.mp3" follows the
    // prefix; a path equal to the folder gives the bare prefix.
    uint32_t at = static_cast<uint32_t>(folder.size());
    while (at < length && path[at] == '/') ++at;
    if (at < length) out.Append(path + at, length - at);
    return true;
}

bool ResolveUsdPath(IUniString<char>& out, const char* path) {
    const int slot = UsdSlotOf(path);
    // A ".." could lead out of the slot's folder, so such a path is refused before any text is
    // written.
    if (slot < 0 || util::HasDotDotComponent(path + kMountPrefixLength)) return false;
    // `live` must stay in scope while `folder` is used, since that is a reference into the array
    // it holds.
    const std::shared_ptr<const SlotTexts> live = LiveSlots();
    const std::string& folder = (*live)[slot];
    if (folder.empty()) return false;
    return ReplacePrefixWithFolder(out, path, folder, kMountPrefixLength);
}

bool MakeUsdPath(IUniString<char>& out, const char* path, uint32_t length) {
    if (path == nullptr) return false;
    if (length == 0) length = static_cast<uint32_t>(std::strlen(path));
    const std::shared_ptr<const SlotTexts> live = LiveSlots();
    for (uint32_t slot = 0; slot < kMountSlotCount; ++slot) {
        if (MapFolderToPrefix(CMountTable::Prefix(slot), kMountPrefixLength, (*live)[slot], out,
                              path, length))
            return true;
    }
    return false;
}

}  // namespace ovix::mp::fs
