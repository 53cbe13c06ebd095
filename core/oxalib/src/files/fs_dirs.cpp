// Directory listings, natural-order comparison, and copying and removing folder trees.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "oxalib/fs.h"
#include "oxalib/hash.h"

namespace oxa::fs {

namespace {

// Owning holder of an open directory stream.
class dir_handle {
public:
    // A folder that cannot be opened leaves dir_ null, so callers test get() before readdir.
    explicit dir_handle(const char* path) : dir_(::opendir(path)) {}
    ~dir_handle() {
        if (dir_) ::closedir(dir_);
    }
    dir_handle(const dir_handle&) = delete;
    dir_handle& operator=(const dir_handle&) = delete;
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

// Each test runs only if the one before it allows, so a short name is not read past its null;
// ".git" fails at its second character.
bool is_dot_or_dotdot(const char* name) {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Every lookup in index_ and overflow_ must use this one hash. Two names may share a value, so a
// hit still needs a comparison of the names.
std::uint32_t name_hash(std::string_view name) {
    return oxa::hash::hash_bytes(name.data(), static_cast<std::uint32_t>(name.size()));
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Digit runs of which one starts with '0' compare digit by digit from the left; the first
// difference decides and a run that ends first sorts first. Both pointers end past their runs.
int compare_left(const unsigned char*& a, const unsigned char*& b) {
    for (;; ++a, ++b) {
        bool da = is_digit(*a), db = is_digit(*b);
        if (!da && !db) return 0;
        if (!da) return -1;
        if (!db) return 1;
        if (*a != *b) return *a < *b ? -1 : 1;
    }
}

// Other digit runs compare by value: the longer run sorts after; between runs of equal
// length the first differing digit decides. Both pointers end past their runs.
int compare_right(const unsigned char*& a, const unsigned char*& b) {
    int first_difference = 0;
    for (;; ++a, ++b) {
        bool da = is_digit(*a), db = is_digit(*b);
        if (!da && !db) return first_difference;
        if (!da) return -1;
        if (!db) return 1;
        if (first_difference == 0 && *a != *b) first_difference = *a < *b ? -1 : 1;
    }
}

// Folds A to Z only: 'B' (66) becomes 'b' (98). The signed result makes bytes from 0x80 up
// negative, so they sort before ASCII letters.
signed char fold_ascii(unsigned char c) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    return static_cast<signed char>(c);
}

std::string join(const char* folder, const char* name) {
    std::string s(folder);
    s += '/';
    s += name;
    return s;
}

}  // namespace

// ---- natural order -------------------------------------------------------------------------

bool natural_less(const char* a, const char* b) {
    // Null sorts before any name, and two nulls count as equal.
    if (!a || !b) return !a && b;
    auto pa = reinterpret_cast<const unsigned char*>(a);
    auto pb = reinterpret_cast<const unsigned char*>(b);
    for (;;) {
        while (*pa == ' ') ++pa;
        while (*pb == ' ') ++pb;
        // Runs are taken whole: file9 sorts before file10 because a run of one digit is shorter
        // than a run of two, while 1.05 sorts before 1.5 because the leading 0 sends 05 and 5 to
        // compare_left.
        if (is_digit(*pa) && is_digit(*pb)) {
            int r = (*pa == '0' || *pb == '0') ? compare_left(pa, pb) : compare_right(pa, pb);
            if (r != 0) return r < 0;
            continue;
        }
        // Names such as "A b" and "ab" get here as equals, so neither sorts before the other.
        if (*pa == 0 && *pb == 0) return false;
        signed char ca = fold_ascii(*pa), cb = fold_ascii(*pb);
        if (ca != cb) return ca < cb;
        ++pa;
        ++pb;
    }
}

// ---- dir_list ------------------------------------------------------------------------------

dir_list::dir_list(const dir_list& other) : entries_(other.entries_) { rebuild_index(); }

dir_list& dir_list::operator=(const dir_list& other) {
    if (this != &other) {
        // The copy is built first, so running out of memory leaves this list as it was.
        dir_list copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// index_ holds one entry for each hash, and overflow_ takes further names with the same hash. So a
// hash that index_ lacks is not in overflow_ either; locate and remove rely on that.
void dir_list::index_insert(std::uint32_t hash, container::iterator it) {
    auto [slot, inserted] = index_.try_emplace(hash, it);
    if (!inserted) overflow_.emplace(hash, it);
}

void dir_list::rebuild_index() {
    index_.clear();
    overflow_.clear();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        index_insert(name_hash(it->name), it);
}

// The const_cast lets const callers share one lookup with those that change an entry; end() stands
// for not found.
dir_list::container::iterator dir_list::locate(std::string_view name, std::uint32_t hash) const {
    auto end = const_cast<container&>(entries_).end();
    auto first = index_.find(hash);
    if (first == index_.end()) return end;
    if (first->second->name == name) return first->second;
    if (!overflow_.empty()) {
        auto range = overflow_.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second->name == name) return it->second;
    }
    return end;
}

std::uint32_t* dir_list::add(const char* name) {
    return name ? add(std::string_view(name)) : nullptr;
}

// A name is listed once: adding it again returns the existing entry's attributes unchanged, while
// a new entry starts with 0. The pointer stays valid through later adds and sorts, as list nodes
// do not move, and ends with the entry. Null means that the entry could not be stored.
std::uint32_t* dir_list::add(std::string_view name) {
    std::uint32_t h = name_hash(name);
    auto found = locate(name, h);
    if (found != entries_.end()) return &found->attributes;
    try {
        entries_.push_back(entry{0, std::string(name)});
    } catch (...) {
        return nullptr;
    }
    auto it = std::prev(entries_.end());
    try {
        index_insert(h, it);
    } catch (...) {
        // An entry without an index record could be iterated but not found, so it is taken out
        // again.
        entries_.pop_back();
        return nullptr;
    }
    return &it->attributes;
}

std::uint32_t* dir_list::find(const char* name) {
    return name ? find(std::string_view(name)) : nullptr;
}

std::uint32_t* dir_list::find(std::string_view name) {
    auto found = locate(name, name_hash(name));
    return found != entries_.end() ? &found->attributes : nullptr;
}

bool dir_list::is_file(const char* name) const { return name && is_file(std::string_view(name)); }

bool dir_list::is_file(std::string_view name) const {
    auto found = locate(name, name_hash(name));
    return found != entries_.end() && (found->attributes & kind_file) != 0;
}

bool dir_list::remove(const char* name) { return name && remove(std::string_view(name)); }

// Keeps the rule of index_insert: if "a" in index_ and "b" in overflow_ share a hash, removing "a"
// moves "b" into index_. Otherwise locate would stop at the missing hash and not reach "b".
bool dir_list::remove(std::string_view name) {
    const std::uint32_t h = name_hash(name);
    auto first = index_.find(h);
    if (first == index_.end()) return false;
    if (first->second->name == name) {
        entries_.erase(first->second);
        // Another entry with the same hash takes the freed place in the index.
        auto next = overflow_.find(h);
        if (next != overflow_.end()) {
            first->second = next->second;
            overflow_.erase(next);
        } else {
            index_.erase(first);
        }
        return true;
    }
    auto range = overflow_.equal_range(h);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->name == name) {
            // The list entry goes first, since erasing the overflow_ record would lose the
            // iterator that leads to it.
            entries_.erase(it->second);
            overflow_.erase(it);
            return true;
        }
    }
    return false;
}

void dir_list::remove_dots() {
    remove(std::string_view("."));
    remove(std::string_view(".."));
}

void dir_list::clear() {
    index_.clear();
    overflow_.clear();
    entries_.clear();
}

void dir_list::sort() {
    // std::list::sort is a stable merge sort that relinks nodes, so the index stays valid.
    entries_.sort([](const entry& x, const entry& y) {
        return natural_less(x.name.c_str(), y.name.c_str());
    });
}

std::uint32_t dir_list::read(const char* path, std::uint32_t exclude, std::uint32_t include) {
    return read(path, exclude, include, nullptr, nullptr);
}

// The old content is dropped even when path is null or cannot be opened; both answer 0. A mask of
// 0 means no filter, and exclude wins: an entry that matches both masks is left out. Names stay in
// the order readdir gives them until sort is called.
std::uint32_t dir_list::read(const char* path, std::uint32_t exclude, std::uint32_t include,
                             unreadable_fn unreadable, void* user_data) {
    clear();
    if (!path) return 0;
    dir_handle dir(path);
    if (!dir.get()) return 0;
    try {
        std::string prefix(path);
        prefix += '/';
        std::string full;
        while (dirent* de = ::readdir(dir.get())) {
            std::uint32_t flags;
            // A type known from readdir saves a stat. Links and unknown types go to stat, which
            // follows links, so a link to a folder is listed as a folder and a dangling one is
            // reported through unreadable and left out.
            if (de->d_type == DT_DIR) {
                flags = kind_directory;
            } else if (de->d_type == DT_REG) {
                flags = kind_file;
            } else {
                full.assign(prefix).append(de->d_name);
                struct stat st;
                if (::stat(full.c_str(), &st) != 0) {
                    // The buffer behind this path is reused for later entries, so the callback
                    // must copy the path if it wants to keep it.
                    if (unreadable != nullptr) unreadable(full.c_str(), errno, user_data);
                    continue;
                }
                flags = S_ISDIR(st.st_mode) ? kind_directory : kind_file;
                if ((st.st_mode & S_IRUSR) && !(st.st_mode & S_IWUSR)) flags |= kind_read_only;
            }
            if (exclude != 0 && (exclude & flags) != 0) continue;
            if (include != 0 && (include & flags) == 0) continue;
            if (std::uint32_t* a = add(std::string_view(de->d_name))) *a = flags;
        }
    } catch (...) {
        // Out of memory: answer what was listed so far.
    }
    return static_cast<std::uint32_t>(entries_.size());
}

// ---- trees ---------------------------------------------------------------------------------

int copy_dir_tree(const char* destination, const char* source, bool overwrite) {
    if (!destination || !source) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    // Both top folders must exist already; only folders below the destination are created.
    if (::stat(source, &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
    if (::stat(destination, &st) != 0 || !S_ISDIR(st.st_mode)) return -1;

    try {
        dir_list list;
        list.read(source, 0, 0);
        // Left in, "." would with overwrite set make the call below enter the same folder again
        // and again.
        list.remove_dots();
        // The process umask still cuts these: with 022 a new folder gets 0755 and a new file 0644.
        static const std::uint32_t dir_permissions = 0777;
        static const std::uint32_t file_permissions = 0666;
        for (const auto& e : list) {
            std::string sp = join(source, e.name.c_str());
            std::string dp = join(destination, e.name.c_str());
            if (e.attributes & kind_directory) {
                if (!dir_exists(dp.c_str())) {
                    if (make_dir(dp.c_str(), &dir_permissions) != 0) return -1;
                } else if (!overwrite) {
                    // An existing subfolder is skipped as a whole, not merged.
                    continue;
                }
                if (copy_dir_tree(dp.c_str(), sp.c_str(), overwrite) != 0) return -1;
                continue;
            }
            attributes src_attr, dst_attr;
            bool have_src = get_attributes(sp.c_str(), &src_attr) == 0;
            if (get_attributes(dp.c_str(), &dst_attr) == 0) {
                if (!overwrite && (dst_attr.kind & kind_file)) continue;
                // A file counts as unchanged when kind, permissions, size and time all match; the
                // contents are not compared. A second run can skip files this way because
                // set_file_time below gives each copy the time of its source.
                if (have_src && src_attr.kind == dst_attr.kind &&
                    src_attr.permissions == dst_attr.permissions &&
                    src_attr.size == dst_attr.size && src_attr.modified == dst_attr.modified)
                    continue;
            }
            if (copy_file(dp.c_str(), sp.c_str(), overwrite, &file_permissions) != 0) return -1;
            if (have_src) set_file_time(dp.c_str(), src_attr.modified);
        }
    } catch (...) {
        errno = ENOMEM;
        return -1;
    }
    return 0;
}

namespace {

// `is_root`: the path given by the caller, whose status is read following links; every path
// below it is read without following them, so that a link to a folder outside the tree is
// removed as a link and never emptied.
int remove_tree(const char* path, bool remove_root, bool is_root) {
    struct stat st;
    int r = is_root ? ::stat(path, &st) : ::lstat(path, &st);
    // A path that is already gone counts as removed.
    if (r != 0) return (errno == ENOENT || errno == ENOTDIR) ? 0 : -1;
    // Below the root this is an entry whose type readdir did not settle and that proves not to be
    // a folder. The root itself must be a folder.
    if (!S_ISDIR(st.st_mode)) {
        if (!is_root) return ::unlink(path) == 0 ? 0 : -1;
        errno = ENOTDIR;
        return -1;
    }

    // A failed child is remembered and the others are still tried, so the call clears as much as
    // it can.
    bool failed = false;
    try {
        std::vector<std::pair<std::string, bool>> children;  // full path, is a directory
        {
            // The stream is closed at the end of this block, before any recursion, so a deep tree
            // does not hold one open descriptor per level and nothing is deleted while the folder
            // is being read.
            dir_handle dir(path);
            if (!dir.get()) return -1;
            while (dirent* de = ::readdir(dir.get())) {
                if (is_dot_or_dotdot(de->d_name)) continue;
                // Unknown types are settled by the lstat of the recursive call.
                bool maybe_dir = de->d_type == DT_DIR || de->d_type == DT_UNKNOWN;
                children.emplace_back(join(path, de->d_name), maybe_dir);
            }
        }
        for (const auto& [child, maybe_dir] : children) {
            if (maybe_dir) {
                if (remove_tree(child.c_str(), true, false) != 0) failed = true;
            } else if (::unlink(child.c_str()) != 0) {
                failed = true;
            }
        }
    } catch (...) {
        errno = ENOMEM;
        return -1;
    }
    if (remove_root && ::rmdir(path) != 0) failed = true;
    return failed ? -1 : 0;
}

}  // namespace

// With remove_root false the folder is emptied but kept; its subfolders go entirely, as the
// recursion passes true.
int remove_dir_tree(const char* path, bool remove_root) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    return remove_tree(path, remove_root, true);
}

}  // namespace oxa::fs
