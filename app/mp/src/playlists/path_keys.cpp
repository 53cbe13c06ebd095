#include "playlists/path_keys.h"

#include "util/ids.h"
#include "util/places/url_schemes.h"

namespace ovix::mp {

namespace {

// Appends units and reports whether the path grew by them.
bool AppendOrEmpty(oxa::strings::fstring<char>& path, const char* text, std::size_t count) {
    const std::uint32_t before = path.length();
    path.append(text, count);
    if (path.length() == before + count) return true;
    path.assign(nullptr, 0);
    return false;
}

void PutLittleEndian(uint8_t* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

void AppendPathComponent(oxa::strings::fstring<char>& path,
                         const oxa::strings::fstring<char>& component, char separator) {
    if (component.empty()) return;
    if (path.empty()) {
        path = component;
        return;
    }
    if (separator == 0) separator = fs::GetPathSeparator(path.c_str());
    const char last = path.data[path.length() - 1];
    if (last != separator && !AppendOrEmpty(path, &separator, 1)) return;

    const char* tail = component.c_str();
    std::size_t count = component.length();
    if (last == '/') {
        while (count > 0 && (*tail == '/' || *tail == '\\')) {
            ++tail;
            --count;
        }
        if (count == 0) return;
    }
    AppendOrEmpty(path, tail, count);
}

uint64_t MakeSelectionKey(const SSelectedRow& row) {
    uint8_t list_bytes[12];
    PutLittleEndian(list_bytes, static_cast<uint32_t>(row.listKind), 4);
    PutLittleEndian(list_bytes + 4, row.listId, 8);
    uint8_t entry_bytes[8];
    PutLittleEndian(entry_bytes, row.entryId, 8);
    const uint64_t high = util::Crc32Hash(list_bytes, sizeof list_bytes);
    const uint64_t low = util::Crc32Hash(entry_bytes, sizeof entry_bytes);
    return (high << 32) | low;
}

}  // namespace ovix::mp
