/*
 * Copies a folder's regular files next to their targets first and renames them into place only
 * after the last copy, so a failed copy has touched no target. ReplaceFilesFrom does both passes
 * and records each step of the second in an SSetAsideFiles. That record then has one of three
 * ends: PutBackFiles reverses it, DropSetAsideFiles deletes the old files, or the caller receives
 * it and picks one of the two later.
 */
#include "fs/file_replacement.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace ovix::mp::fs {

namespace {

namespace sfs = std::filesystem;

constexpr const char* kTemporary = ".restoring";

}  // namespace

bool SetFileAside(const std::string& path, SSetAsideFiles& setAside) {
    std::error_code ec;
    const sfs::file_status status = sfs::symlink_status(path, ec);
    if (ec || !sfs::exists(status)) return true;
    sfs::rename(path, path + kSetAsideSuffix, ec);
    if (ec) return false;
    setAside.kept.push_back(path);
    return true;
}

bool PutBackFiles(SSetAsideFiles& setAside, std::string& failed) {
    failed.clear();
    std::error_code ec;
    // Removing a file that is not there is no error, so an added target whose rename never
    // happened may stand in the record.
    for (const std::string& added : setAside.added) sfs::remove(added, ec);
    for (const std::string& kept : setAside.kept) {
        sfs::rename(kept + kSetAsideSuffix, kept, ec);
        // The first failure is the one named; the loop still tries to put back the remaining
        // files.
        if (ec && failed.empty()) failed = kept;
    }
    setAside = SSetAsideFiles{};
    return failed.empty();
}

void DropSetAsideFiles(SSetAsideFiles& setAside) {
    std::error_code ec;
    for (const std::string& kept : setAside.kept) sfs::remove(kept + kSetAsideSuffix, ec);
    setAside = SSetAsideFiles{};
}

bool ReplaceFilesFrom(const std::string& source, const std::string& destination,
                      const std::function<bool(std::string_view relative)>& skip,
                      std::string& failed, SSetAsideFiles* setAside) {
    failed.clear();
    std::vector<std::pair<sfs::path, sfs::path>> staged;  // temporary, target
    auto undo = [&staged] {
        std::error_code ignored;
        for (const auto& [temporary, target] : staged) sfs::remove(temporary, ignored);
    };
    std::error_code ec;
    const sfs::path from(source);
    const sfs::path to(destination);
    sfs::recursive_directory_iterator it(from, sfs::directory_options::none, ec);
    if (ec) {
        failed = source;
        return false;
    }
    for (const sfs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const sfs::file_status status = it->symlink_status(ec);
        if (ec) break;
        if (!sfs::is_regular_file(status)) continue;
        const sfs::path relative = it->path().lexically_relative(from);
        const std::string name = relative.generic_string();
        if (skip && skip(name)) continue;
        // For source /s, destination /d and the entry /s/a/b.db, relative is a/b.db, target
        // /d/a/b.db and temporary /d/a/b.db.restoring.
        const sfs::path target = to / relative;
        sfs::path temporary = target;
        temporary += kTemporary;
        sfs::create_directories(target.parent_path(), ec);
        if (ec) {
            failed = target.string();
            undo();
            return false;
        }
        // Staged before the copy starts, so undo also removes a half-written temporary.
        staged.emplace_back(temporary, target);
        if (!sfs::copy_file(it->path(), temporary, sfs::copy_options::overwrite_existing, ec) ||
            ec || sfs::file_size(temporary, ec) != sfs::file_size(it->path(), ec) || ec) {
            failed = name;
            undo();
            return false;
        }
    }
    // An increment that fails makes the iterator equal to end, so the loop can finish without
    // reaching its own check; ec tells that case from a complete walk.
    if (ec) {
        failed = source;
        undo();
        return false;
    }

    // Each target's previous file waits beside it until every rename is done,
    // so a rename that fails can put the ones before it back.
    SSetAsideFiles done;
    for (const auto& [temporary, target] : staged) {
        const std::string name = target.string();
        const sfs::file_status status = sfs::symlink_status(target, ec);
        const bool existed = !ec && sfs::exists(status);
        // A directory in the way stops the replacement, since setting it aside would move its
        // whole tree.
        if (existed && sfs::is_directory(status)) {
            failed = name;
            break;
        }
        if (!existed) {
            done.added.push_back(name);
        } else if (!SetFileAside(name, done)) {
            failed = name;
            break;
        }
        sfs::rename(temporary, target, ec);
        if (ec) {
            failed = name;
            break;
        }
    }
    if (!failed.empty()) {
        undo();
        // PutBackFiles clears the string it is given, so it gets a separate one and failed keeps
        // the name of the file that stopped the replacement.
        std::string ignored;
        PutBackFiles(done, ignored);
        return false;
    }
    if (setAside == nullptr) {
        DropSetAsideFiles(done);
        return true;
    }
    setAside->kept.insert(setAside->kept.end(), done.kept.begin(), done.kept.end());
    setAside->added.insert(setAside->added.end(), done.added.begin(), done.added.end());
    return true;
}

}  // namespace ovix::mp::fs
