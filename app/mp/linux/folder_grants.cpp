#include "linux/folder_grants.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "linux/unique_fd.h"
#include "util/files/file_replace.h"

namespace ovix::mp::host {
namespace {

constexpr char kPartnerSuffix[] = "-url";
constexpr size_t kPartnerSuffixLength = sizeof kPartnerSuffix - 1;
constexpr size_t kUuidTextSize = 37;  // 36 characters and the terminator
constexpr mode_t kStoreFileMode = 0600;

bool EndsWithPartnerSuffix(const std::string& name) {
    return name.size() >= kPartnerSuffixLength &&
           name.compare(name.size() - kPartnerSuffixLength, kPartnerSuffixLength, kPartnerSuffix) ==
               0;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The record of a store file, resolved as it is made.
std::unique_ptr<SGrantedFolder> MakeRecord(std::optional<std::string> folder,
                                           const std::string& bookmark_file) {
    auto record = std::make_unique<SGrantedFolder>();
    record->folder = std::move(folder);
    record->bookmark_file = bookmark_file;
    MM_ResolveGrantedFolder(*record);
    return record;
}

bool Earlier(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// Gives a new bookmark file a time after every other one in the store: the
// store's order is the order of its files' times, and the clock that stamps
// files may give two quick grants the same time.
void StampAfterOthers(const std::string& store, const std::string& bookmark) {
    struct stat own {};
    if (::stat(bookmark.c_str(), &own) != 0) return;
    timespec latest{0, 0};
    bool clash = false;
    if (DIR* listing = ::opendir(store.c_str())) {
        while (const dirent* entry = ::readdir(listing)) {
            struct stat st {};
            const std::string path = store + "/" + entry->d_name;
            if (entry->d_name[0] == '.' || path == bookmark ||
                EndsWithPartnerSuffix(entry->d_name) || ::lstat(path.c_str(), &st) != 0)
                continue;
            if (Earlier(latest, st.st_mtim)) latest = st.st_mtim;
            clash = clash || !Earlier(st.st_mtim, own.st_mtim);
        }
        ::closedir(listing);
    }
    if (!clash) return;
    timespec times[2] = {{0, UTIME_OMIT}, latest};
    times[1].tv_nsec += 1000;
    if (times[1].tv_nsec >= 1000000000) {
        times[1].tv_nsec -= 1000000000;
        ++times[1].tv_sec;
    }
    ::utimensat(AT_FDCWD, bookmark.c_str(), times, 0);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
    // The store's files are the user's alone, whatever an older copy had.
    return util::ReplaceFileContents(path, bytes, kStoreFileMode, util::EReplaceMode::kExactly);
}

std::string NewBookmarkStem() {
    uuid_t id;
    ::uuid_generate(id);
    char text[kUuidTextSize] = {};
    ::uuid_unparse_upper(id, text);
    return text;
}

std::string MM_BookmarkPartnerPath(const std::string& path) { return path + kPartnerSuffix; }

CFolderGrants::CFolderGrants(SGrantHooks hooks)
    : hooks_(std::move(hooks)), connection_(new CMPMediaDBConnectionAppleFs()) {
    if (!hooks_.write_file) hooks_.write_file = &WriteFileAtomically;
}

void CFolderGrants::Log(const std::string& line) const {
    if (hooks_.log) hooks_.log(line);
}

void CFolderGrants::ReadStore(const std::string& store_folder) {
    store_ = store_folder;
    std::error_code ec;
    std::filesystem::create_directories(store_, ec);
    DIR* listing = ::opendir(store_.c_str());
    if (listing == nullptr) {
        Log("bookmark store " + store_ + " cannot be read");
        return;
    }
    // (time written, name): the list keeps the order of the grants at every
    // start, whatever order the folder lists its names in.
    std::vector<std::pair<timespec, std::string>> items;
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] == '.') continue;
        struct stat st {};
        if (::fstatat(::dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        items.emplace_back(st.st_mtim, entry->d_name);
    }
    ::closedir(listing);
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        if (Earlier(a.first, b.first)) return true;
        if (Earlier(b.first, a.first)) return false;
        return a.second < b.second;
    });
    for (const auto& [written, name] : items) {
        if (EndsWithPartnerSuffix(name)) continue;
        const std::string bookmark = store_ + "/" + name;
        if (!IsRegularFile(bookmark)) continue;
        if (IsRegularFile(MM_BookmarkPartnerPath(bookmark))) {
            Connection().Append(MakeRecord(std::nullopt, bookmark));
        } else {
            ::unlink(bookmark.c_str());
            Log("bookmark " + name + " without its partner: removed");
        }
    }
}

std::string CFolderGrants::FolderListText(const std::string& documents) const {
    std::string text = documents;
    const std::vector<SGrantedFolder> folders = Connection().Snapshot();
    if (folders.empty()) return text;
    text += ';';
    for (const SGrantedFolder& record : folders) {
        text += record.folder ? *record.folder
                              : ReadWhole(MM_BookmarkPartnerPath(record.bookmark_file));
        text += ';';
    }
    return text;
}

CFolderGrants::EGrantResult CFolderGrants::Grant(const std::string& path, bool notify) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    if (ec || !std::filesystem::is_directory(real, ec)) {
        Log("Permission: Access could not be granted to: " + path + " (not a folder)");
        return EGrantResult::kFailed;
    }
    const std::string folder = real.string();
    const std::string message = "Permitted access to: " + folder;
    Log(message);
    if (Connection().ResolveGrantedPath(folder.c_str(), true)) {
        Log("Permission: " + message);
        return EGrantResult::kAlreadyHeld;
    }
    const std::string bookmark = store_ + "/" + NewBookmarkStem();
    const std::string partner = MM_BookmarkPartnerPath(bookmark);
    if (store_.empty() || !hooks_.write_file(bookmark, folder) ||
        !hooks_.write_file(partner, folder)) {
        // A grant is only as good as its two files: without both it would
        // not survive the next start, so neither stays.
        ::unlink(bookmark.c_str());
        ::unlink(partner.c_str());
        Log("Permission: Access could not be granted to: " + folder +
            " (the bookmark store cannot be written)");
        return EGrantResult::kFailed;
    }
    StampAfterOthers(store_, bookmark);
    Connection().Append(MakeRecord(folder, bookmark));
    if (notify && hooks_.folder_access) hooks_.folder_access(folder.c_str(), 1);
    Log("Permission: " + message);
    return EGrantResult::kGranted;
}

void CFolderGrants::Withdraw(const char* text) {
    std::unique_ptr<SGrantedFolder> record = Connection().Unlink([text](const SGrantedFolder& r) {
        if (text == nullptr) return !r.folder.has_value();
        // A folder that is gone is known to the core by its "-url" path: it
        // can be withdrawn by that path too.
        return r.folder ? *r.folder == text
                        : ReadWhole(MM_BookmarkPartnerPath(r.bookmark_file)) == text;
    });
    if (record) {
        ::unlink(record->bookmark_file.c_str());
        ::unlink(MM_BookmarkPartnerPath(record->bookmark_file).c_str());
        Log("withdrawn: " +
            std::string(text != nullptr ? text : "(a folder that did not resolve)"));
    }
    // Without a text there is no path to tell the core.
    if (text != nullptr && hooks_.folder_access) hooks_.folder_access(text, 0);
}

}  // namespace ovix::mp::host
