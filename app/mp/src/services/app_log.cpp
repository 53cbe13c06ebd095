/*
 * Routes log lines from the player and its modules into one process-wide logger held in a global
 * pointer. Until CreateLogger has run, and again once the exit handler has cleared the pointer,
 * lines meant for the logger are dropped. StopLogger leaves the pointer set, so later lines are
 * still handed to the stopped logger. The SFX, GFX and NET sinks add only their category and share
 * LogText or LogError, while PrintTrace writes to standard output and needs no logger.
 */
#include "services/app_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "oxalib/os.h"
#include "oxalib/oxalcp/log.h"

namespace ovix::mp::util {

namespace {

oxalcp::CLog* g_logger = nullptr;

void DeleteLoggerAtExit(void*) {
    delete g_logger;
    g_logger = nullptr;
}

// Module levels 0 to 3 become Information, Warning, Error and Debug.
void LogText(const char* category, uint32_t level, const char* text) {
    static const int kLevels[4] = {oxalcp::level_information, oxalcp::level_warning,
                                   oxalcp::level_error, oxalcp::level_debug};
    if (g_logger == nullptr || level > 3 || text == nullptr) return;
    // Passed as an argument to "%s", so a percent sign in a module's text is not read as a format.
    g_logger->print(kLevels[level], category, "%s", text);
}

void LogError(const char* category, int32_t id, const char* what) {
    if (g_logger == nullptr || what == nullptr) return;
    g_logger->print(oxalcp::level_fatal, category, "error id[%d] what: %s", id, what);
}

}  // namespace

void CreateLogger() {
    if (g_logger == nullptr) g_logger = new oxalcp::CLog;
    // Registered on every call; a repeated run finds null and deletes nothing.
    oxa::os::at_exit(&DeleteLoggerAtExit);
}

void StopLogger() {
    if (g_logger != nullptr) g_logger->shutdown();
}

oxalcp::CLog* GetLogger() { return g_logger; }

void LogWarning(const char* area, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    LogFormatLine(oxalcp::level_warning, area, format, args);
    va_end(args);
}

void LogFormatLine(int level, const char* area, const char* format, std::va_list args) {
    if (g_logger == nullptr) return;
    std::va_list copy;
    // Where va_list is an array type, the parameter is really a pointer and &args would have the
    // wrong type; a local copy has the right one.
    va_copy(copy, args);
    g_logger->post(level, area, format, true, &copy, 0);
    va_end(copy);
}

void LogCutLine(int level, const char* area, std::size_t limit, const char* format,
                std::va_list args) {
    if (g_logger == nullptr || limit == 0) return;
    std::string text(limit, '\0');
    // With a limit of 8, at most 7 bytes and the ending zero are written, and c_str() is read up
    // to that zero.
    std::vsnprintf(text.data(), limit, format, args);
    g_logger->print(level, area, "%s", text.c_str());
}

void DiscardTrace(const char*) {}

void PrintTrace(int level, const char* tag, const char* text) {
    static const char* const kFormats[3] = {"%s I| %s\n", "%s W| %s\n", "%s E| %s\n"};
    if (level < 0 || level > 2) return;
    std::printf(kFormats[level], tag != nullptr ? tag : "", text != nullptr ? text : "");
}

void LogSfxText(uint32_t level, const char* text) { LogText("SFX", level, text); }
void LogGfxText(uint32_t level, const char* text) { LogText("GFX", level, text); }
void LogNetText(uint32_t level, const char* text) { LogText("NET", level, text); }
void LogSfxError(int32_t id, const char* what) { LogError("SFX", id, what); }
void LogGfxError(int32_t id, const char* what) { LogError("GFX", id, what); }
void LogNetError(int32_t id, const char* what) { LogError("NET", id, what); }

}  // namespace ovix::mp::util
