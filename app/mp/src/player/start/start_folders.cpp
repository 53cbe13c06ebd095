#include "player/start/start_folders.h"

#include <filesystem>
#include <system_error>

namespace ovix::mp {

namespace {

namespace stdfs = std::filesystem;

// The lexically normal form without a trailing separator ("a/b/" and "a/b"
// are one folder).
stdfs::path Normal(std::string_view text) {
    stdfs::path path = stdfs::path(text).lexically_normal();
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path())
        path = path.parent_path();
    return path;
}

// A folder the start may delete from: absolute and below the root.
bool IsDeletable(const stdfs::path& folder) {
    return !folder.empty() && folder.is_absolute() && folder != folder.root_path();
}

// True when `inner` is `outer` or lies below it.
bool IsWithin(const stdfs::path& inner, const stdfs::path& outer) {
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

// A relative folder is read against the current folder, as the file calls
// would read it.
stdfs::path Resolved(std::string_view text) {
    stdfs::path path = Normal(text);
    if (path.empty() || path.is_absolute()) return path;
    std::error_code error;
    stdfs::path absolute = stdfs::absolute(path, error);
    return error ? stdfs::path() : Normal(absolute.string());
}

}  // namespace

bool AreStartFoldersSafe(std::string_view documents, std::string_view resources,
                         std::string_view productData, std::string_view caches) {
    const stdfs::path cachesPath = Normal(caches);
    const stdfs::path dataPath = Normal(productData);
    if (!IsDeletable(cachesPath) || !IsDeletable(dataPath)) return false;
    if (IsWithin(dataPath, cachesPath)) return false;
    for (std::string_view other : {documents, resources}) {
        const stdfs::path path = Resolved(other);
        if (!path.empty() && IsWithin(path, cachesPath)) return false;
    }
    return true;
}

}  // namespace ovix::mp
