/*
 * Decides whether a library path may be deleted from storage. MayDeleteFromStorage first turns
 * away paths that cannot be deleted and bare roots, then compares the local path with each kept
 * folder, both as written and with links followed. The helpers bring both sides into one normal
 * form, without which the plain text comparison would miss equal folders.
 */
#include "ui/library/removal_rules.h"

#include <filesystem>
#include <system_error>

#include "fs/source_paths.h"

namespace ovix::mp::removal {

namespace {

// A place prefix with separators after it ("usd0:///") is still the prefix.
std::string WithoutTrailingSeparators(const std::string& path) {
    std::string out = path;
    while (out.size() > 1 && out.back() == '/' &&
           !(out.size() >= 3 && out.compare(out.size() - 3, 3, "://") == 0))
        out.pop_back();
    return out;
}

// True when `folder` is `kept` or lies above it.
bool HoldsOrIs(const std::string& folder, const std::string& kept) {
    if (folder.empty() || kept.empty()) return false;
    if (folder == kept) return true;
    // "/" needs its own case: it already ends in the separator that the test below looks for after
    // the folder.
    if (folder == "/") return true;
    // The separator check keeps siblings apart: "/docs/Music" holds "/docs/Music/x" but not
    // "/docs/Music2".
    return kept.size() > folder.size() && kept.compare(0, folder.size(), folder) == 0 &&
           kept[folder.size()] == '/';
}

// The path with its links followed as far as it exists; empty when nothing
// of it can be read.
std::string Followed(const std::string& path) {
    std::error_code error;
    const std::filesystem::path out = std::filesystem::weakly_canonical(path, error);
    // An empty result matches nothing in HoldsOrIs, so after an error only the comparisons of the
    // paths as written count.
    return error ? std::string() : NormalFolderPath(out.string());
}

}  // namespace

// "/a/./b//../c/" becomes "/a/c" and "/../x" becomes "/x", while a relative "../x" keeps its ".."
// and "a/.." becomes ".".
std::string NormalFolderPath(const std::string& path) {
    if (path.empty()) return path;
    const bool absolute = path.front() == '/';
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t end = path.find('/', at);
        const std::string part =
            path.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (end == std::string::npos) break;
        at = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) out += '/';
        out += parts[i];
    }
    return out.empty() ? "." : out;
}

bool MayDeleteFromStorage(const std::string& path, const std::string& real,
                          const SKeptFolders& kept) {
    if (path.empty() || !fs::CanDeleteFile(path)) return false;
    const std::string stored = WithoutTrailingSeparators(path);
    if (fs::IsRootPath(stored)) return false;
    // The real path where known, else the stored one when it is a local one.
    std::string local = real;
    if (local.empty() && stored.front() == '/') local = stored;
    // Without a local path there is nothing to compare with the kept folders, so the checks above
    // decide alone.
    if (local.empty()) return true;
    const std::string lexical = NormalFolderPath(local);
    if (lexical == "/" || lexical == "." || fs::IsRootPath(lexical)) return false;
    // A relative path is not followed, since the result could depend on the process's current
    // directory.
    const std::string followed = lexical.front() == '/' ? Followed(lexical) : std::string();
    for (const std::string& folder : kept.folders) {
        if (folder.empty()) continue;
        const std::string k = NormalFolderPath(folder);
        const std::string kf = Followed(k);
        // Either side may be reached through a link, so all four pairs are tested. If "/link"
        // leads to a kept "/docs", only the followed form shows it.
        if (HoldsOrIs(lexical, k) || HoldsOrIs(followed, k) || HoldsOrIs(lexical, kf) ||
            HoldsOrIs(followed, kf))
            return false;
    }
    return true;
}

}  // namespace ovix::mp::removal
