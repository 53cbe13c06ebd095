#pragma once
// File-system and dynamic-library utilities: free functions the rest of the system calls
// instead of the operating system directly. They answer plain results (0 or -1, true or
// false, null, "") and never throw; on failure the system error number is left for
// oxa::os::last_error.
//
// Every function may be called from any thread. Only the temporary-file functions share
// state (serialised inside); a dir_list is a plain value that one thread uses at a time.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace oxa::fs {

// Bits of attributes::kind and of dir_list entry attributes.
inline constexpr std::uint32_t kind_read_only = 1;  // the owner may read but not write
inline constexpr std::uint32_t kind_file = 8;       // anything that is not a directory
inline constexpr std::uint32_t kind_directory = 16;

struct attributes {
    std::uint32_t kind;         // kind_* bits
    std::uint32_t permissions;  // the nine permission bits of the mode (0777 mask)
    std::int64_t size;          // bytes
    std::int64_t modified;      // seconds since 1970
};

// ---- attributes and tests ------------------------------------------------------------------

// 0 and the filled record; -1 for a null path or record, or when the status cannot be read.
int get_attributes(const char* path, attributes* out);
// true and the filled record; false for a negative descriptor, a null record or a failure.
bool get_attributes_fd(int fd, attributes* out);
// Size in bytes, 0 when unknown.
std::int64_t file_size(const char* path);
// A directory with at least one read bit (0444) set.
bool dir_exists(const char* path);
// Not a directory, with at least one read bit set.
bool file_exists(const char* path);
// Sets access and modification time to `seconds` since 1970.
bool set_file_time(const char* path, std::int64_t seconds);

// ---- files and folders ---------------------------------------------------------------------

// C stream, null when either argument is null or the open fails. The caller closes it.
FILE* open_stream(const char* path, const char* mode);
// The system's open flags for a C mode text, scanning left to right: 'r' read-only (clearing
// what came before), 'w' write-only + create + truncate, 'a' write-only + create + append,
// '+' read-write keeping create/truncate/append; other characters are ignored. 0 for null.
int open_flags_from_mode(const char* mode);
// Opens `path` with the open(2) `flags` (and `permissions` for a new file) when it names a
// regular file, without waiting for a FIFO's writer: the type is known only after the open,
// which is made non-blocking, and the descriptor reads and writes blocking again once fstat
// has seen a regular file. The descriptor (the caller closes it), or -1 with errno set: ENXIO
// for a FIFO, socket, device or folder.
int open_regular(const char* path, int flags, std::uint32_t permissions = 0666);
// Permission arguments point at a u32 whose low nine bits are used.
int make_dir(const char* path, const std::uint32_t* permissions);
int remove_dir(const char* path);   // an empty folder; 0 or -1
int remove_file(const char* path);  // 0 or -1 (also for null)
int rename(const char* from, const char* to);
// Opens the file for update (creating it when missing), sets its size, closes it.
bool resize_file(const char* path, std::int64_t size);
// Opens the file for update (creating it when missing), writes `length` bytes at `offset`,
// closes it; true when all bytes were written.
bool write_at(const char* path, std::int64_t offset, const void* bytes, std::uint32_t length);

// Result of copy_file when the copy broke off (read error or short write).
inline constexpr int copy_incomplete = -5;
// Copies a regular file in 4,096-byte pieces. An existing destination directory gives -1; an
// existing destination file is left alone with 0 unless `overwrite` is set. A new
// destination gets the nine permission bits of *permissions. A copy broken off by a read
// error or a short write answers copy_incomplete; the destination is deleted only when this
// call created it (an overwritten file is left as far as it got).
int copy_file(const char* destination, const char* source, bool overwrite,
              const std::uint32_t* permissions);
// Copies a folder tree into an existing folder; 0 or -1. After a failure the destination keeps
// what was copied so far; nothing that existed there before is removed.
int copy_dir_tree(const char* destination, const char* source, bool overwrite);
// Removes a folder's contents recursively, and the folder itself with `remove_root`. A missing
// path answers 0, a file -1. Symbolic links inside the tree are removed, never followed.
int remove_dir_tree(const char* path, bool remove_root);

// ---- paths ---------------------------------------------------------------------------------

// The current folder, "" when it cannot be read.
std::string current_dir();

// Resolves the canonical absolute path of `path`. When it resolves to at most 1,024
// characters, calls `callback` (user data, text, length) once, synchronously, and answers
// true; the text lives only during the call. Otherwise false.
using real_path_callback = void (*)(void* user, const char* text, std::uint32_t length);
bool real_path(real_path_callback callback, void* user, const char* path);

// ---- natural order -------------------------------------------------------------------------

// true when `a` sorts before `b` in natural order: spaces are skipped, digit runs compare by
// value (left-aligned when either starts with '0'), A-Z fold to lower case, other bytes compare
// as signed values. A null name sorts before any other; two nulls are equal.
bool natural_less(const char* a, const char* b);

// ---- directory listing ---------------------------------------------------------------------

// An ordered list of directory entries {attributes, name} with an index by the lookup3 hash
// of the name. One name is one entry; different names are always separate entries, even when
// their hashes collide. New entries go to the end. Entry references stay valid until that
// entry is removed or the list is cleared, read again or destroyed.
class dir_list {
public:
    struct entry {
        std::uint32_t attributes;  // kind_* bits
        std::string name;
    };
    using container = std::list<entry>;
    using const_iterator = container::const_iterator;

    dir_list() = default;
    dir_list(const dir_list& other);
    dir_list& operator=(const dir_list& other);
    dir_list(dir_list&&) noexcept = default;
    dir_list& operator=(dir_list&&) noexcept = default;
    ~dir_list() = default;

    // Empties the list, then adds every entry of the folder ("." and ".." included) whose
    // flags share no bit with a non-zero `exclude` and some bit with a non-zero `include`.
    // Answers the number of entries, 0 when the folder cannot be opened.
    std::uint32_t read(const char* path, std::uint32_t exclude, std::uint32_t include);
    // Called with an entry's full path and errno when the entry is left out because it cannot
    // be told a file or a folder (a dangling link, a link loop, a name gone since the listing).
    using unreadable_fn = void (*)(const char* full_path, int error, void* user_data);
    // As read, telling `unreadable` (when not null) of each entry it leaves out so.
    std::uint32_t read(const char* path, std::uint32_t exclude, std::uint32_t include,
                       unreadable_fn unreadable, void* user_data);

    // The entry's attribute word for the caller to fill (0 for a new entry); null for a null
    // name or when memory runs out.
    std::uint32_t* add(const char* name);
    std::uint32_t* add(std::string_view name);
    // The entry's attribute word, null when absent.
    std::uint32_t* find(const char* name);
    std::uint32_t* find(std::string_view name);
    // true when present with kind_file.
    bool is_file(const char* name) const;
    bool is_file(std::string_view name) const;
    // true when the entry was present (and is now gone).
    bool remove(const char* name);
    bool remove(std::string_view name);
    void remove_dots();
    void clear();
    // Stable merge sort by natural_less on the names.
    void sort();

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

private:
    // The key already is the lookup3 hash of the name.
    struct identity {
        std::size_t operator()(std::uint32_t h) const noexcept { return h; }
    };
    using index_type = std::unordered_map<std::uint32_t, container::iterator, identity>;
    using overflow_type = std::unordered_multimap<std::uint32_t, container::iterator, identity>;

    container::iterator locate(std::string_view name, std::uint32_t hash) const;
    void index_insert(std::uint32_t hash, container::iterator it);  // may throw
    void rebuild_index();

    container entries_;
    // The first entry of each hash; further entries whose names share that hash (rare) are
    // kept in overflow_, so the common lookup is one probe and one name comparison.
    index_type index_;
    overflow_type overflow_;
};

// ---- temporary files -----------------------------------------------------------------------
//
// Temporary files are named "<folder>/__oxa_tempfile_<counter>_<monotonic ms>.tmp" and created
// exclusively (never through an existing name or a symbolic link) with mode 0600. Only files
// this process created are ever deleted, by remove_temp_files and at process exit. After the
// exit clean-up has run, the three functions do nothing and answer null or 0.

// Sets the folder of later temporary files (default "/tmp"). A null folder is ignored.
void set_temp_dir(const char* folder);
// Creates a new temporary file opened "wb+" and answers its stream (the caller closes it),
// null on failure. Its path goes into *out_text when given, and into `buffer` cut to
// buffer_size - 1 characters and terminated when buffer and buffer_size are non-zero.
FILE* create_temp_file(std::string* out_text, char* buffer, std::size_t buffer_size);
// Deletes this process's temporary files that still exist and answers how many were deleted.
std::uint32_t remove_temp_files();

}  // namespace oxa::fs

namespace oxa::os {

// The home folder of the user the process runs as, "" when unknown.
std::string home_dir();

// Loads a dynamic library lazily with local symbols; null on failure (and for a null path).
void* dl_open(const char* path);
// The symbol's address, null when absent (or for a null handle or name).
void* dl_sym(void* handle, const char* name);
// true for null and for the invalid handles -1 and -2 without asking the system; otherwise
// true when the system unloaded the library, false when that failed or threw.
bool dl_close(void* handle);

}  // namespace oxa::os
