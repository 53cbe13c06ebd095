// The module's services: counted start and stop, the log sink, the temporary-file folder and
// the per-thread clean-up.

#include "module_services.h"

#include <cstdarg>
#include <string>

#include "ovixnet/module_services.h"
#include "ovixsql/sql.h"
#include "oxalib/compress.h"
#include "oxalib/format.h"
#include "oxalib/fs.h"
#include "oxalib/thread.h"

namespace ovix::sql {

namespace {

struct ModuleState {
    oxa::threads::mutex mutex;  // guards every field below
    std::uint32_t start_count = 0;
    SModuleParams params{};
    // The module's own copy: the caller's text is never kept.
    std::string temp_folder;
    void* reserved_pointer = nullptr;
    void (*log_callback)(std::int32_t, const char*, void*) = nullptr;
    void* log_user_data = nullptr;
};

ModuleState& State() {
    static ModuleState state;
    return state;
}

}  // namespace

namespace module {

void Log(std::int32_t level, const char* format, ...) {
    if (level == 3 || level >= 5 || format == nullptr) return;
    ModuleState& s = State();
    void (*callback)(std::int32_t, const char*, void*);
    void* user;
    {
        oxa::threads::unique_lock<oxa::threads::mutex> hold(s.mutex);
        callback = s.log_callback;
        user = s.log_user_data;
    }
    if (callback == nullptr) return;
    std::string text;
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const std::size_t n = oxa::strings::vformat_length(format, measure);
    va_end(measure);
    text.resize(n + 1);
    oxa::strings::vformat(text.data(), n + 1, format, args);
    va_end(args);
    text.resize(n);
    callback(level, text.c_str(), user);
}

std::string TempFolder() {
    ModuleState& s = State();
    oxa::threads::unique_lock<oxa::threads::mutex> hold(s.mutex);
    return s.temp_folder;
}

}  // namespace module

std::uint32_t Initialize(const SModuleParams* params, std::uint32_t size) {
    if (params == nullptr || size != sizeof(SModuleParams)) return result::bad_argument;
    ModuleState& s = State();
    oxa::threads::unique_lock<oxa::threads::mutex> hold(s.mutex);
    if (s.start_count++ != 0) return result::ok;
    s.params = *params;
    s.temp_folder.clear();
    if (params->temp_folder != nullptr && params->temp_folder[0] != 0 &&
        oxa::fs::dir_exists(params->temp_folder))
        s.temp_folder = params->temp_folder;
    // The stored record never points at the caller's text.
    s.params.temp_folder = s.temp_folder.empty() ? nullptr : s.temp_folder.c_str();
    s.log_callback = params->log_callback;
    s.log_user_data = params->log_user_data;
    if (params->reserved_pointer != nullptr) s.reserved_pointer = params->reserved_pointer;
    return result::ok;
}

std::uint32_t Close() {
    ModuleState& s = State();
    {
        oxa::threads::unique_lock<oxa::threads::mutex> hold(s.mutex);
        if (s.start_count == 0) return result::failed;
        if (--s.start_count != 0) return result::ok;
        s.temp_folder.clear();
        s.params = SModuleParams{};
        s.reserved_pointer = nullptr;
        s.log_callback = nullptr;
        s.log_user_data = nullptr;
    }
    // Only the calling thread's states: other modules' threads may still be compressing.
    OnThreadExit();
    return result::ok;
}

void OnThreadExit() {
    oxa::compress::release_thread_state();
    // The proxy database's packets use the networking core's per-thread coders.
    ovix::net::OnThreadExit();
    oxa::threads::thread_exit_cleanup();
}

}  // namespace ovix::sql
