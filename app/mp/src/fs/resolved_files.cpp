#include "fs/resolved_files.h"

#include "fs/mount_table.h"
#include "oxalib/module.h"
#include "util/places/url_schemes.h"

namespace ovix::mp::fs {

const SResolver kUsdResolver{&IsUsdUrl, &ResolveUsdPath};

bool ResolveLocalPath(const SResolver& resolver, const char* path, std::string& out) {
    if (path == nullptr) return false;
    if (!resolver.has_prefix(path)) {
        out = path;
        return true;
    }
    CUniString<std::string> view(out);
    return resolver.resolve(view, path);
}

ovix::IFile* OpenLocalFile(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    const SIdRecord id{ovixcore::kClassFile, 1, ovixcore::kModuleId};
    void* made = nullptr;
    if (ovixcore::CreateInstance(&id, &made) != 0 || made == nullptr) return nullptr;
    auto_deref_ptr<ovix::IFile> file(static_cast<ovix::IFile*>(made));
    if (file->Open(path, mode, kFileSeekable | kFileRegularOnly) != 0) return nullptr;
    return file.detach();
}

uint32_t ListResolvedDirectory(const SResolver& resolver, oxa::fs::dir_list& out, const char* path,
                               uint32_t exclude, uint32_t include) {
    out.clear();
    std::string real;
    if (!ResolveLocalPath(resolver, path, real)) return 0;
    return out.read(real.c_str(), exclude, include);
}

bool ResolvedDirectoryExists(const SResolver& resolver, const char* path) {
    std::string real;
    return ResolveLocalPath(resolver, path, real) && oxa::fs::dir_exists(real.c_str());
}

bool ResolvedFileExists(const SResolver& resolver, const char* path) {
    std::string real;
    return ResolveLocalPath(resolver, path, real) && oxa::fs::file_exists(real.c_str());
}

ovix::IFile* OpenResolvedLocalFile(const SResolver& resolver, const char* path, const char* mode) {
    std::string real;
    if (!ResolveLocalPath(resolver, path, real)) return nullptr;
    return OpenLocalFile(real.c_str(), mode);
}

bool DeleteResolvedFile(const SResolver& resolver, const char* path) {
    std::string real;
    return ResolveLocalPath(resolver, path, real) && oxa::fs::remove_file(real.c_str()) == 0;
}

bool RemoveResolvedDirectory(const SResolver& resolver, const char* path, bool remove_root) {
    std::string real;
    return ResolveLocalPath(resolver, path, real) &&
           oxa::fs::remove_dir_tree(real.c_str(), remove_root) == 0;
}

bool RenameResolvedFile(const SResolver& resolver, const char* from, const char* to) {
    std::string real_from;
    std::string real_to;
    return ResolveLocalPath(resolver, from, real_from) && ResolveLocalPath(resolver, to, real_to) &&
           oxa::fs::rename(real_from.c_str(), real_to.c_str()) == 0;
}

}  // namespace ovix::mp::fs
