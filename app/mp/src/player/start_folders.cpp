#include "player/start_folders.h"

#include <filesystem>
#include <system_error>

namespace ovix::mp {

namespace {

namespace fs = std::filesystem;

// The lexically normal form without a trailing separator ("a/b/" and "a/b"
// are one folder).
fs::path Normal(std::string_view text) {
    fs::path path = fs::path(text).lexically_normal();
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path())
        path = path.parent_path();
    return path;
}

// A folder the start may delete from: absolute and below the root.
bool IsDeletable(const fs::path& folder) {
    return !folder.empty() && folder.is_absolute() && folder != folder.root_path();
}

// True when `inner` is `outer` or lies below it.
bool IsWithin(const fs::path& inner, const fs::path& outer) {
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

// A relative folder is read against the current folder, as the file calls
// would read it.
fs::path Resolved(std::string_view text) {
    fs::path path = Normal(text);
    if (path.empty() || path.is_absolute()) return path;
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    return error ? fs::path() : Normal(absolute.string());
}

}  // namespace

bool AreStartFoldersSafe(std::string_view documents, std::string_view resources,
                         std::string_view productData, std::string_view caches) {
    const fs::path cachesPath = Normal(caches);
    const fs::path dataPath = Normal(productData);
    if (!IsDeletable(cachesPath) || !IsDeletable(dataPath)) return false;
    if (IsWithin(dataPath, cachesPath)) return false;
    for (std::string_view other : {documents, resources}) {
        const fs::path path = Resolved(other);
        if (!path.empty() && IsWithin(path, cachesPath)) return false;
    }
    return true;
}

}  // namespace ovix::mp
