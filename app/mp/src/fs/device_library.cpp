#include "fs/device_library.h"

#include <cstring>
#include <new>

#include "fs/media_connection.h"
#include "fs/sources_host.h"
#include "oxalib/memory_file.h"
#include "oxalib/text.h"
#include "util/places/url_schemes.h"

namespace ovix::mp {

namespace {

constexpr uint32_t kOpenedOk = 0;
constexpr uint32_t kOpenNullPath = 3;
constexpr uint32_t kOpenFailed = 2;
constexpr uint32_t kMarkerVersion = 1;
constexpr uint32_t kMarkerZeroWords = 4;

}  // namespace

CFileITRK::CFileITRK() : header_(0, 0) {}

uint32_t CFileITRK::Open(const void* path, const char* mode, uint32_t) {
    if (path == nullptr) return kOpenNullPath;
    // A second Open starts over: the old memory file reads the header's bytes.
    Hold(nullptr);
    header_.clear();
    const auto* text = static_cast<const char*>(path);
    name_.assign(text, std::strlen(text));
    try {
        header_.write("itrk", 4);
        header_ << kMarkerVersion;
        for (uint32_t i = 0; i < kMarkerZeroWords; ++i) header_ << uint32_t{0};
    } catch (...) {
        return kOpenFailed;
    }
    ovix::IFile* memory = ovix::OpenMemoryFile(header_.data(), header_.size(), mode, false);
    if (memory == nullptr) return kOpenFailed;
    Hold(memory);
    return kOpenedOk;
}

const char* CFileITRK::GetName() { return name_.empty() ? nullptr : name_.c_str(); }
uint32_t CFileITRK::GetNameLength() { return name_.length(); }

namespace fs {

namespace {

// "itunes://" and the separator after the library's name: the folder depth
// is counted from the eleventh character.
constexpr std::size_t kDepthStart = 10;

// Adds each item's name as a file; a null list or name stops the listing.
bool AddItem(void* user, const void* item) {
    auto* list = static_cast<oxa::fs::dir_list*>(user);
    const auto* name = static_cast<const char*>(item);
    if (list == nullptr || name == nullptr) return false;
    if (uint32_t* attributes = list->add(name)) *attributes = oxa::fs::kind_file;
    return true;
}

bool IgnoreItem(void*, const void*) { return true; }

// The four characters after the path's last '.', when that '.' is not the
// first character and no '/' follows it; else null.
const char* ExtensionOf(const char* path) {
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr || dot == path || std::strchr(dot, '/') != nullptr) return nullptr;
    return dot + 1;
}

}  // namespace

uint32_t ListITunesDirectory(oxa::fs::dir_list& out, const char*) {
    out.clear();
    auto connection = UsableConnection(kMusicLibraryConnectionId);
    if (!connection) return 0;
    const int32_t result = connection->Enumerate(&AddItem, &out, 0, nullptr);
    return result > 0 ? static_cast<uint32_t>(result) : 0;
}

bool ITunesDirectoryExists(const char* path) {
    if (!IsITunesUrl(path)) return false;
    const std::size_t length = std::strlen(path);
    if (length == std::strlen("itunes://")) return true;
    uint32_t slashes = 0;
    for (std::size_t i = kDepthStart; i < length; ++i) slashes += path[i] == '/' ? 1 : 0;
    return slashes < 2;
}

bool ITunesFileExists(const char* path) {
    if (!IsITunesUrl(path)) return false;
    auto connection = UsableConnection(kMusicLibraryConnectionId);
    return connection && connection->Enumerate(&IgnoreItem, nullptr, 1, path) != 0;
}

ovix::IFile* OpenITunesFile(const char* path, const char* mode) {
    if (path == nullptr || std::strlen(path) < 2) return nullptr;
    const char* extension = ExtensionOf(path);
    if (extension == nullptr) return nullptr;
    if (oxa::strings::starts_with_nocase(extension, "itrk")) {
        auto_deref_ptr<CFileITRK> track(new (std::nothrow) CFileITRK);
        if (!track || track->Open(path, mode, 0) != 0) return nullptr;
        return track.detach();
    }
    if (oxa::strings::starts_with_nocase(extension, "ipls")) {
        auto connection = UsableConnection(kMusicLibraryConnectionId);
        return connection ? connection->OpenFile(path, mode) : nullptr;
    }
    return nullptr;
}

}  // namespace fs

}  // namespace ovix::mp
