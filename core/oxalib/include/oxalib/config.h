#pragma once
// Reader of configuration files: one "key = value" per line, comment lines beginning with "#",
// and named scope blocks
//
//     scope output
//     {
//         key = value
//     }
//
// The top-level parameters are queried with a default; file access goes through three
// replaceable callbacks so that a file reached through another storage layer parses the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "oxalib/debug.h"
#include "oxalib/fstring.h"
#include "oxalib/reference_counted.h"

namespace oxalcp {
class CLog;
}

namespace oxa::config {

// File access. `open` answers a handle or -1; `read` answers the number of bytes read, 0 at the
// end (a negative answer counts as the end too); `close` ends the handle.
struct file_callbacks {
    std::int64_t (*open)(void* user_data, const char* path, int flags);
    std::int64_t (*read)(void* user_data, std::int64_t handle, void* buffer, std::size_t size);
    void (*close)(void* user_data, std::int64_t handle);
};

// One reader; not shared between threads. Messages (unless quiet) go to `log`, category
// "Config"; without a log the reader reports nothing.
class config_file : public oxa::noncopyable {
public:
    using table =
        std::unordered_map<std::string, std::string, oxa::strings::ow_string<char>::_hash_func>;

    explicit config_file(bool quiet = false, oxalcp::CLog* log = nullptr);
    // Closes a file that is still open.
    ~config_file();

    // Opens and parses `path`. Null callbacks select the POSIX open, read and close. A file
    // still open from an earlier call is closed first. False for a null path or when the file
    // cannot be opened (the tables are then unchanged). The file stays open until the reader is
    // reopened or destroyed.
    bool open(const char* path, bool lower_case_keys, bool quiet,
              const file_callbacks* callbacks = nullptr, void* user_data = nullptr);

    // out := the value of the top-level parameter `key` (ASCII capitals folded first when the
    // file was opened with lower-case keys), or `default_value` when there is none.
    void get(const char* key, const char* default_value, std::string& out) const;

    const table& params() const noexcept { return params_; }
    // Scope blocks by key: the scope's name followed by "_" and a process-wide block number.
    const std::unordered_map<std::string, table, oxa::strings::ow_string<char>::_hash_func>&
    scopes() const noexcept {
        return scopes_;
    }
    const std::string& path() const noexcept { return path_; }

private:
    bool read_line(std::string& line);
    void parse();
    // Reads the block of a scope header. Answers false when the header has no body; `next`
    // then holds the line that followed the header, still to be parsed, when `have_next`.
    bool read_scope(const std::string& name, std::string& next, bool& have_next,
                    std::uint32_t& line_no);
    void parse_parameter(const std::string& line, std::uint32_t line_no);
    void close_file();
    // Sends one message (level 1 warning, 2 error) to the log unless quiet.
    void report(int level, const char* format, ...) const OXA_PRINTF_FORMAT(3, 4);

    std::int64_t handle_ = -1;
    bool lower_case_keys_ = false;
    bool quiet_;
    void* user_data_ = nullptr;
    std::string path_;
    table params_;
    file_callbacks callbacks_;
    std::unordered_map<std::string, table, oxa::strings::ow_string<char>::_hash_func> scopes_;
    oxalcp::CLog* log_;
};

}  // namespace oxa::config
