#pragma once
// The system's logger. A message has a level, an optional category (a short text naming the
// area, such as "Log" or "Config") and a printf-style text; it goes to the console stream, to
// two dated log files ("all" for every level, "err" for errors and fatal errors) and to an
// optional callback, each output filtered by per-level switches and category black lists.
// Messages are written on the calling thread, or handed to the writer thread "oxalcp:log",
// which writes them in batches.

#include <pthread.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>

#include "oxalib/debug.h"
#include "oxalib/fstring.h"
#include "oxalib/lists.h"
#include "oxalib/reference_counted.h"
#include "oxalib/thread.h"

namespace oxalcp {

// Levels; each is shown as one letter of "IWEFSVD".
enum log_level : std::int32_t {
    level_information = 0,
    level_warning = 1,
    level_error = 2,
    level_fatal = 3,
    level_scripts = 4,
    level_verbose = 5,
    level_debug = 6,
    level_count = 7,
};

// Write options (bit set passed with each message; the public print operations pass 0).
enum write_option : std::uint32_t {
    option_no_console = 1,
    option_no_files = 2,
    option_no_line_end = 4,
    option_no_prefix = 8,
};

// A queued message, recycled through the logger's message cache.
struct logtmsg_t : oxa::object_pool::cache_links {
    std::int32_t level = 0;
    std::uint32_t options = 0;
    oxa::strings::fstring<char> text;  // the formatted text
    char category[32] = {};            // cut to at most 31 characters, empty when none was given
};

class CLog : public oxa::noncopyable {
public:
    // Receives every message after the outputs (whatever they did): level, time in seconds
    // since 1970, category (null when none), text and its length, options, user data. Called
    // on the thread that writes the message; text and category live only during the call.
    using callback_t = void (*)(std::int32_t level, std::int64_t time, const char* category,
                                const char* text, std::size_t length, std::uint32_t options,
                                void* user_data);

    // settings_t::flags
    static constexpr std::uint32_t flag_console = 1;        // console on by default
    static constexpr std::uint32_t flag_files = 2;          // files on by default
    static constexpr std::uint32_t flag_ignore_config = 4;  // ignore the configuration file
    static constexpr std::uint32_t flag_writer_thread = 8;  // use the writer thread

    struct settings_t {
        std::string base_name;    // the application's name (names the default directory)
        std::string config_file;  // configuration file, empty for none
        std::uint32_t flags = 3;
        std::int32_t writer_wait_ms = 100;  // the writer's batching wait
        callback_t callback = nullptr;
        void* user_data = nullptr;
        std::FILE* console = nullptr;  // null: the standard output
        // Texts named after their configuration keys; clear_logs (a boolean text with no key)
        // deletes the old log files at initialisation.
        std::string LogToConsole;
        std::string LogToFile;
        std::string LogColourScheme;
        std::string LogScreenWidth;
        std::string LogsDirectory;
        std::string clear_logs;
        std::string FileLogBlackList;
        std::string ConsoleLogBlackList;
        std::string HideLogFile;
        std::string HideLogConsole;
    };

    // One open log file.
    struct file_desc_t {
        std::FILE* file = nullptr;
        struct {
            std::int32_t year = 0;
            std::int32_t day_of_year = -1;
        } day;                    // the date the file was opened for
        pthread_mutex_t mutex;    // serialises writes to the file and reopening it
        char file_name[11] = {};  // "all" or "err"; empty until the first successful open

        file_desc_t() noexcept { pthread_mutex_init(&mutex, nullptr); }
        ~file_desc_t() { pthread_mutex_destroy(&mutex); }
        file_desc_t(const file_desc_t&) = delete;
        file_desc_t& operator=(const file_desc_t&) = delete;
    };

    // Body of the writer thread.
    class thread_worker : public oxa::threads::thread_func {
    public:
        thread_worker(CLog* log, std::int32_t wait_ms) noexcept : log_(log), wait_ms_(wait_ms) {}
        void on_start() override;
        std::uint32_t run() override;

    private:
        CLog* log_;
        std::int32_t wait_ms_;
    };

    // Silent until init.
    CLog();
    // Shuts down, then frees everything.
    virtual ~CLog();

    // Configures and starts the logger; null keeps the current settings. Answers 1.
    // Call it before other threads log, and not concurrently with shutdown.
    int init(const settings_t* settings);

    // One message; any thread may call these. While the writer runs the message is queued,
    // otherwise written at once. Levels outside 0 to 6 are dropped; category may be null.
    void print(int level, const char* category, const char* format, ...) OXA_PRINTF_FORMAT(4, 5);
    void information(const char* category, const char* format, ...) OXA_PRINTF_FORMAT(3, 4);
    void warning(const char* category, const char* format, ...) OXA_PRINTF_FORMAT(3, 4);
    void error(const char* category, const char* format, ...) OXA_PRINTF_FORMAT(3, 4);
    void verbose(const char* category, const char* format, ...) OXA_PRINTF_FORMAT(3, 4);
    void debug(const char* category, const char* format, ...) OXA_PRINTF_FORMAT(3, 4);

    // Formats (when is_format; `args` may then not be null) and writes one message on the
    // calling thread.
    void write(int level, const char* category, const char* text, bool is_format,
               std::va_list* args, std::uint32_t options);
    // Formats the message into a queued record for the writer; writes it at once when no
    // writer runs.
    void post(int level, const char* category, const char* text, bool is_format, std::va_list* args,
              std::uint32_t options);

    // Stops the writer, writes what is queued, closes the log files; silent afterwards.
    void shutdown();

    // State, for the owner and tests.
    bool console_level(int level) const noexcept { return console_levels_[level].load(); }
    bool file_level(int level) const noexcept { return file_levels_[level].load(); }
    std::uint16_t screen_width() const noexcept { return screen_width_; }
    std::uint8_t colour_scheme() const noexcept { return colour_scheme_; }
    bool console_on() const noexcept { return console_on_.load(); }
    bool files_on() const noexcept { return files_on_.load(); }
    bool threaded() const noexcept { return threaded_.load(); }
    const settings_t& settings() const noexcept { return settings_; }
    // The folder of the log files; empty when there is none.
    const std::string& logs_directory() const noexcept { return logs_dir_; }

private:
    using name_set =
        std::unordered_map<std::string, std::string, oxa::strings::ow_string<char>::_hash_func>;
    struct message_queue {
        std::uint32_t count = 0;
        logtmsg_t* first = nullptr;
        logtmsg_t* last = nullptr;
    };

    void vprint(int level, const char* category, const char* format, std::va_list* args);
    void write_text(int level, const char* category, const char* text, std::size_t length,
                    std::uint32_t options);
    void write_console(int level, const char* prefix, const char* text, std::size_t length,
                       std::uint32_t options);
    void write_file(file_desc_t& desc, const char* prefix, const char* text, std::size_t length,
                    std::uint32_t options, const std::tm& now);
    bool open_file(file_desc_t& desc, const char* name, const std::tm& date);
    void close_file(file_desc_t& desc);
    bool prepare_directory();
    bool ensure_directory(const std::string& path);
    void clear_old_logs(const std::string& path);
    void apply_hide_list(const std::string& list, std::atomic<bool>* levels);
    void apply_black_list(const std::string& list, name_set& names, const char* message);
    // Writes the queued records; with `worker`, pauses it when nothing was queued.
    void drain(thread_worker* worker);

    name_set console_black_list_;
    name_set file_black_list_;
    std::atomic<bool> console_levels_[level_count];
    std::atomic<bool> file_levels_[level_count];
    file_desc_t all_file_;
    file_desc_t err_file_;
    std::uint16_t screen_width_ = 79;
    std::uint8_t colour_scheme_ = 0;
    std::atomic<bool> console_on_{false};
    std::atomic<bool> files_on_{false};
    oxa::threads::mutex console_mutex_;  // serialises console output
    settings_t settings_;
    std::unique_ptr<oxa::object_pool::cache<logtmsg_t>> message_cache_;
    oxa::threads::mutex queue_mutex_;  // guards queue_, threaded_ changes, writer wake-ups
    message_queue queue_;
    std::FILE* console_ = nullptr;
    std::unique_ptr<thread_worker> writer_;
    std::unique_ptr<oxa::threads::thread> writer_thread_;
    std::atomic<bool> threaded_{false};
    // Between init and the end of shutdown; outside it the logger is silent.
    std::atomic<bool> active_{false};
    std::string logs_dir_;
};

namespace detail {
// Replaces the logger's clock (seconds since 1970) for tests; null restores time().
using clock_fn = std::time_t (*)();
void set_clock(clock_fn clock);
}  // namespace detail

}  // namespace oxalcp
