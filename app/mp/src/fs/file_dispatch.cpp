#include "fs/file_dispatch.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "oxalib/interfaces.h"
#include "oxalib/module.h"
#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "util/url_schemes.h"

namespace ovix::mp::fs {

namespace {

constexpr uint32_t kFolderPermissions = 0777;
constexpr uint32_t kNewFilePermissions = 0666;
constexpr uint32_t kCopyBlock = 4096;
constexpr int kKindCount = kSourceMail + 1;

// The mail schemes and the empty path are treated as local paths.
bool IsServedLocally(int kind) {
    return kind == kSourceLocal || kind == kSourceMail || kind == kSourceNone;
}

std::atomic<bool> g_reported[kKindCount];

// The sources of the other kinds (shares, UPnP, URL files, FTP and WebDAV
// folders, device library and documents, places, mounts) land with their
// subsystems; until then each kind says once that it is not available.
// SEAM: the file calls of source kinds 1 to 9
void NotAvailable(int kind) {
    if (kind < 0 || kind >= kKindCount || g_reported[kind].exchange(true)) return;
    if (oxalcp::CLog* log = util::GetLogger())
        log->print(oxalcp::level_warning, "FS", "file calls of source kind %d: not available",
                   kind);
}

// Classifies `path`; false (after the once-per-kind report) when its kind is
// not served yet.
bool Local(const char* path) {
    const int kind = ClassifyUrl(path);
    if (IsServedLocally(kind)) return true;
    NotAvailable(kind);
    return false;
}

ovix::IFile* OpenLocal(const char* path, const char* mode) {
    const SIdRecord id{ovixcore::kClassFile, 1, ovixcore::kModuleId};
    void* made = nullptr;
    if (ovixcore::CreateInstance(&id, &made) != 0 || made == nullptr) return nullptr;
    auto_deref_ptr<ovix::IFile> file(static_cast<ovix::IFile*>(made));
    if (file->Open(path, mode, kFileSeekable) != 0) return nullptr;
    return file.detach();
}

}  // namespace

ovix::IFile* OpenFile(const char* path, uint32_t, const char* mode, const char* /*attached*/) {
    if (path == nullptr || mode == nullptr || !Local(path)) return nullptr;
    return OpenLocal(path, mode);
}

bool FileExists(const char* path, uint32_t, int kind) {
    if (path == nullptr) return false;
    if (kind == kSourceNone) kind = ClassifyUrl(path);
    if (!IsServedLocally(kind)) {
        NotAvailable(kind);
        return false;
    }
    return oxa::fs::file_exists(path);
}

bool DirectoryExists(const char* path, uint32_t) {
    return path != nullptr && Local(path) && oxa::fs::dir_exists(path);
}

uint32_t ListDirectory(oxa::fs::dir_list& out, const std::string& folder, uint32_t exclude,
                       uint32_t include) {
    out.clear();
    if (!Local(folder.c_str())) return 0;
    return out.read(folder.c_str(), exclude, include);
}

bool DeleteFile(const char* path, uint32_t) {
    return path != nullptr && Local(path) && oxa::fs::remove_file(path) >= 0;
}

bool RenameFile(const oxa::strings::fstring<char>& from, const oxa::strings::fstring<char>& to) {
    if (from.empty() || to.empty() || !Local(from.c_str())) return false;
    return oxa::fs::rename(from.c_str(), to.c_str()) >= 0;
}

bool CreateDirectory(const char* path, uint32_t) {
    // The documents and mount kinds create through their resolved local
    // path, which comes with their sources.
    return path != nullptr && Local(path) && oxa::fs::make_dir(path, &kFolderPermissions) >= 0;
}

bool RemoveDirectory(const char* path, uint32_t, bool remove_folder) {
    return path != nullptr && Local(path) && oxa::fs::remove_dir_tree(path, remove_folder) >= 0;
}

bool CopyFile(const std::string& destination, const std::string& source, bool overwrite) {
    if (ClassifyUrl(destination.c_str()) == kSourceLocal &&
        ClassifyUrl(source.c_str()) == kSourceLocal) {
        return oxa::fs::copy_file(destination.c_str(), source.c_str(), overwrite,
                                  &kNewFilePermissions) >= 0;
    }
    auto_deref_ptr<ovix::IFile> in(OpenFile(source.c_str(), 0, "rb", nullptr));
    if (!in) return false;
    if (!overwrite && FileExists(destination.c_str(), 0)) return false;
    if (DirectoryExists(destination.c_str(), 0)) return false;
    auto_deref_ptr<ovix::IFile> out(OpenFile(destination.c_str(), 0, "wb", nullptr));
    if (!out) return false;
    std::vector<char> block(kCopyBlock);
    for (;;) {
        const uint32_t got = in->Read(block.data(), kCopyBlock);
        if (got == 0) return true;
        if (out->Write(block.data(), got) < got) return false;
    }
}

}  // namespace ovix::mp::fs
