#include "fs/documents.h"

#include <cstring>
#include <mutex>

#include "fs/mount_table.h"
#include "util/places/paths.h"
#include "util/places/url_schemes.h"

namespace ovix::mp::fs {

namespace {

constexpr uint32_t kIDocPrefixLength = 7;  // "idoc://"

std::mutex g_documents_mutex;  // guards g_documents
std::string g_documents;

}  // namespace

const SResolver kIDocResolver{&IsIDocUrl, &ResolveIDocPath};

void SetDocumentsFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_documents_mutex);
    g_documents = folder;
}

std::string DocumentsFolder() {
    std::lock_guard<std::mutex> lock(g_documents_mutex);
    return g_documents;
}

bool ResolveIDocPath(IUniString<char>& out, const char* path) {
    // The prefix test comes first because the second test skips 7 characters; a ".." component is
    // refused since it could lead above the folder.
    if (!IsIDocUrl(path) || util::HasDotDotComponent(path + kIDocPrefixLength)) return false;
    return ReplacePrefixWithFolder(out, path, DocumentsFolder(), kIDocPrefixLength);
}

bool MakeIDocPath(IUniString<char>& out, const char* path, uint32_t length) {
    if (path == nullptr) return false;
    // A length of 0 means not measured yet, as in the other file calls.
    if (length == 0) length = static_cast<uint32_t>(std::strlen(path));
    return MapFolderToPrefix("idoc://", kIDocPrefixLength, DocumentsFolder(), out, path, length);
}

}  // namespace ovix::mp::fs
