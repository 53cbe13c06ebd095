// The logger: outputs, configuration, log directory and the writer thread.
#include "oxalib/oxalcp/log.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "oxalib/config.h"
#include "oxalib/format.h"
#include "oxalib/fs.h"
#include "oxalib/memory.h"
#include "oxalib/text.h"

namespace oxalcp {
namespace {

constexpr char kLetters[] = "IWEFSVD";
constexpr const char* kLevelNames[level_count] = {"Information", "Warning", "Error", "Fatal",
                                                  "Scripts",     "Verbose", "Debug"};
constexpr int kColours[level_count] = {0, 33, 31, 31, 34, 36, 32};
constexpr const char* kSeparator = "------------------------------------------------------\n";
constexpr std::size_t kStackText = 768;  // texts of at most 766 characters stay on the stack
constexpr std::size_t kPrefixSize = 64;  // the prefix keeps at most 63 characters
constexpr std::uint32_t kCacheLimit = 25;
constexpr const char* kCategory = "Log";

std::atomic<detail::clock_fn> g_clock{nullptr};

std::time_t now_seconds() {
    detail::clock_fn clock = g_clock.load(std::memory_order_acquire);
    return clock != nullptr ? clock() : std::time(nullptr);
}

bool valid_level(int level) { return level >= 0 && level < level_count; }

// Formats with the foundation's engine into a bounded buffer.
void format_into(char* buffer, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    oxa::strings::vformat(buffer, size, format, args);
    va_end(args);
}

void format_prefix(char (&prefix)[kPrefixSize], const std::tm& t, int level, const char* category) {
    if (category != nullptr)
        format_into(prefix, sizeof(prefix), "[%.2d:%.2d:%.2d] %c <%s>| ", t.tm_hour, t.tm_min,
                    t.tm_sec, kLetters[level], category);
    else
        format_into(prefix, sizeof(prefix), "[%.2d:%.2d:%.2d] %c ", t.tm_hour, t.tm_min, t.tm_sec,
                    kLetters[level]);
}

bool listed(const std::unordered_map<std::string, std::string,
                                     oxa::strings::ow_string<char>::_hash_func>& names,
            const char* category) {
    return category != nullptr && !names.empty() && names.count(category) != 0;
}

// Items of a space-separated list, each trimmed; empty items are skipped.
std::vector<std::string> list_items(const std::string& list) {
    std::vector<std::string> pieces;
    oxa::strings::split(list, ' ', pieces);
    std::vector<std::string> items;
    for (std::string& p : pieces) {
        oxa::strings::trim(p);
        if (!p.empty()) items.push_back(std::move(p));
    }
    return items;
}

bool is_digits(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// True for the names the logger gives its files: "all-" or "err-", two-digit day, "-",
// two-digit month, "-", year, ".log".
bool is_log_file_name(const char* name) {
    const std::size_t n = std::strlen(name);
    if (n < 4 + 2 + 1 + 2 + 1 + 1 + 4) return false;
    if (std::strncmp(name, "all-", 4) != 0 && std::strncmp(name, "err-", 4) != 0) return false;
    if (!is_digits(name + 4, 2) || name[6] != '-' || !is_digits(name + 7, 2) || name[9] != '-')
        return false;
    if (std::strcmp(name + n - 4, ".log") != 0) return false;
    const std::size_t year_digits = n - 10 - 4;
    return year_digits >= 1 && year_digits <= 10 && is_digits(name + 10, year_digits);
}

class mutex_hold {
public:
    explicit mutex_hold(pthread_mutex_t& m) : m_(m) { pthread_mutex_lock(&m_); }
    ~mutex_hold() { pthread_mutex_unlock(&m_); }
    mutex_hold(const mutex_hold&) = delete;
    mutex_hold& operator=(const mutex_hold&) = delete;

private:
    pthread_mutex_t& m_;
};

}  // namespace

namespace detail {
void set_clock(clock_fn clock) { g_clock.store(clock, std::memory_order_release); }
}  // namespace detail

// ---- construction ------------------------------------------------------------------------

CLog::CLog() {
    for (int i = 0; i < level_count; ++i) {
        console_levels_[i].store(true);
        file_levels_[i].store(false);
    }
}

CLog::~CLog() { shutdown(); }

// ---- initialisation ----------------------------------------------------------------------

int CLog::init(const settings_t* settings) {
    if (settings != nullptr) settings_ = *settings;
    console_ = settings_.console != nullptr ? settings_.console : stdout;
    // A second init without shutdown starts from a clean state instead of leaking files.
    close_file(all_file_);
    close_file(err_file_);
    files_on_.store(false);
    for (int i = 0; i < level_count; ++i) {
        console_levels_[i].store(true);
        file_levels_[i].store(false);
    }
    console_black_list_.clear();
    file_black_list_.clear();
    logs_dir_.clear();
    active_.store(true);

    settings_t& s = settings_;
    s.LogToConsole = (s.flags & flag_console) != 0 ? "yes" : "no";
    s.LogToFile = (s.flags & flag_files) != 0 ? "yes" : "no";
    if (s.LogColourScheme.empty()) s.LogColourScheme = "1";
    if (s.LogScreenWidth.empty()) s.LogScreenWidth = "80";

    if (!s.config_file.empty() && (s.flags & flag_ignore_config) == 0) {
        oxa::config::config_file file(true);
        // A file that cannot be opened leaves the table empty: every key takes its default.
        file.open(s.config_file.c_str(), true, true);
        file.get("LogToConsole", "yes", s.LogToConsole);
        file.get("LogToFile", "yes", s.LogToFile);
        file.get("LogColourScheme", "1", s.LogColourScheme);
        file.get("LogScreenWidth", "80", s.LogScreenWidth);
        file.get("LogsDirectory", "", s.LogsDirectory);
        file.get("FileLogBlackList", "", s.FileLogBlackList);
        file.get("ConsoleLogBlackList", "", s.ConsoleLogBlackList);
        file.get("HideLogFile", "", s.HideLogFile);
        file.get("HideLogConsole", "", s.HideLogConsole);
    }

    console_on_.store(oxa::strings::to_bool(s.LogToConsole.c_str()));
    const bool files_wanted = oxa::strings::to_bool(s.LogToFile.c_str());

    if (files_wanted && prepare_directory()) {
        std::tm today{};
        const std::time_t now = now_seconds();
        localtime_r(&now, &today);
        files_on_.store(open_file(all_file_, "all", today) && open_file(err_file_, "err", today));
    }

    if (console_on_.load()) {
        apply_hide_list(s.HideLogConsole, console_levels_);
        apply_black_list(s.ConsoleLogBlackList, console_black_list_,
                         "Ignoring (console log): '%s'");
    } else {
        for (auto& on : console_levels_) on.store(false);
    }

    if (files_wanted) {
        for (auto& on : file_levels_) on.store(true);
        apply_hide_list(s.HideLogFile, file_levels_);
        apply_black_list(s.FileLogBlackList, file_black_list_, "Ignoring (filelog): '%s'");
    }

    const std::int32_t scheme = oxa::strings::to_int32(s.LogColourScheme.c_str());
    if (scheme >= 0 && scheme < 3)
        colour_scheme_ = static_cast<std::uint8_t>(scheme);
    else
        error(kCategory, "Invalid colour scheme specified. Colours disabled");

    const std::int32_t width = oxa::strings::to_int32(s.LogScreenWidth.c_str());
    if (width <= 20 || width > 0xFFFF) {
        error(kCategory, "Invalid screen width '%d'. Using default", width);
        screen_width_ = 80;
    } else {
        screen_width_ = static_cast<std::uint16_t>(width);
    }

    information(kCategory, "Logging started");

    if ((s.flags & flag_writer_thread) != 0 && !writer_) {
        if (!message_cache_)
            message_cache_ = std::make_unique<oxa::object_pool::cache<logtmsg_t>>(kCacheLimit);
        writer_ = std::make_unique<thread_worker>(this, s.writer_wait_ms);
        {
            oxa::threads::unique_lock g(queue_mutex_);
            threaded_.store(true);
        }
        writer_thread_ = std::make_unique<oxa::threads::thread>(writer_.get(), "oxalcp:log");
    }
    return 1;
}

void CLog::apply_hide_list(const std::string& list, std::atomic<bool>* levels) {
    for (const std::string& item : list_items(list)) {
        int found = -1;
        for (int i = 0; i < level_count; ++i)
            if (item == kLevelNames[i]) found = i;
        if (found >= 0)
            levels[found].store(false);
        else
            warning(kCategory, "Invalid log-level name '%s' to disable", item.c_str());
    }
}

void CLog::apply_black_list(const std::string& list, name_set& names, const char* message) {
    for (const std::string& item : list_items(list)) {
        debug(kCategory, message, item.c_str());
        names.emplace(item, item);
    }
}

// ---- log directory -----------------------------------------------------------------------

bool CLog::prepare_directory() {
    std::string dir = settings_.LogsDirectory;
    if (dir.empty()) {
        std::string base = oxa::os::home_dir();
        if (base.empty()) base = oxa::fs::current_dir();
        std::string name = settings_.base_name;
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
        std::string app_dir;
        oxa::strings::format(app_dir, "%s%s.%s", base.c_str(), "/", name.c_str());
        if (!ensure_directory(app_dir)) return false;
        dir = app_dir + "/logs";
    }
    if (oxa::strings::to_bool(settings_.clear_logs.c_str())) clear_old_logs(dir);
    if (!ensure_directory(dir)) return false;
    logs_dir_ = dir;
    return true;
}

bool CLog::ensure_directory(const std::string& path) {
    oxa::fs::attributes attr{};
    if (oxa::fs::get_attributes(path.c_str(), &attr) != 0) {
        error(kCategory, "Failed getting stat() for dir: %s", path.c_str());
    } else if ((attr.kind & oxa::fs::kind_directory) != 0) {
        return true;
    } else {
        // Something else holds the name. The path may come from a configuration file, so it is
        // never deleted to make room: logging to files stays off instead.
        error(kCategory, "Unable to create log directory: %s", path.c_str());
        return false;
    }
    const std::uint32_t mode = 0777;
    if (oxa::fs::make_dir(path.c_str(), &mode) != 0) {
        error(kCategory, "Unable to create log directory: %s", path.c_str());
        return false;
    }
    verbose(kCategory, "Created log directory: %s", path.c_str());
    return true;
}

void CLog::clear_old_logs(const std::string& path) {
    // Only the logger's own files go: regular files directly in the folder whose names have
    // the log-file form. Subfolders, links and every other file stay.
    const int dir_fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return;
    DIR* dir = fdopendir(dir_fd);
    if (dir == nullptr) {
        ::close(dir_fd);
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        if (!is_log_file_name(entry->d_name)) continue;
        struct stat st;
        if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode)) continue;
        unlinkat(dir_fd, entry->d_name, 0);
    }
    closedir(dir);
}

// ---- log files ---------------------------------------------------------------------------

bool CLog::open_file(file_desc_t& desc, const char* name, const std::tm& date) {
    std::string path;
    oxa::strings::format(path, "%s/%s-%.2d-%.2d-%d.log", logs_dir_.c_str(), name, date.tm_mday,
                         date.tm_mon + 1, date.tm_year + 1900);
    std::FILE* f = oxa::fs::open_stream(path.c_str(), "a");
    if (f == nullptr) {
        error(kCategory, "Unable to open log file[%s]!", path.c_str());
        return false;
    }
    mutex_hold hold(desc.mutex);
    if (desc.file != nullptr) std::fclose(desc.file);
    desc.file = f;
    desc.day.year = date.tm_year + 1900;
    desc.day.day_of_year = date.tm_yday;
    if (desc.file_name[0] == '\0') {
        std::strncpy(desc.file_name, name, sizeof(desc.file_name) - 1);
        desc.file_name[sizeof(desc.file_name) - 1] = '\0';
        std::fputs(kSeparator, f);
        std::fflush(f);
    }
    return true;
}

void CLog::close_file(file_desc_t& desc) {
    mutex_hold hold(desc.mutex);
    if (desc.file != nullptr) {
        std::fclose(desc.file);
        desc.file = nullptr;
    }
}

void CLog::write_file(file_desc_t& desc, const char* prefix, const char* text, std::size_t length,
                      std::uint32_t options, const std::tm& now) {
    bool reopen_failed = false;
    {
        mutex_hold hold(desc.mutex);
        if (!files_on_.load() || desc.file == nullptr) return;
        if (desc.day.year != now.tm_year + 1900 || desc.day.day_of_year != now.tm_yday) {
            std::fclose(desc.file);
            desc.file = nullptr;
            std::string path;
            oxa::strings::format(path, "%s/%s-%.2d-%.2d-%d.log", logs_dir_.c_str(), desc.file_name,
                                 now.tm_mday, now.tm_mon + 1, now.tm_year + 1900);
            desc.file = oxa::fs::open_stream(path.c_str(), "a");
            if (desc.file != nullptr) {
                desc.day.year = now.tm_year + 1900;
                desc.day.day_of_year = now.tm_yday;
            } else {
                files_on_.store(false);
                for (auto& on : file_levels_) on.store(false);
                reopen_failed = true;
            }
        }
        if (!reopen_failed) {
            if ((options & option_no_prefix) == 0) std::fputs(prefix, desc.file);
            std::fwrite(text, 1, length, desc.file);
            if ((options & option_no_line_end) == 0) std::fputc('\n', desc.file);
            std::fflush(desc.file);
        }
    }
    // Reported outside the file's lock: it reaches only the console and the callback now.
    if (reopen_failed) error(kCategory, "Unable to reopen log file! Logging to files disabled.");
}

// ---- writing -----------------------------------------------------------------------------

void CLog::write_console(int level, const char* prefix, const char* text, std::size_t length,
                         std::uint32_t options) {
    oxa::threads::unique_lock g(console_mutex_);
    if (!console_on_.load()) return;
    std::FILE* out = console_;
    const int colour = kColours[level];
    const bool with_prefix = (options & option_no_prefix) == 0;
    const bool line_end = (options & option_no_line_end) == 0;
    switch (colour_scheme_) {
        case 1:
            if (with_prefix) std::fprintf(out, "\x1b[1;%dm%s\x1b[1;0m", colour, prefix);
            std::fwrite(text, 1, length, out);
            break;
        case 2:
            std::fprintf(out, "\x1b[1;%dm", colour);
            if (with_prefix) std::fputs(prefix, out);
            std::fwrite(text, 1, length, out);
            std::fputs("\x1b[1;0m", out);
            break;
        default:
            if (with_prefix) std::fputs(prefix, out);
            std::fwrite(text, 1, length, out);
            break;
    }
    if (line_end) std::fputc('\n', out);
    std::fflush(out);
}

void CLog::write_text(int level, const char* category, const char* text, std::size_t length,
                      std::uint32_t options) {
    const std::time_t now = now_seconds();
    std::tm local{};
    localtime_r(&now, &local);
    char prefix[kPrefixSize];
    format_prefix(prefix, local, level, category);

    if ((options & option_no_console) == 0 && console_levels_[level].load() &&
        !listed(console_black_list_, category))
        write_console(level, prefix, text, length, options);

    if ((options & option_no_files) == 0 && file_levels_[level].load() &&
        !listed(file_black_list_, category) && files_on_.load()) {
        if (level == level_error || level == level_fatal)
            write_file(err_file_, prefix, text, length, options, local);
        write_file(all_file_, prefix, text, length, options, local);
    }

    if (settings_.callback != nullptr)
        settings_.callback(level, static_cast<std::int64_t>(now), category, text, length, options,
                           settings_.user_data);
}

void CLog::write(int level, const char* category, const char* text, bool is_format,
                 std::va_list* args, std::uint32_t options) {
    if (text == nullptr || !valid_level(level) || !active_.load()) return;
    if (!is_format) {
        const std::size_t length = std::strlen(text);
        if (length > 0) write_text(level, category, text, length, options);
        return;
    }
    if (args == nullptr) return;
    // Most texts fit the stack buffer: format once and measure only when they do not.
    char stack_text[kStackText];
    va_list first;
    va_copy(first, *args);
    const int fitted = oxa::strings::vformat(stack_text, sizeof(stack_text), text, first);
    va_end(first);
    if (fitted >= 0 && static_cast<std::size_t>(fitted) <= kStackText - 2) {
        if (fitted >= 1) write_text(level, category, stack_text, fitted, options);
        return;
    }
    va_list measure;
    va_copy(measure, *args);
    const std::size_t length = oxa::strings::vformat_length(text, measure);
    va_end(measure);
    char* buffer = static_cast<char*>(oxa::memory::allocate(length + 1));
    if (buffer == nullptr) return;  // no memory: the message is dropped
    va_list format_args;
    va_copy(format_args, *args);
    oxa::strings::vformat(buffer, length + 1, text, format_args);
    va_end(format_args);
    write_text(level, category, buffer, length, options);
    oxa::memory::free(buffer);
}

void CLog::post(int level, const char* category, const char* text, bool is_format,
                std::va_list* args, std::uint32_t options) {
    if (text == nullptr || !valid_level(level) || !active_.load()) return;
    oxa::strings::fstring<char> formatted;
    if (!is_format) {
        formatted.assign(text, std::strlen(text));
    } else {
        if (args == nullptr) return;
        va_list measure;
        va_copy(measure, *args);
        const std::size_t length = oxa::strings::vformat_length(text, measure);
        va_end(measure);
        if (length >= 1) {
            formatted.resize(length);
            if (formatted.length() == length) {
                va_list format_args;
                va_copy(format_args, *args);
                oxa::strings::vformat(formatted.data, length + 1, text, format_args);
                va_end(format_args);
            }
        }
    }
    if (formatted.length() < 1) return;  // empty, or no memory: dropped

    {
        oxa::threads::unique_lock g(queue_mutex_);
        if (threaded_.load()) {
            logtmsg_t* record = message_cache_->acquire();
            if (record == nullptr) return;
            record->level = level;
            record->options = options;
            record->text = std::move(formatted);
            if (category != nullptr) {
                std::strncpy(record->category, category, sizeof(record->category) - 1);
                record->category[sizeof(record->category) - 1] = '\0';
            } else {
                record->category[0] = '\0';
            }
            record->list = &queue_;
            record->next = nullptr;
            record->prev = queue_.last;
            if (queue_.last != nullptr)
                queue_.last->next = record;
            else
                queue_.first = record;
            queue_.last = record;
            ++queue_.count;
            // Woken under the queue lock: shutdown clears threaded_ under the same lock before
            // it deletes the writer.
            writer_->resume();
            return;
        }
    }
    // No writer (any more): write on the calling thread.
    write_text(level, category, formatted.c_str(), formatted.length(), options);
}

void CLog::vprint(int level, const char* category, const char* format, std::va_list* args) {
    if (threaded_.load())
        post(level, category, format, true, args, 0);
    else
        write(level, category, format, true, args, 0);
}

void CLog::print(int level, const char* category, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprint(level, category, format, &args);
    va_end(args);
}

#define OXALCP_LEVEL_PRINT(name, level)                              \
    void CLog::name(const char* category, const char* format, ...) { \
        va_list args;                                                \
        va_start(args, format);                                      \
        vprint(level, category, format, &args);                      \
        va_end(args);                                                \
    }
OXALCP_LEVEL_PRINT(information, level_information)
OXALCP_LEVEL_PRINT(warning, level_warning)
OXALCP_LEVEL_PRINT(error, level_error)
OXALCP_LEVEL_PRINT(verbose, level_verbose)
OXALCP_LEVEL_PRINT(debug, level_debug)
#undef OXALCP_LEVEL_PRINT

// ---- writer thread -----------------------------------------------------------------------

void CLog::thread_worker::on_start() {
    if (owner() != nullptr) owner()->set_priority(2, 0);
}

std::uint32_t CLog::thread_worker::run() {
    const std::uint32_t wait = wait_ms_ > 0 ? static_cast<std::uint32_t>(wait_ms_) : 0;
    while (sleep_unless_stopped(wait)) log_->drain(this);
    return 0;
}

void CLog::drain(thread_worker* worker) {
    logtmsg_t* batch;
    {
        oxa::threads::unique_lock g(queue_mutex_);
        batch = queue_.first;
        queue_ = message_queue{};
        // Paused under the queue lock, so a post that follows cannot have its wake-up undone.
        if (batch == nullptr && worker != nullptr) worker->pause();
    }
    while (batch != nullptr) {
        logtmsg_t* record = batch;
        batch = static_cast<logtmsg_t*>(record->next);
        record->list = nullptr;
        record->prev = record->next = nullptr;
        write_text(record->level, record->category, record->text.c_str(), record->text.length(),
                   record->options);
        record->text.assign(static_cast<const char*>(nullptr), std::size_t{0});
        message_cache_->release(record);
    }
}

// ---- shut-down ---------------------------------------------------------------------------

void CLog::shutdown() {
    if (writer_) {
        {
            oxa::threads::unique_lock g(queue_mutex_);
            threaded_.store(false);
        }
        writer_->request_stop();
        writer_->resume();
        writer_thread_->join();
        writer_thread_.reset();
        writer_.reset();
        drain(nullptr);
    }
    if (active_.load()) information(kCategory, "Logging stopped");
    close_file(all_file_);
    close_file(err_file_);
    message_cache_.reset();
    console_on_.store(false);
    files_on_.store(false);
    active_.store(false);
}

}  // namespace oxalcp
