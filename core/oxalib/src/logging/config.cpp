// Configuration-file reader.
#include "oxalib/config.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>

#include "oxalib/format.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/text.h"

namespace oxa::config {
namespace {

constexpr std::size_t kMaxLine = 255;

// Numbers the scope blocks of all readers; the first block is 1.
std::atomic<std::uint32_t> g_scope_counter{0};

std::int64_t posix_open(void*, const char* path, int flags) { return ::open(path, flags); }

std::int64_t posix_read(void*, std::int64_t handle, void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(handle), buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

void posix_close(void*, std::int64_t handle) { ::close(static_cast<int>(handle)); }

constexpr file_callbacks kPosixCallbacks{&posix_open, &posix_read, &posix_close};

// The reader's white space: tab, LF, VT, FF, CR and space; bytes of 128 and above never are.
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void fold_ascii(std::string& key) {
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
}

void trim_right(std::string& s) {
    std::size_t n = s.size();
    while (n > 0 && is_blank(s[n - 1])) --n;
    s.resize(n);
}

void trim_left(std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && is_blank(s[i])) ++i;
    s.erase(0, i);
}

// A trimmed line is a scope header when it begins with the word "scope", white space and a
// name, and holds no "=" (so "FileLogBlackList=Telescope" or "scope x = 1" are parameters).
bool scope_header(const std::string& line, std::string& name) {
    if (line.size() < 7 || line.compare(0, 5, "scope") != 0 || !is_blank(line[5])) return false;
    if (line.find('=') != std::string::npos) return false;
    name.assign(line, 6, std::string::npos);
    trim_left(name);
    return !name.empty();
}

// Splits "key = value" at the first "="; false when there is none.
bool split_parameter(const std::string& line, std::string& key, std::string& value) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    key.assign(line, 0, eq);
    trim_right(key);
    value.assign(line, eq + 1, std::string::npos);
    trim_left(value);
    return true;
}

}  // namespace

config_file::config_file(bool quiet, oxalcp::CLog* log)
    : quiet_(quiet), callbacks_(kPosixCallbacks), log_(log) {}

config_file::~config_file() { close_file(); }

void config_file::close_file() {
    if (handle_ != -1) {
        callbacks_.close(user_data_, handle_);
        handle_ = -1;
    }
}

void config_file::report(int level, const char* format, ...) const {
    if (quiet_ || log_ == nullptr) return;
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    std::string text(oxa::strings::vformat_length(format, measure), '\0');
    va_end(measure);
    oxa::strings::vformat(text.data(), text.size() + 1, format, args);
    va_end(args);
    log_->print(level, "Config", "%s", text.c_str());
}

bool config_file::open(const char* path, bool lower_case_keys, bool quiet,
                       const file_callbacks* callbacks, void* user_data) {
    if (path == nullptr) return false;
    if (callbacks != nullptr &&
        (callbacks->open == nullptr || callbacks->read == nullptr || callbacks->close == nullptr))
        return false;
    // A file still open belongs to the previous callbacks: close it through them.
    close_file();
    quiet_ = quiet;
    user_data_ = user_data;
    callbacks_ = callbacks != nullptr ? *callbacks : kPosixCallbacks;

    const std::int64_t handle = callbacks_.open(user_data_, path, 0);
    if (handle == -1) {
        report(2, "Unable to open config file '%s'", path);
        return false;
    }
    handle_ = handle;
    path_ = path;
    lower_case_keys_ = lower_case_keys;
    parse();
    return true;
}

void config_file::get(const char* key, const char* default_value, std::string& out) const {
    std::string k = key != nullptr ? key : "";
    if (lower_case_keys_) fold_ascii(k);
    const auto it = params_.find(k);
    if (it != params_.end())
        out = it->second;
    else
        out = default_value != nullptr ? default_value : "";
}

bool config_file::read_line(std::string& line) {
    line.clear();
    bool got_byte = false;
    char c;
    while (callbacks_.read(user_data_, handle_, &c, 1) == 1) {
        got_byte = true;
        if (c == '\n') break;
        if (line.size() < kMaxLine) line.push_back(c);  // the rest of a long line is dropped
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return got_byte;
}

void config_file::parse_parameter(const std::string& line, std::uint32_t line_no) {
    std::string key, value;
    if (!split_parameter(line, key, value)) {
        report(1, "(%s) Syntax error at line %d", path_.c_str(), static_cast<int>(line_no));
        return;
    }
    if (params_.count(key) != 0) {
        report(1, "(%s) Duplicating parameter '%s' at line %d", path_.c_str(), key.c_str(),
               static_cast<int>(line_no));
        report(1, "(%s) Forcing new value '%s' for parameter '%s'", path_.c_str(), value.c_str(),
               key.c_str());
    }
    if (lower_case_keys_) fold_ascii(key);
    params_[key] = std::move(value);
}

bool config_file::read_scope(const std::string& name, std::string& next, bool& have_next,
                             std::uint32_t& line_no) {
    have_next = false;
    const std::string scope_key = name + "_" + std::to_string(++g_scope_counter);
    table& block = scopes_[scope_key];

    if (!read_line(next)) return false;  // end of file: no body, nothing more to parse
    ++line_no;
    if (next.empty()) return false;  // a blank line: no body, no message
    std::string opening = next;
    oxa::strings::trim(opening);
    if (opening.empty() || opening[0] != '{') {
        report(1, "(%s) Syntax error (in scope) at line %d, scope has no body", path_.c_str(),
               static_cast<int>(line_no));
        have_next = true;  // not part of a block: parsed as an ordinary line
        return false;
    }

    std::string line, key, value;
    while (read_line(line)) {
        ++line_no;
        if (line.empty()) continue;
        oxa::strings::trim(line);
        if (!line.empty() && line[0] == '#') continue;
        if (!line.empty() && line[0] == '}') break;
        if (!split_parameter(line, key, value)) {
            report(1, "(%s) Syntax error (in scope) at line %d", path_.c_str(),
                   static_cast<int>(line_no));
            continue;
        }
        if (params_.count(key) != 0) {
            report(1, "(%s) Duplicating parameter (in scope) '%s' at line %d", path_.c_str(),
                   key.c_str(), static_cast<int>(line_no));
            report(1, "(%s) Forcing new value (in scope) '%s' for parameter '%s'", path_.c_str(),
                   value.c_str(), key.c_str());
        }
        if (lower_case_keys_) fold_ascii(key);
        std::string& collected = block[key];
        if (!collected.empty()) collected.push_back('|');
        collected += value;
    }
    return true;
}

void config_file::parse() {
    params_.clear();
    std::uint32_t line_no = 0;
    std::string line, name, next;
    bool pending = false;  // `line` already holds the next line (counted) to parse
    for (;;) {
        if (!pending) {
            if (!read_line(line)) break;
            ++line_no;
        }
        pending = false;
        if (line.empty()) continue;
        oxa::strings::trim(line);
        if (!line.empty() && line[0] == '#') continue;
        if (scope_header(line, name)) {
            const std::uint32_t header_line = line_no;
            bool have_next = false;
            if (read_scope(name, next, have_next, line_no)) continue;
            // Not a scope after all: the header is an ordinary (malformed) line, and the line
            // after it is parsed on its own.
            parse_parameter(line, header_line);
            if (have_next) {
                line.swap(next);
                pending = true;
            }
            continue;
        }
        parse_parameter(line, line_no);
    }
}

}  // namespace oxa::config
